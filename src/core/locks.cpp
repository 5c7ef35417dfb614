// The shared mutexes; see locks.h.
#include "core/locks.h"

std::mutex ParseMutex;
std::mutex HeatMutex;
std::mutex PlayerSpeedMutex;
std::mutex ScreenDataSwapMutex;
std::shared_mutex ShipSwapMutex;
