// Placing and removing blocks; see put.h.
#include "ship/put.h"

#include <cstdlib>
#include <mutex>

#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "ship/cells.h"
#include "ship/checks.h"
#include "ship/lighting.h"
#include "ship/tables.h"
#include "ship/visibility.h"

namespace {

// Offsets of the visibility ring: the six face neighbours, then the six cells two away.
constexpr int VisibilityRing[12][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
                                       {2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}, {0, 0, 2}, {0, 0, -2}};

bool OutOfBounds(int x, int y, int z) {
    return x >= ShipCellLimit || y >= ShipCellLimit || z >= ShipCellLimit;
}

int ReportPlaceOutOfBounds(int x, int y, int z) {
    return ReportOutOfBounds(x, y, z, "Block place attempt outside bounds");
}

// Reclassifies the cells of the visibility ring that lie inside the ship.
void CheckRingVisibility(int x, int y, int z, Ship* ship) {
    for (const auto& d : VisibilityRing) {
        int cx = x + d[0], cy = y + d[1], cz = z + d[2];
        if (CellInShip(cx, cy, cz))
            CheckBlockVisibility(static_cast<uint16_t>(cx), static_cast<uint16_t>(cy),
                                 static_cast<uint16_t>(cz), ship);
    }
}

// True when the chunk of the cell already has its Block array.
bool BlocksExist(uint16_t x, uint16_t y, uint16_t z, const Ship* ship) {
    uint8_t code;
    return FindChunk(x, y, z, ship, &code) != nullptr;
}

// Casts a source's light again: its old light is taken off its cube and off its own cell (so the
// source keeps a single entry of its own), then it is cast.
void RecastLight(int x, int y, int z, uint8_t red, uint8_t green, uint8_t blue, Ship* ship) {
    const uint16_t sx = static_cast<uint16_t>(x), sy = static_cast<uint16_t>(y),
                   sz = static_cast<uint16_t>(z);
    UnlightSource(sx, sy, sz, ship);
    DelLight(0, 0, 0, sx, sy, sz, ship);
    LightCast(sx, sy, sz, red, green, blue, ship);
}

// Gathers the light of every source around a newly placed block at (x, y, z): the block gets an
// entry per source within the radius, or, with ExperimentalLight, every such source is cast again
// with the new block in place.
void GatherLight(uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    const bool experimental = QuorvaneOptions.ExperimentalLight != 0;
    ForEachLightCubeCell(x, y, z, ship, [&](int sx, int sy, int sz, Chunk* chunk, int index) {
        if (!chunk) return;
        const Block& source = chunk->Blocks[index];
        if (sx == x && sy == y && sz == z) return;
        const int dx = sx - x, dy = sy - y, dz = sz - z;
        if (!BlockEmitsLight(source) || LightDistance(dx, dy, dz) >= LightRadius) return;
        const Component& c = ComponentsArray[source.Component];
        if (!experimental) {
            AddLight(Light{static_cast<int8_t>(dx), static_cast<int8_t>(dy), static_cast<int8_t>(dz),
                           c.lightRed, c.lightGreen, c.lightBlue, 0},
                     x, y, z, ship);
            return;
        }
        RecastLight(sx, sy, sz, c.lightRed, c.lightGreen, c.lightBlue, ship);
    });
}

// The full placement; the caller holds ParseMutex and has checked the bounds.
int PutLocked(Block block, uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    const bool existed = BlocksExist(x, y, z, ship);
    Chunk* chunk = AllocateShipPath(x, y, z, ship);
    if (!chunk) return Error("Unable to allocate block");
    const CellPath p = ShipCellPath(x, y, z);
    Block& cell = chunk->Blocks[p.Block];
    GraphicBlock& g = chunk->GraphicBlocks[p.Block];
    if (existed) { // the cell may hold a block
        RemoveChecksInternal(p.Mega, p.Super, p.Chunk, p.Block, ship);
        if (BlockEmitsLight(cell)) UnlightSource(x, y, z, ship); // the old source's light goes
    }
    {
        std::lock_guard<std::mutex> heat(HeatMutex);
        ShipPutInternal(block, p.Mega, p.Super, p.Chunk, p.Block, ship);
        DestabilizeTempInternal(p.Mega, p.Super, p.Chunk, p.Block, ship);
    }
    // The position is filled once the cell holds its block, so that a first block gets it too.
    ShipFillBlockPos(p.Mega, p.Super, p.Chunk, p.Block, ship);
    RegenCacheAggressively(x, y, z, ship);
    ship->NextLightSerial++;
    g.LightSerial = static_cast<int32_t>(ship->NextLightSerial);
    g.LightCount = 0;
    if (BlockEmitsLight(cell)) {
        const Component& c = ComponentsArray[cell.Component];
        LightCast(x, y, z, c.lightRed, c.lightGreen, c.lightBlue, ship);
    }
    GatherLight(x, y, z, ship);
    CheckRingVisibility(x, y, z, ship);
    return 1;
}

} // namespace

int ShipPut(Block block, int x, int y, int z, Ship* ship) {
    return ShipPutNoNetwork(block, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                            static_cast<uint16_t>(z), ship);
}

int ShipDel(int x, int y, int z, Ship* ship) {
    return ShipDelNoNetwork(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z),
                            ship);
}

int ShipPutNoNetwork(Block block, uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    if (OutOfBounds(x, y, z)) return ReportPlaceOutOfBounds(x, y, z);
    std::lock_guard<std::mutex> parse(ParseMutex);
    return PutLocked(block, x, y, z, ship);
}

