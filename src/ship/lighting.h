// Lighting stored per block: every occupied cell near a light source (a block whose component has
// a light colour) carries, in its GraphicBlock's light list, one entry per source that reaches it
// (offset to the source, the source's colour, a pass count). A source reaches the cells of its
// light cube (-16..+15 blocks per axis, inside the ship) whose approximate distance is below 16;
// a cell keeps at most 12 entries. The voxel cache turns the entries into brightness.
//
// Every function runs under ParseMutex, taken by its caller (placement and removal, the relight
// key, the loaders before the ship is shared). Light lists are allocated with malloc/realloc and
// released with free; a list of LightCount 0 may still be allocated, a null list has LightCount 0.
// Depends on core/log, core/options, core/util, ship/world, ship/tables, ship/visibility and
// ship/raycast (the block rays of ExperimentalLight).
#pragma once

#include <cstdint>

#include "core/util.h"
#include "ship/world.h"

inline constexpr float LightRadius = 16.0f;
inline constexpr int MaxLightsPerBlock = 12;
// The light cube of a cell runs from LightCubeLow to LightCubeHigh blocks on every axis.
inline constexpr int LightCubeLow = -16, LightCubeHigh = 15;
// Most occupied cells an ExperimentalLight ray may pass.
inline constexpr int MaxLightPasses = 5;

// AddLight and DelLight results (1 to 4 are ShipGet's codes for a missing level or an empty cell).
inline constexpr uint8_t LightOutOfBounds = 0, LightDone = 5, LightNotFound = 6;

// Distance of a light offset as the radius rule measures it.
inline float LightDistance(int dx, int dy, int dz) {
    return sqrtApproximate(static_cast<float>(dx * dx) + static_cast<float>(dy * dy) +
                           static_cast<float>(dz * dz));
}

// Adds a light entry to the occupied cell (x, y, z). When the cell holds 12 entries already, the
// first one farther away than the new source (truncated distances), or else the last, is
// replaced. Marks the cell's cache stale. 5 added; 1-4 a missing level or an empty cell; 0 out of
// bounds ("Block Light attempt outside bounds") or no graphic record ("Unallocated graphicblock").
uint8_t AddLight(Light entry, uint16_t x, uint16_t y, uint16_t z, Ship* ship);
// Removes the first entry of the cell's list whose offset is (dx, dy, dz). 5 removed, 6 not
// found; 0-4 as AddLight. A cell without entries gets its cache marked stale and its single-voxel
// colour reset.
uint8_t DelLight(int8_t dx, int8_t dy, int8_t dz, uint16_t x, uint16_t y, uint16_t z, Ship* ship);
// Casts a source's light: every occupied cell of its light cube (the source's own cell included)
// within the radius gets an entry. With ExperimentalLight a cell other than the source is lit
// only when a block ray from it reaches the source passing at most 5 occupied cells, and its
// entry counts them.
void LightCast(uint16_t x, uint16_t y, uint16_t z, uint8_t red, uint8_t green, uint8_t blue, Ship* ship);
// Takes the light of the source at (x, y, z) off every cell of its light cube.
void UnlightSource(uint16_t x, uint16_t y, uint16_t z, Ship* ship);
// LightCast for every light source of the ship, in tree order; outside the experimental light the
// lists of cells without one are first allocated at the size the casts fill. 1.
int FillShipLighting(Ship* ship);
// Empties every occupied cell's light list (LightCount 0). 1.
int EmptyShipLighting(Ship* ship);
