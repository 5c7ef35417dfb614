// The scene handed from the parse thread to the renderer: two pairs of instance arrays (Build,
// filled by the parse under way; Ready, the last complete parse), the count last uploaded to the
// GPU, and the near-block list of the player's ship. One voxel instance is 4 floats of location
// (x, y, z in the current ship's block coordinates, size) and 4 bytes of colour (r, g, b, a) at
// the same index; every count here is in components (floats or bytes), 4 per instance. A third
// pair of arrays holds one byte per instance: the faces of its cube that are covered.
// Also the GraphicBlock through which the block preview is drawn, and the checksum that tells
// one upload from the next. Depends on ship/world and zlib.
#pragma once

#include <cstdint>

#include "ship/world.h"

// One visible block of the player's ship: its distance to the camera in blocks, its cell, and its
// records.
struct NearBlock {
    float Distance;
    CellCoords At;
    GraphicBlock* Graphic;
    Block* Cell;
};
static_assert(sizeof(NearBlock) == 32);

struct SceneRecord {
    int64_t BuildCount;
    float* BuildLocations;
    uint8_t* BuildColors;
    int64_t ReadyCount;
    float* ReadyLocations;
    uint8_t* ReadyColors;
    int64_t DrawCount;        // components last uploaded; a frame draws DrawCount / 4 instances
    uint8_t Linked;           // 1 once the Ready arrays are uploaded, 0 after each swap
    uint32_t LowResInstances; // instances of other ships and free voxels in the last parse
    NearBlock* NearBlocks;
    uint32_t NearBlockCount;
    uint32_t NearBlockCapacity;
    // One byte per instance (at component index / 4): the faces of its cube the draw may leave
    // out (bit 2 axis, plus 1 for the negative side), from the voxel cache; 0 draws them all. The
    // Ready array may be null (nothing left out).
    uint8_t* BuildFaces;
    uint8_t* ReadyFaces;
    // 1 once the Ready arrays hold a parse's scene (0 before the first swap).
    uint8_t ReadyParsed;
};

extern SceneRecord Scene;

// zlib's CRC-32 of what the GPU was last given of a scene: DrawCount and that many components of
// the Ready arrays (their face bytes too). An upload that leaves it the same changed nothing on
// the screen.
uint32_t SceneChecksum(const SceneRecord& scene);

// The block preview's drawing state; start-up gives it one white light at its own cell, so the
// preview is always fully lit.
extern GraphicBlock SpecialObjectGraphicBlock;
// The held block's preview (manual rotation), lit the same way.
extern GraphicBlock HeldPreviewGraphicBlock;
