// The tight ship save; see tightsave.h.
#include "persistence/tightsave.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include <zlib.h>

#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "persistence/backups.h"
#include "ship/checks.h"
#include "ship/lighting.h"
#include "ship/put.h"
#include "ship/stats.h"
#include "ship/visibility.h"

namespace {

const char* const SavesPrefix = "saves/";
const char* const SaveExtension = ".sts";

// Writes a little-endian word at out; returns the byte after it.
uint8_t* PutU16(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value & 0xFF);
    out[1] = static_cast<uint8_t>(value >> 8);
    return out + 2;
}

uint16_t GetU16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The three words of a block's entry; the fields are cut to their widths in the format.
// Returns the byte after the entry.
uint8_t* PutEntry(uint8_t* out, const Block& block, int index) {
    out = PutU16(out, static_cast<uint16_t>((block.Rotation & 0x7) | ((block.Spin & 0x3) << 3) |
                                            ((block.Material & 0x3FF) << 5)));
    out = PutU16(out, static_cast<uint16_t>(block.Component & 0x3FFF));
    return PutU16(out, static_cast<uint16_t>(index));
}

// The directory part of a path, with its slash ("" for a bare file name).
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a save path stands for: the final target of a chain of symbolic links (at most 16),
// else the path itself.
std::string SaveTarget(const std::string& path) {
    std::string target = path;
    for (int hop = 0; hop < 16; hop++) {
        char link[4096];
        ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) == sizeof link) break;
        std::string next(link, static_cast<size_t>(length));
        target = next[0] == '/' ? next : DirectoryOf(target) + next;
    }
    return target;
}

// Makes a rename inside a directory durable. Failure only weakens durability, so it is ignored.
void SyncDirectory(const std::string& directory) {
    int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The reason of this thread's last failed write.
thread_local std::string LastFailure;

int SaveFailed(const std::string& path, const char* reason) {
    LastFailure = reason;
    return Warn("Unable to save ship to " + path + ": " + reason);
}

// Copies the ship's entries while the caller holds the ship still, then writes them.
int SaveLocked(const char* path, Ship* ship, std::unique_lock<std::mutex>& parse,
               std::unique_lock<std::mutex>& heat) {
    std::vector<uint8_t> bytes;
    bool copied = TightSerialize(ship, &bytes);
    heat.unlock();
    parse.unlock();
    if (!copied) return 0;
    return TightWriteFile(path, bytes);
}

bool NameFits(const Ship* ship) {
    if (ship->Name.size() <= TightNameLimit) return true;
    return Error("Ship name's too long to save. What did you do.");
}

// The bytes the save file holds once decompressed, and whether reading them met a damaged or cut
// gzip stream or stopped at the cap.
struct SaveContent {
    std::vector<uint8_t> Bytes;
    bool StreamError = false;
    bool TooLong = false;
    bool Repaired = false;
};

// The bytes one load reads from a file descriptor at a time, past the size the file had.
constexpr size_t ReadStep = 65536;
// The decompressed bytes inflate writes in one step.
constexpr size_t InflateStep = 1 << 20;
// No deflate stream decompresses to more than this many bytes per byte of input.
constexpr size_t DeflateMostRatio = 1032;

// Reads a whole file of at most limit bytes (the rest is left unread); false on a read error.
// The first read asks for expected bytes (the size the file had when it was opened) and one
// more, so that a file that does not change is read in one go.
bool ReadWhole(int fd, size_t limit, size_t expected, std::vector<uint8_t>* out) {
    for (;;) {
        size_t before = out->size();
        if (before >= limit) return true;
        size_t step = std::min(before == 0 ? std::max(expected + 1, ReadStep) : ReadStep, limit - before);
        out->resize(before + step);
        ssize_t got = read(fd, out->data() + before, step);
        if (got < 0 && errno == EINTR) got = 0;
        out->resize(before + static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0) return false;
        if (got == 0 && out->size() == before) return true;
    }
}

bool GzipMagicAt(const std::vector<uint8_t>& file, size_t at) {
    return file.size() - at >= 2 && file[at] == 0x1f && file[at + 1] == 0x8b;
}

// The room to reserve for the decompressed bytes of a gzip file: the length its trailer gives
// (of its last member, modulo 2^32), taken as a hint only, since the file may lie: never more
// than the cap or than deflate can make of the file's size.
size_t ExpectedContentSize(const std::vector<uint8_t>& file, size_t cap) {
    if (file.size() < 18) return 0;
    const uint8_t* trailer = file.data() + file.size() - 4;
    const size_t length = trailer[0] | (trailer[1] << 8) | (trailer[2] << 16) | (size_t{trailer[3]} << 24);
    const size_t most = file.size() < SIZE_MAX / DeflateMostRatio ? file.size() * DeflateMostRatio : SIZE_MAX;
    // One byte more than the content, so that the step that ends the stream has room left.
    return std::min({length + 1, cap + 1, most});
}

// Decompresses a save file's bytes with zlib's inflate, step by step, so that everything decoded
// before a damaged spot is kept: a corrupt stream, a bad trailer (CRC or length) or a cut stream
// marks StreamError and keeps all the bytes before it. Bytes that do not start with the gzip
// magic are taken as they are, as gzread would. Stops with TooLong at cap bytes.
SaveContent InflateBytes(const std::vector<uint8_t>& file, size_t cap) {
    SaveContent content;
    if (!GzipMagicAt(file, 0)) {
        content.Bytes.assign(file.begin(), file.begin() + static_cast<ptrdiff_t>(std::min(file.size(), cap)));
        content.TooLong = file.size() > cap;
        return content;
    }
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        content.StreamError = true;
        return content;
    }
    stream.next_in = const_cast<uint8_t*>(file.data());
    stream.avail_in = static_cast<uInt>(std::min<size_t>(file.size(), UINT32_MAX));
    try {
        content.Bytes.reserve(ExpectedContentSize(file, cap));
    } catch (const std::bad_alloc&) {
        // Without the room the buffer grows as it fills.
    }
    for (;;) {
        size_t before = content.Bytes.size();
        size_t step = std::min(InflateStep, cap - before + 1);
        // Within the room reserved, without growing the buffer.
        if (content.Bytes.capacity() > before) step = std::min(step, content.Bytes.capacity() - before);
        content.Bytes.resize(before + step);
        stream.next_out = content.Bytes.data() + before;
        stream.avail_out = static_cast<uInt>(step);
        int code = inflate(&stream, Z_NO_FLUSH);
        content.Bytes.resize(before + step - stream.avail_out);
        if (content.Bytes.size() > cap) {
            content.Bytes.resize(cap);
            content.TooLong = true;
            break;
        }
        if (code == Z_STREAM_END) {
            // Another gzip member may follow; anything else after a member is ignored.
            size_t at = static_cast<size_t>(stream.next_in - file.data());
            if (!GzipMagicAt(file, at)) break;
            inflateReset(&stream);
            continue;
        }
        if (code == Z_BUF_ERROR && stream.avail_in == 0) {
            // The file ends inside the stream.
            content.StreamError = true;
            break;
        }
        if (code != Z_OK && code != Z_BUF_ERROR) {
            content.StreamError = true;
            break;
        }
    }
    inflateEnd(&stream);
    return content;
}

