// Backups of ship files; see backups.h.
#include "persistence/backups.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "core/util.h"

namespace {

// Keeps dated backups of ship files in a folder under the saves directory, thins them out and puts
// one back on request. A backup's name carries the ship's name and the ship file's modification
// time, and listing, sorting and pruning read both from the name alone. Keeping one links the ship
// file into the folder, or copies it when linking fails, and then prunes that ship's backups.
// Restoring keeps the current file first, copies the chosen backup over it and prunes last. New
// content is built under a temporary name and takes its final name by a rename.
const char* const Extension = ".sts";
// "-YYYYMMDD-HHMMSS.sts"
constexpr size_t StampLength = 20;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A bare name gives "." and a file directly under the root gives "/", so the result can always be
// opened as a folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long CivilDay(int year, int month, int day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end, where it shifts no other month.
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yoe = year - era * 400;
    const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01 the year becomes 1969, era 4, yoe 369,
    // doy 306 and doe 135080; 584388 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

// The local calendar day of a time.
long LocalDay(time_t when) {
    struct tm local {};
    localtime_r(&when, &local);
    return CivilDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The caller must make sure that from + count lies within the text; nothing here checks it.
bool AllDigits(const std::string& text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; i++)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Call it only on a range AllDigits has accepted, since std::stoi throws on text that does not
// start with a number.
int Number(const std::string& text, size_t from, size_t count) {
    return std::stoi(text.substr(from, count));
}

// Writes all of bytes to fd; false on an error.
bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// A name beside target that no other writer of this process or another one uses, of the form the
// start-up's clean-up of stale temporary files knows (the save's own serials stay far below).
std::string TemporaryBeside(const std::string& target) {
    static std::atomic<unsigned> serial{1000000000};
    return target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial.fetch_add(1));
}

} // namespace

// The name needs at least one character before the extension, and the folder directly holding the
// file must be called "saves"; a bare file name has the folder "." and is refused.
bool IsShipFilePath(const std::string& path) {
    if (!EndsWith(path, Extension) || BaseOf(path).size() <= std::strlen(Extension)) return false;
    return BaseOf(FolderOf(path)) == "saves";
}

// The stamp is local time and has a fixed width, which lets ParseBackupFileName find it by
// counting back from the end.
std::string BackupFileName(const std::string& ship, time_t when) {
    return ship + LocalTimeText(when, "-%Y%m%d-%H%M%S") + Extension;
}

// Reads the stamp from the end, so a ship's name may itself contain dashes or digits. With a ship
// of 7 characters the name has 27, at is 7, the date starts at 8, the second dash is at 16 and the
// time starts at 17. On false, *ship and *when are left untouched.
bool ParseBackupFileName(const std::string& fileName, std::string* ship, time_t* when) {
    if (fileName.size() <= StampLength || !EndsWith(fileName, Extension)) return false;
    const size_t at = fileName.size() - StampLength;
    if (fileName[at] != '-' || fileName[at + 9] != '-' || !AllDigits(fileName, at + 1, 8) ||
        !AllDigits(fileName, at + 10, 6))
        return false;
    struct tm local {};
    local.tm_year = Number(fileName, at + 1, 4) - 1900;
    local.tm_mon = Number(fileName, at + 5, 2) - 1;
    local.tm_mday = Number(fileName, at + 7, 2);
    local.tm_hour = Number(fileName, at + 10, 2);
    local.tm_min = Number(fileName, at + 12, 2);
    local.tm_sec = Number(fileName, at + 14, 2);
    // Lets mktime work out whether daylight saving applied; a fixed 0 would put summer stamps an
    // hour off.
    local.tm_isdst = -1;
    if (local.tm_mon > 11 || local.tm_mday < 1 || local.tm_mday > 31 || local.tm_hour > 23 ||
        local.tm_min > 59 || local.tm_sec > 60)
        return false;
    *when = mktime(&local);
    *ship = fileName.substr(0, at);
    return !ship->empty();
}

// A missing folder gives an empty list. Temporary files end in their serial rather than the
// extension, so they don't parse and are never listed. The ship's name must match exactly: backups
// of "A-B" are not listed for "A".
std::vector<BackupEntry> ListBackups(const std::string& savesDir, const std::string& ship) {
    std::vector<BackupEntry> entries;
    DIR* folder = opendir((savesDir + "/" + BackupFolderName).c_str());
    if (!folder) return entries;
    while (const dirent* entry = readdir(folder)) {
        BackupEntry backup{entry->d_name, "", 0};
        if (ParseBackupFileName(backup.FileName, &backup.Ship, &backup.Time) && backup.Ship == ship)
            entries.push_back(backup);
    }
    closedir(folder);
    std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.Time != b.Time ? a.Time > b.Time : a.FileName > b.FileName;
    });
    return entries;
}

