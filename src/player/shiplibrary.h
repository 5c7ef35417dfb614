// The player's ship library: which of the ships in saves/ the game plays, and the library's
// actions on them for the library screen and the /ship commands. Loading a ship saves the current
// one first (and refuses when that save fails, so nothing built is lost), reads the new one into a
// ship of its own and only then swaps it in, placed ahead of the player as after a restart; the
// undo history and the selection box, which belong to the old ship, are cleared. The ship played
// last is kept in the options (LastShip) and loaded at the next start.
//
// Every action answers with one line for the message area; the current ship cannot be deleted.
// Main thread (it waits for the save worker). Depends on core/log, core/locks, core/options,
// persistence/library, persistence/backups, persistence/saveworker, persistence/tightsave,
// world/asteroid, edit/editor, player/player and ship/world.
#pragma once

#include <string>

#include "ship/world.h"

// Saves the current ship and plays the ship saved as name. 1 done; 0 with the answer saying why
// (nothing changed).
int LoadLibraryShip(const std::string& name, std::string* answer);
// Saves the current ship and plays a new asteroid under the typed name (sanitised, not taken).
int NewLibraryShip(const std::string& typed, std::string* answer);
// Renames ship from (the current ship too) to the typed name: its file and the name inside.
int RenameLibraryShip(const std::string& from, const std::string& typed, std::string* answer);
// Writes a copy of ship from (the current ship as it is now, too) under the typed name.
int DuplicateLibraryShip(const std::string& from, const std::string& typed, std::string* answer);
// Moves ship name into saves/trash/; refused for the current ship.
int DeleteLibraryShip(const std::string& name, std::string* answer);
// Puts a backup (its file name in saves/backups/) back as its ship's file; when that is the
// current ship, the game plays the restored file (the current state becomes a backup first).
int RestoreLibraryBackup(const std::string& backup, std::string* answer);
// "/ship list|load NAME|new NAME|rename [FROM] NAME|copy [FROM] NAME|delete NAME|backups [NAME]|
// restore BACKUP": the words after "/ship". 1 done; the answer either way.
int RunShipCommand(const std::string& arguments, std::string* answer);

// Start-up: the file name of the ship to load, from the LastShip option when that names a ship
// file, else "Default" (whose absence makes a new asteroid).
std::string StartShipName();
// Records the ship now played as the one to load at the next start (the options file is written).
void RememberPlayedShip(const std::string& name);