// A cursor over the decompressed records.
struct RecordReader {
    const std::vector<uint8_t>& Bytes;
    size_t At;
    size_t Left() const { return Bytes.size() - At; }
};

// The tree key of a chunk record, ordered as the writer writes them.
uint32_t RecordKey(int mega, int super, int chunk) {
    return (static_cast<uint32_t>(mega) * ChunkEntries + static_cast<uint32_t>(super)) * ChunkEntries +
           static_cast<uint32_t>(chunk);
}

// True for a record header the writer could have written after the record of key `after`
// (-1: any): indices below 1000, 1 to 1000 entries, a later chunk in tree order.
bool HeaderPlausible(const uint8_t* header, int64_t after) {
    int mega = GetU16(header), super = GetU16(header + 2), chunk = GetU16(header + 4);
    int count = GetU16(header + 6);
    if (mega >= ChunkEntries || super >= ChunkEntries || chunk >= ChunkEntries) return false;
    if (count == 0 || count > TightMaxEntries) return false;
    return static_cast<int64_t>(RecordKey(mega, super, chunk)) > after;
}

// True when a whole record the writer could have written starts at `at`: a plausible header,
// entries in rising cell order without reserved bits, and a plausible header (or the end) after it.
bool RecordPlausibleAt(const std::vector<uint8_t>& bytes, size_t at, int64_t after) {
    if (bytes.size() - at < 8 || !HeaderPlausible(&bytes[at], after)) return false;
    int count = GetU16(&bytes[at + 6]);
    size_t end = at + 8 + 6 * static_cast<size_t>(count);
    if (end > bytes.size()) return false;
    int previous = -1;
    for (int e = 0; e < count; e++) {
        const uint8_t* entry = &bytes[at + 8 + 6 * static_cast<size_t>(e)];
        int index = GetU16(entry + 4);
        if (index >= ChunkEntries || index <= previous || (GetU16(entry) & 0x8000) ||
            (GetU16(entry + 2) & 0xC000))
            return false;
        previous = index;
    }
    int64_t key = RecordKey(GetU16(&bytes[at]), GetU16(&bytes[at + 2]), GetU16(&bytes[at + 4]));
    return end == bytes.size() || (bytes.size() - end >= 8 && HeaderPlausible(&bytes[end], key));
}

// Follows decompressed records byte by byte and tells when they stop looking like what the
// writer writes: chunk records in rising tree order of 1 to 1000 entries whose cell indices rise.
struct ShapeCheck {
    int64_t LastKey = -1;
    uint8_t Header[8] = {};
    uint8_t Entry[6] = {};
    int Filled = 0;
    int EntriesLeft = 0;
    int Previous = -1;
    bool Broken = false;

