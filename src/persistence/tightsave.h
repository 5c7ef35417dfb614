// The tight ship save: one gzip stream of fixed-width little-endian records holding a ship's name
// and every present block (orientation, material index, component index), in chunk-tree order.
//
// Decompressed layout: version byte 1, name length L (0..64), L name bytes, a zero byte; then one
// record per chunk that holds a block: mega, super and chunk index and a block count N (1..1000),
// u16 each, followed by N entries of three u16 words: Rotation (bits 0-2), Spin (bits 3-4) and
// Material (bits 5-14); Component (bits 0-13); the cell's index in its chunk (0..999).
//
// Saving copies the ship's entries under ParseMutex and HeatMutex, then compresses and writes
// after releasing them, into a temporary file beside the target that is flushed, synced and
// renamed over the old file (a save path that is a symbolic link keeps the link: the file it names
// is replaced), so a crash mid-write leaves the previous save whole (and a temporary
// file, which the next start removes). Loading checks
// every record, keeps what is sound and reports what it left out; the start-up wrapper moves a
// damaged file aside before anything can be saved over it.
//
// Depends on core/log, core/locks, persistence/backups, ship/world, ship/put, ship/checks, ship/lighting,
// ship/visibility, ship/stats and zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ship/world.h"

inline constexpr uint8_t TightSaveVersion = 1;
// The longest name the format holds.
inline constexpr size_t TightNameLimit = 64;
// The buffer size of the gzip streams.
inline constexpr unsigned TightGzipBuffer = 1048576;
// The most block entries of one chunk record.
inline constexpr int TightMaxEntries = 1000;
// QuorvaneShipLoadTight's modes: every finishing step; the statistics alone; none.
inline constexpr int TightLoadFull = 1, TightLoadStatistics = 2, TightLoadBlocks = 3;
// Added to TightLoadStatistics or TightLoadBlocks: the chunks get no GraphicBlock arrays (nor their
// positions), for a ship that is only read, never drawn, lit or edited.
inline constexpr int TightLoadNoGraphics = 16;
// QuorvaneShipSaveTightTry's result when the ship was being changed: nothing was done.
inline constexpr int TightSaveBusy = -1;

// What one load read and what it had to leave out.
struct TightLoadReport {
    bool Opened;             // the file could be opened and is a regular file
    int OpenError;           // errno of a failed open (0 when it opened)
    bool NotRegular;         // the path names a directory, pipe, device or socket: not read
    bool HeaderRead;         // the version, the name and its zero byte were read
    uint32_t BlocksLoaded;   // blocks placed into the ship
    uint32_t RecordsSkipped; // chunk records with an index of 1000 or more, or without entries
    uint32_t BlocksSkipped;  // entries not placed: in a skipped or cut record, with a cell index of
                             // 1000 or more or reserved bits set, or for a cell already loaded
    uint32_t Unframed;       // block count (above 1000) of the first record that could not be framed
    uint64_t BytesSkipped;   // bytes skipped after such records, to the next place a record starts
    uint64_t Needed;         // memory the file would need, counted until it passed TightLoadAllowance
                             // (0 when it did not): such a file is not loaded
    bool NameCut;            // the name was longer than 64 bytes and was cut
    bool EndedEarly;         // the stream ended inside a record
    bool StreamError;        // the gzip stream is corrupt (also in its CRC or length) or cut short
    bool TooLong;            // it decompresses to more than TightContentCap: reading stopped there
    bool Mended;             // the stream was corrupt, and changing one byte back made it whole (the
                             // CRC and length agree): every block was read, StreamError stays set
};

// The most memory one load may allocate for a ship's chunk tree: half the physical memory.
uint64_t TightLoadAllowance();
// The most decompressed bytes a save can hold: as many full chunk records as chunks a load may
// allocate, after the longest header. Reading stops there.
size_t TightContentCap();

// True when a load left anything out or the file could not be read.
bool TightLoadDamaged(const TightLoadReport& report);
// A short text that names what a load left out ("" for a clean load).
std::string TightLoadDescribe(const TightLoadReport& report);

// The path of a ship's save: "saves/" + fileName + ".sts".
std::string TightSavePath(const std::string& fileName);

