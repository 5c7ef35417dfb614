// The ship library on disk; see library.h.
#include "persistence/library.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/util.h"
#include "persistence/backups.h"
#include "persistence/tightsave.h"
#include "ship/world.h"

namespace {

// Does the file work behind the ship library: it turns typed names into usable ones, lists a saves
// folder, and duplicates, renames or trashes ships in it. A ship's name is kept both in its file
// name and inside the file, so duplicating and renaming share one path: the new name is checked,
// the old file is loaded into a temporary ship, renamed in memory and written out again. Renaming
// then also backs up and removes the old file. Trashing only moves the file and never opens it.
// Nothing is cached between calls; each one looks at the disk anew.
const char* const Extension = ".sts";

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The length of text cut to at most limit bytes at a whole UTF-8 character.
size_t CutAtCharacter(const std::string& text, size_t limit) {
    // The byte at cut is the first one dropped. While it is a UTF-8 continuation byte (10xxxxxx)
    // the cut would split a character, so it moves back to that character's lead byte. For the
    // bytes 61 C3 A9 and limit 2, text[2] is A9, so the cut moves to 1 and only 61 is kept.
    if (text.size() <= limit) return text.size();
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        cut--;
    return cut;
}

std::string LocalStamp(time_t when) {
    return LocalTimeText(when, "%Y%m%d-%H%M%S");
}

// Loads the ship file of name into a ship of its own, sets the name inside it to newName and
// writes it to the path of newName.
int WriteRenamedCopy(const std::string& savesDir, const std::string& name, const std::string& newName,
                     std::string* why) {
    const std::string from = ShipFilePath(savesDir, name);
    struct stat info {};
    // stat follows links, so a link to a regular file can be copied too.
    if (stat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return *why = "there is no ship named " + name, 0;
    Ship ship{};
    InitializeShip(&ship, 0);
    if (!InitializeShipMegaChunk(&ship)) return *why = "out of memory", 0;
    TightLoadReport report{};
    // Only the blocks are needed to write the ship again, so lighting, visibility and statistics
    // are not computed.
    const int loaded = QuorvaneShipLoadTight(&ship, from.c_str(), TightLoadBlocks, 0, &report);
    int written = 0;
    // A damaged file is refused even when part of it loaded, since the copy would silently lack
    // the skipped blocks.
    if (!loaded || TightLoadDamaged(report)) {
        *why = name + " does not load cleanly (" + TightLoadDescribe(report) + ")";
    } else {
        ship.Name = newName;
        std::vector<uint8_t> bytes;
        // No ship locks are taken here: this ship is local and no other thread can reach it.
        if (!TightSerialize(&ship, &bytes))
            *why = "the name is too long";
        else if (!(written = TightWriteFile(ShipFilePath(savesDir, newName).c_str(), bytes)))
            *why = "could not write " + ShipFilePath(savesDir, newName) + " (the log says why)";
    }
    FreeShip(&ship);
    return written;
}

// Checks a new name for a ship of savesDir: sanitised, and free.
bool CheckNewName(const std::string& savesDir, const std::string& typed, std::string* name,
                  std::string* why) {
    if (!SanitiseShipName(typed, name, why)) return false;
    // A rename to the ship's present name is refused here as well, because its own file already
    // exists.
    if (ShipFileExists(savesDir, *name)) return *why = "a ship named " + *name + " already exists", false;
    return true;
}

} // namespace

// Writes to name only on success. Bytes above 127 pass unchanged, so UTF-8 names survive; the
// length limit counts bytes, not characters.
bool SanitiseShipName(const std::string& typed, std::string* name, std::string* why) {
    size_t begin = 0, end = typed.size();
    while (begin < end && IsBlank(static_cast<unsigned char>(typed[begin])))
        begin++;
    while (end > begin && IsBlank(static_cast<unsigned char>(typed[end - 1])))
        end--;
    std::string result;
    for (size_t i = begin; i < end; i++) {
        const unsigned char c = static_cast<unsigned char>(typed[i]);
        if (c == '/' || c == '\\')
            return *why = "a ship's name cannot hold a path separator (/ or \\)", false;
        result += (c < 32 || c == 127 || IsBlank(c)) ? '_' : static_cast<char>(c);
    }
    // Tested after trimming, so a name of blanks alone counts as empty.
    if (result.empty()) return *why = "a ship needs a name", false;
    if (result[0] == '.') return *why = "a ship's name cannot start with a dot", false;
    if (result.size() > TightNameLimit)
        return *why = "a ship's name holds at most " + std::to_string(TightNameLimit) + " bytes", false;
    *name = result;
    return true;
}

std::string ShipFilePath(const std::string& savesDir, const std::string& name) {
    return savesDir + "/" + name + Extension;
}

bool ShipFileExists(const std::string& savesDir, const std::string& name) {
    struct stat info {};
    // lstat does not follow links, so a link whose target is missing still counts as a taken name.
    return lstat(ShipFilePath(savesDir, name).c_str(), &info) == 0;
}

std::string UniqueShipName(const std::string& savesDir, const std::string& name) {
    if (!ShipFileExists(savesDir, name)) return name;
    for (int n = 2;; n++) {
        const std::string suffix = "-" + std::to_string(n);
        // The suffix is added to the original name each time, never to an earlier candidate. With
        // a limit of 64 bytes, "-2" leaves 62 bytes for the name and "-10" leaves 61.
        const std::string candidate =
            name.substr(0, CutAtCharacter(name, TightNameLimit - suffix.size())) + suffix;
        if (!ShipFileExists(savesDir, candidate)) return candidate;
    }
}

std::vector<ShipFileEntry> ListShipFiles(const std::string& savesDir) {
    std::vector<ShipFileEntry> ships;
    DIR* folder = opendir(savesDir.c_str());
    // A folder that cannot be opened gives an empty list, the same as one without ships.
    if (!folder) return ships;
    const size_t extension = std::strlen(Extension);
    while (const dirent* entry = readdir(folder)) {
        const std::string file = entry->d_name;
        // The size test also keeps the compare offset from wrapping below zero. Names such as
        // NAME.sts.tmp-1-0 do not end in the extension and drop out here.
        if (file.size() <= extension || file[0] == '.' ||
            file.compare(file.size() - extension, extension, Extension) != 0)
            continue;
        struct stat info {};
        if (stat((savesDir + "/" + file).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        ships.push_back(
            {file.substr(0, file.size() - extension), info.st_mtime, static_cast<uint64_t>(info.st_size)});
    }
    closedir(folder);
    // readdir gives no useful order; the name decides between equal times, so the list is stable
    // from call to call.
    std::sort(ships.begin(), ships.end(), [](const ShipFileEntry& a, const ShipFileEntry& b) {
        return a.SavedAt != b.SavedAt ? a.SavedAt > b.SavedAt : a.Name < b.Name;
    });
    return ships;
}

int DuplicateShipFile(const std::string& savesDir, const std::string& from, const std::string& to,
                      std::string* why) {
    std::string name;
    if (!CheckNewName(savesDir, to, &name, why)) return 0;
    return WriteRenamedCopy(savesDir, from, name, why);
}

// The new file is complete before the old one is touched, so a crash in between leaves the ship
// under both names rather than none. A result of 1 can still come with why filled in, when the old
// file stays behind.
int RenameShipFile(const std::string& savesDir, const std::string& from, const std::string& to,
                   std::string* why) {
    std::string name;
    if (!CheckNewName(savesDir, to, &name, why)) return 0;
    if (!WriteRenamedCopy(savesDir, from, name, why)) return 0;
    const std::string old = ShipFilePath(savesDir, from);
    // The file under the old name stays as a backup of that name.
    if (KeepBackup(savesDir, old, time(nullptr)) < 0) {
        *why = "renamed, but the file under the old name could not be kept as a backup and stays";
        return 1;
    }
    // Reached also when KeepBackup returns 0, having found no regular file to keep.
    if (unlink(old.c_str()) != 0) *why = "renamed, but " + old + " stays: " + strerror(errno);
    SyncFolder(savesDir);
    return 1;
}

int TrashShipFile(const std::string& savesDir, const std::string& name, std::string* where,
                  std::string* why) {
    const std::string from = ShipFilePath(savesDir, name);
    struct stat info {};
    // A slash in the name could lead out of the saves folder. lstat accepts a link, and the rename
    // below then moves the link itself, not its target.
    if (name.empty() || name.find('/') != std::string::npos || lstat(from.c_str(), &info) != 0)
        return *why = "there is no ship named " + name, 0;
    const std::string trash = savesDir + "/" + TrashFolderName;
    if (mkdir(trash.c_str(), 0755) != 0 && errno != EEXIST)
        return *why = "cannot make " + trash + ": " + strerror(errno), 0;
    std::string target = trash + "/" + name + Extension;
    struct stat taken {};
    // rename would replace an existing file without a word, so a free target is sought first:
    // NAME.sts, then NAME-STAMP.sts, then NAME-STAMP-2.sts and so on.
    if (lstat(target.c_str(), &taken) == 0) {
        const std::string base = trash + "/" + name + "-" + LocalStamp(time(nullptr));
        target = base + Extension;
        for (int n = 2; lstat(target.c_str(), &taken) == 0; n++)
            target = base + "-" + std::to_string(n) + Extension;
    }
    if (rename(from.c_str(), target.c_str()) != 0)
        return *why = "cannot move " + from + " to " + target + ": " + strerror(errno), 0;
    // The move changes both folders, so both are synced.
    SyncFolder(savesDir);
    SyncFolder(trash);
    *where = target;
    return 1;
}