    void Feed(const uint8_t* bytes, size_t size) {
        for (size_t i = 0; i < size && !Broken; i++) {
            if (EntriesLeft == 0) {
                Header[Filled++] = bytes[i];
                if (Filled < 8) continue;
                Filled = 0;
                if (!HeaderPlausible(Header, LastKey)) {
                    Broken = true;
                    continue;
                }
                LastKey = RecordKey(GetU16(Header), GetU16(Header + 2), GetU16(Header + 4));
                EntriesLeft = GetU16(Header + 6);
                Previous = -1;
                continue;
            }
            Entry[Filled++] = bytes[i];
            if (Filled < 6) continue;
            Filled = 0;
            int index = GetU16(Entry + 4);
            Broken = index >= ChunkEntries || index <= Previous || (GetU16(Entry) & 0x8000) ||
                     (GetU16(Entry + 2) & 0xC000);
            Previous = index;
            EntriesLeft--;
        }
    }
};

// The input bytes between two saved inflate states when repairing.
constexpr size_t RepairCheckpointStep = 32;
// The decompressed bytes a changed byte must yield in the writer's shape past the first place
// the damaged stream left it, before the whole stream is checked against its CRC.
constexpr size_t RepairLookahead = 4096;
// The most candidate bytes one repair tries (each a short inflate from a saved state).
constexpr uint64_t RepairTrials = 65536;

// The most candidates that pass the shape check and are then checked against the whole stream.
constexpr int RepairVerifications = 64;

// Feeds size bytes of the file from *in to a stream, discarding the output and counting it into
// *out. False when the stream stopped (an error or its end) before taking them all.
bool FeedDiscarding(z_stream* stream, const std::vector<uint8_t>& file, size_t* in, size_t size,
                    size_t* out) {
    uint8_t sink[16384];
    stream->next_in = const_cast<uint8_t*>(file.data() + *in);
    stream->avail_in = static_cast<uInt>(size);
    int code = Z_OK;
    while (stream->avail_in > 0 && code == Z_OK) {
        stream->next_out = sink;
        stream->avail_out = sizeof sink;
        code = inflate(stream, Z_NO_FLUSH);
        *out += sizeof sink - stream->avail_out;
    }
    *in += size - stream->avail_in;
    return stream->avail_in == 0 && (code == Z_OK || code == Z_BUF_ERROR);
}

// Inflates a copy of a state with the file's byte at `at` (the state's next input) replaced by
// value, feeding the output to a copy of the shape check, until the output passes `until` bytes
// or leaves the writer's shape. True when it stayed in shape that far, or to the stream's end.
bool TryByte(z_stream* state, const ShapeCheck& stateCheck, const std::vector<uint8_t>& file, size_t at,
             uint8_t value, size_t until) {
    z_stream trial{};
    if (inflateCopy(&trial, state) != Z_OK) return false;
    ShapeCheck check = stateCheck;
    uint8_t output[512];
    uint8_t changed = value;
    trial.next_in = &changed;
    trial.avail_in = 1;
    size_t next = at + 1, produced = 0;
    bool fits = false;
    for (;;) {
        if (trial.avail_in == 0) {
            if (next >= file.size()) break;
            trial.next_in = const_cast<uint8_t*>(file.data() + next);
            trial.avail_in = static_cast<uInt>(std::min<size_t>(64, file.size() - next));
            next += trial.avail_in;
        }
        trial.next_out = output;
        trial.avail_out = sizeof output;
        int code = inflate(&trial, Z_NO_FLUSH);
        size_t got = sizeof output - trial.avail_out;
        check.Feed(output, got);
        produced += got;
        if (check.Broken || (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)) break;
        if (code == Z_STREAM_END || produced >= until) {
            fits = true;
            break;
        }
    }
    inflateEnd(&trial);
    return fits;
}

// A saved inflate state (never moved: zlib's state points back at it).
struct Checkpoint {
    z_stream State{};
    size_t In = 0, Out = 0;
};

