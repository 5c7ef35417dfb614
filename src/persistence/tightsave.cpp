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
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include "core/locks.h"
#include "core/log.h"
#include "ship/lighting.h"
#include "ship/put.h"
#include "ship/stats.h"
#include "ship/visibility.h"

namespace {

const char* const SavesPrefix = "saves/";
const char* const SaveExtension = ".sts";

void PutU16(std::vector<uint8_t>* out, uint16_t value) {
    out->push_back(static_cast<uint8_t>(value & 0xFF));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

uint16_t GetU16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The three words of a block's entry; the fields are cut to their widths in the format.
void PutEntry(std::vector<uint8_t>* out, const Block& block, int index) {
    PutU16(out, static_cast<uint16_t>((block.Rotation & 0x7) | ((block.Spin & 0x3) << 3) |
                                      ((block.Material & 0x3FF) << 5)));
    PutU16(out, static_cast<uint16_t>(block.Component & 0x3FFF));
    PutU16(out, static_cast<uint16_t>(index));
}

// The directory part of a path, with its slash ("" for a bare file name).
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Makes a rename inside a directory durable. Failure only weakens durability, so it is ignored.
void SyncDirectory(const std::string& directory) {
    int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

int SaveFailed(const std::string& path, const char* reason) {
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

// Reads exactly size bytes unless the stream ends; returns the number read, or -1 on an error.
long ReadFully(gzFile file, uint8_t* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        int got = gzread(file, buffer + done, static_cast<unsigned>(size - done));
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<long>(done);
}

// True when the stream holds an error (a corrupt or cut gzip stream).
bool StreamFailed(gzFile file) {
    int code = Z_OK;
    gzerror(file, &code);
    return code != Z_OK && code != Z_STREAM_END;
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

// True when the cell was already filled by this load.
bool CellTaken(const Ship* ship, int mega, int super, int chunk, int index) {
    uint8_t code;
    const Chunk* found = FindChunk(CellPath{mega, super, chunk, index}, ship, &code);
    return found && found->Blocks[index].Kind != KindEmpty;
}

// Reads the chunk records after the header into the ship, counting what is left out.
void LoadRecords(gzFile file, Ship* ship, TightLoadReport* report) {
    uint8_t header[8];
    uint8_t entries[6 * TightMaxEntries];
    for (;;) {
        long got = ReadFully(file, header, sizeof header);
        if (got <= 0) return;
        if (got < static_cast<long>(sizeof header)) {
            report->EndedEarly = true;
            return;
        }
        int mega = GetU16(header), super = GetU16(header + 2), chunk = GetU16(header + 4);
        int count = GetU16(header + 6);
        if (count > TightMaxEntries) {
            // The record's end is unknown, so nothing after it can be framed.
            report->RecordsSkipped++;
            report->Unframed = static_cast<uint32_t>(count);
            return;
        }
        size_t size = 6 * static_cast<size_t>(count);
        got = ReadFully(file, entries, size);
        if (got < static_cast<long>(size)) {
            report->EndedEarly = true;
            report->BlocksSkipped += static_cast<uint32_t>(count);
            return;
        }
        if (count == 0 || mega >= ChunkEntries || super >= ChunkEntries || chunk >= ChunkEntries) {
            report->RecordsSkipped++;
            report->BlocksSkipped += static_cast<uint32_t>(count);
            continue;
        }
        for (int e = 0; e < count; e++) {
            const uint8_t* entry = entries + 6 * e;
            uint16_t first = GetU16(entry), second = GetU16(entry + 2);
            int index = GetU16(entry + 4);
            if (index >= ChunkEntries || (first & 0x8000) || (second & 0xC000) ||
                CellTaken(ship, mega, super, chunk, index)) {
                report->BlocksSkipped++;
                continue;
            }
            Block block{};
            block.Kind = KindIntact;
            block.Rotation = first & 0x7;
            block.Spin = (first >> 3) & 0x3;
            block.Material = static_cast<uint16_t>((first >> 5) & 0x3FF);
            block.Component = second;
            ShipPutSemiInternal(block, mega, super, chunk, index, ship);
            if (CellTaken(ship, mega, super, chunk, index)) {
                report->BlocksLoaded++;
            } else {
                report->BlocksSkipped++;
            }
        }
    }
}

// Local time as YYYYMMDD-HHMMSS.
std::string TimeStamp() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

bool TightLoadDamaged(const TightLoadReport& r) {
    return !r.Opened || !r.HeaderRead || r.RecordsSkipped || r.BlocksSkipped || r.Unframed || r.NameCut ||
           r.EndedEarly || r.StreamError;
}

std::string TightLoadDescribe(const TightLoadReport& r) {
    if (!r.Opened) return "the file cannot be opened";
    if (!r.HeaderRead)
        return r.StreamError ? "the header cannot be read (corrupt stream)" : "the header is cut short";
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (r.BlocksSkipped) add(std::to_string(r.BlocksSkipped) + " blocks skipped");
    if (r.RecordsSkipped) add(std::to_string(r.RecordsSkipped) + " chunk records skipped");
    if (r.Unframed) add("stopped at a chunk record of " + std::to_string(r.Unframed) + " blocks");
    if (r.NameCut) add("name cut to 64 bytes");
    if (r.EndedEarly) add("ends inside a record");
    if (r.StreamError) add("corrupt or cut gzip stream");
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
    ForEachChunk(ship, [out](const Chunk& chunk, const ChunkPlace& at) {
        const Block* blocks = chunk.Blocks;
        size_t header = out->size();
        int count = 0;
        out->resize(header + 8);
        for (int i = 0; i < ChunkEntries; i++) {
            if (blocks[i].Kind == KindEmpty) continue;
            PutEntry(out, blocks[i], i);
            count++;
        }
        if (count == 0) {
            out->resize(header);
            return;
        }
        const uint16_t fields[4] = {static_cast<uint16_t>(at.Mega), static_cast<uint16_t>(at.Super),
                                    static_cast<uint16_t>(at.Chunk), static_cast<uint16_t>(count)};
        for (int f = 0; f < 4; f++) {
            (*out)[header + 2 * f] = static_cast<uint8_t>(fields[f] & 0xFF);
            (*out)[header + 2 * f + 1] = static_cast<uint8_t>(fields[f] >> 8);
        }
    });
    return true;
}

int TightWriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    static std::atomic<uint32_t> serial{0};
    std::string target = path;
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
    TightLoadReport report{};
    int result = QuorvaneShipLoadTight(ship, path.c_str(), mode, keepRaw, &report);
    if (TightLoadDamaged(report) && Exists(path)) MoveDamagedSave(path.c_str());
    return result;
}

int QuorvaneShipLoadTight(Ship* ship, const char* path, int, int, TightLoadReport* report) {
    TightLoadReport local{};
    TightLoadReport& r = report ? *report : local;
    r = TightLoadReport{};
    gzFile file = gzopen(path, "rb");
    if (!file) return 0;
    r.Opened = true;
    gzbuffer(file, TightGzipBuffer);

    uint8_t head[2];
    uint8_t name[256];
    bool headRead = ReadFully(file, head, sizeof head) == static_cast<long>(sizeof head);
    if (headRead && head[0] != TightSaveVersion) Warn("Old save file. Going to try to load anyway");
    size_t nameBytes = headRead ? static_cast<size_t>(head[1]) + 1 : 0;
    if (!headRead || ReadFully(file, name, nameBytes) != static_cast<long>(nameBytes)) {
        r.StreamError = StreamFailed(file);
        gzclose(file);
        Warn(std::string("Unable to read save file ") + path + ": " + TightLoadDescribe(r));
        return 0;
    }
    r.HeaderRead = true;
    size_t length = head[1];
    if (length > TightNameLimit) {
        length = TightNameLimit;
        r.NameCut = true;
    }
    ship->Name.assign(reinterpret_cast<const char*>(name),
                      strnlen(reinterpret_cast<const char*>(name), length));
    ship->FileName = FileNameFromPath(path);

    LoadRecords(file, ship, &r);
    r.StreamError = StreamFailed(file);
    gzclose(file);

    FillShipPositions(ship);
    FillShipLighting(ship);
    FillAllVisibility(ship);
    ShipStatistics* statistics = CalculateShipStatistics(ship);
    if (statistics) {
        free(ship->Statistics);
        ship->Statistics = statistics;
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
