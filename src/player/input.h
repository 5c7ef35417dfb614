// Keyboard and mouse input: the five event handlers the window layer calls on the main thread
// (keys, characters, mouse buttons, the wheel and the cursor), and the poll the movement task runs
// once per tick for what is held down (thrust, holding on and braking, the repeat of the held main
// button and of backspace in the chat line). What a key does depends on the UI mode: play (the
// player flies and builds), a screen open (the mouse drives the GUI) or the chat line (gui/chat
// keeps it; the handlers pass it the keys and characters). In paste mode (player/editing) the
// wheel turns the clipboard instead of the held block, the main button pastes it once per click,
// and the secondary button or Esc leaves paste mode (that Esc opens no menu).
//
// Locks. Handlers run on the main thread holding no lock; the cache and lighting keys take
// ParseMutex around their work. The poll runs under PlayerSpeedMutex, so it never places a block
// itself: placing takes ParseMutex, which must come before PlayerSpeedMutex. The held-button
// repeat is RepeatedBlockPlacement, which the movement task calls after releasing
// PlayerSpeedMutex.
//
// Held keys are read through PlayerKeyHeld (player/movement) and the clock through a seam below,
// so the handlers run without a window in tests; the main button counts as held from its press to
// its release as the handlers saw them.
// Depends on core/log, core/options, core/locks, core/util, ship/world, ship/put, ship/voxels,
// ship/lighting, ship/visibility, ship/stats, persistence/tightsave, player/player, player/keys,
// player/movement, ship/raycast, player/reticle, player/placement, gui/chat, gui/screens,
// gui/tutorial, gui/ui, render/cache and render/window.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/player.h"
#include "ship/world.h"

// Clock time before which the held main button does not repeat; 0 after its release.
extern std::atomic<double> LMBTimer;
// Clock time before which F12 is ignored. Main thread.
extern double CacheClearTimer;

// Hands the five handlers to the window layer.
void InitInput();

// A key (GLFW 2 code) was pressed (action 1) or released (0).
void KeyboardInput(int key, int action);
// A character (a Unicode code point) was typed; only the chat line takes it.
void CharacterInput(int character, int action);
// A mouse button was pressed (1) or released (0).
void MouseButtonInput(int button, int action);
// The wheel stands at position: that many steps up (positive) or down since the last call; the
// position is then set back to 0.
void MouseWheelInput(int position);
// The cursor stands at (x, y) window pixels.
void MouseInput(int x, int y);

// The movement task's poll, once per tick unless a screen is open, with PlayerSpeedMutex held:
// the chat line's backspace repeat while the line is open; otherwise thrust, or holding on and
// braking while the Stop key is held.
void RepeatedInput();
// The held main button's repeat, once per tick after the poll, with no lock held: while the button
// is held in play mode and its timer has passed, the held block goes into a free front cell and
// the timer is set 0.2 s ahead. Called without PlayerSpeedMutex so that placement's ParseMutex is
// never taken inside it.
void RepeatedBlockPlacement();

// The test laser: a voxel ray from the player 16 blocks along the look direction, marked with a
// free voxel before and after every step, ending at the first solid voxel ("Found one").
void CastLine(Player player);

// Replaces the window layer's clock (GetTime) for the handlers; null restores it.
using InputClock = double (*)();
void SetInputClock(InputClock clock);