// Looks for one changed byte that explains where a damaged stream first leaves the writer's
// shape: every value of every byte shortly before that place is tried from saved inflate states,
// nearest first, and a candidate that keeps the records in shape well past that place is checked
// by inflating the whole stream, whose CRC and length must then agree. True with the content
// mended when one was found.
bool RepairOneByte(const std::vector<uint8_t>& file, const SaveContent& damaged, size_t cap,
                   SaveContent* repaired) {
    const std::vector<uint8_t>& bytes = damaged.Bytes;
    if (!GzipMagicAt(file, 0) || bytes.size() < 2 || bytes.size() < 3u + bytes[1]) return false;
    // Where the records first leave the writer's shape, and where the records before it start.
    const size_t start = 3u + bytes[1];
    ShapeCheck whole;
    std::vector<size_t> recordStarts;
    size_t broken = bytes.size();
    for (size_t i = start; i < bytes.size() && !whole.Broken; i++) {
        if (whole.EntriesLeft == 0 && whole.Filled == 0) recordStarts.push_back(i);
        whole.Feed(&bytes[i], 1);
        if (whole.Broken) broken = i;
    }
    // Records in shape to their end: the damage is in values or in the trailer, not found here.
    if (!whole.Broken && whole.EntriesLeft == 0 && whole.Filled == 0) return false;
    // The damage is taken to begin after the start of the record before the one that broke.
    const size_t from = recordStarts.size() >= 2 ? recordStarts[recordStarts.size() - 2] : start;

    // The input offset whose output first passes `from`, a step of input at a time.
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
    size_t in = 0, out = 0, before = 0;
    while (out <= from && in + RepairCheckpointStep < file.size()) {
        before = in;
        if (!FeedDiscarding(&stream, file, &in, RepairCheckpointStep, &out)) break;
    }
    inflateEnd(&stream);
    // Saved states from there on, every few input bytes, up to the place where the output broke.
    std::deque<Checkpoint> checkpoints;
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
    in = out = 0;
    bool going = FeedDiscarding(&stream, file, &in, before, &out);
    while (going) {
        Checkpoint& c = checkpoints.emplace_back();
        c.In = in;
        c.Out = out;
        if (inflateCopy(&c.State, &stream) != Z_OK) {
            checkpoints.pop_back();
            break;
        }
        going = out < broken && in + RepairCheckpointStep < file.size() &&
                FeedDiscarding(&stream, file, &in, RepairCheckpointStep, &out);
    }
    inflateEnd(&stream);

    bool found = false;
    uint64_t trials = 0;
    int verifications = 0;
    // Nearest the break first: the changed byte usually lies just before it.
    for (size_t k = checkpoints.size(); k-- > 0 && !found;) {
        Checkpoint& c = checkpoints[k];
        size_t last = std::min(c.In + RepairCheckpointStep, file.size());
        for (size_t at = last;
             at-- > c.In && !found && trials < RepairTrials && verifications < RepairVerifications;) {
            z_stream state{};
            if (inflateCopy(&state, &c.State) != Z_OK) continue;
            size_t stateIn = c.In, stateOut = c.Out;
            bool ready = FeedDiscarding(&state, file, &stateIn, at - c.In, &stateOut) && stateOut >= from &&
                         stateOut <= bytes.size();
            ShapeCheck check;
            if (ready) check.Feed(&bytes[from], stateOut - from);
            if (ready && !check.Broken) {
                size_t until = (broken > stateOut ? broken - stateOut : 0) + RepairLookahead;
                for (int value = 0; value < 256 && !found && verifications < RepairVerifications; value++) {
                    if (value == file[at]) continue;
                    trials++;
                    if (!TryByte(&state, check, file, at, static_cast<uint8_t>(value), until)) continue;
                    verifications++;
                    std::vector<uint8_t> mended = file;
                    mended[at] = static_cast<uint8_t>(value);
                    SaveContent attempt = InflateBytes(mended, cap);
                    if (!attempt.StreamError && !attempt.TooLong) {
                        *repaired = std::move(attempt);
                        repaired->Repaired = true;
                        found = true;
                    }
                }
            }
            inflateEnd(&state);
        }
    }
    for (Checkpoint& c : checkpoints)
        inflateEnd(&c.State);
    return found;
}

// One framed chunk record: its indices and its entries (count * 6 bytes).
struct Record {
    int Mega, Super, Chunk, Count;
    const uint8_t* Entries;
};

// Walks the chunk records after the header, counting into the report what cannot be framed. A
// record whose block count is above 1000 has no known end: the walk looks for the next place
// where a record the writer could have written starts and goes on from there. Calls visit for
// every framed record.
template <typename Visit> void WalkRecords(RecordReader reader, TightLoadReport* report, Visit visit) {
    int64_t lastKey = -1;
    while (reader.Left() > 0) {
        if (reader.Left() < 8) {
            report->EndedEarly = true;
            return;
        }
        const uint8_t* header = &reader.Bytes[reader.At];
        int mega = GetU16(header), super = GetU16(header + 2), chunk = GetU16(header + 4);
        int count = GetU16(header + 6);
        if (count > TightMaxEntries) {
            report->RecordsSkipped++;
            if (!report->Unframed) report->Unframed = static_cast<uint32_t>(count);
            size_t next = reader.At + 1;
            while (next < reader.Bytes.size() && !RecordPlausibleAt(reader.Bytes, next, lastKey))
                next++;
            report->BytesSkipped += next - reader.At;
            reader.At = next;
            continue;
        }
        size_t size = 6 * static_cast<size_t>(count);
        if (reader.Left() - 8 < size) {
            report->EndedEarly = true;
            report->BlocksSkipped += static_cast<uint32_t>(count);
            return;
        }
        reader.At += 8 + size;
        if (count == 0 || mega >= ChunkEntries || super >= ChunkEntries || chunk >= ChunkEntries) {
            report->RecordsSkipped++;
            report->BlocksSkipped += static_cast<uint32_t>(count);
            continue;
        }
        lastKey = RecordKey(mega, super, chunk);
        visit(Record{mega, super, chunk, count, header + 8});
    }
}

