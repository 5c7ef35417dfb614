// The task threads and their periodic tasks; see tasks.h.
#include "core/tasks.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator statistics (g++ ships no header for them).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "audio/audio.h"
#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "gui/ui.h"
#include "heat/heat.h"
#include "persistence/saveworker.h"
#include "player/collision.h"
#include "player/editing.h"
#include "player/input.h"
#include "player/movement.h"
#include "player/network.h"
#include "player/player.h"
#include "player/reticle.h"
#include "render/budget.h"
#include "render/frame.h"
#include "render/parse.h"
#include "render/redraw.h"
#include "render/scene.h"
#include "render/screenshot.h"
#include "render/shaders.h"
#include "render/upload.h"
#include "render/view.h"
#include "render/window.h"
#include "ship/stats.h"
#include "ship/voxels.h"
#include "ship/world.h"

std::atomic<uint8_t> PauseRender{0};
uint8_t NumberOfCores;
std::atomic<uint8_t> RenderCounter{0};
std::atomic<uint64_t> RenderTotal{0};

namespace {

// GLFW 2 code of the F4 key: while held, the GPU link leaves the picture as it is.
constexpr int32_t KeyF4 = 261;

// Uploads of the scene to the GPU that changed what it holds, so far: a frame after one is
// drawn. The parse hands over an unchanged scene only about once a second, but still hands it
// over then, so each upload is told from the last by a checksum of its arrays.
std::atomic<uint64_t> SceneUploads{0};
uint32_t LastUploadChecksum = 0;

// How long the window goes without input before free memory goes back to the system.
constexpr double QuietSecondsBeforeTrim = 2.0;

// Hands malloc's free pages back to the system once the window has had no input for a while,
// and again after each save that ends later. Play frees big buffers all the time (a save's copy
// and its compressed form, the parse's and the screens' working arrays: tens of megabytes for a
// big ship) and malloc keeps their pages for reuse, so without this a game left alone would keep
// the resident set of its busiest moment. While the player plays the pages are soon reused, and
// nothing is trimmed. Called once a second; the walk over the free chunks takes a few ms.
void ReturnFreeMemoryWhenQuiet(double now) {
    static uint64_t eventsSeen = ~uint64_t{0}, savesSeen = 0;
    static double eventAt = 0.0;
    static bool trimmed = false;
    const uint64_t events = WindowEventSerial();
    const uint64_t saves = CurrentSaveStatus().Finished;
    if (events != eventsSeen) {
        eventsSeen = events;
        eventAt = now;
        trimmed = false;
    }
    if (saves != savesSeen) {
        savesSeen = saves;
        trimmed = false;
    }
    if (trimmed || now - eventAt < QuietSecondsBeforeTrim) return;
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer its own allocator serves every block and malloc's arenas stay empty.
    malloc_trim(0);
#endif
    trimmed = true;
}

// Render passes that skipped their frame since the once-per-second task last looked.
std::atomic<uint32_t> SkippedFrames{0};
// The render thread's record of the last frame drawn, and whether it still waits to be swapped.
RedrawState LastFrame;
bool SwapPending = false;

// The signature of the frame a render pass would draw now (see render/redraw.h); *animating is
// set when the picture moves by itself.
uint64_t FrameSignature(const RenderView& view, double now, bool* animating) {
    SignatureHasher hasher;
    AddViewSignature(&hasher, view);
    hasher.AddValue(SceneUploads.load(std::memory_order_relaxed));
    hasher.AddValue(WindowEventSerial());
    hasher.AddValue(RedrawRequestSerial());
    const Options& o = QuorvaneOptions;
    hasher.AddValue(o.ScreenWidth);
    hasher.AddValue(o.ScreenHeight);
    hasher.AddValue(o.Starlight);
    hasher.AddValue(o.Flashlight);
    hasher.AddValue(o.HighQualityFlashlight);
    hasher.AddValue(VoxelDrawPath);
    *animating = AddOverlaySignature(&hasher, now) || ScreenshotWaiting();
    return hasher.Hash;
}

// The heartbeat file's descriptor, -1 when there is none.
int HeartbeatFd = -1;

// Rewrites the heartbeat line in place: the frame total and the bytes malloc has handed out and
// not taken back (its arenas' chunks in use and its mmapped blocks), 20 digits each, so a reader
// never sees a shorter or longer line than the last. The second figure tells a leak from memory
// the allocator or the GL driver keeps for reuse, which the resident set cannot.
void WriteHeartbeat(uint64_t frames) {
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer its own allocator serves every block and malloc's arenas stay empty.
    const uint64_t inUse = __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    const uint64_t inUse = static_cast<uint64_t>(heap.uordblks) + static_cast<uint64_t>(heap.hblkhd);
#endif
    char line[48];
    int length = snprintf(line, sizeof line, "%020" PRIu64 " %020" PRIu64 "\n", frames, inUse);
    if (pwrite(HeartbeatFd, line, static_cast<size_t>(length), 0) != length) {
        Warn("Unable to write the heartbeat file; it is closed");
        close(HeartbeatFd);
        HeartbeatFd = -1;
    }
}

// Nothing heals or animates in this game yet; the once-per-second task keeps their place.
void DoHealing(Ship*) {}
void DoAnimations(Ship*) {}

struct Task {
    void (*run)(double* deadline);
    double offset;
};

// Runs one thread's loop until the exit flag is set, sleeping between passes until the earliest
// deadline: a task that declined (its mutex busy, the render paused) left its deadline behind and
// is tried again after a millisecond. Loops that do not own the GL context pass at most once per
// 0.01 s slot. No sleep is longer than 0.1 s, so the exit flag is seen soon.
void RunTaskLoop(const Task* tasks, int count, bool sleeps) {
    double deadlines[8];
    double start = GetTime();
    for (int i = 0; i < count; i++)
        deadlines[i] = start + tasks[i].offset;
    while (!ExitQuorvaneShip.load(std::memory_order_relaxed)) {
        double now = GetTime();
        for (int i = 0; i < count; i++) {
            if (deadlines[i] < now) tasks[i].run(&deadlines[i]);
        }
        double next = deadlines[0];
        for (int i = 1; i < count; i++)
            next = std::min(next, deadlines[i]);
        const double after = GetTime();
        const double earliest = sleeps ? now + 0.01 : after + 0.001;
        const double rest = std::min(std::max(next, earliest), after + 0.1) - after;
        if (rest > 0) SleepSeconds(rest);
    }
}

// One task's slow passes since its last timing line.
struct SlowTask {
    const char* label;
    double written; // when its last line was written
    int count;
    double worst; // milliseconds
};
std::mutex SlowTaskMutex;
SlowTask SlowTasks[16];

} // namespace

