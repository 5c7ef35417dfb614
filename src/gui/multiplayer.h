// The Multiplayer screen, behind the escape menu's Multiplayer button: the server's address (the
// ServerURL option, host[:port]), the player's name (PlayerName), a password (kept in memory for
// this run only, shown as stars, never stored or logged), Connect (Leave while a session runs)
// and the session's state in words: "Connecting…", the ship's progress while it streams in,
// "Connected", "Wrong password", "Server full", "Version mismatch: server X, game Y",
// "Lost connection". A click on a field makes it the one typed into: printable characters but
// the space (the options file holds one word), backspace deletes, Tab moves to the next field,
// enter connects. Depends on core/options, core/log, gui/toolkit, player/keys and player/network.
#pragma once

#include <cstdint>

#include "gui/screenids.h"
// The most characters of a field.
inline constexpr int MultiplayerFieldLimit = 63;

// The screen's buttons, by their place in the button list.
// Each field is a button with its name, which chooses it, and the value beside it.
enum MultiplayerButton : int {
    MultiplayerTitle,
    MultiplayerServer,
    MultiplayerName,
    MultiplayerPassword,
    MultiplayerServerValue,
    MultiplayerNameValue,
    MultiplayerPasswordValue,
    MultiplayerConnect,
    MultiplayerState,
    MultiplayerBack
};
// How far the values lie from the field names' buttons.
inline constexpr int MultiplayerValueOffset = MultiplayerServerValue - MultiplayerServer;

// Opens the screen; its Back button calls back (the escape menu's set-up).
void SetupMultiplayerScreen(void (*back)());
// Brings the state line and the Connect button up to date; the GUI's drawing calls it every frame
// while the screen is open.
void UpdateMultiplayerScreen();
// A key pressed while the screen is open: true when a field took it (then nothing else acts on
// it; Esc is never taken).
bool MultiplayerScreenKey(int32_t key);
// A typed character while the screen is open; true when a field took it.
bool MultiplayerScreenCharacter(int character);
// The state in words as the screen shows it (the progress of a streaming ship in percent).
const char* MultiplayerStateText();
