// The task threads: periodic tasks spread over two or four threads, each loop reading the clock,
// running every task whose deadline has passed, and repeating until ExitQuorvaneShip is set. A task
// that declines (paused, its mutex busy) keeps its deadline and is tried again on the next pass.
// Also the run state the tasks share: the pause flag, the core count that picks the schedule and
// the frame counter. The mutexes the tasks take are in core/locks.
// Depends on core/log, core/options, core/locks, ship, render, persistence, heat, player, gui and
// audio.
#pragma once

#include <atomic>
#include <cstdint>

struct SolarSystemRecord;
struct RenderView;

// While set, the parse, GPU-link and render tasks do nothing.
extern std::atomic<uint8_t> PauseRender;
// Processor cores planned for; more than 3 selects the four-thread schedule.
extern uint8_t NumberOfCores;
// Frames rendered since the last once-per-second task.
extern std::atomic<uint8_t> RenderCounter;
// Frames rendered since the start, added up by the once-per-second task.
extern std::atomic<uint64_t> RenderTotal;

// Task periods in seconds: single-precision constants widened to double.
inline constexpr double ParsePeriod = static_cast<double>(0.033f);
inline constexpr double MovementPeriod = static_cast<double>(0.033f);
inline constexpr double GpuLinkPeriod = static_cast<double>(0.066f);
inline constexpr double SoundUpdatePeriod = static_cast<double>(0.033f);
inline constexpr double MiscPeriod = static_cast<double>(0.25f);
inline constexpr double SavePeriod = 300.0;
inline constexpr double OncePerSecondPeriod = 1.0;
inline constexpr double MovementBackendPeriod = static_cast<double>(0.033f);
inline constexpr double RenderPeriod = static_cast<double>(0.015625f);

// With the debug information on, notes a task's pass that took over 4 ms (label names the task,
// start and end are clock readings); each task's slow passes are written at most once a second,
// as their count and the worst time since its last line.
void LogTaskTime(const char* label, double start, double end);

// The tasks; each takes its deadline and sets it to the clock after its work plus its period,
// or leaves it unchanged when it declines.
void DoParse(double* deadline);
void DoMovement(double* deadline);
void DoCpuGpuLink(double* deadline);
void DoSoundUpdates(double* deadline);
void DoMisc(double* deadline);
void DoSingleSave(double* deadline);
void DoOncePerSecond(double* deadline);
void DoMovementBackend(double* deadline);
void DoRender(double* deadline);
// The music: a random song other than the last, the next one due two to six minutes after it
// ends. The loop that runs the sound tasks starts the theme as it begins (StartTheme).
void DoMusic(double* deadline);
// Starts the theme and returns when the first DoMusic is due, in seconds from the loop's start:
// three minutes after the theme has ended.
double StartTheme();

// Thread bodies. The two ...Thread1 functions run on the calling (main) thread, start the others
// and return once the exit flag was seen and the other threads were joined.
void DualCoreThread1();
void DualCoreThread2();
void QuadCoreThread1();
void QuadCoreThread2();
void QuadCoreThread3();
void QuadCoreThread4();

// A heartbeat for watchdogs outside the game (main passes QUORVANE_HEARTBEAT, a test-only
// variable): with a path, the once-per-second task writes RenderTotal and the bytes malloc has in
// use there as one fixed-width line, rewritten in place; null or "" turns it off. 1 when the file is open, 0
// after a warning.
int SetHeartbeatFile(const char* path);

// The renderer's view of CurrentPlayer for one parse or one frame, copied under PlayerSpeedMutex
// so that no move of the movement tasks is half seen. Takes the lock; the caller may hold
// ParseMutex (which comes before it) but not PlayerSpeedMutex.
RenderView TakeRenderView();

// Chooses the ship the player is in by the ships' bounding boxes (30 blocks of reach per axis).
void WhichShipAreWeIn(SolarSystemRecord* world);
// Moves every ship by its velocity; the player's ship also runs the player's collision.
void MoveAllShips(SolarSystemRecord* world);
