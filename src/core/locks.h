// The four mutexes that guard the state the threads share. Lock order where two are held:
// ParseMutex before HeatMutex, and ParseMutex before PlayerSpeedMutex. Periodic tasks only ever
// try_lock: a task that finds its mutex busy declines and is tried again on the next pass.
// Depends on nothing but the C++ library.
#pragma once

#include <mutex>

// Chunk trees, light lists, voxel caches and free voxels while the scene is parsed or ships change.
extern std::mutex ParseMutex;
// Block temperatures and the temperature counters.
extern std::mutex HeatMutex;
// The player's velocity, position and gathered thrust, and ship positions.
extern std::mutex PlayerSpeedMutex;
// The hand-over of finished instance arrays from the parse to the GPU link.
extern std::mutex ScreenDataSwapMutex;
