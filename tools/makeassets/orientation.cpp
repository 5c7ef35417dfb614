// The voxel orientation map (see orientation.h).
#include "orientation.h"

// Rotation decides which cell axis, possibly mirrored by f - value, becomes the model's Y; spin
// then shares the other two between X and Z. With rotation 1 and spin 0, cell position (3, 5, 7)
// reads model voxel (5, 7, 3).
int ReturnVLoc(int x, int y, int z, int rotation, int spin) {
    const int f = kModelSize - 1;
    int X = 0, Y = 0, Z = 0;
    // Spin wraps round, so 4 acts as 0 and -1 as 3.
    spin &= 3;
    switch (rotation) {
    case 1:
        Y = z;
        X = (spin == 0) ? y : (spin == 1) ? f - x : (spin == 2) ? f - y : x;
        Z = (spin == 0) ? x : (spin == 1) ? y : (spin == 2) ? f - x : f - y;
        break;
    case 2:
        Y = y;
        X = (spin == 0) ? f - z : (spin == 1) ? x : (spin == 2) ? z : f - x;
        Z = (spin == 0) ? x : (spin == 1) ? z : (spin == 2) ? f - x : f - z;
        break;
    case 3:
        Y = f - z;
        X = (spin == 0) ? y : (spin == 1) ? f - x : (spin == 2) ? f - y : x;
        Z = (spin == 0) ? f - x : (spin == 1) ? f - y : (spin == 2) ? x : y;
        break;
    case 4:
        Y = x;
        X = (spin == 0) ? y : (spin == 1) ? z : (spin == 2) ? f - y : f - z;
        Z = (spin == 0) ? f - z : (spin == 1) ? y : (spin == 2) ? z : f - y;
        break;
    case 5:
        Y = f - y;
        X = (spin == 0) ? z : (spin == 1) ? f - x : (spin == 2) ? f - z : x;
        Z = (spin == 0) ? x : (spin == 1) ? z : (spin == 2) ? f - x : f - z;
        break;
    case 6:
        Y = f - x;
        X = (spin == 0) ? y : (spin == 1) ? z : (spin == 2) ? f - y : f - z;
        Z = (spin == 0) ? z : (spin == 1) ? f - y : (spin == 2) ? f - z : y;
        break;
    default:
        return -1;
    }
    return VoxelIndex(X, Y, Z);
}

// The loop runs over cell positions and stores each voxel where ReturnVLoc will later look for it,
// which inverts the map without a second table. Rotation has to be 1 to 6.
Model BakePlaced(const Painter& object, int rotation, int spin) {
    Model m;
    for (int z = 0; z < kModelSize; ++z)
        for (int y = 0; y < kModelSize; ++y)
            for (int x = 0; x < kModelSize; ++x)
                m.v[ReturnVLoc(x, y, z, rotation, spin)] = object(x, y, z);
    return m;
}
