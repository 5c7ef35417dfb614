// The paste ghost: in paste mode the clipboard's blocks are drawn where /paste would put them,
// with the clipboard's origin at the view's free cell (PlaceCell), the way the held block's
// preview is drawn: ghost voxels (render/cache's CacheGhostVoxel, plain colours, the preview
// alpha) that are not lit. The ghost of each different block (material, component, orientation)
// is built once per clipboard into a model of its own, with no neighbours, and every clipboard
// cell sends its model's voxels offset to its cell; a cell whose six neighbours are all in the
// clipboard cannot be seen and is left out. The models are rebuilt only when the clipboard's copy
// in the view changes (paste mode shows a fresh copy after every turn), so following the aim
// costs one list copy per shown cell per parse. With view.PasteMirror set (on a server, the
// player's own planes) every shown cell's mirrored images are drawn too, each with its block's
// orientation mirrored (a model of its own, built the first time it is needed).
//
// Detail: a clipboard of more than PasteGhostDetailLimit blocks, and the cells past
// PasteGhostVoxelLimit ghost voxels in a smaller one, are drawn as one instance per block (the
// average colour of its ghost voxels, at the preview alpha) instead of its voxels.
//
// Runs in the scene parse with ParseMutex held.
// Depends on ship/world, edit/clipboard, edit/edit (BlockOfEdit), render/view, render/scene,
// render/cache, render/upload, edit/mirror and edit/orientation.
#pragma once

#include <cstdint>

#include "render/scene.h"
#include "render/view.h"

// The ghost voxels' alpha limit, that of the held block's preview (plain colours, fully bright).
inline constexpr uint8_t PasteGhostAlpha = 230;
inline constexpr uint64_t PasteGhostDetailLimit = 200000;
inline constexpr int64_t PasteGhostVoxelLimit = 2000000;

// Appends the ghost of view.PasteCells at view.PlaceCell to the scene's Build arrays; nothing when
// there are no cells, the reticle is off or there is no free cell (PlaceCell 0, 0, 0). Returns the
// number of instances appended.
int64_t PasteGhostToGpu(SceneRecord* scene, const RenderView& view);

// Frees the ghost models (tests; the game keeps them to its end).
void ReleasePasteGhost();
