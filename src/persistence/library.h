// The ship library on disk: the ships of a saves folder (every NAME.sts in it), their names, and
// the file work behind the library screen and the /ship commands: listing newest first, a free
// name for a typed one, duplicating and renaming a file together with the ship's name inside it,
// and deleting, which moves the file into the folder's trash/ and never unlinks it.
//
// A ship's name is its file's name without ".sts", and the name kept inside the file: a typed
// name is sanitised so that it can be both (and one word of the options file): blanks and
// characters below 32 become "_", path separators are refused, and so are a leading dot, names
// longer than TightNameLimit bytes and names of files that already exist (UniqueShipName finds a
// free one instead: NAME-2, NAME-3, ...).
//
// Depends on core/log, persistence/tightsave, persistence/backups and ship/world.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The game's saves folder, relative to the working directory.
inline constexpr const char* SavesFolder = "saves";
inline constexpr const char* TrashFolderName = "trash";

// One ship of the library.
struct ShipFileEntry {
    std::string Name; // the file's name without ".sts"
    time_t SavedAt;   // when the file was last written
    uint64_t Bytes;   // the file's size
};

// Checks a typed name and makes it a ship's name: surrounding blanks dropped, inner blanks and
// control characters turned into "_". False, with why filled in, for an empty name, one with a
// path separator ("/" or "\"), a leading dot, or more than TightNameLimit bytes.
bool SanitiseShipName(const std::string& typed, std::string* name, std::string* why);
// True when savesDir holds NAME.sts (of any kind: a file, a link, a folder).
bool ShipFileExists(const std::string& savesDir, const std::string& name);
// name when no ship of savesDir has it, else the first free name + "-2", "-3", ... (cut so that it
// stays within TightNameLimit bytes, at a whole UTF-8 character).
std::string UniqueShipName(const std::string& savesDir, const std::string& name);
// The path of a ship: savesDir + "/" + name + ".sts".
std::string ShipFilePath(const std::string& savesDir, const std::string& name);

// The ships of savesDir (regular files named NAME.sts, NAME not starting with a dot), newest
// first, then by name.
std::vector<ShipFileEntry> ListShipFiles(const std::string& savesDir);

// Writes a copy of ship from under the name to (sanitised and free, else refused), with the name
// inside the file changed to match. 1 done; 0 with why filled in, nothing written.
int DuplicateShipFile(const std::string& savesDir, const std::string& from, const std::string& to,
                      std::string* why);
// The same, then the file under the old name becomes a backup of it and is removed: the ship is
// now known by its new name only. 1 done; 0 with why filled in, nothing changed.
int RenameShipFile(const std::string& savesDir, const std::string& from, const std::string& to,
                   std::string* why);
// Moves savesDir/NAME.sts into savesDir/trash/ (as NAME.sts, or NAME-YYYYMMDD-HHMMSS.sts and a
// counter when that is taken). 1 done, with where filled in; 0 with why filled in.
int TrashShipFile(const std::string& savesDir, const std::string& name, std::string* where, std::string* why);
