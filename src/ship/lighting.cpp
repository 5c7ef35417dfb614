// Light lists of blocks: adding, removing and casting light, and the whole-ship passes; see lighting.h.
#include "ship/lighting.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/options.h"
#include "ship/cells.h"
#include "ship/raycast.h"
#include "ship/tables.h"

namespace {

// Entries a list is allocated for: lists grow and shrink in steps of 1, 3, 6 and 12 entries, so
// that a full list is reallocated three times instead of eleven. A list of LightCount entries
// always has room for ListCapacity(LightCount); a list sized in advance for the entries still to
// come has more, which the allocator reports.
int ListCapacity(int count) {
    return count <= 1 ? 1 : count <= 3 ? 3 : count <= 6 ? 6 : MaxLightsPerBlock;
}

// True when the cell's list has room for one more entry without growing. Past a step of
// ListCapacity the allocation must hold the next step whole, so that the rule above keeps holding;
// only there is the allocator asked.
bool ListHasRoom(const GraphicBlock& g) {
    return g.LightCount + 1 <= ListCapacity(g.LightCount) ||
           static_cast<size_t>(ListCapacity(g.LightCount + 1)) * sizeof(Light) <= malloc_usable_size(g.Lights);
}

// The truncated LightDistance of every squared offset length an entry can have (three offsets of
// -128..127): LightDistance depends on that length alone, and a full list compares up to twelve
// of them on every add, so they are looked up instead of computed.
constexpr int LargestSquaredOffset = 3 * 128 * 128;

int TruncatedDistance(const Light& l) {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(LargestSquaredOffset + 1);
        for (int s = 0; s <= LargestSquaredOffset; s++)
            t[s] = static_cast<uint8_t>(sqrtApproximate(static_cast<float>(s)));
        return t;
    }();
    return table[l.X * l.X + l.Y * l.Y + l.Z * l.Z];
}

// Adds an entry to a cell's light list (the full-list replacement rule included). Returns LightDone.
uint8_t AddLightToCell(const Light& entry, GraphicBlock& g) {
    if (!g.Lights) {
        auto* list = static_cast<Light*>(malloc(sizeof(Light)));
        if (!list) return Error("Could not allocate light list");
        list[0] = entry;
        g.Lights = list;
        g.LightCount = 1;
    } else if (g.LightCount < MaxLightsPerBlock) {
        if (!ListHasRoom(g)) {
            auto* list =
                static_cast<Light*>(realloc(g.Lights, ListCapacity(g.LightCount + 1) * sizeof(Light)));
            if (!list) return Error("Could not allocate light list");
            g.Lights = list;
        }
        g.Lights[g.LightCount] = entry;
        g.LightCount++;
    } else {
        // Full: the new entry replaces the first one that lies farther away, or else the last.
        int d = TruncatedDistance(entry);
        int last = g.LightCount - 1, slot = last;
        for (int i = 0; i < last; i++) {
            if (TruncatedDistance(g.Lights[i]) > d) {
                slot = i;
                break;
            }
        }
        g.Lights[slot] = entry;
    }
    if (HasCache(g)) g.VisFlags |= CacheStaleBit;
    return LightDone;
}

// Removes the first entry with the given offset from a cell's light list.
uint8_t DelLightFromCell(int8_t dx, int8_t dy, int8_t dz, GraphicBlock& g) {
    if (g.LightCount == 0 || !g.Lights) {
        if (HasCache(g)) g.VisFlags |= CacheStaleBit;
        g.LargeColor[0] = 0; // the single-voxel colour is computed again
        return LightNotFound;
    }
    int found = -1;
    for (int i = 0; i < g.LightCount; i++) {
        const Light& l = g.Lights[i];
        if (l.X == dx && l.Y == dy && l.Z == dz) {
            found = i;
            break;
        }
    }
    if (found < 0) return LightNotFound;
    memmove(&g.Lights[found], &g.Lights[found + 1], (g.LightCount - found - 1) * sizeof(Light));
    g.LightCount--;
    if (g.LightCount == 0) {
        free(g.Lights);
        g.Lights = nullptr;
    } else if (ListCapacity(g.LightCount) < ListCapacity(g.LightCount + 1)) {
        if (auto* list = static_cast<Light*>(realloc(g.Lights, ListCapacity(g.LightCount) * sizeof(Light))))
            g.Lights = list; // a failed shrink keeps the larger list
    }
    if (HasCache(g)) g.VisFlags |= CacheStaleBit;
    return LightDone;
}

