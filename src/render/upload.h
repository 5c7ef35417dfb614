// Moving voxel instances into the scene and on to the GPU. The send operations append instances
// to the Scene's Build arrays during a parse: one per voxel cache list, one for a block drawn as a
// single instance, one for a block of another ship and one for the free voxels. Every block send
// also advances the block's animation by one tick. CpuToGpuLink copies the last complete parse
// (the Ready arrays) into the two buffer textures, never more than they hold.
//
// An instance is 4 floats in BuildLocations (x, y, z in the current ship's block coordinates, a
// size that scales the unit voxel cube of edge 1/16 block) and 4 bytes in BuildColors (red,
// green, blue, alpha) at the same component index. The Build arrays hold SceneCapacity components
// (ParseScene makes sure of it when a parse starts); the sends raise SceneCapacity in steps of
// 16384 when they need more, and drop what cannot be stored when memory runs out.
//
// Sends run on the parse thread with ParseMutex held; CpuToGpuLink on the thread that owns the
// GL context with ScreenDataSwapMutex held by its caller.
// Depends on core/log, core/options, core/util, ship/world, ship/tables, ship/voxels (free
// voxels), data/materials, render/view, render/scene, render/cache, render/shaders,
// render/glutil (GLError) and GLEW.
#pragma once

#include <cstdint>

#include "render/scene.h"
#include "render/view.h"
#include "ship/world.h"

// Growth step of the Scene arrays, in components.
inline constexpr uint32_t SceneCapacityStep = 16384;
// Components of one instance (floats in a location array, bytes in a colour array).
inline constexpr int InstanceComponents = 4;

// Instance sizes and the offsets of their centres from the entry's cell.
inline constexpr float VoxelSize = 1.0f, EightSize = 2.0f, QuadSize = 4.0f, LargeSize = 15.875f,
                       FreeVoxelSize = 0.7f;
inline constexpr float EightOffset = 1.0f / 32.0f, QuadOffset = 3.0f / 32.0f, LargeOffset = 15.0f / 32.0f;

// Makes room for n more components in the Build arrays, raising SceneCapacity by 16384 as often
// as needed. False (nothing may be written) when the arrays cannot grow.
bool ReserveSceneComponents(SceneRecord* scene, int64_t n);

// One tick of a block's animation, starting at its own record: the record whose turn it is. With
// list given, null when a record on the way has no positions in that list (the caller then draws
// the block as one instance); without, the walk ends early only where a ring is broken.
GraphicBlock* AdvanceAnimation(GraphicBlock* record, VoxelCache VoxelCaches::*list);

// Append the due record's list, placed at the block's cell: CacheNormal and CacheTrans (in list
// order) at full size, CacheEight at size 2 and CacheQuad at size 4. 1 after appending (also for
// an empty list); 0 when the due record has no positions for the list.
int SendCacheToGpu(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene);
int SendCacheToGpuTrans(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene);
int SendCacheToGpuEight(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene);
int SendCacheToGpuQuad(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene);

// An entry of a translucent list with its distance to the camera, for sorting.
struct TransDistance {
    float Distance;
    uint16_t Entry;
};
// Nearest first; a strict order (equal distances are not less than each other).
inline bool CompareTransDistances(const TransDistance& a, const TransDistance& b) {
    return a.Distance < b.Distance;
}

// CacheTrans sorted by Manhattan distance from the view's camera, nearest first.
int SendCacheToGpuTransHighQuality(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene,
                                   const RenderView& camera);
// The same, with about one voxel in 25 sparkling brighter; which ones follows the seed.
int SendCacheToGpuTransHighQualityTwinkle(GraphicBlock* graphic, CellCoords cell, const Block* block,
                                          SceneRecord* scene, const RenderView& camera, uint32_t seed);

// The block as one instance of its LargeColor (computed from the material and the block's lights
// when its red is 0), alpha 255. Always appends, except for a block the tables do not describe,
// which has nothing to show. 1.
int SendCacheToGpuLarge(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene, const Block* block,
                        const Ship* ship);
// The same colour (of the block at cell) as one cube over the aligned group of side x side x side
// cells from origin, which stands for every block of the group in the far level of detail. 1.
int SendGroupToGpuLarge(GraphicBlock* graphic, CellCoords cell, SceneRecord* scene, const Block* block,
                        const Ship* ship, const uint16_t origin[3], int side);
// A block of another ship as one instance at position (its cell in the player's ship's
// coordinates): unlit material colour while AsteroidFlag is set, else its LargeColor; alpha the
// material's opacity. No animation. 1.
int SendLargeBlockToGpu(const Ship* ship, const Block* block, GraphicBlock* graphic, SceneRecord* scene,
                        float x, float y, float z);
// The free voxels in list order, size 0.7, fading out over the last quarter of ExplosionFade. 1.
int FreeVoxelsToGPU(SceneRecord* scene);
// The wire frame of the selection box of cells low..high (inclusive): its twelve edges as lines
// of small cyan instances (sparser along very long edges, at most SelectionFrameInstances in all). 1.
inline constexpr int SelectionFrameInstances = 24000;
int SelectionFrameToGpu(const uint16_t low[3], const uint16_t high[3], SceneRecord* scene);

// The components an upload of readyCount components may copy into a location buffer of
// locationBytes (and its colour buffer of a quarter of that): whole instances, at most as many as
// the buffers hold, and none for a negative count.
int64_t UploadComponentCount(int64_t readyCount, uint32_t locationBytes);
// Copies the Ready arrays into the buffer textures once per parse (Linked), clamped to the
// buffers; DrawCount becomes the number of components uploaded. 1.
int CpuToGpuLink(SceneRecord* scene);