// Writes the ship to its save, waiting for the ship to be free. 1 saved, 0 failed (logged).
int QuorvaneShipSaveTight(Ship* ship);
// The same for the periodic task, which never waits: TightSaveBusy when ParseMutex or HeatMutex
// is held elsewhere (nothing is written; the task retries on its next pass), else 1 or 0.
int QuorvaneShipSaveTightTry(Ship* ship);
// Writes the ship to the given path, waiting for the ship to be free. 1 saved, 0 failed: the
// error "Ship name's too long to save. What did you do." for a name of 65 bytes or more, or a
// warning naming the path and the reason; the previous file is left untouched.
int QuorvaneShipSaveTightInternal(const char* path, Ship* ship);

// The decompressed bytes of the ship's save. The caller keeps the ship from changing (ParseMutex
// and HeatMutex, or a ship no other thread sees). False for a name of 65 bytes or more.
bool TightSerialize(const Ship* ship, std::vector<uint8_t>* out);
// Compresses bytes into a new file at path through a synced temporary file renamed over it.
// 1 written; 0 with a warning, the temporary file removed and an old file at path untouched.
// When path is a ship's file (NAME.sts in a folder named saves), the file it replaces is kept as
// a backup (persistence/backups) after the temporary file is complete and before the rename.
int TightWriteFile(const char* path, const std::vector<uint8_t>& bytes);
// Called by TightWriteFile after the backup and before the rename, with the temporary file's
// path; null in the game. Tests end a writer there to see what a crash at that moment leaves.
extern void (*TightBeforeRenameHook)(const char* temporary);
// Why the calling thread's last failed TightWriteFile failed ("No space left on device").
std::string TightLastWriteFailure();

// Prints "Loading ship: %s \n" with "saves/" + name + ".sts", removes the stale temporary files
// of that save (RemoveStaleSaveTemporaries) and loads the file. A file that loads with anything
// left out, or whose content cannot be read, is moved aside first (MoveDamagedSave). A file that
// cannot be opened at all (no permission, a link to nothing, not a regular file) stays where it is,
// and the ship's FileName becomes the first free name + "-1", "-2", ... so that this run saves
// beside it, with a warning that says why and where. Returns the loader's result.
int QuorvaneShipLoadTightWrapper(Ship* ship, const char* name, int mode, int keepRaw);
// Loads the file at path into an initialised, empty ship and runs the finishing steps (positions,
// lighting, visibility, statistics). The stream is inflated step by step and every whole record
// decoded before a damaged spot is kept; a corrupt stream that one changed byte explains is mended
// (Mended, checked by its CRC); after a record that cannot be framed, reading goes on at the next
// place where a record the writer could have written starts. Returns 1 when the header
// was read (whatever followed), 0 with the ship untouched when the file cannot be opened, is not a
// regular file, its header cannot be read, or its blocks would need more memory than
// TightLoadAllowance. Damaged content is warned about once with a count of what was left out. The
// game passes mode 1 (TightLoadFull) and keepRaw 0, which changes nothing. Tools that report less
// pass TightLoadStatistics (no lighting or visibility) or TightLoadBlocks (no finishing step at
// all), with TightLoadNoGraphics added when they never draw the ship: every record is still read,
// checked and placed. The report, when given, is filled in.
int QuorvaneShipLoadTight(Ship* ship, const char* path, int mode, int keepRaw,
                          TightLoadReport* report = nullptr);

// Removes the temporary files a killed game left beside the save at path: names of the form
// path + ".tmp-" + pid + "-" + serial whose process no longer runs (a live writer's file is kept).
// Logs each removal; returns how many were removed.
int RemoveStaleSaveTemporaries(const char* path);

// Renames a damaged save to path + ".damaged-" + the local time (and a counter when that name is
// taken) and logs where. Returns the new path, or "" after a warning when it could not be moved.
std::string MoveDamagedSave(const char* path);

// Moves a loaded ship (its position, not its blocks) so that the centre of its bounding box lies
// straight ahead of the world point (x, y, z) along -z with the box's nearest face six blocks
// away. A ship without blocks or statistics keeps its position.
void PlaceShipAheadOf(int64_t x, int64_t y, int64_t z, Ship* ship);
