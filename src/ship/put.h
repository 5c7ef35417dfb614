// Placing and removing blocks. Every change of a ship's cells goes through these functions, which
// keep what depends on a cell consistent: the check counters and the temperature list, the light
// lists of the cell and of the cells around it, the visibility of the neighbouring cells and the
// stale marks of the voxel caches.
//
// Four placing paths of decreasing weight: the full in-game placement (ShipPutNoNetwork, reached
// through ShipPut), the asteroid generator's placement without lighting or visibility
// (ShipPutInDarkness), the loader's placement addressed by tree indices (ShipPutSemiInternal), and
// the record write they share (ShipPutInternal).
//
// Locks: the full placement and removal hold ParseMutex for their whole work and take HeatMutex
// inside it (lock order ParseMutex, then HeatMutex) for the temperature list. Byte 0 of a Block
// holds both the TempUnstable flag (HeatMutex) and Kind, Rotation and Spin (ParseMutex), so the
// full paths write that byte holding both. The other paths take no lock but HeatMutex: they run
// on ships that are still being built.
// Depends on core/log, core/options, core/locks, core/util, ship/world, ship/tables, ship/checks,
// ship/lighting and ship/visibility.
#pragma once

#include <cstdint>

#include "ship/world.h"

// Full placement with each coordinate cut to its low 16 bits; the result of ShipPutNoNetwork.
int ShipPut(Block block, int x, int y, int z, Ship* ship);
// Full removal with each coordinate cut to its low 16 bits; the result of ShipDelNoNetwork.
int ShipDel(int x, int y, int z, Ship* ship);

// Places block at (x, y, z), replacing what was there, under ParseMutex: writes the record
// (temperature 800), updates the check counters, takes a replaced light source's light off its
// surroundings, casts a new source's light, gathers the light of the sources around the cell,
// reclassifies the visibility of the twelve cells around it and marks the caches around it stale.
// 1 placed; 0 when a coordinate is 10000 or more ("Block place attempt outside bounds") or the
// cell's storage cannot be allocated ("Unable to allocate block").
int ShipPutNoNetwork(Block block, uint16_t x, uint16_t y, uint16_t z, Ship* ship);

// Removes the block at (x, y, z), taking ParseMutex: takes its light off its surroundings (or,
// with ExperimentalLight, casts again the sources that lit it), its check marks, damage and light
// list, reclassifies the visibility around it and empties its voxel cache. 1 removed; 0 when the
// cell is empty or never allocated (silently) or a coordinate is 10000 or more ("Block place
// attempt outside bounds").
int ShipDelNoNetwork(uint16_t x, uint16_t y, uint16_t z, Ship* ship);
// The same removal for a caller that already holds ParseMutex (the mutex is not recursive), such
// as the statistics pass run by the parse task's ship finder.
int ShipDelNoNetworkLocked(uint16_t x, uint16_t y, uint16_t z, Ship* ship);

// Watching the cells the full placement and removal change (the edit layer records edits this
// way). While an observer is set on a thread, every ShipPutNoNetwork and ShipDelNoNetwork(Locked)
// made on that thread calls it, holding ParseMutex, with the cell and its record just before the
// change (Kind KindEmpty for an empty cell). A null observer stops watching.
using CellChangeObserver = void (*)(void* context, const Ship* ship, uint16_t x, uint16_t y, uint16_t z,
                                    const Block& before);
void SetCellChangeObserver(CellChangeObserver observer, void* context);

// Batched lighting and visibility for changes of many cells. Between BeginCellBatch and
// EndCellBatch, the full placement and removal made on this thread on that ship leave the light
// lists and the visibility alone (a placed block starts dark, a removed source's light stays) and
// note what they changed. EndCellBatch, which takes ParseMutex, then mends the changed region
// once: the light of removed sources goes (a full light list that lost entries gathers again),
// every new source is cast, every placed block gathers the light of the sources around it (with
// ExperimentalLight every source that reaches the region is cast again); the changed cells and
// their visibility rings are reclassified and the caches around them marked stale. The light
// lists then hold what the same changes made one by one give, though not always in the same
// order. Batches do not nest.
void BeginCellBatch(Ship* ship);
void EndCellBatch();

// Placement for ships under generation: the record write and check counters only, with no lock,
// lighting, visibility, cache marks or temperature list. Same bounds and allocation failures as
// ShipPutNoNetwork.
int ShipPutInDarkness(Block block, uint16_t x, uint16_t y, uint16_t z, Ship* ship);

// Placement for the loader, addressed by tree indices (each 0..999): allocates the missing levels
// of the path, then writes the record and its check counters. No lock. 1 placed; 0 when an index
// is out of range ("Block place attempt outside bounds") or an allocation failed.
int ShipPutSemiInternal(Block block, int mega, int super, int chunk, int cell, Ship* ship);

// The record write shared by every placing path: copies the 14 bytes into the cell (whose chunk
// must have Blocks), sets the temperature to 800 with TempUnstable clear, and marks the cell in
// the Anim and Rmv counters when its component asks for it.
void ShipPutInternal(Block block, int mega, int super, int chunk, int cell, Ship* ship);

// Takes the block now in the cell off every check list: Temp (by its TempUnstable flag, under
// HeatMutex), Anim, Rmv and Dmg. An empty cell carries no Anim, Rmv or Dmg marks.
void RemoveChecksInternal(int mega, int super, int chunk, int cell, Ship* ship);