// Returns the indices into times to delete, in ascending order. A backup stays if it is among the
// BackupsNewest newest or is the newest of its local day within the last BackupDays days, today
// included. Times {100, 300, 200} are visited in the order 1, 2, 0.
std::vector<size_t> BackupsToRemove(const std::vector<time_t>& times, time_t now) {
    std::vector<size_t> order(times.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&times](size_t a, size_t b) { return times[a] > times[b]; });
    std::vector<bool> keep(times.size(), false);
    for (size_t k = 0; k < order.size() && k < BackupsNewest; k++)
        keep[order[k]] = true;
    // Newest first, so the first backup met of a day is that day's newest.
    const long today = LocalDay(now);
    std::map<long, bool> dayKept;
    for (size_t index : order) {
        // A time in the future, as after the clock was set back, counts as today; otherwise each
        // such day would hold a slot of its own.
        const long day = std::min(LocalDay(times[index]), today);
        // Backups already kept as among the newest pass through here too and use up their day, so
        // an older one of the same day gains nothing.
        if (today - day >= BackupDays || dayKept[day]) continue;
        dayKept[day] = true;
        keep[index] = true;
    }
    std::vector<size_t> remove;
    for (size_t i = 0; i < times.size(); i++)
        if (!keep[i]) remove.push_back(i);
    return remove;
}

namespace {

// The process id in a temporary name "….tmp-PID-SERIAL", or 0.
pid_t TemporaryWriter(const std::string& name) {
    // For "x.sts.tmp-123-7" this gives 123. Both numbers must be all digits, and the process id at
    // most 9 of them so that it fits pid_t.
    const size_t at = name.rfind(".tmp-");
    if (at == std::string::npos) return 0;
    const size_t dash = name.find('-', at + 5);
    if (dash == std::string::npos || dash == at + 5 || !AllDigits(name, at + 5, dash - at - 5) ||
        dash + 1 >= name.size() || !AllDigits(name, dash + 1, name.size() - dash - 1) || dash - at - 5 > 9)
        return 0;
    return static_cast<pid_t>(std::stol(name.substr(at + 5, dash - at - 5)));
}

// Removes the temporary files of the backups folder whose writer no longer runs (a writer killed
// between its link and its rename).
void RemoveStaleBackupTemporaries(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (!listing) return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(listing)) {
        const pid_t writer = TemporaryWriter(entry->d_name);
        // Signal 0 only asks whether the process exists. Just ESRCH proves it gone; a refusal for
        // lack of permission means it is still running. This process's own files are skipped
        // because another of its threads may be writing one.
        if (writer <= 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH) continue;
        stale.push_back(folder + "/" + entry->d_name);
    }
    closedir(listing);
    // Deleted only after the listing is closed, so the folder does not change while it is being
    // read.
    for (const std::string& path : stale)
        if (unlink(path.c_str()) == 0) Info("Removed stale temporary backup file " + path);
}

} // namespace

int PruneBackups(const std::string& savesDir, const std::string& ship, time_t now) {
    RemoveStaleBackupTemporaries(savesDir + "/" + BackupFolderName);
    const std::vector<BackupEntry> backups = ListBackups(savesDir, ship);
    // Filled in the order of backups, so the indices BackupsToRemove returns fit both lists.
    std::vector<time_t> times;
    for (const BackupEntry& backup : backups)
        times.push_back(backup.Time);
    int removed = 0;
    for (size_t index : BackupsToRemove(times, now)) {
        const std::string path = savesDir + "/" + BackupFolderName + "/" + backups[index].FileName;
        if (unlink(path.c_str()) == 0)
            removed++;
        else
            Warn("Could not remove the old backup " + path + ": " + strerror(errno));
    }
    return removed;
}

// Flushes the folder's entries, so that a rename just made in it survives a power cut. Failure is
// ignored, as the files themselves are already in place.
void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