// The ship's FileName from a save path: without a leading "saves/" (or, for a path elsewhere, its
// directory) and without a trailing ".sts".
std::string FileNameFromPath(const std::string& path) {
    std::string name = path;
    size_t prefix = strlen(SavesPrefix);
    if (name.compare(0, prefix, SavesPrefix) == 0) {
        name.erase(0, prefix);
    } else if (size_t slash = name.rfind('/'); slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    size_t extension = strlen(SaveExtension);
    if (name.size() >= extension && name.compare(name.size() - extension, extension, SaveExtension) == 0)
        name.erase(name.size() - extension);
    return name;
}

// What placing a block of each component marks in the check counters, looked up once per load
// instead of once per block.
class ComponentMarks {
  public:
    static constexpr uint8_t Animated = 1, RemoveIt = 2;
    ComponentMarks() {
        marks_.resize(QuorvaneOptions.ComponentCount);
        for (size_t c = 0; c < marks_.size(); c++) {
            const auto component = static_cast<uint16_t>(c);
            marks_[c] = static_cast<uint8_t>((ComponentAnimated(component) ? Animated : 0) |
                                             (ComponentRemoveIt(component) ? RemoveIt : 0));
        }
    }
    // A component the catalogues do not describe marks nothing.
    uint8_t Of(uint16_t component) const { return component < marks_.size() ? marks_[component] : 0; }

  private:
    std::vector<uint8_t> marks_;
};

// Places the entries of one framed record into the ship, counting what is left out: an entry
// with reserved bits set or a cell index past the chunk, a cell already filled by this load, or
// every entry when the chunk's storage cannot be allocated. The chunk is allocated at its first
// entry that can be placed, and each block is put as ShipPutSemiInternal puts one into an empty
// cell: at 800 quarter degrees, off the Temp list, counted in the Anim and Rmv checks.
void PlaceRecord(const Record& record, Ship* ship, bool graphics, const ComponentMarks& marks,
                 TightLoadReport* report) {
    Chunk* chunk = nullptr;
    bool unallocated = false;
    for (int e = 0; e < record.Count; e++) {
        const uint8_t* entry = record.Entries + 6 * e;
        const uint16_t first = GetU16(entry), second = GetU16(entry + 2);
        const int index = GetU16(entry + 4);
        if (index >= ChunkEntries || (first & 0x8000) || (second & 0xC000) || unallocated) {
            report->BlocksSkipped++;
            continue;
        }
        if (!chunk) {
            chunk = AllocateChunkPath(record.Mega, record.Super, record.Chunk, ship, graphics);
            if (!chunk) {
                Error("Unable to allocate block");
                unallocated = true;
                report->BlocksSkipped++;
                continue;
            }
        }
        Block& cell = chunk->Blocks[index];
        if (cell.Kind != KindEmpty) {
            report->BlocksSkipped++;
            continue;
        }
        if (cell.TempUnstable) {
            std::lock_guard<std::mutex> heat(HeatMutex);
            RestabilizeTempInternal(record.Mega, record.Super, record.Chunk, index, ship);
        }
        Block block{};
        block.Kind = KindIntact;
        block.Rotation = first & 0x7;
        block.Spin = (first >> 3) & 0x3;
        block.Material = static_cast<uint16_t>((first >> 5) & 0x3FF);
        block.Component = second;
        block.Temperature = 800;
        cell = block;
        const uint8_t mark = marks.Of(second);
        if (mark & ComponentMarks::Animated)
            UpdateContainsAnimationInternal(record.Mega, record.Super, record.Chunk, index, ship);
        if (mark & ComponentMarks::RemoveIt)
            UpdateRemoveItInternal(record.Mega, record.Super, record.Chunk, index, ship);
        report->BlocksLoaded++;
    }
}

// The bytes the chunk tree allocates for a chunk's cells (at most: every graphic slab filled, with
// the slab table), a super chunk's chunks and a mega chunk's super chunks.
constexpr uint64_t ChunkCellBytes = uint64_t{ChunkEntries} * (sizeof(Block) + sizeof(GraphicBlock)) +
                                    uint64_t{GraphicSlabCount} * sizeof(GraphicBlock*);
constexpr uint64_t SuperChunkBytes = uint64_t{ChunkEntries} * sizeof(Chunk);
constexpr uint64_t MegaChunkBytes = uint64_t{ChunkEntries} * sizeof(SuperChunk);

// What loading the records into the ship would allocate, counted until it passes limit.
uint64_t RecordsCost(RecordReader reader, const Ship* ship, uint64_t limit) {
    const MegaChunk* tree = ship->MegaChunks;
    uint64_t cost = tree ? 0 : uint64_t{ChunkEntries} * sizeof(MegaChunk);
    std::vector<bool> megas(ChunkEntries);
    std::unordered_set<uint32_t> supers, chunks;
    TightLoadReport ignored{};
    WalkRecords(reader, &ignored, [&](const Record& record) {
        if (cost > limit) return;
        bool placed = false;
        for (int e = 0; e < record.Count && !placed; e++) {
            const uint8_t* entry = record.Entries + 6 * e;
            placed = GetU16(entry + 4) < ChunkEntries && !(GetU16(entry) & 0x8000) &&
                     !(GetU16(entry + 2) & 0xC000);
        }
        if (!placed) return;
        const SuperChunk* superChunks = tree ? tree[record.Mega].SuperChunks : nullptr;
        if (!megas[record.Mega] && !superChunks) cost += MegaChunkBytes;
        megas[record.Mega] = true;
        const SuperChunk* existing = superChunks ? &superChunks[record.Super] : nullptr;
        uint32_t superKey = static_cast<uint32_t>(record.Mega * ChunkEntries + record.Super);
        if (supers.insert(superKey).second && !(existing && existing->Chunks)) cost += SuperChunkBytes;
        if (chunks.insert(RecordKey(record.Mega, record.Super, record.Chunk)).second &&
            !(existing && existing->Chunks && existing->Chunks[record.Chunk].Blocks))
            cost += ChunkCellBytes;
    });
    return cost;
}

// Local time as YYYYMMDD-HHMMSS.
std::string TimeStamp() {
    return LocalTimeText(time(nullptr), "%Y%m%d-%H%M%S");
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

bool TightLoadDamaged(const TightLoadReport& r) {
    return !r.Opened || !r.HeaderRead || r.Needed || r.RecordsSkipped || r.BlocksSkipped || r.Unframed ||
           r.NameCut || r.EndedEarly || r.StreamError || r.TooLong;
}

std::string TightLoadDescribe(const TightLoadReport& r) {
    if (r.NotRegular) return "not a regular file";
    if (!r.Opened) return r.OpenError ? strerror(r.OpenError) : "the file cannot be opened";
    if (!r.HeaderRead)
        return r.StreamError ? "the header cannot be read (corrupt stream)" : "the header is cut short";
    if (r.Needed)
        return "it would need more memory than the " + std::to_string(TightLoadAllowance() >> 20) +
               " MiB a load may take (half the machine's memory)";
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (r.BlocksSkipped) add(std::to_string(r.BlocksSkipped) + " blocks skipped");
    if (r.RecordsSkipped) add(std::to_string(r.RecordsSkipped) + " chunk records skipped");
    if (r.Unframed)
        add("lost the record framing at a chunk record of " + std::to_string(r.Unframed) + " blocks (" +
            std::to_string(r.BytesSkipped) + " bytes skipped)");
    if (r.NameCut) add("name cut to 64 bytes");
    if (r.EndedEarly) add("ends inside a record");
    if (r.StreamError)
        add(r.Mended ? "one damaged byte of the gzip stream mended" : "corrupt or cut gzip stream");
    if (r.TooLong) add("longer than any save, reading stopped");
    return text;
}

std::string TightSavePath(const std::string& fileName) {
    return SavesPrefix + fileName + SaveExtension;
}

bool TightSerialize(const Ship* ship, std::vector<uint8_t>* out) {
    if (!NameFits(ship)) return false;
    out->clear();
    out->push_back(TightSaveVersion);
    out->push_back(static_cast<uint8_t>(ship->Name.size()));
    out->insert(out->end(), ship->Name.begin(), ship->Name.end());
    out->push_back(0);
    // Each chunk's record is written into room for a full one, then cut to what it holds: the
    // copy runs while the ship is locked, so it writes words in place instead of byte by byte.
    ForEachChunk(ship, [out](const Chunk& chunk, const ChunkPlace& at) {
        const Block* blocks = chunk.Blocks;
        const size_t header = out->size();
        out->resize(header + 8 + 6 * ChunkEntries);
        uint8_t* entry = out->data() + header + 8;
        int count = 0;
        for (int i = 0; i < ChunkEntries; i++) {
            if (blocks[i].Kind == KindEmpty) continue;
            entry = PutEntry(entry, blocks[i], i);
            count++;
        }
        if (count == 0) {
            out->resize(header);
            return;
        }
        uint8_t* fields = out->data() + header;
        fields = PutU16(fields, static_cast<uint16_t>(at.Mega));
        fields = PutU16(fields, static_cast<uint16_t>(at.Super));
        fields = PutU16(fields, static_cast<uint16_t>(at.Chunk));
        PutU16(fields, static_cast<uint16_t>(count));
        out->resize(header + 8 + 6 * static_cast<size_t>(count));
    });
    return true;
}

void (*TightBeforeRenameHook)(const char* temporary) = nullptr;

std::string TightLastWriteFailure() {
    return LastFailure;
}

int TightWriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    static std::atomic<uint32_t> serial{0};
    // Through a link, the file it names is replaced and the link stays.
    std::string target = SaveTarget(path);
    std::string temporary =
        target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial.fetch_add(1));
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return SaveFailed(target, strerror(errno));
    // zlib closes the descriptor it is given; the original stays open for the sync.
    int streamFd = dup(fd);
    gzFile file = streamFd < 0 ? nullptr : gzdopen(streamFd, "wb");
    if (!file) {
        if (streamFd >= 0) close(streamFd);
        close(fd);
        unlink(temporary.c_str());
        return SaveFailed(target, "cannot start the gzip stream");
    }
    gzbuffer(file, TightGzipBuffer);
    bool written = true;
    size_t done = 0;
    while (written && done < bytes.size()) {
        unsigned piece = static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1u << 30));
        written = gzwrite(file, bytes.data() + done, piece) == static_cast<int>(piece);
        done += piece;
    }
    int errorCode = Z_OK;
    std::string reason = written ? "" : gzerror(file, &errorCode);
    if (errorCode == Z_ERRNO) reason = strerror(errno);
    int closed = gzclose(file);
    if (closed != Z_OK && written) {
        written = false;
        reason = closed == Z_ERRNO ? strerror(errno) : "cannot finish the gzip stream";
    }
    if (written && fsync(fd) != 0) {
        written = false;
        reason = strerror(errno);
    }
    close(fd);
    // A ship's file is kept as a backup before the new one replaces it (through a link, so the
    // old file stays whole where it is until the rename).
    if (written && IsShipFilePath(path)) {
        std::string folder = DirectoryOf(path);
        folder.pop_back();
        KeepBackup(folder, path, time(nullptr));
    }
    if (written && TightBeforeRenameHook) TightBeforeRenameHook(temporary.c_str());
    if (written && rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        reason = strerror(errno);
    }
    if (!written) {
        unlink(temporary.c_str());
        return SaveFailed(target, reason.c_str());
    }
    SyncDirectory(DirectoryOf(target));
    return 1;
}

