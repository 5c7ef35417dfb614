// What a window manager or another program does to the game's window, for tests that run
// without a window manager: press the close button, take the focus away; and the one GLX
// connection a test process keeps open so that the GL driver stays loaded.
#pragma once

#include <string>

// Sends the window manager's close request (WM_DELETE_WINDOW) to the X window.
bool SendCloseRequest(const std::string& windowId);
// Takes the keyboard focus from every window.
bool TakeFocusAway();
// Opens a GLX connection that stays open until the process ends, so that Mesa loads its driver
// once per process: a test that closes the window (glfwTerminate closes GLFW's X connection) and
// opens it again then finds the driver still loaded, instead of unloading it with the state it
// holds (which LeakSanitizer would report as lost) and loading it afresh.
void KeepGLDriverLoaded();