void LogTaskTime(const char* label, double start, double end) {
    const double milliseconds = (end - start) * 1000.0;
    if (!QuorvaneOptions.DebugInfo || !(milliseconds > 4.0)) return;
    std::lock_guard<std::mutex> lock(SlowTaskMutex);
    SlowTask* task = nullptr;
    for (SlowTask& t : SlowTasks)
        if (!t.label || std::strcmp(t.label, label) == 0) {
            task = &t;
            break;
        }
    if (!task) return;
    if (!task->label) *task = SlowTask{label, -1.0e9, 0, 0.0};
    task->count++;
    if (milliseconds > task->worst) task->worst = milliseconds;
    if (end - task->written < 1.0) return;
    char line[160];
    std::snprintf(line, sizeof line, "%s %d slow, worst %d ms", label, task->count,
                  static_cast<int>(std::lround(task->worst)));
    Info(line);
    task->written = end;
    task->count = 0;
    task->worst = 0.0;
}

void DoParse(double* deadline) {
    if (PauseRender.load(std::memory_order_relaxed)) return;
    if (!ParseMutex.try_lock()) return;
    double start = GetTime();
    WhichShipAreWeIn(&SolarSystem);
    ParseScene(&Scene, TakeRenderView());
    ParseMutex.unlock();
    double end = GetTime();
    LogTaskTime("Parse:", start, end);
    *deadline = end + ParsePeriod;
}

void DoMovement(double* deadline) {
    if (FreezePlayer.load(std::memory_order_relaxed)) {
        TempPlayerSpeed[0] = TempPlayerSpeed[1] = TempPlayerSpeed[2] = 0.0f;
        return;
    }
    if (!PlayerSpeedMutex.try_lock()) return;
    double start = GetTime();
    const bool input = UIMode.load(std::memory_order_relaxed) != UIModeScreen;
    if (input) RepeatedInput();
    PlayerMovementStep(&CurrentPlayer, PlayerShip());
    PlayerSpeedMutex.unlock();
    // Placing takes ParseMutex, which comes before PlayerSpeedMutex: the held button's repeat
    // runs once the player's lock is released.
    if (input) RepeatedBlockPlacement();
    double end = GetTime();
    LogTaskTime("Movement:", start, end);
    *deadline = end + MovementPeriod;
}

