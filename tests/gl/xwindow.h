// What a window manager or another program does to the game's window, for tests that run
// without a window manager: press the close button, take the focus away.
#pragma once

#include <string>

// Sends the window manager's close request (WM_DELETE_WINDOW) to the X window.
bool SendCloseRequest(const std::string& windowId);
// Takes the keyboard focus from every window.
bool TakeFocusAway();