int QuorvaneShipSaveTight(Ship* ship) {
    return QuorvaneShipSaveTightInternal(TightSavePath(ship->FileName).c_str(), ship);
}

int QuorvaneShipSaveTightTry(Ship* ship) {
    if (!NameFits(ship)) return 0;
    std::unique_lock<std::mutex> parse(ParseMutex, std::try_to_lock);
    if (!parse.owns_lock()) return TightSaveBusy;
    std::unique_lock<std::mutex> heat(HeatMutex, std::try_to_lock);
    if (!heat.owns_lock()) return TightSaveBusy;
    return SaveLocked(TightSavePath(ship->FileName).c_str(), ship, parse, heat);
}

int QuorvaneShipSaveTightInternal(const char* path, Ship* ship) {
    if (!NameFits(ship)) return 0;
    std::unique_lock<std::mutex> parse(ParseMutex);
    std::unique_lock<std::mutex> heat(HeatMutex);
    return SaveLocked(path, ship, parse, heat);
}

int QuorvaneShipLoadTightWrapper(Ship* ship, const char* name, int mode, int keepRaw) {
    std::string path = TightSavePath(name ? name : "");
    printf("Loading ship: %s \n", path.c_str());
    fflush(stdout);
    RemoveStaleSaveTemporaries(path.c_str());
    // Saves through a link are written beside the file it names.
    if (std::string target = SaveTarget(path); target != path) RemoveStaleSaveTemporaries(target.c_str());
    TightLoadReport report{};
    int result = QuorvaneShipLoadTight(ship, path.c_str(), mode, keepRaw, &report);
    if (!report.Opened && Exists(path)) {
        // Something is there that cannot be read: it may be the player's ship behind a wrong
        // permission or a link to a disk not mounted, so it stays, and this run saves elsewhere.
        struct stat target {};
        std::string why = report.OpenError == ENOENT && stat(path.c_str(), &target) != 0
                              ? "it is a link to a missing file"
                              : TightLoadDescribe(report);
        std::string base = name ? name : "";
        std::string other;
        for (int n = 1; other.empty() || Exists(TightSavePath(other)); n++)
            other = base + "-" + std::to_string(n);
        ship->FileName = other;
        Warn("Cannot read " + path + ": " + why + ". It is left as it is; this run saves the ship as " +
             TightSavePath(other));
        return 0;
    }
    if (TightLoadDamaged(report) && Exists(path)) MoveDamagedSave(path.c_str());
    return result;
}

