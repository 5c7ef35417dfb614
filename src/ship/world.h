// The world the game simulates: the solar system with its ships, each ship's sparse chunk tree
// (MegaChunk > SuperChunk > Chunk > cell, 10 x 10 x 10 entries per level), the 14-byte Block, the
// per-cell GraphicBlock (lights, visibility, animation, and the voxel caches of drawn blocks in a
// record of their own), kept in slabs of half an x row allocated as rows fill, and the lazily computed
// statistics;
// with the one lookup of a chunk (FindChunk), the one walk over the chunks and occupied cells
// (ForEachChunk, ForEachOccupiedCell), the cell lookups built on them, and the allocation and
// position-filling of the tree.
//
// Child arrays are allocated zeroed on first use and never freed or moved while the ship lives,
// so lookups and walks run without a lock: a new array is published with a release store
// (TreeStore) and every read of a child pointer that may still be null is an acquire load
// (TreeLoad); a pointer once seen set stays the same, so the chunk a lookup or walk hands out has
// its Blocks read plainly. Arrays are freed only with the whole ship, once its record has left the
// world (SwapShipRecords). Depends on core/locks and core/log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// One cell of a ship, 14 bytes, little-endian.
struct Block {
    uint8_t Kind : 2;         // 0 empty, 1 damaged, 2 intact
    uint8_t Rotation : 3;     // facing, 1..6
    uint8_t Spin : 2;         // turn about the facing axis, 0..3
    uint8_t TempUnstable : 1; // counted in the Temp check counters
    uint8_t Reserved1;
    uint16_t Material;        // index into MaterialsArray
    uint16_t Component;       // index into ComponentsArray
    uint16_t Temperature;     // quarter degrees
    uint8_t Reserved2[4];
    uint16_t Reserved3;
};
static_assert(sizeof(Block) == 14);
static_assert(offsetof(Block, Reserved1) == 1);
static_assert(offsetof(Block, Material) == 2);
static_assert(offsetof(Block, Component) == 4);
static_assert(offsetof(Block, Temperature) == 6);
static_assert(offsetof(Block, Reserved2) == 8);
static_assert(offsetof(Block, Reserved3) == 12);

// Cell kinds.
inline constexpr uint8_t KindEmpty = 0, KindDamaged = 1, KindIntact = 2;

// One light that reaches a cell: offset to the source in blocks, its colour, and the number of
// occupied cells the light passed on its way.
struct Light {
    int8_t X, Y, Z;
    uint8_t Red, Green, Blue;
    uint8_t Passes;
};
static_assert(sizeof(Light) == 7);
static_assert(offsetof(Light, Red) == 3);
static_assert(offsetof(Light, Passes) == 6);

// One voxel list of a block's cache: 6 bytes of position and 4 bytes of colour per voxel.
struct VoxelCache {
    int16_t Count;
    uint8_t* Positions;
    uint8_t* Colors;
};

// Visibility values (VisFlags bits 0-1) and the stale-cache bit.
inline constexpr uint8_t VisUnknown = 0, VisVisible = 1, VisNotVisible = 2, VisMaybeVisible = 3;
inline constexpr uint8_t VisMask = 0x3, CacheStaleBit = 0x4;

struct GraphicBlock;

// A block's side record: its voxel caches, allocated by the first cache build, the next record of
// its animation ring, and its damage map; only blocks that were drawn or damaged have one, and it
// goes when all three are gone. CacheSerial is kept for the dump.
struct VoxelCaches {
    VoxelCache CacheNormal;
    VoxelCache CacheTrans;
    VoxelCache CacheEight;
    VoxelCache CacheQuad;
    int32_t CacheSerial;
    uint8_t* DamageArray;    // 512 bytes, one bit per voxel; null for an intact block
    GraphicBlock* NextFrame; // see render/cache.h: the ring of animation frames
};

