// The scene parse: about thirty times a second the list of voxel instances that the next frames
// draw is rebuilt from scratch. The ship the player is in is walked through its chunk tree, culled
// against a widened view frustum at four levels (1000-, 100- and 10-block boxes, then single
// blocks), and its visible blocks are sorted by distance and sent nearest first at a level of
// detail chosen against the voxel budget (render/budget), building at most CachePerFrame missing or stale
// voxel caches per parse. Then every other ship at one instance per visible block, the free
// voxels, the wire frame of the view's selection box (and the same frame around the held
// block's preview cell), and the translucent voxels of the blocks drawn at full detail. The block
// preview (the reticle's ghost block, and with manual rotation the held block where it would go)
// heads the near-block list; in paste mode the clipboard's ghost (render/pasteghost) comes last.
// The finished Build arrays are handed to the renderer by swapping them with the Ready arrays
// under ScreenDataSwapMutex, unless they hold the same scene as the Ready arrays.
//
// ParseScene runs with ParseMutex held (the parse task; start-up once before the first frame), on
// the view of the player taken for that parse.
// Depends on core/log, core/options, core/locks, core/util, ship/world, ship/tables,
// ship/visibility (EmptyCache), ship/voxels (free voxels), render/view, render/matrices
// (ProjectionModel), render/budget, render/scene, render/cache, render/upload and render/pasteghost.
#pragma once

#include <cstdint>

#include "render/scene.h"
#include "render/view.h"
#include "ship/world.h"

// The view frustum of the parse: six planes (a, b, c, d), not normalised. A point p relative to
// the camera is inside a plane when a px + b py + c pz + d > 0.
extern float frustum[6][4];
// The Block drawn as the aim frame, through SpecialObjectGraphicBlock, and the held block drawn
// where it would go while its orientation is chosen by hand, through HeldPreviewGraphicBlock.
extern Block SpecialObjectBlock;
extern Block HeldPreviewBlock;

// A parse whose scene is the same as the last one leaves it unswapped (nothing to upload again),
// but at least every this many parses in a row the scene is swapped all the same.
inline constexpr uint32_t UnchangedSwapParses = 30;
// The fewest entries NearBlocks is allocated with. The list grows by half when full and keeps its
// capacity from parse to parse; after a parse that used under a quarter of it, it shrinks to
// twice what was used.
inline constexpr uint32_t NearBlockStep = 4096;
// Preview alphas: the held block where it would be placed, the reticle's ghost block. Both are
// 200 or more, so both are drawn in their plain colours, fully bright.
inline constexpr uint8_t HeldPreviewAlpha = 230, GhostPreviewAlpha = 200;

// Allocates the Scene's Build and Ready arrays, zeroed, at SceneCapacity components each, with
// both counts 0 (start-up). 1, or 0 after "Could not allocate the scene's instance arrays".
int InitializeScene(SceneRecord* scene);
// Frees the Scene's arrays and near-block list and zeroes the record.
void ReleaseScene(SceneRecord* scene);

// The frustum of a projection-and-rotation matrix (column-major), its side planes pushed out so
// that blocks whose corner lies just outside the view still count as visible.
void BuildFrustum(const float* projectionModel);
// 0 when the box (corners x0..x1, y0..y1, z0..z1) lies wholly outside one plane of the frustum
// seen from the camera (cx, cy, cz), else 1.
int FrustumCullBox(float x0, float y0, float z0, float x1, float y1, float z1, float cx, float cy, float cz);
// 0 outside, 2 when every corner is inside every plane, 1 otherwise.
int FrustumCullBoxInside(float x0, float y0, float z0, float x1, float y1, float z1, float cx, float cy,
                         float cz);
// The single-block test: the block at cell (x, y, z) passes when its point (x + 1, y + 1, z),
// relative to the camera, is above -2 for all six planes.
bool FrustumBlockTest(uint16_t x, uint16_t y, uint16_t z, float cx, float cy, float cz);

// Nearest first; a strict order (equal distances are not less than each other).
inline bool CompareSolidDistances(const NearBlock& a, const NearBlock& b) {
    return a.Distance < b.Distance;
}

// One complete parse from the view (ship ShipIndex); ends with the swap.
void ParseScene(SceneRecord* scene, const RenderView& view);
// Fills NearBlocks with the visible blocks of the camera's ship and their distances.
void ParseShipHighRes(SceneRecord* scene, Ship* ship, const RenderView& view);
// Builds the aim frame, and with manual rotation the held block at its place cell, and puts them
// at the head of NearBlocks (distance 0), unless the reticle is off or its cell is the camera's own.
void SendSpecialObjectsToGpu(Ship* ship, SceneRecord* scene, const RenderView& view);
// True when the held block's preview is drawn (manual rotation, a cell to go into, the aim not
// in the eye's own cell) and so gets its outline.
bool HeldPreviewOutlined(const RenderView& view);
// Sorts NearBlocks and sends them within the voxel budget: the nearest at full detail, then the
// Eight and Quad levels, then one instance each. Returns how many were sent at full detail.
uint32_t ParseShipHighResBlockBuffer(SceneRecord* scene, Ship* ship);
// One instance per Visible block of another ship, in the camera's ship's coordinates.
void ParseShipLowRes(SceneRecord* scene, Ship* other, const RenderView& view);
// The translucent voxels of the first fullResolution NearBlocks (sorted and sparkling with
// HighQualityTransparency).
void ParseShipHighResTrans(SceneRecord* scene, uint32_t fullResolution, const RenderView& view);
