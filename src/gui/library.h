// The ship library screen (the escape menu's Load Ship): the ships in saves/, newest first, seven
// to a page, each with its thumbnail (a plain frame until the worker has drawn it), block count,
// mass and the time it was last saved; a click selects one. Load plays the selected ship; New
// Ship, Duplicate and Rename open the chat line with the matching /ship command typed, for the
// name; Delete moves the selected ship to saves/trash/ (never the one being played); Backups
// lists the selected ship's backups, of which Restore puts one back. The bottom line shows the
// answer of the last action, or how the last save went ("Could not save: ... — your last good
// save is from 14:02").
// Depends on core/log, core/options, persistence/library, persistence/backups,
// persistence/saveworker, picture/thumbnails, player/player, player/shiplibrary, render/window
// (the cursor), gui/toolkit and gui/chat.
#pragma once

#include <cstdint>

#include "gui/screenids.h"

// Opens the library screen on its first page with the ship being played selected.
// back opens the screen its Back button returns to.
void SetupLibraryScreen(void (*back)());
// The blueprints screen (the escape menu's Blueprints), the same list for blueprints/: each with
// its thumbnail, block count and size. Load puts the selected one into the clipboard (left Ctrl + V
// or /paste places it); Save Clipboard opens the chat line with /bp save typed, for the name;
// Delete moves the selected one to blueprints/trash/.
void SetupBlueprintsScreen(void (*back)());
// Render thread, every frame of an open screen: rebuilds the library screen when the thumbnail
// worker has finished a picture since it was built.
void RefreshLibraryScreen();
