// Blueprints: clipboards kept on disk, blueprints/NAME.sts in the tight save format. The name
// inside the file is the blueprint's name; a block at offset (dx, dy, dz) from the clipboard's
// origin is stored in cell (5000 + dx, 5000 + dy, 5000 + dz). Names are sanitised as ship names
// are (persistence/library); deleting moves the file to blueprints/trash/, as ships go to
// saves/trash/. Writing goes through the crash-safe save (a temporary file and a rename).
// Depends on core/log, edit/clipboard, edit/edit, persistence/library, persistence/tightsave,
// ship/put and ship/world.
#pragma once

#include <string>
#include <vector>

#include "edit/clipboard.h"
#include "persistence/library.h"

// The game's blueprints folder, relative to the working directory.
inline constexpr const char* BlueprintsFolder = "blueprints";
// The cell of a blueprint's origin on every axis.
inline constexpr int BlueprintOrigin = 5000;

// Writes the clipboard as blueprint typed (sanitised, not taken) in folder (made when missing).
// 1 done, with name filled in; 0 with why filled in (an empty clipboard, a bad or taken name, a
// block whose offset lies more than 5000 cells from the origin, a failed write).
int SaveBlueprint(const std::string& folder, const std::string& typed, const Clipboard& clipboard,
                  std::string* name, std::string* why);
// Reads blueprint name of folder into the clipboard (replaced only when the file loads cleanly).
// 1 done; 0 with why filled in.
int LoadBlueprint(const std::string& folder, const std::string& name, Clipboard* clipboard, std::string* why);
// The blueprints of folder, newest first (as ListShipFiles).
std::vector<ShipFileEntry> ListBlueprints(const std::string& folder);
// Moves blueprint name to folder/trash/. 1 done, where filled in; 0 with why filled in.
int TrashBlueprint(const std::string& folder, const std::string& name, std::string* where, std::string* why);
// The size of the box a clipboard's blocks fill, in cells on each axis (0 for an empty one).
void ClipboardSize(const Clipboard& clipboard, int size[3]);
