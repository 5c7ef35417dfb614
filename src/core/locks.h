// The mutexes that guard the state the threads share. Lock order where two are held:
// ParseMutex before HeatMutex, and ParseMutex before PlayerSpeedMutex; ShipSwapMutex comes after
// every other. Periodic tasks only ever try_lock: a task that finds its mutex busy declines and is
// tried again on the next pass. Depends on nothing but the C++ library.
#pragma once

#include <mutex>
#include <shared_mutex>

// Chunk trees, light lists, voxel caches and free voxels while the scene is parsed or ships change.
extern std::mutex ParseMutex;
// Block temperatures and the temperature counters.
extern std::mutex HeatMutex;
// The player's velocity, position and gathered thrust, and ship positions.
extern std::mutex PlayerSpeedMutex;
// The hand-over of finished instance arrays from the parse to the GPU link.
extern std::mutex ScreenDataSwapMutex;
// The record of a ship in the world while its tree is walked without ParseMutex (the reticle's
// ray cast, a click's look at a cell, the name tags' sight lines): those readers hold it shared,
// briefly, and take no other lock meanwhile; swapping the record with another ship's (joining or
// leaving a server, loading another ship) holds it exclusively (SwapShipRecords), so that once
// the swap is done no reader is still on the old tree and it can be freed at once.
extern std::shared_mutex ShipSwapMutex;
