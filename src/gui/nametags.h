// The names of the other players on a server, drawn on the HUD above their suit figures
// (render/players): each figure's head is projected with the frame's camera, and a name is drawn
// centred above it when it lies in front of the eye and within NameRange blocks. Depends on
// player/network, player/player, render/matrices, render/players, render/window and gui/text.
#pragma once

// Names of players farther than this many blocks are not drawn.
inline constexpr float NameRange = 48.0f;

// Where a point of the ship (blocks) lands on the window, in pixels from its centre (y up), seen
// from the eye with the frame's projection-model matrix (column-major); false when it lies
// behind the eye.
bool ProjectToWindow(const float projectionModel[16], const float eye[3], const float point[3], int width,
                     int height, float* x, float* y);

// Draws the names; the HUD's drawing calls it every frame. Main thread.
void DrawPlayerNames();