// Finds the GraphicBlock of an occupied cell for AddLight and DelLight; sets *result and returns
// null when there is none to change.
GraphicBlock* LightTarget(uint16_t x, uint16_t y, uint16_t z, const Ship* ship, uint8_t* result) {
    if (!CellInShip(x, y, z)) {
        ReportOutOfBounds(x, y, z, "Block Light attempt outside bounds");
        *result = LightOutOfBounds;
        return nullptr;
    }
    CellRef r = FindCell(x, y, z, ship);
    if (r.code != ShipGetFound) {
        *result = r.code;
        return nullptr;
    }
    GraphicBlock* g = GraphicAt(*r.chunk, r.index);
    if (!g) *result = static_cast<uint8_t>(Error("Unallocated graphicblock"));
    return g;
}

// The GraphicBlock of an occupied cell met in a cube walk, or null (also when the cell's record
// was never allocated).
GraphicBlock* OccupiedRecord(Chunk* chunk, int index) {
    if (!chunk || chunk->Blocks[index].Kind == KindEmpty) return nullptr;
    return GraphicAt(*chunk, index);
}

// The same, saying "Unallocated graphicblock" when an occupied cell has no record.
GraphicBlock* WalkTarget(Chunk* chunk, int index) {
    GraphicBlock* g = OccupiedRecord(chunk, index);
    if (!g && chunk && chunk->Blocks[index].Kind != KindEmpty) Error("Unallocated graphicblock");
    return g;
}

// Walks a block ray from the lit cell (cx, cy, cz) to the source (sx, sy, sz) and counts the
// occupied cells it enters on the way (the source's own cell is not counted). Returns the count,
// or -1 when the light does not arrive: the ray met an occupied cell after 5 passes, or ended
// before it reached the source for any reason but an exhausted budget.
int LightPassesToSource(int cx, int cy, int cz, int sx, int sy, int sz, const Ship* ship) {
    Ray* ray = BlockRaycastPointToPointSetup(static_cast<uint16_t>(cx), static_cast<uint16_t>(cy),
                                             static_cast<uint16_t>(cz), static_cast<uint16_t>(sx),
                                             static_cast<uint16_t>(sy), static_cast<uint16_t>(sz));
    if (!ray) return -1; // the cast is skipped: the cell stays dark
    auto cellOf = [ray](int axis) { return static_cast<int>(ray->Point[axis]); };
    int passes = 0, result;
    int px = cellOf(0), py = cellOf(1), pz = cellOf(2);
    bool blocked = false;
    // The first call reports the cell the ray starts in, one step out from the lit cell.
    bool first = true;
    while ((result = BlockRaycast(ray, ship)) == RayBlock || result == RayNoBlock) {
        const int nx = cellOf(0), ny = cellOf(1), nz = cellOf(2);
        const bool entered = first || nx != px || ny != py || nz != pz;
        first = false;
        px = nx, py = ny, pz = nz;
        if (result != RayBlock || !entered) continue;
        if (nx == sx && ny == sy && nz == sz) continue; // the source itself: the next call ends the walk
        if (passes >= MaxLightPasses) {
            blocked = true;
            break;
        }
        passes++;
    }
    const bool atSource = cellOf(0) == sx && cellOf(1) == sy && cellOf(2) == sz;
    free(ray);
    if (result == RayBudgetUsed && !blocked) return passes;
    return atSource && !blocked ? passes : -1;
}

} // namespace

uint8_t AddLight(Light entry, uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    uint8_t result;
    GraphicBlock* g = LightTarget(x, y, z, ship, &result);
    return g ? AddLightToCell(entry, *g) : result;
}

uint8_t DelLight(int8_t dx, int8_t dy, int8_t dz, uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    uint8_t result;
    GraphicBlock* g = LightTarget(x, y, z, ship, &result);
    return g ? DelLightFromCell(dx, dy, dz, *g) : result;
}

