// Pictures of whole ships: the picture renderer (picture/raymarch) on a ship's chunk tree, with
// the game's voxel colours (the cache's colour rule: material colours, brightness bytes, colour
// noise and the blocks' stored light lists) and the starlight the voxel shader adds, fitted to the
// bounds of the blocks that are drawn. Only intact blocks the catalogues describe are drawn, as in
// the game. At block detail each block is one cube of its component's average colour in its
// material, lit at its centre.
//
// DrawShipPicture only reads the ship and the catalogues and writes nothing else, so any thread
// may call it while no other thread changes that ship (a ship loaded for the purpose, or the
// game's under ParseMutex). Depends on picture/raymarch, render/cache (the colour rule; no GL),
// ship/world, ship/tables and data/.
#pragma once

#include <cstdint>

#include "picture/raymarch.h"
#include "ship/world.h"

// The ships up to this many visible blocks are drawn voxel by voxel when the detail is Auto.
inline constexpr uint32_t PictureVoxelDetailLimit = 20000;
// The starlight of pictures: the game's Starlight option at its default.
float PictureStarlight();

// The starlight of the game's voxel shader on one colour channel (0 to 255): a faint light that
// lifts dark colours most, c + strength (1 - c)^2 with c from 0 to 1.
float StarlightLift(float channel, float strength);

enum class PictureDetail { Auto, Voxel, Block };

struct ShipPictureSettings {
    int Width = 512, Height = 512;
    PictureView View = PictureView::Iso;
    PictureDetail Detail = PictureDetail::Auto;
    float Starlight = PictureStarlight(); // 0 to 0.3, as the option
    bool TransparentBackground = false;
    int Threads = 1;
};

// What a drawing found.
struct ShipPictureReport {
    uint32_t Blocks;        // drawn blocks (intact, described)
    uint32_t VisibleBlocks; // of those, the ones not classified as hidden
    bool BlockDetail;       // drawn one colour per block
};

// Draws the ship into out (the settings' size; a ship without drawable blocks gives the
// background alone). The report, when given, is filled in.
void DrawShipPicture(const Ship* ship, const ShipPictureSettings& settings, Picture* out,
                     ShipPictureReport* report = nullptr);