void DoCpuGpuLink(double* deadline) {
    if (PauseRender.load(std::memory_order_relaxed)) return;
    if (!ScreenDataSwapMutex.try_lock()) return;
    double start = GetTime();
    if (!KeyHeld(KeyF4)) {
        const bool linked = Scene.Linked == 1;
        CpuToGpuLink(&Scene);
        if (!linked) {
            const uint32_t checksum = SceneChecksum(Scene);
            if (checksum != LastUploadChecksum) SceneUploads.fetch_add(1, std::memory_order_relaxed);
            LastUploadChecksum = checksum;
        }
    }
    ScreenDataSwapMutex.unlock();
    double end = GetTime();
    LogTaskTime("GpuLink:", start, end);
    *deadline = end + GpuLinkPeriod;
}

void DoSoundUpdates(double* deadline) {
    double start = GetTime();
    JetSoundStep(&CurrentPlayer, *deadline, start);
    DampeningStep(&CurrentPlayer);
    double end = GetTime();
    LogTaskTime("SoundUpdates:", start, end);
    *deadline = end + SoundUpdatePeriod;
}

void DoMusic(double* deadline) {
    double t = GetTime();
    int length = PlayMusic(-1);
    *deadline = t + length + (std::rand() % 240) + 120;
}

double StartTheme() {
    // As a signed byte the missing theme (255) asks for a random song.
    return 180.0 + PlayMusic(static_cast<int8_t>(ThemeSong));
}

void DoMisc(double* deadline) {
    double start = GetTime();
    // In play mode a window that lost the focus drops into the escape menu (opened by the next frame).
    GuiWatchWindow();
    // A save that failed is shown, not only logged.
    ShowNewSaveFailures(GetTime());
    // A /bp save on a server that waits for the answers to earlier commands.
    RunWaitingBlueprintSave(GetTime());
    double end = GetTime();
    LogTaskTime("Misc:", start, end);
    *deadline = end + MiscPeriod;
}

void DoSingleSave(double* deadline) {
    double start = GetTime();
    // While a server's ship is shown the player's own ship waits aside, unchanged.
    Ship* ship = NetworkShowsServerShip() ? nullptr : PlayerShip();
    // The save copies the ship under a try-lock of ParseMutex (when that is busy, try again next
    // pass); the save worker compresses and writes the copy, so this task never waits for the disk.
    if (ship && QueueShipSaveTry(ship) < 0) return;
    double end = GetTime();
    LogTaskTime("Save:", start, end);
    *deadline = end + SavePeriod;
}

void DoOncePerSecond(double* deadline) {
    if (!ParseMutex.try_lock()) return;
    double start = GetTime();
    // Simple adds wait in a queue until the next merge, so they count as free voxels too.
    if (NumberOfFreeVoxels > 0 || PendingFreeVoxelCount() > 0) UpdateFreeVoxelTime();
    if (Ship* ship = PlayerShip()) {
        DoHealing(ship);
        DoAnimations(ship);
    }
    {
        std::lock_guard<std::mutex> heat(HeatMutex);
        CalculateTemperatureChanges();
    }
    ParseMutex.unlock();
    const uint8_t frames = RenderCounter.exchange(0, std::memory_order_relaxed);
    const uint32_t skipped = SkippedFrames.exchange(0, std::memory_order_relaxed);
    QuorvaneOptions.MeasuredFPS = frames;
    FramesSkipped = skipped;
    // A second in which frames were skipped measured a still picture, not the drawing speed: the
    // budget holds.
    if (!PauseRender.load(std::memory_order_relaxed)) UpdateVoxelBudget(QuorvaneOptions, frames, skipped);
    const uint64_t total = RenderTotal.fetch_add(frames, std::memory_order_relaxed) + frames;
    ReturnFreeMemoryWhenQuiet(start);
    if (HeartbeatFd >= 0) WriteHeartbeat(total);
    double end = GetTime();
    LogTaskTime("OPS:", start, end);
    *deadline = end + OncePerSecondPeriod;
}

void DoMovementBackend(double* deadline) {
    if (!PlayerSpeedMutex.try_lock()) return;
    double start = GetTime();
    MoveAllShips(&SolarSystem);
    PlayerSpeedMutex.unlock();
    double end = GetTime();
    LogTaskTime("MoveBackend:", start, end);
    *deadline = end + MovementBackendPeriod;
}

