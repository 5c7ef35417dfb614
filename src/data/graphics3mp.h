// Component voxel models: the 16 x 16 x 16 voxel graphic of a component, read from a "3MP" file
// under "config/graphics/components/", counted (fill percentage, opaque and translucent voxels)
// and culled to the voxels that can be seen from outside, with skip counts over the hidden runs.
// Depends on core/log.
#pragma once

#include <cstddef>
#include <cstdint>

// One voxel of a component graphic. Alpha 0 is empty, 1-249 translucent, 250-255 opaque; 254
// takes the colour of the block's material with red as its brightness. skip is used in culled
// copies only: at an empty entry, the reader continues skip + 1 entries further on.
struct GraphicVoxel {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t alpha;
    uint16_t skip;
};
static_assert(sizeof(GraphicVoxel) == 6);
static_assert(offsetof(GraphicVoxel, alpha) == 3);
static_assert(offsetof(GraphicVoxel, skip) == 4);

// Voxels per graphic; the index of voxel (x, y, z) is x + 16 * y + 256 * z.
inline constexpr int GraphicVoxelCount = 4096;

// Reads "config/graphics/components/<baseName>.3mp" into bytes 0-3 of the 4096 entries of
// graphic and stores its opaque (alpha >= 250) and translucent (alpha 1-249) voxel counts.
// Returns the fill percentage (1 to 100), or 0 when the file cannot be read as a 3MP model.
uint8_t LoadComponentGraphic(GraphicVoxel* graphic, const char* baseName, uint16_t* outOpaque,
                             uint16_t* outTranslucent);
// Copies the voxels of graphic that can be seen from outside into the zeroed buffer culled,
// writing skip counts over the runs left out; stores the kept opaque and translucent counts.
// Returns the number of kept voxels.
uint16_t CullGraphicData(const GraphicVoxel* graphic, GraphicVoxel* culled, uint16_t* outOpaque,
                         uint16_t* outTranslucent);
