// Two read-mostly walks over a ship's chunk tree: the ship's statistics (block count, mass,
// bounding box, size and mass-weighted centre), computed once a ship is complete or when the ship
// finder first needs its bounds, and the debugging dump of everything the ship model holds about
// one cell (bound to F9), printed on standard output.
// Depends on ship/world, ship/put (the removal of the block at (0, 0, 0)), ship/tables, the
// catalogues (data/materials, data/components) and core/log.
#pragma once

#include <cstdint>

#include "ship/world.h"

// Computes a new statistics record (calloc'ed; the caller stores it in ship->Statistics, and the
// ship frees it). A block at (0, 0, 0) is first removed through ShipDelNoNetwork, which takes
// ParseMutex. Every occupied cell counts (damaged ones too); a block weighs its material's density
// times its component's fill percentage / 100, and one the tables do not describe weighs nothing.
// While the summed mass is 0 the centre stays 0. Null after "Could not allocate Stats. Commencing
// crasherization." when the record cannot be allocated: callers go on without statistics.
ShipStatistics* CalculateShipStatistics(Ship* ship);
// The same for a caller that already holds ParseMutex (the parse task's ship finder).
ShipStatistics* CalculateShipStatisticsLocked(Ship* ship);

// Prints everything the ship model holds about one cell on standard output: coordinates and tree
// indices, the block record, damage, voxel cache, light list, temperature, the four check counters
// at every level of the cell's path, and its visibility. 1 when printed; 0 after an error when a
// coordinate is over 9999 or the cell's path is incomplete or the cell is empty. Changes nothing.
int WhatIsWrongWithYouBlock(uint16_t x, uint16_t y, uint16_t z, const Ship* ship);
