// Cell lookups for the ship model's own walks, built on the tree's one lookup (FindChunk in
// ship/world.h): the chunk and index of a cell with ShipGet's result code, without the bounds
// report (callers pass coordinates inside 0..9999), a cell's neighbour, and the walks of a light
// cube. Depends on ship/world.
#pragma once

#include <cstdint>

#include "ship/world.h"

struct CellRef {
    Chunk* chunk; // the cell's chunk when it has Blocks, else null
    int index;    // the cell's index in its chunk
    uint8_t code; // ShipGetNoSuperChunks, ShipGetNoChunks, ShipGetNoBlocks, ShipGetEmpty or ShipGetFound
};

inline bool CellInShip(int x, int y, int z) {
    return x >= 0 && y >= 0 && z >= 0 && x < ShipCellLimit && y < ShipCellLimit && z < ShipCellLimit;
}

// Index of a cell within its chunk.
inline int CellIndex(int x, int y, int z) {
    return x % 10 + 10 * (y % 10) + 100 * (z % 10);
}

inline CellRef FindCell(int x, int y, int z, const Ship* ship) {
    CellRef r{nullptr, CellIndex(x, y, z), 0};
    r.chunk = FindChunk(x, y, z, ship, &r.code);
    if (r.chunk && r.chunk->Blocks[r.index].Kind == KindEmpty) r.code = ShipGetEmpty;
    return r;
}

// The chunk (with Blocks) and index of the cell (x + dx, y + dy, z + dz) next to the cell (x, y, z)
// of chunk: taken from chunk itself when the cell lies in it, else looked up. Null when the cell
// lies outside the ship or its chunk has no Blocks.
inline Chunk* NeighbourChunk(Chunk* chunk, int x, int y, int z, int dx, int dy, int dz, const Ship* ship,
                             int* index) {
    const int lx = x % 10 + dx, ly = y % 10 + dy, lz = z % 10 + dz;
    if (chunk && lx >= 0 && lx < 10 && ly >= 0 && ly < 10 && lz >= 0 && lz < 10) {
        *index = lx + 10 * ly + 100 * lz;
        return chunk;
    }
    const int nx = x + dx, ny = y + dy, nz = z + dz;
    if (!CellInShip(nx, ny, nz)) return nullptr;
    *index = CellIndex(nx, ny, nz);
    uint8_t code;
    return FindChunk(nx, ny, nz, ship, &code);
}

// The block of an occupied cell inside the ship, or null.
inline Block* FindBlock(int x, int y, int z, const Ship* ship) {
    CellRef r = FindCell(x, y, z, ship);
    return r.code == ShipGetFound ? &r.chunk->Blocks[r.index] : nullptr;
}

// Calls f(x, y, z, chunk, index) for every cell of the light cube of (cx, cy, cz) (offsets -16 to
// +15 per axis) that lies inside the ship, the centre included, with x outermost and z innermost.
// chunk is the cell's chunk when it has Blocks, else null; it is looked up once per run of cells
// that share a chunk.
template <typename F> void ForEachLightCubeCell(int cx, int cy, int cz, const Ship* ship, F&& f) {
    auto low = [](int c) { return c - 16 < 0 ? 0 : c - 16; };
    auto high = [](int c) { return c + 15 >= ShipCellLimit ? ShipCellLimit - 1 : c + 15; };
    const int x0 = low(cx), x1 = high(cx), y0 = low(cy), y1 = high(cy), z0 = low(cz), z1 = high(cz);
    for (int x = x0; x <= x1; x++) {
        for (int y = y0; y <= y1; y++) {
            const int row = x % 10 + 10 * (y % 10);
            for (int z = z0; z <= z1;) {
                const int runEnd = z - z % 10 + 9 < z1 ? z - z % 10 + 9 : z1;
                uint8_t code;
                Chunk* chunk = FindChunk(x, y, z, ship, &code);
                for (; z <= runEnd; z++)
                    f(x, y, z, chunk, row + 100 * (z % 10));
            }
        }
    }
}

// Calls f(x, y, z, chunk, index) for every cell of the box low..high (inclusive on every axis,
// inside the ship) chunk by chunk, and within a chunk in memory order (x fastest), for walks in
// which every cell is treated on its own and the visiting order cannot be observed. Chunks whose
// Blocks are missing are skipped.
template <typename F>
void ForEachBoxCellByChunk(const int low[3], const int high[3], const Ship* ship, F&& f) {
    for (int bz = low[2] - low[2] % 10; bz <= high[2]; bz += 10) {
        for (int by = low[1] - low[1] % 10; by <= high[1]; by += 10) {
            for (int bx = low[0] - low[0] % 10; bx <= high[0]; bx += 10) {
                uint8_t code;
                Chunk* chunk = FindChunk(bx, by, bz, ship, &code);
                if (!chunk) continue;
                const int za = bz > low[2] ? bz : low[2], zb = bz + 9 < high[2] ? bz + 9 : high[2];
                const int ya = by > low[1] ? by : low[1], yb = by + 9 < high[1] ? by + 9 : high[1];
                const int xa = bx > low[0] ? bx : low[0], xb = bx + 9 < high[0] ? bx + 9 : high[0];
                for (int z = za; z <= zb; z++)
                    for (int y = ya; y <= yb; y++)
                        for (int x = xa; x <= xb; x++)
                            f(x, y, z, chunk, x - bx + 10 * (y - by) + 100 * (z - bz));
            }
        }
    }
}

// The same cells as ForEachLightCubeCell, walked as ForEachBoxCellByChunk walks a box.
template <typename F> void ForEachLightCubeCellByChunk(int cx, int cy, int cz, const Ship* ship, F&& f) {
    auto low = [](int c) { return c - 16 < 0 ? 0 : c - 16; };
    auto high = [](int c) { return c + 15 >= ShipCellLimit ? ShipCellLimit - 1 : c + 15; };
    const int from[3] = {low(cx), low(cy), low(cz)}, to[3] = {high(cx), high(cy), high(cz)};
    ForEachBoxCellByChunk(from, to, ship, f);
}
