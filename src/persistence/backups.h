// Backups of ship files: before a save replaces a ship's file (a NAME.sts in a folder named
// "saves"), the file it replaces is kept as backups/NAME-YYYYMMDD-HHMMSS.sts beside it, named by
// the local time that file was last written. The backup is a hard link to the old file (a copy
// where a link cannot be made, written through a temporary file and a rename), made after the new
// save is complete in its temporary file and before that file is renamed over the old one: at
// every moment the ship's file is whole, and a crash between the two steps leaves the old file in
// both places. Per ship the newest BackupsNewest backups are kept, and the newest of each of the
// last BackupDays local days; older ones are removed after each new backup.
//
// Depends on core/log and the C library.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

inline constexpr size_t BackupsNewest = 10;
inline constexpr int BackupDays = 7;
// The folder of the backups, inside the saves folder.
inline constexpr const char* BackupFolderName = "backups";

// One backup of a ship.
struct BackupEntry {
    std::string FileName; // in the backups folder: NAME-YYYYMMDD-HHMMSS.sts
    std::string Ship;     // NAME
    time_t Time;          // the local time in its name
};

// True for the path of a ship's file: NAME.sts in a folder named "saves".
bool IsShipFilePath(const std::string& path);
// "NAME-YYYYMMDD-HHMMSS.sts" for the local time when.
std::string BackupFileName(const std::string& ship, time_t when);
// Splits a backup's file name into the ship's name and the time; false for any other name.
bool ParseBackupFileName(const std::string& fileName, std::string* ship, time_t* when);
// The backups of one ship in savesDir/backups, newest first.
std::vector<BackupEntry> ListBackups(const std::string& savesDir, const std::string& ship);

// Which backups of one ship go (indices into times), given their times and the time now: all but
// the newest BackupsNewest and the newest of each local day from today back to BackupDays - 1 days
// ago. Times in the future count as today.
std::vector<size_t> BackupsToRemove(const std::vector<time_t>& times, time_t now);
// Removes the backups of one ship that BackupsToRemove names, and the temporary files in the
// backups folder that a killed writer left; returns how many backups it removed.
int PruneBackups(const std::string& savesDir, const std::string& ship, time_t now);

// Keeps the ship file at shipPath (a NAME.sts in savesDir) as a backup before it is replaced, then
// prunes that ship's backups. 1 kept; 0 when there is no regular file to keep; -1 when it could
// not be kept (with a warning: the save goes on, only the backup is missing).
int KeepBackup(const std::string& savesDir, const std::string& shipPath, time_t now);

// Puts a backup back as the ship's file: the current file becomes a backup first, then the
// backup's bytes are copied (through a temporary file and a rename) to savesDir/SHIP.sts; the
// backup itself stays. 1 done; 0 with why filled in.
int RestoreBackup(const std::string& savesDir, const std::string& backupFileName, std::string* why);

// Copies the file at from to a new file at to through a synced temporary file renamed over it.
// 1 copied; 0 with why filled in (to untouched).
int CopyFileSafely(const std::string& from, const std::string& to, std::string* why);
// Syncs a folder, so that a rename or link inside it is on disk.
void SyncFolder(const std::string& folder);
