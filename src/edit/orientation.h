// Orientation maths for turning and mirroring blocks. The 24 (Rotation, Spin) pairs of the voxel
// orientation map (ReturnVLoc) are the rotations of the cube; each pair's map is a signed
// permutation of the voxel axes, read once from ReturnVLoc itself. A quarter turn of a block
// about a ship axis becomes another pair by table. A mirror is no rotation: the mirrored block
// takes the pair whose voxels match the mirrored model best, which is exact for a model with a
// mirror symmetry (among equally good pairs, one pointing to the mirrored face); each component's
// matches are computed once, at its first mirror.
// Axes are 0 x, 1 y, 2 z. Depends on ship/voxels, ship/tables and data/components.
#pragma once

#include <cstdint>

// A quarter turn, right-handed about the axis: about y, offset (x, y, z) becomes (z, y, -x).
void TurnOffset(int axis, int offset[3]);
// Turns a block's orientation with a quarter turn about the axis. An orientation outside the 24
// is left as it is.
void TurnOrientation(int axis, uint8_t* rotation, uint8_t* spin);
// The orientation of the mirror image (along the axis) of a block of the component: the pair
// whose voxels best match the mirrored block's (for a component the tables do not describe,
// the orientation is kept). An orientation outside the 24 is left as it is.
void MirrorOrientation(int axis, uint16_t component, uint8_t* rotation, uint8_t* spin);
// The orientation of the image of a block under mirrors along several axes at once (bit a of axes:
// mirrored along axis a). An even number of mirrors is a rotation, whose orientation is exact for
// every model; an odd number takes the best-matching pair as MirrorOrientation does. No axes, or
// an orientation outside the 24, leaves it as it is.
void MirrorOrientationAxes(uint8_t axes, uint16_t component, uint8_t* rotation, uint8_t* spin);
