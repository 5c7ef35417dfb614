// The UI mode and the serving of the screens: the GUI's start-up, the switch between play mode
// (the mouse captured) and GUI mode (the cursor shown, a screen open) by the escape and
// block-selection keys, the requests the periodic tasks leave for the render thread (the escape
// menu when the window loses the focus, a window resize), and the drawing hooks of the render
// pass: the open screen in GUI mode, else the HUD. The toolkit lays out and draws the buttons;
// gui/screens builds the screens and handles their clicks.
// Depends on core/log, core/options, player/player, render/frame (its drawing hooks),
// render/window (the cursor and the window state), gui/toolkit, gui/screens, gui/hud and
// gui/tutorial.
#pragma once

#include <atomic>

#include "player/player.h"
#include "render/redraw.h"

// Start-up of the GUI: play mode, the HUD's panels emptied, the toolkit (its record, the language
// file, the fonts and the 75 styles), and the 2D drawing hooks of the render pass. Call after the
// window and the catalogues.
void QuorvaneGuiInit();

// Draws the current screen (GUI mode), then recomputes the highlight from the new hit rectangles;
// the selection screens also show the tutorial when it runs.
void DrawUI();

// Switches between play mode (cursor captured) and GUI mode (cursor shown, the escape menu), when
// the GUI allows it. 1 when it has just entered GUI mode.
int ToggleUIMode(std::atomic<UIModeKind>* uiMode, struct Reticle* reticle);
// In either mode: the block-selection key switches the mode; on entering the GUI it opens the
// selection screen shown last. 1 when a screen was opened.
int GuiBlockSelectKey(Player* player);
// The escape key switches the mode. 1 when a screen is open afterwards.
int GuiEscapeKey(Player* player);

// The window watch of the periodic tasks (any thread): in play mode, a window that lost the focus
// or was iconified asks for the escape menu, which the next frame opens on the render thread.
void GuiWatchWindow();
// Render thread: opens the escape menu when the window watch asked for it.
void ServeGuiRequests();
// Render thread: adds what the 2D layer would show at clock time now to the hasher (the mode, the
// screen and its buttons, or the HUD's signature); true when every frame is to be drawn (a
// selection screen with its turning preview, a screen fed by other threads, a menu waiting to
// open, the HUD moving). Other screens are drawn again at least four times a second.
bool AddOverlaySignature(SignatureHasher* hasher, double now);
// Render thread: true once when a screen asked for the window size to be applied again.
bool TakeResizeRequest();
