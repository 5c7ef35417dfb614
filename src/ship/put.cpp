// Placing and removing blocks; see put.h.
#include "ship/put.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "ship/cells.h"
#include "ship/checks.h"
#include "ship/lighting.h"
#include "ship/tables.h"
#include "ship/visibility.h"

namespace {

// The cell observer of this thread (see SetCellChangeObserver).
thread_local CellChangeObserver Observer = nullptr;
thread_local void* ObserverContext = nullptr;

// A cell packed into one number, for the sets of the cell batch.
uint64_t PackCell(int x, int y, int z) {
    return static_cast<uint64_t>(x) | static_cast<uint64_t>(y) << 16 | static_cast<uint64_t>(z) << 32;
}

// What a cell batch has changed so far: the box around the changed cells, the cells, and the
// cells whose light source was replaced or removed.
struct CellBatch {
    Ship* ship = nullptr;
    int low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    std::vector<uint64_t> changed;
    std::vector<uint64_t> removedSources;
};
thread_local CellBatch Batch;

bool Batching(const Ship* ship) {
    return Batch.ship != nullptr && Batch.ship == ship;
}

// Tells the observer and the cell batch that the cell is about to change from before.
void NoteChange(Ship* ship, uint16_t x, uint16_t y, uint16_t z, const Block& before) {
    if (Observer) Observer(ObserverContext, ship, x, y, z, before);
    if (!Batching(ship)) return;
    const int c[3] = {x, y, z};
    for (int a = 0; a < 3; a++) {
        if (Batch.changed.empty() || c[a] < Batch.low[a]) Batch.low[a] = c[a];
        if (Batch.changed.empty() || c[a] > Batch.high[a]) Batch.high[a] = c[a];
    }
    Batch.changed.push_back(PackCell(x, y, z));
    if (BlockEmitsLight(before)) Batch.removedSources.push_back(PackCell(x, y, z));
}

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
    GraphicBlock& g = *GraphicAt(*chunk, p.Block); // allocated with the path
    const bool batched = Batching(ship);
    NoteChange(ship, x, y, z, existed ? cell : Block{});
    if (existed) { // the cell may hold a block
        RemoveChecksInternal(p.Mega, p.Super, p.Chunk, p.Block, ship);
        // The old source's light goes (in a batch, when the batch ends).
        if (BlockEmitsLight(cell) && !batched) UnlightSource(x, y, z, ship);
    }
    {
        std::lock_guard<std::mutex> heat(HeatMutex);
        ShipPutInternal(block, p.Mega, p.Super, p.Chunk, p.Block, ship);
        DestabilizeTempInternal(p.Mega, p.Super, p.Chunk, p.Block, ship);
    }
    // The position is filled once the cell holds its block, so that a first block gets it too.
    ShipFillBlockPos(p.Mega, p.Super, p.Chunk, p.Block, ship);
    if (!batched) RegenCacheAggressively(x, y, z, ship);
    ship->NextLightSerial++;
    g.LightCount = 0;
    if (!batched) {
        if (BlockEmitsLight(cell)) {
            const Component& c = ComponentsArray[cell.Component];
            LightCast(x, y, z, c.lightRed, c.lightGreen, c.lightBlue, ship);
        }
        GatherLight(x, y, z, ship);
        CheckRingVisibility(x, y, z, ship);
    }
    return 1;
}

// A set of cells inside a box: a bitmap over the box, or a hash set when the box is too large
// for one.
class CellSet {
  public:
    CellSet(const int low[3], const int high[3]) {
        uint64_t volume = 1;
        for (int a = 0; a < 3; a++) {
            low_[a] = low[a];
            size_[a] = high[a] - low[a] + 1;
            volume *= static_cast<uint64_t>(size_[a]);
        }
        dense_ = volume <= (uint64_t{1} << 27);
        if (dense_) bits_.assign((volume + 63) / 64, 0);
    }
    // Adds a cell of the box; false when it was in the set already.
    bool Insert(int x, int y, int z) {
        if (!dense_) return sparse_.insert(PackCell(x, y, z)).second;
        const uint64_t i = Index(x, y, z), bit = uint64_t{1} << (i % 64);
        if (bits_[i / 64] & bit) return false;
        bits_[i / 64] |= bit;
        return true;
    }
    bool Contains(int x, int y, int z) const {
        const int c[3] = {x, y, z};
        for (int a = 0; a < 3; a++)
            if (c[a] < low_[a] || c[a] >= low_[a] + size_[a]) return false;
        if (!dense_) return sparse_.count(PackCell(x, y, z)) != 0;
        const uint64_t i = Index(x, y, z);
        return (bits_[i / 64] >> (i % 64)) & 1;
    }