// Per-cell drawing state, parallel to the Block, in 24 bytes. The record holds no cell of its own:
// whoever reaches it through the tree knows the cell (the chunk's Base plus the index), and the
// drawing calls take it beside the record. What only drawn, animated or damaged blocks need is in
// the side record (Caches).
struct GraphicBlock {
    uint8_t LightCount;
    uint8_t VisFlags;
    uint8_t FrameTimer;
    uint8_t FrameFlags;
    uint8_t LargeColor[3]; // red 0: not computed yet
    uint8_t Reserved;
    Light* Lights;
    VoxelCaches* Caches; // null until the first cache build or damage
};
static_assert(sizeof(GraphicBlock) == 24);

// The caches of a record, or an empty set when it has none.
inline const VoxelCaches& CachesOf(const GraphicBlock& g) {
    static constexpr VoxelCaches None{};
    return g.Caches ? *g.Caches : None;
}
// True when the record has a built cache.
inline bool HasCache(const GraphicBlock& g) {
    return g.Caches && g.Caches->CacheNormal.Positions;
}
// The record's caches, allocated zeroed when it has none; null when the allocation failed.
VoxelCaches* EnsureCaches(GraphicBlock& g);
// Frees the record's caches and their lists; the record has none afterwards (its damage map and
// its link to the next frame stay).
void FreeCaches(GraphicBlock& g);
// Frees the record's side record whole: caches, lists and damage map; the frame it links to is
// left alone.
void FreeSideRecord(GraphicBlock& g);
// Frees the frames of the record's animation ring that the record owns, each with its side
// record, and unlinks them; the record's own caches, lights and damage map stay.
void FreeOwnedFrames(GraphicBlock& g);
// The next record of the record's animation ring, or null.
inline GraphicBlock* NextFrameOf(const GraphicBlock& g) {
    return g.Caches ? g.Caches->NextFrame : nullptr;
}
// Links the record to the next record of its ring (null: none); false when the side record could
// not be allocated.
bool SetNextFrame(GraphicBlock& g, GraphicBlock* next);
// The record's damage map, or null.
inline uint8_t* DamageOf(const GraphicBlock& g) {
    return g.Caches ? g.Caches->DamageArray : nullptr;
}
// Gives the record the damage map (512 bytes from malloc, owned by the record from then on);
// false, with the map freed, when the side record could not be allocated.
bool SetDamage(GraphicBlock& g, uint8_t* map);
// Frees the record's damage map; its caches stay.
void FreeDamage(GraphicBlock& g);

// A cell's coordinates in its ship.
struct CellCoords {
    uint16_t X, Y, Z;
};
// The cell at index i (x fastest, then y, then z) of the chunk whose first cell is origin.
inline CellCoords CellInChunk(CellCoords origin, int i) {
    return CellCoords{static_cast<uint16_t>(origin.X + i % 10),
                      static_cast<uint16_t>(origin.Y + (i / 10) % 10),
                      static_cast<uint16_t>(origin.Z + i / 100)};
}

// Every tree level carries the four check counters (Temp, Rmv, Anim, Dmg): the low 10 bits a
// count, the upper 6 bits preserved by every update.
struct Chunk {
    uint16_t TempChecks, RmvChecks, AnimChecks, DmgChecks;
    Block* Blocks;               // 1000, or null
    GraphicBlock** GraphicSlabs; // GraphicSlabCount slab pointers, or null: see GraphicAt
    uint16_t BaseX, BaseY, BaseZ;
    // 1 once the scene parse found no cell of the chunk to draw (every block NotVisible); every
    // block written into the chunk, and the visibility pass whenever it classifies a cell as
    // anything else, set it back to 0, so that the parse walks the chunk again. All run under
    // ParseMutex (or on a ship no parse sees yet).
    uint8_t NothingToDraw;
};
static_assert(sizeof(Chunk) == 32);

struct SuperChunk {
    uint16_t TempChecks, RmvChecks, AnimChecks, DmgChecks;
    Chunk* Chunks; // 1000, or null
    uint16_t BaseX, BaseY, BaseZ;
};

struct MegaChunk {
    uint16_t TempChecks, RmvChecks, AnimChecks, DmgChecks;
    SuperChunk* SuperChunks; // 1000, or null
    uint16_t BaseX, BaseY, BaseZ;
};

