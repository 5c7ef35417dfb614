// World, ship and chunk-tree records; see world.h.
#include "ship/world.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/locks.h"
#include "core/log.h"

SolarSystemRecord SolarSystem;

int ReportOutOfBounds(int x, int y, int z, const char* message) {
    printf("%i %i %i :", x, y, z);
    return Error(message);
}

void InitializeSolarSystem(SolarSystemRecord* world) {
    world->Ships.clear();
    world->ShipCount = 0;
}

void InitializeShip(Ship* ship, uint32_t index) {
    ship->TempChecks = ship->RmvChecks = ship->AnimChecks = ship->DmgChecks = 0;
    ship->PositionX = ship->PositionY = ship->PositionZ = -50500000;
    ship->MegaChunks = nullptr;
    ship->VelocityX = ship->VelocityY = ship->VelocityZ = 0;
    ship->ComScruffiness = 0.1f;
    ship->MatScruffiness = 0.1f;
    ship->Name = "Default";
    ship->FileName = "Default";
    ship->NextLightSerial = 0;
    ship->NextCacheSerial = 0;
    ship->Index = index;
    ship->Statistics = nullptr;
    ship->ExtraData = nullptr;
    ship->Mirror = ShipMirrorState{};
}

MegaChunk* InitializeShipMegaChunk(Ship* ship) {
    auto* megas = static_cast<MegaChunk*>(calloc(ChunkEntries, sizeof(MegaChunk)));
    if (!megas) {
        Error("Could not allocate block");
        return nullptr;
    }
    TreeStore(ship->MegaChunks, megas);
    return megas;
}

uint8_t ShipGet(Block* out, uint16_t x, uint16_t y, uint16_t z, const Ship* ship) {
    if (x >= ShipCellLimit || y >= ShipCellLimit || z >= ShipCellLimit) {
        ReportOutOfBounds(x, y, z, "Block get attempt outside bounds");
        return ShipGetOutOfBounds;
    }
    const CellPath p = ShipCellPath(x, y, z);
    uint8_t code;
    const Chunk* chunk = FindChunk(p, ship, &code);
    if (!chunk) return code;
    const Block& cell = chunk->Blocks[p.Block];
    if (cell.Kind == KindEmpty) return ShipGetEmpty;
    out->Material = cell.Material;
    out->Component = cell.Component;
    out->Kind = cell.Kind;
    out->Rotation = cell.Rotation;
    out->Spin = cell.Spin;
    out->Temperature = cell.Temperature;
    return ShipGetFound;
}

bool ShipTest(uint16_t x, uint16_t y, uint16_t z, const Ship* ship) {
    Block ignored{};
    return ShipGet(&ignored, x, y, z, ship) == ShipGetFound;
}

bool ReturnBlocks(uint16_t x, uint16_t y, uint16_t z, Block** block, GraphicBlock** graphic, const Ship* ship) {
    *block = nullptr;
    *graphic = nullptr;
    const CellPath p = ShipCellPath(x, y, z);
    uint8_t code;
    const Chunk* chunk = FindChunk(p, ship, &code);
    if (!chunk || chunk->Blocks[p.Block].Kind == KindEmpty) return false;
    GraphicBlock* graphics = TreeLoad(chunk->GraphicBlocks);
    if (!graphics) return false;
    *block = &chunk->Blocks[p.Block];
    *graphic = &graphics[p.Block];
    return true;
}

namespace {

// Creates a chunk's GraphicBlock array when it is missing.
bool EnsureGraphicBlocks(Chunk& c) {
    if (c.GraphicBlocks) return true;
    auto* graphics = static_cast<GraphicBlock*>(calloc(ChunkEntries, sizeof(GraphicBlock)));
    if (!graphics) return Error("Could not allocate block");
    TreeStore(c.GraphicBlocks, graphics);
    return true;
}

} // namespace

