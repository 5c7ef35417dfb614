// Asteroid generation: a lumpy cluster of rock blocks grown at random around block
// (5000, 5000, 5000) of a ship, with smaller lumps stuck onto its surface where rays from the
// centre meet it; a size-1 asteroid gets a light at its centre. Rock blocks are material index 5
// and one of the five components that follow the component with id 215; the random numbers come
// from a dSFMT generator local to one generation.
//
// Depends on core/log, core/options, core/util, data/materials, data/components, ship/world,
// ship/put, ship/visibility, ship/stats and ship/raycast.
#pragma once

#include <cstdint>

#include <dSFMT.h>

#include "ship/world.h"

// The material index of rock, and the id of the centre light's component.
inline constexpr uint16_t AsteroidMaterialIndex = 5;
inline constexpr uint16_t AsteroidLightComponentId = 10;
inline constexpr int AsteroidRockComponents = 5;
// The centre cell of every asteroid.
inline constexpr uint16_t AsteroidCentre = 5000;

// Generates into an initialised empty ship an asteroid of the given size whose centre block lies
// at world position (x, y, z), seeding the generator with the current time in seconds. Returns
// the ship's new statistics (also stored in the ship), or null when size is below 1.
ShipStatistics* GenerateAsteroidInner(int size, Ship* ship, int64_t x, int64_t y, int64_t z);
// The same with the generator seeded by the given value: equal seeds give equal asteroids.
ShipStatistics* GenerateAsteroidSeeded(uint32_t seed, int size, Ship* ship, int64_t x, int64_t y, int64_t z);
// Grows a random cluster of depth n at (x, y, z): places a rock block from the template (its
// component, Rotation and Spin drawn here) without light, then visits the six face neighbours in
// one of six drawn orders and grows a cluster of depth n - 1 into each that is still empty.
// The rock components start at QuorvaneOptions.RockComponentIndex, which the caller has checked
// against the components table. Neighbours outside the ship's 0..9999 cube are left out.
void PlaceAsteroidBlob(dsfmt_t* rng, Block* rock, Ship* ship, int n, uint16_t x, uint16_t y, uint16_t z);