  private:
    uint64_t Index(int x, int y, int z) const {
        return static_cast<uint64_t>(x - low_[0]) +
               static_cast<uint64_t>(size_[0]) *
                   (static_cast<uint64_t>(y - low_[1]) + static_cast<uint64_t>(size_[1]) * (z - low_[2]));
    }
    int low_[3], size_[3];
    bool dense_;
    std::vector<uint64_t> bits_;
    std::unordered_set<uint64_t> sparse_;
};

void UnpackCell(uint64_t cell, int* x, int* y, int* z) {
    *x = static_cast<int>(cell & 0xFFFF);
    *y = static_cast<int>((cell >> 16) & 0xFFFF);
    *z = static_cast<int>(cell >> 32);
}

// Reclassifies the visibility of the changed cells and of the cells of their visibility rings,
// each once, and marks the caches around the changed cells stale. (Placements one by one leave a
// placed cell unclassified until a later change nearby; the batch classifies it at once.)
void ReclassifyBatch(const CellBatch& batch) {
    Ship* ship = batch.ship;
    int low[3], high[3];
    for (int a = 0; a < 3; a++) {
        low[a] = std::max(batch.low[a] - 2, 0);
        high[a] = std::min(batch.high[a] + 2, ShipCellLimit - 1);
    }
    CellSet seen(low, high);
    for (uint64_t cell : batch.changed) {
        int x, y, z;
        UnpackCell(cell, &x, &y, &z);
        RegenCacheAggressively(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z),
                               ship);
        for (int k = -1; k < 12; k++) {
            const int cx = x + (k < 0 ? 0 : VisibilityRing[k][0]),
                      cy = y + (k < 0 ? 0 : VisibilityRing[k][1]),
                      cz = z + (k < 0 ? 0 : VisibilityRing[k][2]);
            if (CellInShip(cx, cy, cz) && seen.Insert(cx, cy, cz))
                CheckBlockVisibility(static_cast<uint16_t>(cx), static_cast<uint16_t>(cy),
                                     static_cast<uint16_t>(cz), ship);
        }
    }
}

