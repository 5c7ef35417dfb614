// Surface finishes of plated models: the eleven plating styles (seams, rivets, panels, stripes,
// ribs, tiles, tread, polish, heat-shield tiles) that paint a model's exposed voxels in the
// material's colour, so that a flat plate, its sloped edge and its corner share one look.
// Depends on voxel.h.
#pragma once

#include "voxel.h"

enum PlateStyle : int {
    kStyleHull = 0,
    kStyleArmour,
    kStyleRiveted,
    kStylePanel,
    kStyleHazard,
    kStyleRibbed,
    kStyleSmooth,
    kStyleTiled,
    kStyleTread,
    kStylePolished,
    kStyleHeatShield,
    kStyleCount
};

// The voxel of a style at surface coordinates (u, v) (0..15 each) of a face; seed varies the
// noise between models.
Voxel StyleVoxel(int style, int u, int v, uint32_t seed);
// Fills the shape with material voxels and paints its exposed surface in the style.
Model StyledShape(int style, const Shape& shape, uint32_t seed);
// A closed cube in the style.
Model StyledCube(int style, uint32_t seed);
// Repaints the six outer faces of a model: painter(face, u, v, current voxel) for every voxel on
// face 0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z, with (u, v) the two other coordinates in axis order.
// Voxels on an edge are painted once per face, the later face last.
void PaintFaces(Model& m, const std::function<Voxel(int face, int u, int v, Voxel current)>& painter);
// The cell position of (u, v) on a face, the inverse of the coordinates PaintFaces passes.
void FacePosition(int face, int u, int v, int& x, int& y, int& z);
