// Ships to and from files of other programs: MagicaVoxel (.vox, export/vox) and glTF 2.0 (.glb and
// .gltf, through tinygltf).
//
// Axes. Ours are y up, +z towards the player at the start (the ship's front), +x to the right.
// MagicaVoxel is z up: a .vox voxel (X, Y, Z) is our (x, y, z) as X = x, Y = -z, Z = y, each
// counted from the ship's low corner (Y from its highest z), so the ship's front faces
// MagicaVoxel's -Y side and its top is up. glTF's axes are ours (+Y up, front towards +Z), one
// block one metre, the ship's bounding box centred on the origin.
//
// Colours are the game's voxel colours in full light (the colour rule of render/cache: materials,
// brightness bytes, colour noise; no lamp light is baked in). Block detail writes each block as
// one voxel in its material's colour (alpha its opacity); voxel detail writes each block's 16^3
// model in place. A .vox palette holds at most 255 colours: more are reduced by median cut and
// each voxel takes the nearest entry. A .vox holds at most 256 voxels on an axis per model, so a
// larger ship becomes several models placed by a scene graph.
//
// The glTF mesh holds the visible faces only: a face against an opaque voxel, or between two
// see-through ones, is left out, and coplanar faces of one colour within a block (voxel detail)
// or a chunk (block detail) are merged greedily into rectangles. Opaque faces are one primitive,
// see-through ones a second with alpha blending; vertex colours are linear RGBA.
//
// Importing places every voxel of every model (by the scene graph's transforms) as one block:
// the material nearest by colour (see-through palette entries to see-through materials) and the
// given component, the whole centred on cell (5000, 5000, 5000).
//
// The exporters read the ship and the catalogues only. Depends on export/vox, render/cache (the
// colour rule; no GL), ship/, persistence/tightsave, data/ and core/log.
#pragma once

#include <cstdint>
#include <string>

#include "ship/world.h"

enum class ExportDetail { Auto, Block, Voxel };

// What an export wrote.
struct ExportReport {
    uint32_t Blocks;    // blocks written
    uint64_t Voxels;    // .vox voxels
    uint32_t Models;    // .vox models
    uint32_t Colours;   // .vox palette entries used
    uint64_t Vertices;  // glTF vertices (both primitives)
    uint64_t Triangles; // glTF triangles
    bool BlockDetail;
};

// Writes the ship as a .vox. Auto is block detail. 1 written; 0 after an error.
int ExportShipVox(const Ship* ship, const char* path, ExportDetail detail, ExportReport* report);
// Writes the ship as glTF: binary (.glb) when binary is true, else JSON with the buffer embedded.
// Auto is voxel detail up to the picture's limit of visible blocks, block detail beyond.
int ExportShipGltf(const Ship* ship, const char* path, bool binary, ExportDetail detail,
                   ExportReport* report);

struct ImportReport {
    uint32_t Blocks;  // blocks placed
    uint32_t Outside; // voxels that fell outside the ship's cells, left out
};

// Reads a .vox into an initialised empty ship: one block of the component index component per
// voxel. Warnings (what the reader left out) are logged. 1 read; 0 with the reason in why.
int ImportShipVox(const char* path, uint16_t component, Ship* ship, std::string* why, ImportReport* report);
