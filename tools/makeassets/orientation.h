// The voxel orientation map of a placed block: which model voxel a cell position of the block
// shows for its Rotation (1-6, the face its model's +Y axis points to: +z, +y, -z, +x, -y, -x)
// and Spin (0-3). The tool's own copy, used to bake multi-block objects into their cells and to
// render placed blocks in the contact sheets. Depends on voxel.h.
#pragma once

#include "voxel.h"

// Index of the model voxel shown at cell position (x, y, z) of a block, or -1 for a Rotation
// outside 1..6.
int ReturnVLoc(int x, int y, int z, int rotation, int spin);

// Bakes one cell of an object modelled in placed orientation: object(x, y, z) gives the voxel
// at cell position (x, y, z) of the placed block; the result is the model that shows exactly
// that when placed with the given Rotation and Spin.
Model BakePlaced(const Painter& object, int rotation, int spin);
