// World, ship and chunk-tree records; see world.h.
#include "ship/world.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/locks.h"
#include "core/log.h"

// Builds, reads and frees the sparse tree that holds a ship's cells. Arrays come zeroed from
// calloc, which makes null children and empty cells the valid starting state, and are then
// published with TreeStore, so a lock-free reader sees either null or a finished array. Drawing
// records sit beside the cells in slabs, and each may own a side record that is freed once its
// last content goes. FreeShip takes everything down again and needs a tree that no reader is
// using, which SwapShipRecords provides for a ship leaving the world.
SolarSystemRecord SolarSystem;

int ReportOutOfBounds(int x, int y, int z, const char* message) {
    printf("%i %i %i :", x, y, z);
    return Error(message);
}

void InitializeSolarSystem(SolarSystemRecord* world) {
    // Ship has no destructor that frees its tree, so FreeShip must have run on each ship that owns
    // one before the vector is cleared.
    world->Ships.clear();
    world->ShipCount = 0;
}

// Overwrites the pointers without freeing them, so the record must be new or already released by
// FreeShip.
void InitializeShip(Ship* ship, uint32_t index) {
    ship->TempChecks = ship->RmvChecks = ship->AnimChecks = ship->DmgChecks = 0;
    // At 10000 world units a cell, this puts cell 5050 of each axis at world coordinate 0.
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

// The ship must not have a top level yet: storing over an existing array would lose the whole tree
// below it. AllocateChunkPath tests for that before calling.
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
    // The test has to come before the path is computed, because a coordinate of 10000 yields a
    // wrong index instead of an error: x = 10000 with y = z = 0 gives Mega 10, the entry of y =
    // 1000.
    if (x >= ShipCellLimit || y >= ShipCellLimit || z >= ShipCellLimit) {
        ReportOutOfBounds(x, y, z, "Block get attempt outside bounds");
        return ShipGetOutOfBounds;
    }
    const CellPath p = ShipCellPath(x, y, z);
    uint8_t code;
    const Chunk* chunk = FindChunk(p, ship, &code);
    // The code tells which level is missing; out is written only when the cell is found.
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
    GraphicBlock* g = GraphicAt(*chunk, p.Block);
    // An occupied cell can lack a record, for instance in a chunk allocated with graphics false.
    // That counts as a failure too, so the caller never gets one pointer without the other.
    if (!g) return false;
    *block = &chunk->Blocks[p.Block];
    *graphic = g;
    return true;
}

namespace {

// Creates a chunk's graphic slab table when it is missing.
bool EnsureGraphicSlabs(Chunk& c) {
    if (c.GraphicSlabs) return true;
    auto* slabs = static_cast<GraphicBlock**>(calloc(GraphicSlabCount, sizeof(GraphicBlock*)));
    // Error's return value becomes the bool, and its 0 reports the failure to the caller.
    if (!slabs) return Error("Could not allocate block");
    TreeStore(c.GraphicSlabs, slabs);
    return true;
}

} // namespace

// Readers need no lock, but two threads must not allocate in the same chunk at once: the null test
// and the store are separate steps, so one slab could replace the other. The returned pointer
// stays valid while the ship lives.
GraphicBlock* AllocateGraphicAt(Chunk& c, int index) {
    if (!EnsureGraphicSlabs(c)) return nullptr;
    // Index 237 is entry 2 of slab 47. The slot is taken by reference so that the new slab is
    // stored in the table itself.
    GraphicBlock*& slot = c.GraphicSlabs[index / GraphicSlabCells];
    if (!slot) {
        auto* slab = static_cast<GraphicBlock*>(calloc(GraphicSlabCells, sizeof(GraphicBlock)));
        if (!slab) {
            Error("Could not allocate block");
            return nullptr;
        }
        TreeStore(slot, slab);
    }
    return slot + index % GraphicSlabCells;
}