void DoRender(double* deadline) {
    if (PauseRender.load(std::memory_order_relaxed)) return;
    double start = GetTime();
    // The frame drawn by the last pass is shown now; after a skipped pass the front buffer still
    // holds the last picture, so only the events are taken.
    if (SwapPending) SwapBuffers();
    else PollEvents();
    SwapPending = false;
    double swapped = GetTime();
    LogTaskTime("SwapBuffers:", start, swapped);
    if (UIMode.load(std::memory_order_relaxed) == UIModePlay) {
        SetMousePos(QuorvaneOptions.ScreenWidth / 2, QuorvaneOptions.ScreenHeight / 2);
    }
    if (const Ship* ship = PlayerShip()) UpdateReticleLocation(&CurrentPlayer.Reticle, CurrentPlayer, ship);
    if (TakeResizeRequest()) Resize(QuorvaneOptions.ScreenWidth, QuorvaneOptions.ScreenHeight);
    const RenderView view = TakeRenderView();
    bool animating = false;
    const uint64_t signature = FrameSignature(view, swapped, &animating);
    if (!ShouldDrawFrame(&LastFrame, signature, animating, swapped)) {
        SkippedFrames.fetch_add(1, std::memory_order_relaxed);
        *deadline = GetTime() + RenderPeriod;
        return;
    }
    Render(view, &QuorvaneOptions, swapped, Scene);
    SwapPending = true;
    RenderCounter.fetch_add(1, std::memory_order_relaxed);
    double end = GetTime();
    LogTaskTime("Render:", swapped, end);
    *deadline = end + RenderPeriod;
}

RenderView TakeRenderView() {
    std::lock_guard<std::mutex> speed(PlayerSpeedMutex);
    return ViewOf(CurrentPlayer);
}

int SetHeartbeatFile(const char* path) {
    if (HeartbeatFd >= 0) close(HeartbeatFd);
    HeartbeatFd = -1;
    if (!path || !*path) return 1;
    HeartbeatFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (HeartbeatFd < 0)
        return Warn(std::string("Unable to open the heartbeat file ") + path + ": " + strerror(errno));
    WriteHeartbeat(RenderTotal.load(std::memory_order_relaxed));
    return HeartbeatFd >= 0;
}

void WhichShipAreWeIn(SolarSystemRecord* world) {
    if (world->ShipCount == 0 || world->Ships.empty()) return;
    Being& being = CurrentPlayer.Being;
    uint16_t best = being.ShipIndex;
    uint16_t bestDistance[3] = {30, 30, 30};
    int count = std::min<int>(world->ShipCount, static_cast<int>(world->Ships.size()));
    // The movement tasks move the player and the ships under PlayerSpeedMutex: every position
    // used here is read there, once, so that no move is half seen.
    std::vector<float> relative(3 * static_cast<size_t>(count));
    {
        std::lock_guard<std::mutex> speed(PlayerSpeedMutex);
        for (int i = 0; i < count; i++) {
            const Ship& ship = world->Ships[i];
            relative[3 * i] = WorldToShipCells(being.PositionX - ship.PositionX);
            relative[3 * i + 1] = WorldToShipCells(being.PositionY - ship.PositionY);
            relative[3 * i + 2] = WorldToShipCells(being.PositionZ - ship.PositionZ);
        }
    }
    for (int i = 0; i < count; i++) {
        Ship& ship = world->Ships[i];
        const float* p = &relative[3 * i];
        if (!ship.Statistics) CalculateShipStatisticsLocked(&ship);
        const ShipStatistics* stats = ship.Statistics;
        if (!stats) continue;
        const uint16_t min[3] = {stats->MinX, stats->MinY, stats->MinZ};
        const uint16_t max[3] = {stats->MaxX, stats->MaxY, stats->MaxZ};
        uint16_t d[3];
        for (int axis = 0; axis < 3; axis++) {
            if (min[axis] < p[axis] && p[axis] < max[axis]) {
                d[axis] = 0;
            } else {
                auto toMax = static_cast<uint16_t>(std::abs(GraphicsToArray(p[axis] - max[axis])));
                auto toMin = static_cast<uint16_t>(std::abs(GraphicsToArray(p[axis] - min[axis])));
                d[axis] = std::min(toMax, toMin);
            }
        }
        if (d[0] < bestDistance[0] && d[1] < bestDistance[1] && d[2] < bestDistance[2]) {
            best = static_cast<uint16_t>(i);
            for (int axis = 0; axis < 3; axis++)
                bestDistance[axis] = d[axis];
        } else if ((d[0] | d[1] | d[2] | bestDistance[0] | bestDistance[1] | bestDistance[2]) == 0) {
            Error("Inside two ships!");
            const ShipStatistics* bestStats = world->Ships[best].Statistics;
            const float* q = &relative[3 * best];
            const uint16_t center[3] = {stats->CenterX, stats->CenterY, stats->CenterZ};
            float own = 0.0f, other = 0.0f;
            for (int axis = 0; axis < 3; axis++) {
                float a = static_cast<float>(GraphicsToArray(p[axis] - center[axis]));
                own += a * a;
            }
            if (bestStats) {
                const uint16_t bestCenter[3] = {bestStats->CenterX, bestStats->CenterY, bestStats->CenterZ};
                for (int axis = 0; axis < 3; axis++) {
                    float b = static_cast<float>(GraphicsToArray(q[axis] - bestCenter[axis]));
                    other += b * b;
                }
            }
            if (sqrtApproximate(own) < sqrtApproximate(other)) {
                best = static_cast<uint16_t>(i);
                for (int axis = 0; axis < 3; axis++)
                    bestDistance[axis] = d[axis];
            }
        }
    }
    if (best != being.ShipIndex) {
        Alert("Switching Ships");
        const Ship& ship = world->Ships[best];
        std::lock_guard<std::mutex> speed(PlayerSpeedMutex);
        being.ShipIndex = best;
        being.ShipRelX = WorldToShipCells(being.PositionX - ship.PositionX);
        being.ShipRelY = WorldToShipCells(being.PositionY - ship.PositionY);
        being.ShipRelZ = WorldToShipCells(being.PositionZ - ship.PositionZ);
    }
}