struct ShipStatistics {
    uint32_t BlockCount;
    uint32_t Billions;
    double Mass;
    uint16_t SizeX, SizeY, SizeZ;
    uint16_t CenterX, CenterY, CenterZ;
    uint16_t MinX, MinY, MinZ;
    uint16_t MaxX, MaxY, MaxZ;
};

// A mirror plane of one axis: through the centre of cell Coord (odd: that cell is its own image)
// or, when Even, on the boundary between cells Coord and Coord + 1.
struct MirrorPlane {
    bool Active = false;
    bool Even = false;
    uint16_t Coord = 0;
    bool operator==(const MirrorPlane&) const = default;
};
// At most one plane per axis (0 x, 1 y, 2 z).
struct MirrorPlanes {
    MirrorPlane Axis[3];
    bool operator==(const MirrorPlanes&) const = default;
};
// A ship's mirror planes and the file beside its save that keeps them; only edit/mirror reads and
// writes them, under its own mutex.
struct ShipMirrorState {
    MirrorPlanes Planes;
    bool Bound = false;        // the file has been read (or there is none to read)
    bool WriteOnChange = true; // a change is written to File at once
    std::string File;          // empty: the planes are not kept
};

struct Ship {
    uint16_t TempChecks, RmvChecks, AnimChecks, DmgChecks;
    int64_t PositionX, PositionY, PositionZ; // world units of the cell-coordinate origin
    MegaChunk* MegaChunks;                   // 1000, or null
    int32_t VelocityX, VelocityY, VelocityZ; // subtracted from the position every movement step
    float ComScruffiness, MatScruffiness;
    std::string Name;
    std::string FileName;
    uint32_t NextLightSerial;
    uint32_t NextCacheSerial;
    uint32_t Index;
    ShipStatistics* Statistics; // null until computed
    uint8_t* ExtraData;
    ShipMirrorState Mirror;
};

struct SolarSystemRecord {
    std::vector<Ship> Ships;
    uint16_t ShipCount;
};

extern SolarSystemRecord SolarSystem;

// Size of every tree level, and the bound of every coordinate.
inline constexpr int ChunkEntries = 1000;
inline constexpr int ShipCellLimit = 10000;

// A distance in world units (a position relative to a ship's PositionX, Y, Z, or a velocity
// relative to the ship's) in cells of the ship: a cell is 10000 world units wide.
inline float WorldToShipCells(int64_t units) {
    return static_cast<float>(units) * 0.0001f;
}

// The four tree indices of a cell (x varies fastest at every level).
struct CellPath {
    int Mega, Super, Chunk, Block;
};

inline CellPath ShipCellPath(uint16_t x, uint16_t y, uint16_t z) {
    return CellPath{x / 1000 + 10 * (y / 1000) + 100 * (z / 1000),
                    (x % 1000) / 100 + 10 * ((y % 1000) / 100) + 100 * ((z % 1000) / 100),
                    (x % 100) / 10 + 10 * ((y % 100) / 10) + 100 * ((z % 100) / 10),
                    x % 10 + 10 * (y % 10) + 100 * (z % 10)};
}

// The cell coordinates of a tree path; axis 0 is x, 1 is y, 2 is z.
inline uint16_t ShipPathCoordinate(const CellPath& p, int axis) {
    int divisor = axis == 0 ? 1 : axis == 1 ? 10 : 100;
    return static_cast<uint16_t>(1000 * ((p.Mega / divisor) % 10) + 100 * ((p.Super / divisor) % 10) +
                                 10 * ((p.Chunk / divisor) % 10) + (p.Block / divisor) % 10);
}

// Reports an access outside the 0..9999 cube: the coordinates on the console, then the error.
int ReportOutOfBounds(int x, int y, int z, const char* message);

// Lock-free access to the tree's child arrays.
template <typename T> inline T* TreeLoad(T* const& slot) { return __atomic_load_n(&slot, __ATOMIC_ACQUIRE); }
template <typename T> inline void TreeStore(T*& slot, T* value) { __atomic_store_n(&slot, value, __ATOMIC_RELEASE); }