uint64_t TightLoadAllowance() {
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // Without a figure from the system, a machine of 2 GiB is assumed.
    if (pages <= 0 || pageSize <= 0) return uint64_t{1} << 30;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2;
}

size_t TightContentCap() {
    // The writer writes one record per chunk that holds a block, so a save never holds more
    // records than chunks a load may allocate: each at most 8 + 6 * 1000 bytes, after a header
    // of at most 258 bytes.
    uint64_t chunks = TightLoadAllowance() / (ChunkCellBytes + SuperChunkBytes / ChunkEntries) + 1;
    uint64_t cap = 258 + chunks * (8 + 6 * uint64_t{TightMaxEntries});
    return static_cast<size_t>(std::min<uint64_t>(cap, SIZE_MAX / 2));
}

int QuorvaneShipLoadTight(Ship* ship, const char* path, int mode, int, TightLoadReport* report) {
    const bool graphics = !(mode & TightLoadNoGraphics);
    mode &= ~TightLoadNoGraphics;
    TightLoadReport local{};
    TightLoadReport& r = report ? *report : local;
    r = TightLoadReport{};
    // Opened without waiting, so that a pipe named like a save cannot hang the start.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.OpenError = errno;
        return 0;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        r.NotRegular = true;
        return 0;
    }
    r.Opened = true;
    // A real save never compresses to more than it decompresses to.
    const size_t cap = TightContentCap();
    std::vector<uint8_t> file;
    bool read = ReadWhole(fd, cap + 1, static_cast<size_t>(std::max<off_t>(info.st_size, 0)), &file);
    close(fd);
    SaveContent content = InflateBytes(file, cap);
    if (!read) content.StreamError = true;
    // A stream that one changed byte explains is read as it was written (the file still counts as
    // damaged, so it is kept).
    SaveContent mended;
    if (content.StreamError && read && RepairOneByte(file, content, cap, &mended)) {
        content = std::move(mended);
        r.Mended = true;
    }
    if (file.size() > cap) content.TooLong = true;
    r.StreamError = content.StreamError || r.Mended;
    r.TooLong = content.TooLong;
    const std::vector<uint8_t>& bytes = content.Bytes;
    if (bytes.size() < 2 || bytes.size() < 3u + bytes[1]) {
        Warn(std::string("Unable to read save file ") + path + ": " + TightLoadDescribe(r));
        return 0;
    }
    r.HeaderRead = true;
    if (bytes[0] != TightSaveVersion) Warn("Old save file. Going to try to load anyway");
    RecordReader records{bytes, 3u + bytes[1]};
    uint64_t allowance = TightLoadAllowance();
    uint64_t cost = RecordsCost(records, ship, allowance);
    if (cost > allowance) {
        r.Needed = cost;
        Warn(std::string("Unable to load save file ") + path + ": " + TightLoadDescribe(r));
        return 0;
    }
    size_t length = bytes[1];
    if (length > TightNameLimit) {
        length = TightNameLimit;
        r.NameCut = true;
    }
    const char* name = reinterpret_cast<const char*>(&bytes[2]);
    ship->Name.assign(name, strnlen(name, length));
    ship->FileName = FileNameFromPath(path);
    const ComponentMarks marks;
    WalkRecords(records, &r, [&](const Record& record) { PlaceRecord(record, ship, graphics, marks, &r); });
    if (r.TooLong)
        Warn(std::string("Save file ") + path + " holds more than " + std::to_string(bytes.size()) +
             " bytes, more than any ship the game can load; reading stopped there");

    // The positions live in the graphic records, which position filling creates for the occupied
    // cells. A ship loaded without them gets them after all when the statistics step is to remove
    // a block at (0, 0, 0): the full removal mends the light and visibility around it, which works
    // on them.
    if (graphics || (mode != TightLoadBlocks && ShipTest(0, 0, 0, ship))) FillShipPositions(ship);
    if (mode != TightLoadBlocks) {
        if (mode != TightLoadStatistics) {
            FillShipLighting(ship);
            FillAllVisibility(ship);
        }
        if (ShipStatistics* statistics = CalculateShipStatistics(ship)) {
            free(ship->Statistics);
            ship->Statistics = statistics;
        }
    }
    if (TightLoadDamaged(r)) Warn(std::string("Damaged save file ") + path + ": " + TightLoadDescribe(r));
    return 1;
}