int ShipDelNoNetwork(uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    if (OutOfBounds(x, y, z)) return ReportPlaceOutOfBounds(x, y, z);
    // A cell whose storage was never allocated holds nothing (the tree's arrays are published
    // atomically); whether an allocated cell is occupied is read under the lock.
    uint8_t code;
    if (!FindChunk(x, y, z, ship, &code)) return 0;
    std::lock_guard<std::mutex> parse(ParseMutex);
    return ShipDelNoNetworkLocked(x, y, z, ship);
}

int ShipDelNoNetworkLocked(uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    if (OutOfBounds(x, y, z)) return ReportPlaceOutOfBounds(x, y, z);
    CellRef r = FindCell(x, y, z, ship);
    if (r.code != ShipGetFound) return 0;
    const CellPath p = ShipCellPath(x, y, z);
    if (!r.chunk->GraphicBlocks && !AllocateBlocks(p.Mega, p.Super, p.Chunk, ship)) return 0;
    Block& b = r.chunk->Blocks[r.index];
    GraphicBlock& g = r.chunk->GraphicBlocks[r.index];
    if (BlockEmitsLight(b)) {
        UnlightSource(x, y, z, ship);
    } else if (QuorvaneOptions.ExperimentalLight) {
        // Cast again every source that lit the block, with its cell emptied so that light passes.
        const uint8_t kind = b.Kind;
        {
            std::lock_guard<std::mutex> heat(HeatMutex);
            b.Kind = KindEmpty;
        }
        for (int i = 0; g.Lights && i < g.LightCount; i++) {
            const Light l = g.Lights[i];
            const int sx = x + l.X, sy = y + l.Y, sz = z + l.Z;
            if (!CellInShip(sx, sy, sz)) continue;
            RecastLight(sx, sy, sz, l.Red, l.Green, l.Blue, ship);
        }
        // The block's marks are taken off as for any removal, which needs its kind.
        std::lock_guard<std::mutex> heat(HeatMutex);
        b.Kind = kind;
    }
    RemoveChecksInternal(p.Mega, p.Super, p.Chunk, p.Block, ship);
    {
        std::lock_guard<std::mutex> heat(HeatMutex);
        b.Material = 0;
        b.Component = 0;
        b.Kind = KindEmpty;
        b.Rotation = 0;
    }
    free(g.DamageArray);
    g.DamageArray = nullptr;
    free(g.Lights);
    g.Lights = nullptr;
    g.LightCount = 0; // a null list holds no entries, whatever placement comes next
    CheckRingVisibility(x, y, z, ship);
    RegenCacheAggressively(x, y, z, ship);
    EmptyCache(&g);
    return 1;
}

int ShipPutInDarkness(Block block, uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    if (OutOfBounds(x, y, z)) return ReportPlaceOutOfBounds(x, y, z);
    Chunk* chunk = AllocateShipPath(x, y, z, ship);
    if (!chunk) return Error("Unable to allocate block");
    const CellPath p = ShipCellPath(x, y, z);
    RemoveChecksInternal(p.Mega, p.Super, p.Chunk, p.Block, ship);
    ShipPutInternal(block, p.Mega, p.Super, p.Chunk, p.Block, ship);
    return 1;
}

int ShipPutSemiInternal(Block block, int mega, int super, int chunk, int cell, Ship* ship) {
    auto valid = [](int i) { return i >= 0 && i < ChunkEntries; };
    if (!valid(mega) || !valid(super) || !valid(chunk) || !valid(cell))
        return Error("Block place attempt outside bounds");
    const CellPath p{mega, super, chunk, cell};
    if (!AllocateShipPath(ShipPathCoordinate(p, 0), ShipPathCoordinate(p, 1), ShipPathCoordinate(p, 2), ship))
        return Error("Unable to allocate block");
    RemoveChecksInternal(mega, super, chunk, cell, ship);
    ShipPutInternal(block, mega, super, chunk, cell, ship);
    return 1;
}

void ShipPutInternal(Block block, int mega, int super, int chunk, int cell, Ship* ship) {
    Block& b = ship->MegaChunks[mega].SuperChunks[super].Chunks[chunk].Blocks[cell];
    b = block;
    b.Temperature = 800;
    b.TempUnstable = 0;
    if (b.Kind == KindEmpty) return; // an empty cell carries no marks
    if (ComponentAnimated(b.Component)) UpdateContainsAnimationInternal(mega, super, chunk, cell, ship);
    if (ComponentRemoveIt(b.Component)) UpdateRemoveItInternal(mega, super, chunk, cell, ship);
}

void RemoveChecksInternal(int mega, int super, int chunk, int cell, Ship* ship) {
    Block& b = ship->MegaChunks[mega].SuperChunks[super].Chunks[chunk].Blocks[cell];
    {
        std::lock_guard<std::mutex> heat(HeatMutex);
        RestabilizeTempInternal(mega, super, chunk, cell, ship);
    }
    if (b.Kind == KindEmpty) return;
    if (ComponentAnimated(b.Component)) RemoveContainsAnimationInternal(mega, super, chunk, cell, ship);
    if (ComponentRemoveIt(b.Component)) RemoveRemoveItInternal(mega, super, chunk, cell, ship);
    if (b.Kind == KindDamaged) RemoveContainsDamageInternal(mega, super, chunk, cell, ship);
}