// A chunk's graphic records live in slabs of half an x row (5 cells, 120 bytes: with the
// allocator's header one 128-byte chunk) each, allocated zeroed when a cell of the slab is first
// occupied, so that a partly filled chunk pays only for the stretches of rows in use (half rows
// cost the asteroid's ragged surface less than whole rows; smaller slabs would lose more to the
// allocator's headers and the slab table). The slab table and the slabs follow the child arrays'
// rules: published with TreeStore, never freed or moved while the ship lives.
inline constexpr int GraphicSlabCells = 5;
inline constexpr int GraphicSlabCount = ChunkEntries / GraphicSlabCells;

// The record of cell index of the chunk, or null when its slab (or the chunk's slab table) was
// never allocated.
inline GraphicBlock* GraphicAt(const Chunk& chunk, int index) {
    GraphicBlock** slabs = TreeLoad(chunk.GraphicSlabs);
    if (!slabs) return nullptr;
    GraphicBlock* slab = TreeLoad(slabs[index / GraphicSlabCells]);
    return slab ? slab + index % GraphicSlabCells : nullptr;
}
// The same, allocating the slab table and the cell's slab when missing; null (after the error
// "Could not allocate block") when an allocation failed.
GraphicBlock* AllocateGraphicAt(Chunk& chunk, int index);

void InitializeSolarSystem(SolarSystemRecord* world);
void InitializeShip(Ship* ship, uint32_t index);
MegaChunk* InitializeShipMegaChunk(Ship* ship);

// ShipGet results.
inline constexpr uint8_t ShipGetOutOfBounds = 0, ShipGetNoSuperChunks = 1, ShipGetNoChunks = 2,
                         ShipGetNoBlocks = 3, ShipGetEmpty = 4, ShipGetFound = 5;

// The one lookup of the tree: the chunk of a tree path (its Block index is not used), or null
// when a level of the path or the chunk's Block array is missing; code tells which level is
// missing (ShipGetNoSuperChunks, ShipGetNoChunks or ShipGetNoBlocks; ShipGetFound when the chunk
// exists).
inline Chunk* FindChunk(const CellPath& p, const Ship* ship, uint8_t* code) {
    MegaChunk* megas = TreeLoad(ship->MegaChunks);
    if (!megas) return *code = ShipGetNoSuperChunks, nullptr;
    SuperChunk* supers = TreeLoad(megas[p.Mega].SuperChunks);
    if (!supers) return *code = ShipGetNoSuperChunks, nullptr;
    Chunk* chunks = TreeLoad(supers[p.Super].Chunks);
    if (!chunks) return *code = ShipGetNoChunks, nullptr;
    Chunk* chunk = &chunks[p.Chunk];
    if (!TreeLoad(chunk->Blocks)) return *code = ShipGetNoBlocks, nullptr;
    *code = ShipGetFound;
    return chunk;
}

// The same for the cell (x, y, z) inside the ship.
inline Chunk* FindChunk(int x, int y, int z, const Ship* ship, uint8_t* code) {
    return FindChunk(
        ShipCellPath(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)), ship,
        code);
}

// Where a chunk lies: its three tree indices and its lowest cell.
struct ChunkPlace {
    int Mega, Super, Chunk;
    int X, Y, Z;
};