namespace {

// Creates a chunk's missing cell arrays: the Blocks, and the graphic records when asked for.
bool AllocateChunkCells(Chunk& c, bool graphics) {
    // The graphic records go first, so a reader that finds the Blocks also finds them.
    if (graphics && !EnsureGraphicBlocks(c)) return false;
    if (c.Blocks) return true;
    auto* blocks = static_cast<Block*>(calloc(ChunkEntries, sizeof(Block)));
    if (!blocks) return Error("Could not allocate block");
    TreeStore(c.Blocks, blocks);
    return true;
}

} // namespace

bool AllocateBlocks(int mega, int super, int chunk, Ship* ship) {
    return AllocateChunkCells(ship->MegaChunks[mega].SuperChunks[super].Chunks[chunk], true);
}

Chunk* AllocateChunkPath(int mega, int super, int chunk, Ship* ship, bool graphics) {
    if (!ship->MegaChunks && !InitializeShipMegaChunk(ship)) return nullptr;
    MegaChunk& m = ship->MegaChunks[mega];
    if (!m.SuperChunks) {
        auto* supers = static_cast<SuperChunk*>(calloc(ChunkEntries, sizeof(SuperChunk)));
        if (!supers) {
            Error("Could not allocate block");
            return nullptr;
        }
        TreeStore(m.SuperChunks, supers);
    }
    SuperChunk& s = m.SuperChunks[super];
    if (!s.Chunks) {
        auto* chunks = static_cast<Chunk*>(calloc(ChunkEntries, sizeof(Chunk)));
        if (!chunks) {
            Error("Could not allocate block");
            return nullptr;
        }
        TreeStore(s.Chunks, chunks);
    }
    Chunk& c = s.Chunks[chunk];
    return AllocateChunkCells(c, graphics) ? &c : nullptr;
}

Chunk* AllocateShipPath(uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    const CellPath p = ShipCellPath(x, y, z);
    return AllocateChunkPath(p.Mega, p.Super, p.Chunk, ship, true);
}

namespace {

// Base coordinates of the entry at index i of a level whose parent starts at (px, py, pz) and
// whose entries are `step` cells wide.
void SetBase(uint16_t* bx, uint16_t* by, uint16_t* bz, uint16_t px, uint16_t py, uint16_t pz, int i, int step) {
    *bx = static_cast<uint16_t>(px + (i % 10) * step);
    *by = static_cast<uint16_t>(py + ((i / 10) % 10) * step);
    *bz = static_cast<uint16_t>(pz + (i / 100) * step);
}

// Fills the chunk's Base and the positions of its occupied cells; creates missing GraphicBlocks.
// Returns false when the GraphicBlocks could not be allocated.
bool FillChunkPositions(Chunk& c, const SuperChunk& s, int chunkIndex) {
    SetBase(&c.BaseX, &c.BaseY, &c.BaseZ, s.BaseX, s.BaseY, s.BaseZ, chunkIndex, 10);
    if (!EnsureGraphicBlocks(c)) return false;
    for (int i = 0; i < ChunkEntries; i++) {
        if (c.Blocks[i].Kind == KindEmpty) continue;
        GraphicBlock& g = c.GraphicBlocks[i];
        SetBase(&g.X, &g.Y, &g.Z, c.BaseX, c.BaseY, c.BaseZ, i, 1);
    }
    return true;
}

} // namespace

void FillShipPositions(Ship* ship) {
    ForEachChunk(ship, [ship](Chunk& chunk, const ChunkPlace& at) {
        // The walk found both levels above the chunk.
        MegaChunk& mega = ship->MegaChunks[at.Mega];
        SuperChunk& super = mega.SuperChunks[at.Super];
        SetBase(&mega.BaseX, &mega.BaseY, &mega.BaseZ, 0, 0, 0, at.Mega, 1000);
        SetBase(&super.BaseX, &super.BaseY, &super.BaseZ, mega.BaseX, mega.BaseY, mega.BaseZ, at.Super, 100);
        FillChunkPositions(chunk, super, at.Chunk);
    });
}

