// Voxels drawn per second by this machine's GL driver, both ways on the same uploaded scene in
// one run: the game's draw (the camera-facing faces of every voxel that are not covered, pulled
// by vertex number from face records in one plain draw, the records chosen anew each frame)
// against the baseline, the instanced 14-index cube strip it replaced. The
// scene is the view from the centre of a generated hull (the one-block-thick shell of a box 185
// blocks on a side, 203138 plating blocks of the game's own catalogue and models) parsed by the
// game's own pipeline with the default voxel budget, in a 1024 x 768 window with the default
// options; it is looked at straight ahead, and turned and down (each view parsed for itself). Every frame
// ends with glFinish, so the time is the driver's whole work on it. Prints voxels per second for each draw
// and their ratio, and where the CPU time of the frames went: the main thread (which runs the
// driver's vertex work) against the driver's worker threads (named "llvmpipe-N", which
// rasterise), from each thread's run time in /proc/self/task/*/schedstat.
// Run it under an X server, e.g. scripts/xvfb-run-private.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "player/player.h"
#include "render/frame.h"
#include "render/glutil.h"
#include "render/parse.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/upload.h"
#include "render/window.h"
#include "ship/visibility.h"
#include "ship/world.h"

#include "bench_catalogues.h"
#include "bench_report.h"
#include "bench_ship.h"

namespace {

constexpr int Side = 185;
constexpr int Low = 5000 - Side / 2, High = Low + Side - 1;

struct DrawScene {
    bool ready = false;
    uint32_t blocks = 0;
    Player player{};
    int64_t voxels = 0;

    DrawScene() {
        // The graphics start in the scratch folder too, where their log goes.
        const bool loaded = LoadGameCatalogues([] {
            QuorvaneOptions.ScreenWidth = QuorvaneOptions.WindowWidth = 1024;
            QuorvaneOptions.ScreenHeight = QuorvaneOptions.WindowHeight = 768;
            return InitGraphics() == 1 && InitInstancedShaders() == 1;
        });
        if (!loaded) return;

        InitializeSolarSystem(&SolarSystem);
        SolarSystem.Ships.resize(1);
        SolarSystem.ShipCount = 1;
        Ship* ship = &SolarSystem.Ships[0];
        InitializeShip(ship, 0);
        InitializeShipMegaChunk(ship);
        Block plating{};
        plating.Kind = KindIntact;
        plating.Rotation = 2;
        plating.Spin = 1;
        plating.Material = MaterialIndex(1);
        plating.Component = ComponentIndex(2);
        const long filled = FillHollowCube(ship, Low, High, plating);
        if (filled < 0) return;
        blocks = static_cast<uint32_t>(filled);

        InitializeScene(&Scene);
        InitializePlayer(&player);
        player.Reticle.ReticleFlags |= ReticleOffBit;
        player.Being.ShipRelX = player.Being.ShipRelY = player.Being.ShipRelZ = 5000.5f;
        UIMode = UIModePlay;
        ready = GLError("Bench scene") == 1;
    }

    // Parses and uploads the scene for a view (once for each view in turn): a frame for the view's
    // matrix, the caches of everything in view, then the parse as the game makes it.
    bool Prepare(float pitch, float yaw) {
        if (!ready) return false;
        player.Being.Pitch = pitch;
        player.Being.Yaw = yaw;
        if (voxels > 0 && pitch == preparedPitch && yaw == preparedYaw) return true;
        Render(ViewOf(player), &QuorvaneOptions, 0.0, Scene);
        const uint16_t perFrame = QuorvaneOptions.CachePerFrame;
        QuorvaneOptions.CachePerFrame = 65535;
        for (int i = 0; i < 3; i++)
            ParseScene(&Scene, ViewOf(player));
        QuorvaneOptions.CachePerFrame = perFrame;
        ParseScene(&Scene, ViewOf(player));
        CpuToGpuLink(&Scene);
        voxels = Scene.DrawCount / 4;
        preparedPitch = pitch;
        preparedYaw = yaw;
        return voxels > 0 && GLError("Bench parse") == 1;
    }
    float preparedPitch = 0, preparedYaw = 0;
};

// The voxels of each view's parse, by "pitch/yaw".
std::map<std::string, int64_t> ViewVoxels;

// CPU time of this process's threads, in nanoseconds: the calling thread's and the sum of the
// driver's worker threads'. Threads whose files cannot be read (one that just ended) are left out.
struct ThreadTimes {
    double main = 0, workers = 0;
};
ThreadTimes ReadThreadTimes() {
    ThreadTimes t;
    const std::string self = std::to_string(syscall(SYS_gettid));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream stat(task.path() / "schedstat"), comm(task.path() / "comm");
        double ns = 0;
        std::string name;
        if (!(stat >> ns) || !std::getline(comm, name) || ns < 0) continue;
        if (task.path().filename() == self)
            t.main += ns;
        else if (name.rfind("llvmpipe-", 0) == 0)
            t.workers += ns;
    }
    return t;
}
// The threads' CPU milliseconds per frame, by "draw view".
std::map<std::string, ThreadTimes> FrameThreadTimes;