namespace {

// The writer's process id of a temporary file name's tail (after ".tmp-"): "PID-SERIAL", both
// decimal; 0 when the tail has another form.
pid_t TemporaryWriter(const char* tail) {
    char* end = nullptr;
    errno = 0;
    long pid = strtol(tail, &end, 10);
    if (end == tail || *end != '-' || pid <= 0 || errno == ERANGE || pid != static_cast<pid_t>(pid)) return 0;
    const char* serial = end + 1;
    if (!*serial) return 0;
    for (const char* c = serial; *c; c++) {
        if (*c < '0' || *c > '9') return 0;
    }
    return static_cast<pid_t>(pid);
}

} // namespace

int RemoveStaleSaveTemporaries(const char* path) {
    const std::string full = path;
    const std::string directory = DirectoryOf(full);
    const std::string prefix = full.substr(directory.size()) + ".tmp-";
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (!listing) return 0;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(listing)) {
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        pid_t writer = TemporaryWriter(entry->d_name + prefix.size());
        if (writer == 0) continue;
        // A writer that still runs (this game, or another one saving into the same folder) keeps its file.
        if (writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH) continue;
        stale.push_back(directory + entry->d_name);
    }
    closedir(listing);
    std::sort(stale.begin(), stale.end());
    int removed = 0;
    for (const std::string& name : stale) {
        if (unlink(name.c_str()) == 0) {
            removed++;
            Info(std::string("Removed stale temporary save file ") + name);
        } else if (errno != ENOENT) {
            Warn(std::string("Unable to remove stale temporary save file ") + name + ": " + strerror(errno));
        }
    }
    return removed;
}

std::string MoveDamagedSave(const char* path) {
    std::string base = std::string(path) + ".damaged-" + TimeStamp();
    std::string aside = base;
    for (int n = 2; Exists(aside); n++)
        aside = base + "-" + std::to_string(n);
    if (rename(path, aside.c_str()) != 0) {
        Warn(std::string("Unable to move damaged save file ") + path + " aside: " + strerror(errno));
        return "";
    }
    SyncDirectory(DirectoryOf(path));
    Warn(std::string("Moved damaged save file ") + path + " to " + aside);
    return aside;
}

void PlaceShipAheadOf(int64_t x, int64_t y, int64_t z, Ship* ship) {
    const ShipStatistics* s = ship->Statistics;
    if (!s || (s->BlockCount == 0 && s->Billions == 0)) return;
    // A cell c spans world units [Position + c * 10000, Position + (c + 1) * 10000).
    ship->PositionX = x - (int64_t{s->MinX} + s->MaxX + 1) * 5000;
    ship->PositionY = y - (int64_t{s->MinY} + s->MaxY + 1) * 5000;
    ship->PositionZ = z - 60000 - (int64_t{s->MaxZ} + 1) * 10000;
}
