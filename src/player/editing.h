// The player's building in the game: a command typed in the chat line ("/set Steel HullPlating")
// and the edit keys held with left Ctrl (Z undo, Y or left Shift + Z redo, C copy, X cut, V paste mode)
// run through the building commands on the ship the player is in, with the player's own editing
// state (PlayerEditor) and the reticle's aimed block and free cell; /save saves as the escape
// menu does. On a server (player/network) the commands go to it and its answers come back as
// network lines, shown here as they arrive; /ship load, new, rename and copy are refused; /bp runs
// here on the game's own blueprints, with the copy of the player's clipboard on the server that
// the server last sent (a loaded blueprint is sent to the server as the clipboard). Every
// answer is logged with Info and shown for a few seconds in the message area above the chat line,
// and so is a save that failed. /ship runs the ship library (player/shiplibrary). Hand placement
// and removal go through the ship's mirror planes, set by left Ctrl + a digit as well as /mirror.
// Depends on core/locks, core/log, edit/commands, edit/editor, edit/mirror, persistence/saveworker,
// persistence/tightsave, player/collision, player/mirrorput, player/network, player/shiplibrary,
// player/player and ship/world.
#pragma once

#include <cstdint>
#include <string>

#include "persistence/saveworker.h"
#include "ship/world.h"

// How long an answer stays in the message area, in seconds.
inline constexpr double EditMessageSeconds = 5.0;

// Runs a command line (it begins with "/") for the player; 1 when it succeeded. The answer is
// logged, shown in the message area and, when asked for, returned.
int RunPlayerCommand(const std::string& line, double now, std::string* answer = nullptr);

// While on a server: the answer refusing a command line that would change which ship is shown
// (/ship load, new, rename or copy); empty for every other line, which the server runs (or, for
// /bp, the game runs on its own files).
std::string NetworkCommandRefusal(const std::string& line);

// The edit keys: the letter keys (GLFW 2 codes, upper-case ASCII) that act while left Ctrl is held.
bool IsEditKey(int32_t key);
// Acts on an edit key pressed with left Ctrl held (shift: left Shift held too). 1 when it did
// something; otherwise the answer says why nothing changed.
int EditKeyPressed(int32_t key, bool shift, double now);

// The mirror keys: the digits, which with left Ctrl held set and remove mirror planes and never
// choose anything else. With left Ctrl, 1, 2 and 3 put the x, y or z plane through the aimed
// block's centre (shift: on the aimed face, when it is perpendicular to the axis), or remove the
// plane when the aimed block (face) lies on it; 0 removes every plane; the other digits do nothing.
bool IsMirrorKey(int32_t key);
// Acts on a mirror key pressed with left Ctrl held; 1 when it changed the planes.
int MirrorKeyPressed(int32_t key, bool shift, double now);
// The HUD's line of the active planes of the player's ship ("Mirror: x 12, z 40|41"), or "" when
// there are none.
std::string MirrorPlanesHudText();
// Places the held block into a cell as the hand does, with the ship's mirror planes, keeping the
// player's body out of every copy; player is the player's ship-relative position and target the
// aimed block. 1 when the block itself went in. The caller records the edit.
int PlaceWithSymmetry(Block held, const float player[3], const uint16_t cell[3], const uint16_t target[3],
                      Ship* ship);
// Removes the block of a cell as the hand does, with the ship's mirror planes; 1 when it went.
int RemoveWithSymmetry(const uint16_t cell[3], Ship* ship);
// The selection key: a corner of the selection box at the aimed block, pos1 on the first press,
// pos2 on the second, and on the third pos1 again with pos2 cleared (the box starts again). 1 when
// a corner was set; without an aimed block nothing changes and the answer says so.
int MarkSelectionCorner(double now);

// Paste mode (left Ctrl + V, and a blueprint loaded on the Blueprints screen): the clipboard is
// drawn as a ghost with its origin at the reticle's free cell, the wheel turns the clipboard
// instead of the held block, the main button pastes it there (one edit, mirrored as /paste is;
// paste mode stays on for the next one) and the secondary button or Esc leaves it. Main thread.
bool PasteModeActive();
// Turns paste mode on and shows the clipboard's ghost; 1 when on. With an empty clipboard it stays
// off and the message area says so. On a server the clipboard is the server's: the ghost draws the
// copy the server last sent (this game's own clipboard is not what the server pastes) and follows
// each new copy (CurrentEditMessage looks for one every frame).
int EnterPasteMode(double now);
// Turns paste mode off and hides the ghost.
void LeavePasteMode(double now);
// The axis one wheel notch turns the clipboard about in paste mode: y, with left Alt x, with left
// Ctrl z (Ctrl first when both are held).
int PasteTurnAxis(bool alt, bool ctrl);
// One wheel notch in paste mode: the clipboard turned a quarter turn about PasteTurnAxis through
// its origin as /rotate turns it (up: a right-handed turn, down: back; on a server the /rotate
// line goes there). 1 when it turned.
int TurnPasteClipboard(bool up, bool alt, bool ctrl, double now);
// The main button in paste mode: /paste at the reticle's free cell (sent with the cell to a
// server). 1 when pasted (or sent).
int PlacePaste(double now);
// The HUD's paste-mode mark ("PASTE 3 x 2 x 4, 24 blocks"), or "" while paste mode is off.
std::string PasteModeHudText();

// The answer shown in the message area at time now; false once it has been shown long enough.
bool CurrentEditMessage(double now, std::string* text);
// Shows a text in the message area from now on.
void ShowEditMessage(const std::string& text, double now);

// How long a /bp save typed on a server waits for the answers to the commands sent before it.
inline constexpr double BlueprintSaveWaitSeconds = 10.0;
// The periodic tasks: runs the /bp save that waits for the server's answers once they have come;
// when the connection ended or the wait passed BlueprintSaveWaitSeconds, drops it and says so.
void RunWaitingBlueprintSave(double now);
// The periodic tasks: when a save failed since the last call, shows it in the message area
// ("Could not save: No space left on device - your last good save is from 14:02").
void ShowNewSaveFailures(double now);
// The text of that message for a save status.
std::string SaveFailureText(const SaveStatus& status);