void MoveAllShips(SolarSystemRecord* world) {
    int count = std::min<int>(world->ShipCount, static_cast<int>(world->Ships.size()));
    for (int i = 0; i < count; i++) {
        Ship& ship = world->Ships[i];
        ship.PositionX -= ship.VelocityX;
        ship.PositionY -= ship.VelocityY;
        ship.PositionZ -= ship.VelocityZ;
        if (i == CurrentPlayer.Being.ShipIndex) {
            const Being& being = CurrentPlayer.Being;
            DoFastPlayerCollisionDetectionNew(&CurrentPlayer, &ship,
                                              WorldToShipCells(being.VelocityX - ship.VelocityX),
                                              WorldToShipCells(being.VelocityY - ship.VelocityY),
                                              WorldToShipCells(being.VelocityZ - ship.VelocityZ));
        }
    }
}

void DualCoreThread1() {
    Info("Starting dual core threading system");
    std::thread second(DualCoreThread2);
    const Task tasks[] = {{DoMovement, 0.15},  {DoMusic, StartTheme()}, {DoSoundUpdates, 0.1},
                          {DoMisc, 0.05},      {DoOncePerSecond, 0.4},  {DoMovementBackend, 0.3},
                          {DoCpuGpuLink, 0.0}, {DoRender, 0.01}};
    RunTaskLoop(tasks, static_cast<int>(std::size(tasks)), false);
    Warn("Exiting Main Thread");
    second.join();
}

void DualCoreThread2() {
    const Task tasks[] = {{DoParse, 0.1}, {DoSingleSave, 300.0}};
    RunTaskLoop(tasks, static_cast<int>(std::size(tasks)), true);
    Warn("Exiting Thread 2/2");
}

void QuadCoreThread1() {
    Info("Starting quad core threading system");
    std::thread second(QuadCoreThread2), third(QuadCoreThread3), fourth(QuadCoreThread4);
    const Task tasks[] = {{DoCpuGpuLink, 0.0}, {DoRender, 0.01}};
    RunTaskLoop(tasks, static_cast<int>(std::size(tasks)), false);
    Warn("Exiting Main Thread");
    second.join();
    third.join();
    fourth.join();
}

void QuadCoreThread2() {
    const Task tasks[] = {{DoParse, 0.1}};
    RunTaskLoop(tasks, static_cast<int>(std::size(tasks)), true);
    Warn("Exiting Thread 2/4");
}

void QuadCoreThread3() {
    const Task tasks[] = {
        {DoMusic, StartTheme()}, {DoSoundUpdates, 0.1}, {DoMisc, 0.05}, {DoOncePerSecond, 0.5}};
    RunTaskLoop(tasks, static_cast<int>(std::size(tasks)), true);
    Warn("Exiting Thread 3/4");
}

void QuadCoreThread4() {
    const Task tasks[] = {{DoMovement, 0.15}, {DoMovementBackend, 0.3}, {DoSingleSave, 300.0}};
    RunTaskLoop(tasks, static_cast<int>(std::size(tasks)), true);
    Warn("Exiting Thread 4/4");
}