namespace {

// Creates a chunk's missing cell arrays: the Blocks, and the graphic slab table when asked for.
bool AllocateChunkCells(Chunk& c, bool graphics) {
    // The slab table goes first, so a reader that finds the Blocks also finds it.
    if (graphics && !EnsureGraphicSlabs(c)) return false;
    // The slab table was dealt with above, so a chunk first made without graphics gains one on a
    // later call that asks for it.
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

// Works from the top down and publishes each level before making the next. If an allocation fails,
// the levels already made stay attached; lookups read them as empty and the next call reuses them.
// The indices are not checked.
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

// Makes room only: the cell keeps its Kind, so a new one stays empty until the caller writes the
// Block. Coordinates must be below 10000, as the path is not tested.
Chunk* AllocateShipPath(uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    const CellPath p = ShipCellPath(x, y, z);
    Chunk* chunk = AllocateChunkPath(p.Mega, p.Super, p.Chunk, ship, true);
    if (!chunk || !AllocateGraphicAt(*chunk, p.Block)) return nullptr;
    return chunk;
}

namespace {

// Base coordinates of the entry at index i of a level whose parent starts at (px, py, pz) and
// whose entries are `step` cells wide.
void SetBase(uint16_t* bx, uint16_t* by, uint16_t* bz, uint16_t px, uint16_t py, uint16_t pz, int i, int step) {
    *bx = static_cast<uint16_t>(px + (i % 10) * step);
    *by = static_cast<uint16_t>(py + ((i / 10) % 10) * step);
    *bz = static_cast<uint16_t>(pz + (i / 100) * step);
}

// Fills the chunk's Base and creates the missing graphic records of its occupied cells (a record
// knows no cell of its own: its cell is the chunk's Base plus its index). Returns false when an
// allocation failed.
bool FillChunkPositions(Chunk& c, const SuperChunk& s, int chunkIndex) {
    SetBase(&c.BaseX, &c.BaseY, &c.BaseZ, s.BaseX, s.BaseY, s.BaseZ, chunkIndex, 10);
    for (int i = 0; i < ChunkEntries; i++) {
        // Empty cells ask for no slab, though one may still get a record by sharing a slab of five
        // with an occupied cell.
        if (c.Blocks[i].Kind == KindEmpty) continue;
        if (!AllocateGraphicAt(c, i)) return false;
    }
    return true;
}

} // namespace

void FillShipPositions(Ship* ship) {
    ForEachChunk(ship, [ship](Chunk& chunk, const ChunkPlace& at) {
        // The walk found both levels above the chunk.
        MegaChunk& mega = ship->MegaChunks[at.Mega];
        SuperChunk& super = mega.SuperChunks[at.Super];
        // The order matters because each level adds to the base of its parent: MegaChunk 1,
        // SuperChunk 2 and Chunk 3 give BaseX 1000, 1200 and 1230. Both upper bases are set again
        // for every chunk, with the same values.
        SetBase(&mega.BaseX, &mega.BaseY, &mega.BaseZ, 0, 0, 0, at.Mega, 1000);
        SetBase(&super.BaseX, &super.BaseY, &super.BaseZ, mega.BaseX, mega.BaseY, mega.BaseZ, at.Super, 100);
        FillChunkPositions(chunk, super, at.Chunk);
    });
}

// Each base is set before the test for the next level, so the levels that exist are filled even
// when the path ends early.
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
    if (c.Blocks[block].Kind == KindEmpty) return;
    AllocateGraphicAt(c, block);
}

namespace {

// Frees what one cell's drawing record owns, including the frames of its animation ring.
void FreeGraphicBlock(GraphicBlock& g) {
    // The frames must go first: the link to them lies in the side record, and FreeSideRecord
    // clears it.
    FreeOwnedFrames(g);
    // The light list is freed here alone, since the frames only borrow it.
    free(g.Lights);
    FreeSideRecord(g);
    g = GraphicBlock{};
}

// Frees the side record when it holds nothing any more.
void ReleaseIfEmpty(GraphicBlock& g) {
    const VoxelCaches* c = g.Caches;
    // Any one of these keeps the record alive. Once it is freed, a VoxelCaches pointer taken
    // earlier is dangling, so callers must not use theirs after this call.
    if (!c || c->DamageArray || c->NextFrame || c->CacheSerial) return;
    for (const VoxelCache* list : {&c->CacheNormal, &c->CacheTrans, &c->CacheEight, &c->CacheQuad})
        if (list->Positions || list->Colors || list->Count) return;
    free(g.Caches);
    g.Caches = nullptr;
}

} // namespace

VoxelCaches* EnsureCaches(GraphicBlock& g) {
    // A failed calloc leaves Caches null, so the return value tells the caller and the record
    // stays usable.
    if (!g.Caches) g.Caches = static_cast<VoxelCaches*>(calloc(1, sizeof(VoxelCaches)));
    return g.Caches;
}

void FreeCaches(GraphicBlock& g) {
    VoxelCaches* caches = g.Caches;
    if (!caches) return;
    for (VoxelCache* c : {&caches->CacheNormal, &caches->CacheTrans, &caches->CacheEight, &caches->CacheQuad}) {
        free(c->Positions);
        free(c->Colors);
        *c = VoxelCache{};
    }
    // A serial other than zero would make ReleaseIfEmpty keep the record.
    caches->CacheSerial = 0;
    // The damage map and the link to the next frame keep the record.
    ReleaseIfEmpty(g);
}

void FreeSideRecord(GraphicBlock& g) {
    if (!g.Caches) return;
    // With the damage map and the link cleared, FreeCaches finds nothing left to keep and frees
    // the record itself.
    free(g.Caches->DamageArray);
    g.Caches->DamageArray = nullptr;
    g.Caches->NextFrame = nullptr;
    FreeCaches(g);
}

void FreeOwnedFrames(GraphicBlock& g) {
    // The frame whose flag bit 7 is set closes its ring: the frame it links to is not its own.
    GraphicBlock* frame = (g.FrameFlags & 0x80) ? nullptr : NextFrameOf(g);
    if (!frame) return;
    // Unlinking first means the record never points at a freed frame. It may free the side record,
    // which is why the first frame was read beforehand.
    SetNextFrame(g, nullptr);
    while (frame) {
        // The next frame is read before this one's side record, which holds the link, is freed. In
        // a ring g, A, B and back to g, with bit 7 set on B, A and B are freed and the loop ends
        // before g.
        GraphicBlock* next = (frame->FrameFlags & 0x80) ? nullptr : NextFrameOf(*frame);
        // A frame reads its block's light list and damage map; only its side record is its own.
        FreeSideRecord(*frame);
        free(frame);
        frame = next;
    }
}

// An earlier link is overwritten without freeing its frames; FreeOwnedFrames is the call that does
// that.
bool SetNextFrame(GraphicBlock& g, GraphicBlock* next) {
    if (!next) {
        if (g.Caches) g.Caches->NextFrame = nullptr;
        ReleaseIfEmpty(g);
        return true;
    }
    VoxelCaches* caches = EnsureCaches(g);
    if (!caches) return Error("Could not allocate animation cache.");
    caches->NextFrame = next;
    return true;
}

// Takes over the map whether it succeeds or not, so the caller must not free it afterwards. The
// map must not be the one the record already holds, because the old map is freed before the new
// one is stored.
bool SetDamage(GraphicBlock& g, uint8_t* map) {
    VoxelCaches* caches = EnsureCaches(g);
    if (!caches) {
        free(map);
        return Error("Could not allocate the damage map");
    }
    free(caches->DamageArray);
    caches->DamageArray = map;
    return true;
}

void FreeDamage(GraphicBlock& g) {
    VoxelCaches* caches = g.Caches;
    if (!caches || !caches->DamageArray) return;
    free(caches->DamageArray);
    caches->DamageArray = nullptr;
    // The side record goes too if no caches, serial or frame link remain.
    ReleaseIfEmpty(g);
}

void FreeChunkGraphics(Chunk& chunk) {
    GraphicBlock** slabs = chunk.GraphicSlabs;
    if (!slabs) return;
    for (int n = 0; n < GraphicSlabCount; n++) {
        if (!slabs[n]) continue;
        // Every record of the slab is visited, also those of empty cells; a zeroed record owns
        // nothing and passes through without effect.
        for (int i = 0; i < GraphicSlabCells; i++) FreeGraphicBlock(slabs[n][i]);
        free(slabs[n]);
    }
    free(slabs);
    chunk.GraphicSlabs = nullptr;
}

// Frees from the bottom up, because each child pointer must be read before the array holding it
// goes. The pointers are cleared at the end, so a second call does nothing.
void FreeShip(Ship* ship) {
    if (MegaChunk* megas = ship->MegaChunks) {
        for (int m = 0; m < ChunkEntries; m++) {
            SuperChunk* supers = megas[m].SuperChunks;
            if (!supers) continue;
            for (int s = 0; s < ChunkEntries; s++) {
                Chunk* chunks = supers[s].Chunks;
                if (!chunks) continue;
                for (int c = 0; c < ChunkEntries; c++) {
                    // This comes before the chunk array is freed, since the slab table is reached
                    // through the chunk.
                    FreeChunkGraphics(chunks[c]);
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
    // The exclusive lock waits for readers holding the mutex shared to finish and keeps new ones
    // out during the exchange.
    std::unique_lock<std::shared_mutex> swap(ShipSwapMutex);
    // The trees change hands by pointer and no cell is copied. The Ship objects keep their
    // addresses, but every field is exchanged, Index and Mirror included.
    std::swap(*inWorld, *other);
}