void LightCast(uint16_t x, uint16_t y, uint16_t z, uint8_t red, uint8_t green, uint8_t blue, Ship* ship) {
    if (!CellInShip(x, y, z)) {
        ReportOutOfBounds(x, y, z, "Block Light attempt outside bounds");
        return;
    }
    const bool experimental = QuorvaneOptions.ExperimentalLight != 0;
    // Every cell gets at most one entry from one cast, so the cells are visited in memory order.
    ForEachLightCubeCellByChunk(x, y, z, ship, [&](int cx, int cy, int cz, Chunk* chunk, int index) {
        const int dx = x - cx, dy = y - cy, dz = z - cz;
        if (LightDistance(dx, dy, dz) >= LightRadius) return;
        GraphicBlock* g = WalkTarget(chunk, index);
        if (!g) return; // only occupied cells receive light
        Light entry{
            static_cast<int8_t>(dx), static_cast<int8_t>(dy), static_cast<int8_t>(dz), red, green, blue, 0};
        const bool source = dx == 0 && dy == 0 && dz == 0;
        if (experimental && !source) {
            int passes = LightPassesToSource(cx, cy, cz, x, y, z, ship);
            if (passes < 0) return; // the cell stays dark
            entry.Passes = static_cast<uint8_t>(passes);
        }
        AddLightToCell(entry, *g);
    });
}

void UnlightSource(uint16_t x, uint16_t y, uint16_t z, Ship* ship) {
    if (!CellInShip(x, y, z)) return;
    ForEachLightCubeCellByChunk(x, y, z, ship, [&](int cx, int cy, int cz, Chunk* chunk, int index) {
        if (cx == x && cy == y && cz == z) return; // the cube of a cell leaves the cell out
        if (GraphicBlock* g = WalkTarget(chunk, index))
            DelLightFromCell(static_cast<int8_t>(x - cx), static_cast<int8_t>(y - cy),
                             static_cast<int8_t>(z - cz), *g);
    });
}

namespace {

// Calls f(x, y, z, component) for every block of the ship that emits light.
template <typename F> void ForEachLightSource(Ship* ship, F&& f) {
    ForEachOccupiedCell(ship, [&](Chunk& chunk, int i, int x, int y, int z) {
        const Block& b = chunk.Blocks[i];
        if (BlockEmitsLight(b))
            f(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z),
              ComponentsArray[b.Component]);
    });
}

// Allocates the list of every occupied cell that has none at the size the casts of all sources
// will fill, so that the whole-ship pass allocates each list once instead of growing it entry by
// entry. Every occupied cell within reach of a source gets one entry from it, so the count is
// exact; the experimental light's rays may leave cells dark, so there the lists grow as before.
// The arrivals are counted in LightCount, which is 0 again afterwards.
void ReserveLightLists(Ship* ship) {
    ForEachLightSource(ship, [ship](uint16_t x, uint16_t y, uint16_t z, const Component&) {
        if (!CellInShip(x, y, z)) return;
        ForEachLightCubeCellByChunk(x, y, z, ship, [&](int cx, int cy, int cz, Chunk* chunk, int index) {
            if (LightDistance(x - cx, y - cy, z - cz) >= LightRadius) return;
            // A cell without a record is reported by the cast that follows.
            GraphicBlock* g = OccupiedRecord(chunk, index);
            if (g && !g->Lights && g->LightCount < MaxLightsPerBlock) g->LightCount++;
        });
    });
    ForEachOccupiedCell(ship, [](Chunk& chunk, int i, int, int, int) {
        GraphicBlock* record = GraphicAt(chunk, i);
        if (!record) return;
        GraphicBlock& g = *record;
        if (g.Lights || g.LightCount == 0) return;
        // A failed allocation leaves the list to the casts, which allocate it as it fills.
        g.Lights = static_cast<Light*>(malloc(static_cast<size_t>(ListCapacity(g.LightCount)) * sizeof(Light)));
        g.LightCount = 0;
    });
}

} // namespace

int FillShipLighting(Ship* ship) {
    if (QuorvaneOptions.ExperimentalLight == 0) ReserveLightLists(ship);
    ForEachLightSource(ship, [ship](uint16_t x, uint16_t y, uint16_t z, const Component& comp) {
        LightCast(x, y, z, comp.lightRed, comp.lightGreen, comp.lightBlue, ship);
    });
    return 1;
}

int EmptyShipLighting(Ship* ship) {
    ForEachOccupiedCell(ship, [&](Chunk& chunk, int i, int, int, int) {
        GraphicBlock* record = GraphicAt(chunk, i);
        if (!record) return;
        GraphicBlock& g = *record;
        g.LightCount = 0;
        free(g.Lights); // an allocated list left empty by a placement goes too
        g.Lights = nullptr;
    });
    return 1;
}
