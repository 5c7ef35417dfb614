// The names of the other players on a server, drawn on the HUD above their suit figures
// (render/players): each figure's head is projected with the frame's camera, and a name is drawn
// centred above it when it lies in front of the eye, within NameRange blocks, and no block of the
// shown ship that hides what is behind it stands between the eye and the head (the HUD is drawn
// over the scene without its depth, so a name would otherwise show through walls). Depends on
// core/locks, player/network, player/player, render/matrices, render/players, render/window,
// ship/raycast, ship/visibility, ship/world and gui/text.
#pragma once

struct Ray;
struct Ship;

// Names of players farther than this many blocks are not drawn.
inline constexpr float NameRange = 48.0f;

// Where a point of the ship (blocks) lands on the window, in pixels from its centre (y up), seen
// from the eye with the frame's projection-model matrix (column-major); false when it lies
// behind the eye.
bool ProjectToWindow(const float projectionModel[16], const float eye[3], const float point[3], int width,
                     int height, float* x, float* y);

// Whether the sight line from the eye to a point of the ship (both in blocks) is clear: a block
// ray from the eye's cell to the point's walks the cells between (a few per block of distance, so
// 32 names cost some thousand cell lookups a frame) and stops at the first cell that hides what
// is behind it (CellHidesView); the eye's own cell does not count. A line with an end outside the
// ship's cells is taken as clear. The caller holds ShipSwapMutex shared.
bool SightLineClear(const Ship* ship, const float eye[3], const float point[3]);
// Walks a block ray (ship/raycast) to its end cell: false at the first cell that hides what is
// behind it, true at the end or when the budget runs out (also for a null ray). Frees the ray.
bool BlockRayClear(Ray* ray, const Ship* ship);

// Draws the names; the HUD's drawing calls it every frame. Main thread.
void DrawPlayerNames();
