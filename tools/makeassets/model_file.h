// The .3mp voxel file: magic "3MP", version 2, sizes 16 x 16 x 16, three unused values,
// compression 0, then the 4096 voxels (blue, green, red, alpha) in index order, all little-endian.
// Depends on voxel.h.
#pragma once

#include "voxel.h"

#include <string>

constexpr int k3mpFileSize = 32 + 4 * kModelVoxels;

// Writes the model to path through a temporary file and a rename, so that a reader never sees a
// half-written file; unchanged files are left alone. 0 with a message on failure.
int Write3mp(const std::string& path, const Model& m);
