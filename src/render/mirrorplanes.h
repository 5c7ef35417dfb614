// The mirror planes in the 3D view: each active plane of the ship the camera is in as a faint
// translucent grid (x red, y green, z blue) over the ship's extent around the camera, and a small
// mark in each cell where a mirrored copy of the block about to be placed will land. A few hundred
// lines a frame (at most 4 (2 MirrorGridReach + 2) per plane, 12 per mark), cheap enough to
// leave on while building. Drawn after the voxels with its own small program, built at the first
// draw in the window's context (the game opens its window once a run).
// Depends on core/log, render/glutil, render/shaders, render/view, ship/world and edit/mirror.
#pragma once

#include <cstdint>
#include <vector>

#include "edit/mirror.h"
#include "render/view.h"

// How far from the camera the grids reach, in cells.
inline constexpr int MirrorGridReach = 32;

// One vertex of the drawing: a point relative to the camera and its colour.
struct MirrorVertex {
    float X, Y, Z;
    float R, G, B, A;
};

// The lines (vertex pairs) of the planes' grids and fills (triangles) for a camera position and
// the box of cells the ship is known to fill (low..high inclusive; none: around the camera).
// Lines and triangles are appended to their lists.
void MirrorPlaneGeometry(const MirrorPlanes& planes, const float camera[3], const uint16_t* low,
                         const uint16_t* high, std::vector<MirrorVertex>* lines,
                         std::vector<MirrorVertex>* fills);
// The lines of the marks at the images of a place cell (the cell itself has none), but at those
// the ship, when given, holds a block in (no copy goes there).
void MirrorMarkGeometry(const MirrorPlanes& planes, const float camera[3], const uint16_t cell[3],
                        std::vector<MirrorVertex>* lines, const Ship* ship = nullptr);

// Draws the planes of the view's ship and the marks of its place cell; nothing without planes.
void DrawMirrorPlanes(const RenderView& view, const float projectionModel[16]);