// Lights the region a batch changed, holding ParseMutex; see EndCellBatch.
void RelightBatch(const CellBatch& batch) {
    Ship* ship = batch.ship;
    // Cells a source in the box may light, and sources that may light a cell of the box.
    int litLow[3], litHigh[3], sourceLow[3], sourceHigh[3];
    for (int a = 0; a < 3; a++) {
        litLow[a] = std::max(batch.low[a] + LightCubeLow, 0);
        litHigh[a] = std::min(batch.high[a] + LightCubeHigh, ShipCellLimit - 1);
        sourceLow[a] = std::max(batch.low[a] - LightCubeHigh, 0);
        sourceHigh[a] = std::min(batch.high[a] - LightCubeLow, ShipCellLimit - 1);
    }
    // Cells whose full list lost entries: a source left out for want of room may reach them now.
    std::vector<uint64_t> regather;
    if (!batch.removedSources.empty()) {
        const std::unordered_set<uint64_t> removed(batch.removedSources.begin(), batch.removedSources.end());
        ForEachBoxCellByChunk(litLow, litHigh, ship, [&](int x, int y, int z, Chunk* chunk, int index) {
            const GraphicBlock* record = GraphicAt(*chunk, index);
            if (chunk->Blocks[index].Kind == KindEmpty || !record) return;
            const GraphicBlock& g = *record;
            const bool full = g.LightCount == MaxLightsPerBlock;
            for (int i = 0; i < g.LightCount;) {
                const Light l = g.Lights[i];
                if ((l.X != 0 || l.Y != 0 || l.Z != 0) && removed.count(PackCell(x + l.X, y + l.Y, z + l.Z)))
                    DelLight(l.X, l.Y, l.Z, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                             static_cast<uint16_t>(z), ship);
                else
                    i++;
            }
            if (full && g.LightCount < MaxLightsPerBlock) regather.push_back(PackCell(x, y, z));
        });
    }
    struct Source {
        int x, y, z;
    };
    std::vector<Source> sources;
    ForEachBoxCellByChunk(sourceLow, sourceHigh, ship, [&](int x, int y, int z, Chunk* chunk, int index) {
        if (BlockEmitsLight(chunk->Blocks[index])) sources.push_back(Source{x, y, z});
    });
    CellSet changed(batch.low, batch.high);
    for (uint64_t cell : batch.changed) {
        int x, y, z;
        UnpackCell(cell, &x, &y, &z);
        changed.Insert(x, y, z);
    }
    const bool experimental = QuorvaneOptions.ExperimentalLight != 0;
    for (const Source& s : sources) {
        const Block& b = *FindBlock(s.x, s.y, s.z, ship);
        const Component& c = ComponentsArray[b.Component];
        if (experimental) {
            RecastLight(s.x, s.y, s.z, c.lightRed, c.lightGreen, c.lightBlue, ship);
            continue;
        }
        if (changed.Contains(s.x, s.y, s.z)) { // a new source lights everything around it
            LightCast(static_cast<uint16_t>(s.x), static_cast<uint16_t>(s.y), static_cast<uint16_t>(s.z),
                      c.lightRed, c.lightGreen, c.lightBlue, ship);
            continue;
        }
        // An old source lights the new blocks of the box within its reach.
        int low[3], high[3];
        const int at[3] = {s.x, s.y, s.z};
        bool overlaps = true;
        for (int a = 0; a < 3; a++) {
            low[a] = std::max(at[a] + LightCubeLow, batch.low[a]);
            high[a] = std::min(at[a] + LightCubeHigh, batch.high[a]);
            overlaps = overlaps && low[a] <= high[a];
        }
        if (!overlaps) continue;
        ForEachBoxCellByChunk(low, high, ship, [&](int x, int y, int z, Chunk* chunk, int index) {
            const int dx = s.x - x, dy = s.y - y, dz = s.z - z;
            if (chunk->Blocks[index].Kind == KindEmpty || !changed.Contains(x, y, z) ||
                LightDistance(dx, dy, dz) >= LightRadius)
                return;
            AddLight(Light{static_cast<int8_t>(dx), static_cast<int8_t>(dy), static_cast<int8_t>(dz),
                           c.lightRed, c.lightGreen, c.lightBlue, 0},
                     static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), ship);
        });
    }
    if (experimental) return; // every source near the region was cast again
    for (uint64_t cell : regather) {
        const uint16_t x = static_cast<uint16_t>(cell & 0xFFFF),
                       y = static_cast<uint16_t>((cell >> 16) & 0xFFFF),
                       z = static_cast<uint16_t>(cell >> 32);
        CellRef r = FindCell(x, y, z, ship);
        GraphicBlock* record = r.chunk ? GraphicAt(*r.chunk, r.index) : nullptr;
        if (!record) continue;
        GraphicBlock& g = *record;
        g.LightCount = 0;
        const Block& b = r.chunk->Blocks[r.index];
        if (BlockEmitsLight(b)) {
            const Component& c = ComponentsArray[b.Component];
            AddLight(Light{0, 0, 0, c.lightRed, c.lightGreen, c.lightBlue, 0}, x, y, z, ship);
        }
        GatherLight(x, y, z, ship);
    }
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
    GraphicBlock* record = AllocateGraphicAt(*r.chunk, r.index);
    if (!record) return 0;
    Block& b = r.chunk->Blocks[r.index];
    GraphicBlock& g = *record;
    // In a cell batch the light and visibility are mended when the batch ends.
    const bool batched = Batching(ship);
    NoteChange(ship, x, y, z, b);
    if (!batched && BlockEmitsLight(b)) {
        UnlightSource(x, y, z, ship);
    } else if (!batched && QuorvaneOptions.ExperimentalLight) {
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
    FreeDamage(g);
    free(g.Lights);
    g.Lights = nullptr;
    g.LightCount = 0; // a null list holds no entries, whatever placement comes next
    if (!batched) {
        CheckRingVisibility(x, y, z, ship);
        RegenCacheAggressively(x, y, z, ship);
    }
    EmptyCache(&g);
    return 1;
}

void SetCellChangeObserver(CellChangeObserver observer, void* context) {
    Observer = observer;
    ObserverContext = context;
}

void BeginCellBatch(Ship* ship) {
    Batch = CellBatch{};
    Batch.ship = ship;
}

void EndCellBatch() {
    CellBatch batch = std::move(Batch);
    Batch = CellBatch{};
    if (!batch.ship || batch.changed.empty()) return;
    std::lock_guard<std::mutex> parse(ParseMutex);
    RelightBatch(batch);
    ReclassifyBatch(batch);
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
    Chunk& c = ship->MegaChunks[mega].SuperChunks[super].Chunks[chunk];
    Block& b = c.Blocks[cell];
    b = block;
    // A new block may show before its visibility is worked out: the scene parse walks the chunk.
    c.NothingToDraw = 0;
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
