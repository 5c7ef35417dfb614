// Run state shared by the task threads; see tasks.h.
#include "core/tasks.h"

std::atomic<uint8_t> PauseRender{0};
uint8_t NumberOfCores;

std::mutex ParseMutex;
std::mutex HeatMutex;
std::mutex PlayerSpeedMutex;
std::mutex ScreenDataSwapMutex;