// The one walk of the tree: calls f(chunk, place) for every chunk that has Blocks, in tree order
// (MegaChunk index, then SuperChunk index, then Chunk index, each ascending). For a const ship
// chunk is const.
template <typename ShipT, typename F> void ForEachChunk(ShipT* ship, F&& f) {
    using ChunkT = std::conditional_t<std::is_const_v<ShipT>, const Chunk, Chunk>;
    MegaChunk* megas = TreeLoad(ship->MegaChunks);
    if (!megas) return;
    for (int m = 0; m < ChunkEntries; m++) {
        SuperChunk* supers = TreeLoad(megas[m].SuperChunks);
        if (!supers) continue;
        const int mx = 1000 * (m % 10), my = 1000 * ((m / 10) % 10), mz = 1000 * (m / 100);
        for (int s = 0; s < ChunkEntries; s++) {
            Chunk* chunks = TreeLoad(supers[s].Chunks);
            if (!chunks) continue;
            const int sx = mx + 100 * (s % 10), sy = my + 100 * ((s / 10) % 10), sz = mz + 100 * (s / 100);
            for (int c = 0; c < ChunkEntries; c++) {
                ChunkT& chunk = chunks[c];
                if (!TreeLoad(chunk.Blocks)) continue;
                f(chunk,
                  ChunkPlace{m, s, c, sx + 10 * (c % 10), sy + 10 * ((c / 10) % 10), sz + 10 * (c / 100)});
            }
        }
    }
}

// Calls f(chunk, index, x, y, z) for every occupied cell, in tree order and within a chunk in
// memory order (x fastest). For a const ship chunk is const.
template <typename ShipT, typename F> void ForEachOccupiedCell(ShipT* ship, F&& f) {
    ForEachChunk(ship, [&f](auto& chunk, const ChunkPlace& at) {
        const Block* blocks = chunk.Blocks;
        int i = 0;
        for (int z = at.Z; z < at.Z + 10; z++)
            for (int y = at.Y; y < at.Y + 10; y++)
                for (int x = at.X; x < at.X + 10; x++, i++)
                    if (blocks[i].Kind != KindEmpty) f(chunk, i, x, y, z);
    });
}

// Looks a cell up. On ShipGetFound copies the Material, Component, Kind, Rotation, Spin and
// Temperature of the cell into out and leaves its other bits as they were.
uint8_t ShipGet(Block* out, uint16_t x, uint16_t y, uint16_t z, const Ship* ship);
// True when the cell is occupied; out of bounds is reported and yields false.
bool ShipTest(uint16_t x, uint16_t y, uint16_t z, const Ship* ship);
// Pointers to an occupied cell's Block and GraphicBlock; false with both null otherwise.
// No bounds test: the coordinates must be below 10000.
bool ReturnBlocks(uint16_t x, uint16_t y, uint16_t z, Block** block, GraphicBlock** graphic, const Ship* ship);
// Creates the Block array and the graphic slab table of one chunk whose MegaChunk and SuperChunk
// arrays exist.
bool AllocateBlocks(int mega, int super, int chunk, Ship* ship);
// Allocates every missing level of a cell's path down to its Block array, slab table and the
// cell's graphic slab, and returns its chunk, or null when an allocation failed ("Could not allocate block").
Chunk* AllocateShipPath(uint16_t x, uint16_t y, uint16_t z, Ship* ship);
// The same for a chunk given by its tree indices (each below 1000), without the slab of any
// cell. With graphics false the chunk gets its Blocks alone: for a ship that is only read and
// never drawn or lit (a tool's check or statistics), whose slab tables stay null.
Chunk* AllocateChunkPath(int mega, int super, int chunk, Ship* ship, bool graphics = true);
// Fills every Base field, creating the missing slab tables and the slabs of occupied cells.
void FillShipPositions(Ship* ship);
// The same for one path only.
void ShipFillBlockPos(int mega, int super, int chunk, int block, Ship* ship);
// Frees a chunk's graphic slabs, what their records own, and its slab table; the chunk has no
// graphic records afterwards. Only for a ship no other thread reads.
void FreeChunkGraphics(Chunk& chunk);
// Releases everything a ship owns: the chunk tree, every cell's damage map, light list and voxel
// caches, the owned frames of animation rings (calloc'ed GraphicBlocks), the statistics and the
// extra data. The ship is left as InitializeShip leaves it, without its tree.
void FreeShip(Ship* ship);
// Exchanges two ship records under ShipSwapMutex held exclusively: when it returns, no reader
// that walks a tree without ParseMutex is still on the tree that left the world, so that tree may
// be freed at once. The caller holds whatever else the swap needs (ParseMutex and the others).
void SwapShipRecords(Ship* inWorld, Ship* other);
