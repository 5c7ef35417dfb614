// The player's building in the game: a command typed in the chat line ("/set Steel HullPlating")
// and the edit keys held with left Ctrl (Z undo, Y or left Shift + Z redo, C copy, X cut, V paste)
// run through the building commands on the ship the player is in, with the player's own editing
// state (PlayerEditor) and the reticle's aimed block and free cell; /save saves as the escape
// menu does. Every answer is logged with Info and shown for a few seconds in the message area
// above the chat line, and so is a save that failed. /ship runs the ship library
// (player/shiplibrary). Depends on core/log, edit/commands, edit/editor, persistence/saveworker,
// persistence/tightsave, player/shiplibrary,
// player/player and ship/world.
#pragma once

#include <cstdint>
#include <string>

#include "persistence/saveworker.h"

// How long an answer stays in the message area, in seconds.
inline constexpr double EditMessageSeconds = 5.0;

// Runs a command line (it begins with "/") for the player; 1 when it succeeded. The answer is
// logged, shown in the message area and, when asked for, returned.
int RunPlayerCommand(const std::string& line, double now, std::string* answer = nullptr);

// The edit keys: the letter keys (GLFW 2 codes, upper-case ASCII) that act while left Ctrl is held.
bool IsEditKey(int32_t key);
// Acts on an edit key pressed with left Ctrl held (shift: left Shift held too). 1 when it did
// something; otherwise the answer says why nothing changed.
int EditKeyPressed(int32_t key, bool shift, double now);

// The selection key: a corner of the selection box at the aimed block, pos1 on the first press,
// pos2 on the second, and on the third pos1 again with pos2 cleared (the box starts again). 1 when
// a corner was set; without an aimed block nothing changes and the answer says so.
int MarkSelectionCorner(double now);

// The answer shown in the message area at time now; false once it has been shown long enough.
bool CurrentEditMessage(double now, std::string* text);
// Shows a text in the message area from now on.
void ShowEditMessage(const std::string& text, double now);

// The periodic tasks: when a save failed since the last call, shows it in the message area
// ("Could not save: No space left on device - your last good save is from 14:02").
void ShowNewSaveFailures(double now);
// The text of that message for a save status.
std::string SaveFailureText(const SaveStatus& status);
