// One block drawn on its own, away from the ship: the hotbar's small blocks and the turning
// preview of the selection screens. A model is the block's voxels as voxel instances (centre x,
// y, z and size; colour bytes), centred on the origin one block wide, coloured by the voxel
// cache's colour rule under a full white lamp (so a block looks as it does beside a lamp in the
// ship, with the ship's default colour noise); opaque voxels first, then translucent ones.
//
// Drawing uses the voxel program with its own small instance buffers, inside a rectangle of the
// window with its own depth, in the middle of the 2D layer; it leaves the 2D state (program,
// vertex array, textures, viewport, depth test) as it found it, and the scene's instance buffers
// bound as before. Depends on core/options, data/materials, data/components, data/graphics3mp,
// ship/tables, render/cache (the colour rule and the orientations), render/matrices and
// render/shaders, and GLEW.
#pragma once

#include <cstdint>
#include <vector>

struct BlockModel {
    std::vector<float> Locations; // x, y, z, size per voxel
    std::vector<uint8_t> Colors;  // r, g, b, a per voxel
    int Opaque = 0;               // voxels before the first translucent one
    int Count() const { return static_cast<int>(Colors.size() / 4); }
};

// Builds the model of a block of material and component, turned by rotation (1..6) and spin;
// rotation 0 shows the component as its graphic lies. solid colours every voxel as an opaque one
// (a see-through material then shows its own colour, not the dark tint the game gives glass),
// for small pictures that must show the material at a glance. False (and an empty model) when
// the tables do not describe the material or the component.
bool BuildBlockModel(uint16_t material, uint16_t component, uint8_t rotation, uint8_t spin, BlockModel* out,
                     bool solid = false);
// The model of that block, built at its first use and kept (a few dozen at most).
const BlockModel& CachedBlockModel(uint16_t material, uint16_t component, uint8_t rotation, uint8_t spin,
                                   bool solid = false);

// Draws a model into the window rectangle (pixels, from the bottom-left corner), turned yaw
// degrees about the vertical and tipped pitch degrees towards the viewer; starlight from the
// options as in the game. Does nothing without the voxel program.
void DrawBlockModel(const BlockModel& model, int x, int y, int width, int height, float yaw, float pitch);
// Fills a window rectangle (pixels, from the bottom-left corner) with one opaque colour.
void FillWindowRectangle(int x, int y, int width, int height, uint8_t red, uint8_t green, uint8_t blue);