DrawScene& TheScene() {
    static DrawScene scene;
    return scene;
}

// Frames of the scene parsed for a view (pitch and yaw in degrees) in one draw. The baseline and
// the game's draw of a view run one after the other on the same upload.
void DrawFrames(benchmark::State& state, VoxelDraw path) {
    DrawScene& scene = TheScene();
    if (!scene.Prepare(static_cast<float>(state.range(0)), static_cast<float>(state.range(1))))
        return state.SkipWithError("no GL window or no scene");
    VoxelDrawPath = path;
    // The camera moves by a thousandth of a block from frame to frame, as a player's does, so
    // that every frame chooses its faces anew.
    RenderView views[2] = {ViewOf(scene.player), ViewOf(scene.player)};
    views[1].CameraX += 0.001f;
    Render(views[0], &QuorvaneOptions, 0.0, Scene);
    glFinish();
    int64_t frames = 0;
    const ThreadTimes before = ReadThreadTimes();
    for (auto _ : state) {
        Render(views[++frames & 1], &QuorvaneOptions, 0.0, Scene);
        glFinish();
    }
    const ThreadTimes after = ReadThreadTimes();
    const std::string view = std::to_string(state.range(0)) + "/" + std::to_string(state.range(1));
    if (frames > 0)
        FrameThreadTimes[(path == VoxelDraw::CameraFaces ? "faces " : "cube ") + view] = {
            (after.main - before.main) / 1e6 / static_cast<double>(frames),
            (after.workers - before.workers) / 1e6 / static_cast<double>(frames)};
    VoxelDrawPath = VoxelDraw::CameraFaces;
    state.counters["voxels_per_second"] = benchmark::Counter(
        static_cast<double>(scene.voxels) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["voxels"] = static_cast<double>(scene.voxels);
    state.counters["face_records"] = static_cast<double>(FaceRecordsOfVoxels(scene.voxels));
    const float camera[3] = {views[0].CameraX, views[0].CameraY, views[0].CameraZ};
    state.counters["drawn_records"] = static_cast<double>(PrepareFaceRecords(scene.voxels, camera));
    ViewVoxels[view] = scene.voxels;
}

void BM_BaselineInstancedCube(benchmark::State& state) {
    DrawFrames(state, VoxelDraw::InstancedCube);
}
void BM_CameraFaces(benchmark::State& state) {
    DrawFrames(state, VoxelDraw::CameraFaces);
}
// The main thread's own work for the face records of the view's parse: making them at an upload
// and choosing the camera's for a frame (each frame of BM_CameraFaces does the second).
void BM_FaceRecordsOfAnUpload(benchmark::State& state) {
    DrawScene& scene = TheScene();
    if (!scene.Prepare(0, 0)) return state.SkipWithError("no GL window or no scene");
    const RenderView view = ViewOf(scene.player);
    float camera[3] = {view.CameraX, view.CameraY, view.CameraZ};
    for (auto _ : state) {
        benchmark::DoNotOptimize(UploadFaceRecords(Scene.ReadyFaces, Scene.ReadyLocations, scene.voxels));
        camera[0] += 0.001f;
        benchmark::DoNotOptimize(PrepareFaceRecords(scene.voxels, camera));
    }
}
BENCHMARK(BM_FaceRecordsOfAnUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_BaselineInstancedCube)->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraFaces)->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineInstancedCube)->Args({-25, 120})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraFaces)->Args({-25, 120})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (RunBenchmarks(argc, argv, reporter)) return 1;
    const DrawScene& scene = TheScene();
    if (!scene.ready) return 0;
    printf("hull of %u blocks seen from inside, 1024 x 768:\n", scene.blocks);
    for (const char* args : {"0/0", "-25/120"}) {
        const double base = reporter.Seconds(std::string("BM_BaselineInstancedCube/") + args + "/real_time");
        const double faces = reporter.Seconds(std::string("BM_CameraFaces/") + args + "/real_time");
        const double v = static_cast<double>(ViewVoxels[args]);
        if (base > 0 && faces > 0)
            printf("  view %s (pitch/yaw), %.0f voxels: instanced cube %.2f M voxels/s (%.1f ms), camera faces "
                   "%.2f M voxels/s (%.1f ms); ratio %.2f\n",
                   args, v, v / base / 1e6, base * 1e3, v / faces / 1e6, faces * 1e3, base / faces);
        else
            printf("  view %s (pitch/yaw):\n", args);
        for (const char* draw : {"cube ", "faces "}) {
            const auto found = FrameThreadTimes.find(std::string(draw) + args);
            if (found == FrameThreadTimes.end()) continue;
            const ThreadTimes& t = found->second;
            const double total = t.main + t.workers;
            printf("    %s CPU per frame: main thread %.1f ms, llvmpipe workers %.1f ms (%.0f %% of the two)\n",
                   draw[0] == 'c' ? "instanced cube" : "camera faces  ", t.main, t.workers,
                   total > 0 ? 100.0 * t.workers / total : 0.0);
        }
    }
    return 0;
}
