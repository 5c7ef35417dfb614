// The game's one window and its OpenGL 3.2 core context, and the platform layer around GLFW 3:
// every other module reaches the window system only through the functions here.
//
// InitGraphics opens the window, checks the driver, sets the fixed GL state every frame relies on
// and builds the shaders, the start-up textures and the star sky (render/sky); Resize keeps the
// viewport, the projections and the GUI scales in step with the window.
//
// Input is delivered as the game's handlers expect it: GLFW 2 key codes (player/keys), press (1)
// and release (0) only (key repeats are dropped), an absolute mouse-wheel position (the sum of the
// scroll offsets), integer cursor positions. Events are read by SwapBuffers right after the swap,
// so handlers run on the main thread at that point. Key, button, focus and iconified states are
// kept here as they arrive, so they may be polled from any thread.
// Depends on core/log, core/options, core/util, player/keys, render/glutil, render/shaders,
// render/matrices, render/images, render/scene, ship/voxels (the free-voxel list it prepares),
// GLFW 3 and GLEW.
#pragma once

#include <cstdint>

// The six 1024 x 1024 star textures loaded at start-up.
extern uint32_t Skybox[6];

// Opens the window and makes everything the frames need. 1 when ready, 0 after reporting why not.
int InitGraphics();
// Applies a window size (at least 640 x 480) to the options, the viewport and the projections.
// Only on the thread that owns the GL context.
void Resize(int width, int height);
// Reads and logs the driver's version and renderer; 0 when OpenGL is older than 3.1.
int CalculateOpenGLFallback();
// The same decision for given strings (null when the driver gave none).
int CalculateOpenGLFallbackFrom(const char* version, const char* renderer);
// Closes the window at shutdown (which also restores the desktop's video mode after full screen).
void ReleaseGraphics();

// Seconds since GLFW started; any thread.
double GetTime();
// Sleeps the calling thread.
void SleepSeconds(double seconds);
// Shows the frame just drawn and then delivers the pending window and input events.
void SwapBuffers();
// Delivers pending events without a swap.
void PollEvents();

// Window state as of the last events; any thread.
// Window events so far (keys, characters, mouse buttons, cursor moves, scroll, resize, focus,
// iconify, expose): a frame is drawn after each.
uint64_t WindowEventSerial();
bool WindowActive();
bool WindowIconified();

// Shows the cursor (GUI and chat) or hides and captures it (play: the view turns with the mouse).
// Main thread.
void ShowMouseCursor(bool shown);
// Main thread.
void SetMousePos(int x, int y);
// Whether a key (GLFW 2 code) or mouse button is held; any thread. A code that names no key is
// never held (and is reported once).
bool KeyHeld(int32_t key);
bool MouseButtonHeld(int button);
// The absolute wheel position: the sum of every scroll step since it was last set. Main thread.
int GetMouseWheel();
void SetMouseWheel(int position);

// Handlers for the input events; null removes one. Keys arrive as GLFW 2 codes, actions as
// 1 (press) and 0 (release); characters as Unicode code points with action 1; mouse buttons as
// GLFW button numbers (0 left, 1 right, 2 middle); the cursor in whole window pixels.
using KeyHandler = void (*)(int key, int action);
using CharacterHandler = void (*)(int character, int action);
using MouseButtonHandler = void (*)(int button, int action);
using MousePosHandler = void (*)(int x, int y);
using MouseWheelHandler = void (*)(int position);
void SetKeyHandler(KeyHandler handler);
void SetCharacterHandler(CharacterHandler handler);
void SetMouseButtonHandler(MouseButtonHandler handler);
void SetMousePosHandler(MousePosHandler handler);
void SetMouseWheelHandler(MouseWheelHandler handler);