void ShipFillBlockPos(int mega, int super, int chunk, int block, Ship* ship) {
    if (!ship->MegaChunks) return;
    MegaChunk& m = ship->MegaChunks[mega];
    if (!m.SuperChunks) return;
    SetBase(&m.BaseX, &m.BaseY, &m.BaseZ, 0, 0, 0, mega, 1000);
    SuperChunk& s = m.SuperChunks[super];
    if (!s.Chunks) return;
    SetBase(&s.BaseX, &s.BaseY, &s.BaseZ, m.BaseX, m.BaseY, m.BaseZ, super, 100);
    Chunk& c = s.Chunks[chunk];
    if (!c.Blocks) return;
    SetBase(&c.BaseX, &c.BaseY, &c.BaseZ, s.BaseX, s.BaseY, s.BaseZ, chunk, 10);
    if (!EnsureGraphicBlocks(c) || c.Blocks[block].Kind == KindEmpty) return;
    GraphicBlock& g = c.GraphicBlocks[block];
    SetBase(&g.X, &g.Y, &g.Z, c.BaseX, c.BaseY, c.BaseZ, block, 1);
}

namespace {

// Frees what one cell's drawing record owns, including the frames of its animation ring.
void FreeGraphicBlock(GraphicBlock& g) {
    free(g.DamageArray);
    free(g.Lights);
    FreeCaches(g);
    GraphicBlock* frame = (g.FrameFlags & 0x80) ? nullptr : g.NextFrame;
    while (frame) {
        GraphicBlock* next = (frame->FrameFlags & 0x80) ? nullptr : frame->NextFrame;
        // Frames share their block's light list and damage map; only the owner frees them.
        frame->Lights = nullptr;
        frame->DamageArray = nullptr;
        frame->FrameFlags |= 0x80;
        FreeGraphicBlock(*frame);
        free(frame);
        frame = next;
    }
    g = GraphicBlock{};
}

} // namespace

VoxelCaches* EnsureCaches(GraphicBlock& g) {
    if (!g.Caches) g.Caches = static_cast<VoxelCaches*>(calloc(1, sizeof(VoxelCaches)));
    return g.Caches;
}

void FreeCaches(GraphicBlock& g) {
    if (VoxelCaches* caches = g.Caches) {
        for (VoxelCache* c : {&caches->CacheNormal, &caches->CacheTrans, &caches->CacheEight, &caches->CacheQuad}) {
            free(c->Positions);
            free(c->Colors);
        }
        free(caches);
    }
    g.Caches = nullptr;
}

void FreeShip(Ship* ship) {
    if (MegaChunk* megas = ship->MegaChunks) {
        for (int m = 0; m < ChunkEntries; m++) {
            SuperChunk* supers = megas[m].SuperChunks;
            if (!supers) continue;
            for (int s = 0; s < ChunkEntries; s++) {
                Chunk* chunks = supers[s].Chunks;
                if (!chunks) continue;
                for (int c = 0; c < ChunkEntries; c++) {
                    if (GraphicBlock* graphics = chunks[c].GraphicBlocks) {
                        for (int i = 0; i < ChunkEntries; i++) FreeGraphicBlock(graphics[i]);
                        free(graphics);
                    }
                    free(chunks[c].Blocks);
                }
                free(chunks);
            }
            free(supers);
        }
        free(megas);
    }
    ship->MegaChunks = nullptr;
    free(ship->Statistics);
    ship->Statistics = nullptr;
    free(ship->ExtraData);
    ship->ExtraData = nullptr;
}

void SwapShipRecords(Ship* inWorld, Ship* other) {
    std::unique_lock<std::shared_mutex> swap(ShipSwapMutex);
    std::swap(*inWorld, *other);
}
