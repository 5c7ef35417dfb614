// Run state shared by the task threads: the pause flag, the core count that picks the thread
// schedule, and the four mutexes. Lock order where two are held: ParseMutex before HeatMutex, and
// ParseMutex before PlayerSpeedMutex. Periodic tasks only ever try_lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// While set, the parse, GPU-link and render tasks do nothing.
extern std::atomic<uint8_t> PauseRender;
// Processor cores planned for; more than 3 selects the four-thread schedule.
extern uint8_t NumberOfCores;

// Chunk trees, light lists, voxel caches and free voxels while the scene is parsed or ships change.
extern std::mutex ParseMutex;
// Block temperatures and the temperature counters.
extern std::mutex HeatMutex;
// The player's velocity, position and gathered thrust, and ship positions.
extern std::mutex PlayerSpeedMutex;
// The hand-over of finished instance arrays from the parse to the GPU link.
extern std::mutex ScreenDataSwapMutex;