int CopyFileSafely(const std::string& from, const std::string& to, std::string* why) {
    // O_NONBLOCK keeps the open from hanging on a named pipe; the check on the opened descriptor
    // then refuses whatever isn't a regular file.
    int in = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return *why = from + ": " + strerror(errno), 0;
    struct stat info {};
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(in);
        return *why = from + ": not a regular file", 0;
    }
    const std::string temporary = TemporaryBeside(to);
    int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        *why = to + ": " + strerror(errno);
        close(in);
        return 0;
    }
    std::vector<char> buffer(1 << 16);
    bool good = true;
    for (;;) {
        ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            good = false;
            *why = from + ": " + strerror(errno);
            break;
        }
        if (got == 0) break;
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(got))) {
            good = false;
            *why = to + ": " + strerror(errno);
            break;
        }
    }
    close(in);
    // The data must reach the disk before the rename, or a crash could leave the final name on a
    // file with missing content.
    if (good && fsync(out) != 0) {
        good = false;
        *why = to + ": " + strerror(errno);
    }
    close(out);
    if (good && rename(temporary.c_str(), to.c_str()) != 0) {
        good = false;
        *why = to + ": " + strerror(errno);
    }
    if (!good) {
        unlink(temporary.c_str());
        return 0;
    }
    SyncFolder(FolderOf(to));
    return 1;
}

namespace {

// KeepBackup without the pruning; ship is filled in with the ship's name.
int KeepBackupUnpruned(const std::string& savesDir, const std::string& shipPath, std::string* shipName) {
    // Returns 1 when a backup was kept, 0 when there is no regular ship file to keep, and -1 on
    // failure. *shipName is set only once the file is found, and shipPath must end in the
    // extension, which is cut off unchecked.
    struct stat info {};
    if (stat(shipPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    std::string base = BaseOf(shipPath);
    const std::string ship = base.substr(0, base.size() - std::strlen(Extension));
    *shipName = ship;
    const std::string folder = savesDir + "/" + BackupFolderName;
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        Warn("Could not make the backups folder " + folder + ": " + strerror(errno));
        return -1;
    }
    // Stamped with the file's modification time rather than the present, so keeping an unchanged
    // ship twice gives the same name instead of a second backup.
    const std::string backup = folder + "/" + BackupFileName(ship, info.st_mtime);
    // A link under a temporary name, renamed over a backup of the same second: the name always
    // holds a whole file.
    const std::string temporary = TemporaryBeside(backup);
    bool kept = linkat(AT_FDCWD, shipPath.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 &&
                rename(temporary.c_str(), backup.c_str()) == 0;
    // Some file systems have no hard links, and a link cannot cross to another one; a full copy
    // then does the same job.
    if (!kept) {
        unlink(temporary.c_str());
        std::string why;
        if (!CopyFileSafely(shipPath, backup, &why)) {
            Warn("Could not keep a backup of " + shipPath + ": " + why);
            return -1;
        }
    }
    SyncFolder(folder);
    return 1;
}

} // namespace

// Prunes only after a new backup is in place, so a failed attempt never costs an old one.
int KeepBackup(const std::string& savesDir, const std::string& shipPath, time_t now) {
    std::string ship;
    const int kept = KeepBackupUnpruned(savesDir, shipPath, &ship);
    if (kept > 0) PruneBackups(savesDir, ship, now);
    return kept;
}

int RestoreBackup(const std::string& savesDir, const std::string& backupFileName, std::string* why) {
    std::string ship;
    time_t when = 0;
    // A slash would let the name lead out of the backups folder.
    if (backupFileName.find('/') != std::string::npos || !ParseBackupFileName(backupFileName, &ship, &when))
        return *why = "not the name of a backup: " + backupFileName, 0;
    const std::string backup = savesDir + "/" + BackupFolderName + "/" + backupFileName;
    struct stat info {};
    if (stat(backup.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return *why = "no such backup: " + backupFileName, 0;
    const std::string target = savesDir + "/" + ship + Extension;
    // The current file is kept first, unless it is this backup itself (a link to it).
    struct stat current {};
    // Equal inode and device mean both names are one file. The ship then already has the wanted
    // content, and both the keeping and the copying are skipped.
    const bool same =
        stat(target.c_str(), &current) == 0 && current.st_ino == info.st_ino && current.st_dev == info.st_dev;
    std::string kept;
    // Only a failure stops the restore; 0 means there is no current file to lose.
    if (!same && KeepBackupUnpruned(savesDir, target, &kept) < 0)
        return *why = "could not keep the current file as a backup first", 0;
    // Pruned only once the backup is back in place: it may be the oldest one.
    const int restored = same || CopyFileSafely(backup, target, why);
    PruneBackups(savesDir, ship, time(nullptr));
    return restored;
}
