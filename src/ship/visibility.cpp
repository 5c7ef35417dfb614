// Visibility classes, voxel exposure and voxel-cache bookkeeping; see visibility.h.
#include "ship/visibility.h"

#include <cstdlib>

#include "core/log.h"
#include "core/options.h"
#include "ship/cells.h"
#include "ship/tables.h"
#include "ship/voxels.h"

namespace {

// Components that never hide a face, whatever their material.
bool OpenComponentId(uint16_t id) {
    return id == 21 || id == 22 || id == 330 || id == 550;
}

// Components whose models close all six faces of their cube.
bool ClosedComponentId(uint16_t id) {
    return id == 2 || id == 24 || id == 90 || id == 91 || id == 900 || (id >= 10 && id <= 14) ||
           (id >= 60 && id <= 69) || (id >= 200 && id <= 219) || (id >= 320 && id <= 329) ||
           (id >= 400 && id <= 459) || (id >= 760 && id <= 769);
}

// The solidity class of an occupied cell's block.
uint8_t SolidityOf(const Block& b, const GraphicBlock* g) {
    if (!BlockDescribed(b)) return SolidSeeThrough;
    uint16_t id = ComponentsArray[b.Component].id;
    if (OpenComponentId(id)) return SolidNone;
    bool opaque = MaterialsArray[b.Material].opacity == 255;
    if (b.Kind == KindIntact && opaque) {
        if (ClosedComponentId(id)) return SolidOpaque;
        return g && (g->VisFlags & VisMask) == VisNotVisible ? SolidOpaque : SolidSeeThrough;
    }
    if ((b.Kind == KindDamaged || !opaque) && QuorvaneOptions.HudOff) return SolidNone;
    return SolidSeeThrough;
}

// The solidity class of the cell at index of chunk (null: a missing chunk, which hides nothing).
uint8_t SolidIn(const Chunk* chunk, int index) {
    if (!chunk) return SolidNone;
    const Block& b = chunk->Blocks[index];
    if (b.Kind == KindEmpty) return SolidNone;
    return SolidityOf(b, GraphicAt(*chunk, index));
}

// Marks the cache of the cell at index of chunk stale when it has one.
void MarkStaleIn(Chunk* chunk, int index) {
    GraphicBlock* g = chunk ? GraphicAt(*chunk, index) : nullptr;
    if (g && HasCache(*g)) g->VisFlags |= CacheStaleBit;
}

constexpr int FaceSides[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// The Visibility of the block at (x, y, z), in chunk, from its six face neighbours; cells outside
// the ship hide nothing.
uint8_t VisibilityAt(Chunk* chunk, int x, int y, int z, const Ship* ship) {
    int opaque = 0, present = 0;
    for (const auto& d : FaceSides) {
        int index = 0;
        const Chunk* n = NeighbourChunk(chunk, x, y, z, d[0], d[1], d[2], ship, &index);
        const uint8_t s = SolidIn(n, index);
        opaque += s == SolidOpaque;
        present += s != SolidNone;
    }
    if (opaque == 6) return VisNotVisible;
    if (present == 6) return VisMaybeVisible;
    return VisVisible;
}

// RegenCacheAggressively for a cell of chunk (null when the cell's chunk has no Blocks).
void RegenCacheIn(Chunk* chunk, int x, int y, int z, Ship* ship) {
    MarkStaleIn(chunk, CellIndex(x, y, z));
    for (const auto& d : FaceSides) {
        // A neighbour is marked only when its changed coordinate lies in 1..9999.
        const int changed = d[0] ? x + d[0] : d[1] ? y + d[1] : z + d[2];
        if (changed < 1 || changed >= ShipCellLimit) continue;
        int index = 0;
        Chunk* n = NeighbourChunk(chunk, x, y, z, d[0], d[1], d[2], ship, &index);
        MarkStaleIn(n, index);
    }
}

// Sets the Visibility of an occupied cell of chunk (a chunk with Blocks) inside the ship; false
// for an empty cell or a cell without a graphic record.
bool ClassifyIn(Chunk* chunk, int x, int y, int z, const Ship* ship) {
    const int index = CellIndex(x, y, z);
    GraphicBlock* record = chunk->Blocks[index].Kind == KindEmpty ? nullptr : GraphicAt(*chunk, index);
    if (!record) return false;
    GraphicBlock& g = *record;
    const uint8_t visibility = VisibilityAt(chunk, x, y, z, ship);
    g.VisFlags = static_cast<uint8_t>((g.VisFlags & ~VisMask) | visibility);
    // The scene parse walks a chunk it found nothing to draw in again once a block may show.
    if (visibility != VisNotVisible) chunk->NothingToDraw = 0;
    return true;
}

// CheckBlockVisibility for a cell of chunk (a chunk with Blocks) inside the ship.
void CheckVisibilityIn(Chunk* chunk, int x, int y, int z, Ship* ship) {
    if (ClassifyIn(chunk, x, y, z, ship)) RegenCacheIn(chunk, x, y, z, ship);
}

void FreeCacheLists(GraphicBlock& g) {
    FreeCaches(g);
    g.VisFlags &= static_cast<uint8_t>(~CacheStaleBit);
    g.LargeColor[0] = 0;
}

// Openness of a voxel of a block's own graphic, as the exposure test sees it from inside.
bool OpenInside(uint8_t alpha, bool translucent) {
    return alpha < 250 || (alpha == 254 && translucent);
}

} // namespace

uint8_t ShipTestSolid(uint16_t x, uint16_t y, uint16_t z, const Ship* ship) {
    if (!CellInShip(x, y, z)) {
        ReportOutOfBounds(x, y, z, "Block get attempt outside bounds");
        return SolidNone;
    }
    uint8_t code;
    return SolidIn(FindChunk(x, y, z, ship, &code), CellIndex(x, y, z));
}

bool CellHidesView(uint16_t x, uint16_t y, uint16_t z, const Ship* ship) {
    if (!CellInShip(x, y, z)) return false;
    uint8_t code;
    const Chunk* chunk = FindChunk(x, y, z, ship, &code);
    if (!chunk) return false;
    const Block& b = chunk->Blocks[CellIndex(x, y, z)];
    return b.Kind != KindEmpty && SolidityOf(b, nullptr) == SolidOpaque;
}

void CheckBlockVisibility(uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    if (!CellInShip(x, y, z)) {
        ReportOutOfBounds(x, y, z, "Block get attempt outside bounds");
        return;
    }
    uint8_t code;
    if (Chunk* chunk = FindChunk(x, y, z, ship, &code)) CheckVisibilityIn(chunk, x, y, z, ship);
}

void FillAllVisibility(Ship* ship) {
    // The pass visits every occupied cell, so marking each cell's own cache stale covers every
    // drawn neighbour that one cell's new class can change: the six lookups of the single-cell
    // rule are left out (a loaded ship has no caches at all).
    ForEachOccupiedCell(ship, [ship](Chunk& chunk, int i, int x, int y, int z) {
        // Coordinates from the walk, so that stored positions are not needed.
        if (ClassifyIn(&chunk, x, y, z, ship)) MarkStaleIn(&chunk, i);
    });
}

void RegenCacheAggressively(uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    if (!CellInShip(x, y, z)) return;
    uint8_t code;
    RegenCacheIn(FindChunk(x, y, z, ship, &code), x, y, z, ship);
}

int EmptyCache(GraphicBlock* graphic) {
    if (!HasCache(*graphic)) {
        // A record without lists may still hold a preview's count: nothing to draw, but the
        // storage goes.
        FreeCaches(*graphic);
        return 0;
    }
    FreeCacheLists(*graphic);
    FreeOwnedFrames(*graphic);
    return 1;
}

int ClearCache(Ship* ship) {
    ForEachChunk(ship, [](Chunk& chunk, const ChunkPlace&) {
        for (int i = 0; i < ChunkEntries; i++)
            if (GraphicBlock* g = GraphicAt(chunk, i); g && HasCache(*g)) EmptyCache(g);
    });
    return 1;
}

uint8_t DoVoxChecks(uint16_t component, int x, int y, int z, int stepX, int stepY, int stepZ, int index,
                    bool translucent, const Block* const neighbours[6],
                    const GraphicBlock* const neighbourGraphics[6]) {
    if (!ComponentDescribed(component) || index < 0 || index >= GraphicVoxelCount) return VoxelHidden;
    const GraphicVoxel* graphic = ComponentsArray[component].graphic;
    struct Direction {
        bool inside;    // the neighbouring cell in this direction is still inside the block
        int step;       // graphic index step of one cell in this direction
        int side;       // the neighbour block the direction leaves into
        int fx, fy, fz; // the facing voxel in that neighbour
    };
    // Order y+, y-, z+, z-, x+, x-.
    const Direction directions[6] = {
        {y < 15, stepY, SideYPlus, x, 0, z}, {y > 0, -stepY, SideYMinus, x, 15, z},
        {z < 15, stepZ, SideZPlus, x, y, 0}, {z > 0, -stepZ, SideZMinus, x, y, 15},
        {x < 15, stepX, SideXPlus, 0, y, z}, {x > 0, -stepX, SideXMinus, 15, y, z},
    };
    bool exposed = false;
    int seeThrough = 0;
    for (const Direction& d : directions) {
        if (d.inside) {
            int n = index + d.step;
            if (n < 0 || n >= GraphicVoxelCount) { // steps that do not match the graphic: no voxel there
                exposed = true;
                continue;
            }
            uint8_t alpha = graphic[n].alpha;
            if (OpenInside(alpha, translucent)) {
                exposed = true;
                if (alpha > 1) seeThrough++;
            }
            continue;
        }
        const Block* nb = neighbours[d.side];
        if (!nb) {
            exposed = true;
            continue;
        }
        uint8_t q = TestVoxelQuick(nb, neighbourGraphics[d.side], d.fx, d.fy, d.fz);
        if (q == VoxelDestroyed) return VoxelExposedDamaged;
        if (q == VoxelOpen) exposed = true;
    }
    // A translucent voxel inside translucent matter of its own block is not drawn.
    if (seeThrough == 6 && OpenInside(graphic[index].alpha, translucent)) return VoxelHidden;
    return exposed ? VoxelExposed : VoxelHidden;
}

uint8_t TestVoxelQuick(const Block* block, const GraphicBlock* graphic, int vx, int vy, int vz) {
    if (!block || !BlockDescribed(*block)) return VoxelOpen;
    int16_t index = ReturnVLoc(static_cast<int8_t>(vx), static_cast<int8_t>(vy), static_cast<int8_t>(vz),
                               block->Rotation, block->Spin);
    if (index < 0) return VoxelOpen;
    uint8_t alpha = ComponentsArray[block->Component].graphic[index].alpha;
    bool translucent = MaterialsArray[block->Material].opacity != 255;
    if (alpha == 254 ? translucent : alpha < 251) return VoxelOpen;
    const uint8_t* damage = graphic ? DamageOf(*graphic) : nullptr;
    if (block->Kind == KindDamaged && damage && (damage[index / 8] & (1 << (index % 8))))
        return VoxelDestroyed;
    return VoxelClosed;
}
