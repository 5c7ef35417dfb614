// The periodic tasks' skip rules and deadlines, the ship finder and ship movement.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "core/tasks.h"
#include "persistence/saveworker.h"
#include "player/player.h"
#include "render/parse.h"
#include "render/scene.h"
#include "render/view.h"
#include "ship/world.h"
#include "testutil.h"

namespace {

class TasksTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        InitializePlayer(&CurrentPlayer);
        InitializeSolarSystem(&SolarSystem);
        ASSERT_TRUE(InitializeScene(&Scene));
    }
    void TearDown() override {
        for (Ship& ship : SolarSystem.Ships)
            FreeShip(&ship);
        InitializeSolarSystem(&SolarSystem);
        ReleaseScene(&Scene);
        PauseRender = 0;
        FreezePlayer = 0;
        TempDirTest::TearDown();
    }
    // Adds a ship whose bounding box and centre are given (in its own block coordinates).
    Ship& AddShip(uint16_t min, uint16_t max, uint16_t center, int64_t position = -50500000) {
        SolarSystem.Ships.emplace_back();
        Ship& ship = SolarSystem.Ships.back();
        InitializeShip(&ship, static_cast<uint32_t>(SolarSystem.Ships.size() - 1));
        ship.PositionX = ship.PositionY = ship.PositionZ = position;
        auto* stats = static_cast<ShipStatistics*>(calloc(1, sizeof(ShipStatistics)));
        stats->MinX = stats->MinY = stats->MinZ = min;
        stats->MaxX = stats->MaxY = stats->MaxZ = max;
        stats->CenterX = stats->CenterY = stats->CenterZ = center;
        stats->BlockCount = 1;
        ship.Statistics = stats;
        SolarSystem.ShipCount = static_cast<uint16_t>(SolarSystem.Ships.size());
        return ship;
    }
    // Puts the player at a cell of the ship at index 0 (all ships here share their position).
    void PlacePlayerAt(float x, float y, float z) {
        const Ship& ship = SolarSystem.Ships[0];
        CurrentPlayer.Being.PositionX = ship.PositionX + static_cast<int64_t>(x * 10000.0f);
        CurrentPlayer.Being.PositionY = ship.PositionY + static_cast<int64_t>(y * 10000.0f);
        CurrentPlayer.Being.PositionZ = ship.PositionZ + static_cast<int64_t>(z * 10000.0f);
    }
};

TEST_F(TasksTest, PausedTasksKeepTheirDeadlinesAndRunOnceResumed) {
    AddShip(5050, 5050, 5050);
    InitializeShipMegaChunk(&SolarSystem.Ships[0]);
    PauseRender = 1;
    double parse = -1.0, link = -2.0, render = -3.0;
    DoParse(&parse);
    DoCpuGpuLink(&link);
    DoRender(&render);
    EXPECT_EQ(parse, -1.0);
    EXPECT_EQ(link, -2.0);
    EXPECT_EQ(render, -3.0);
    PauseRender = 0;
    DoParse(&parse);
    EXPECT_GE(parse, ParsePeriod); // the clock after the work plus the period
}

TEST_F(TasksTest, BusyMutexesMakeTasksDeclineAndKeepTheirDeadlines) {
    AddShip(5050, 5050, 5050);
    InitializeShipMegaChunk(&SolarSystem.Ships[0]);
    struct Case {
        const char* name;
        std::mutex* mutex;
        void (*task)(double*);
    } cases[] = {
        {"parse", &ParseMutex, DoParse},
        {"once per second", &ParseMutex, DoOncePerSecond},
        {"save", &ParseMutex, DoSingleSave},
        {"movement", &PlayerSpeedMutex, DoMovement},
        {"ship movement", &PlayerSpeedMutex, DoMovementBackend},
        {"gpu link", &ScreenDataSwapMutex, DoCpuGpuLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double deadline = 7.0;
        {
            HeldElsewhere busy(*c.mutex);
            c.task(&deadline);
        }
        EXPECT_EQ(deadline, 7.0);
    }
}

TEST_F(TasksTest, FrozenPlayerDropsGatheredThrustAndDeclines) {
    AddShip(5050, 5050, 5050);
    FreezePlayer = 1;
    TempPlayerSpeed[0] = 50.0f;
    TempPlayerSpeed[2] = -3.0f;
    CurrentPlayer.Being.VelocityX = 10;
    double deadline = 4.0;
    DoMovement(&deadline);
    EXPECT_EQ(deadline, 4.0);
    EXPECT_EQ(TempPlayerSpeed[0], 0.0f);
    EXPECT_EQ(TempPlayerSpeed[2], 0.0f);
    EXPECT_EQ(CurrentPlayer.Being.VelocityX, 10);
}

TEST_F(TasksTest, OncePerSecondTakesTheFrameRate) {
    AddShip(5050, 5050, 5050);
    RenderCounter = 57;
    double deadline = -1.0;
    DoOncePerSecond(&deadline);
    EXPECT_EQ(QuorvaneOptions.MeasuredFPS, 57);
    EXPECT_EQ(RenderCounter.load(), 0);
    EXPECT_GE(deadline, OncePerSecondPeriod);
}

TEST_F(TasksTest, HeartbeatFileHoldsTheFrameTotalAndHeapOfEverySecond) {
    AddShip(5050, 5050, 5050);
    const uint64_t before = RenderTotal.load();
    // The line is two fixed-width fields: the frame total and the bytes malloc has in use.
    auto fields = []() -> std::pair<uint64_t, uint64_t> {
        const std::string text = ReadFile("heartbeat");
        EXPECT_EQ(text.size(), 42u) << text;
        EXPECT_EQ(text.find_first_not_of("0123456789"), 20u) << text;
        EXPECT_EQ(text.substr(20, 1), " ");
        EXPECT_EQ(text.back(), '\n');
        return {std::stoull(text.substr(0, 20)), std::stoull(text.substr(21, 20))};
    };
    auto frames = [&] { return fields().first; };
    ASSERT_EQ(SetHeartbeatFile("heartbeat"), 1);
    EXPECT_EQ(frames(), before);
    double deadline = -1.0;
    for (uint8_t count : {57, 0, 255, 3}) {
        RenderCounter = count;
        DoOncePerSecond(&deadline);
    }
    EXPECT_EQ(frames(), before + 57 + 255 + 3);
    // A block the heap hands out shows in the second field until it is given back.
    const uint64_t heap = fields().second;
    constexpr size_t Held = 48u << 20;
    auto* block = static_cast<volatile char*>(malloc(Held));
    ASSERT_NE(block, nullptr);
    block[0] = 1;
    DoOncePerSecond(&deadline);
    EXPECT_GE(fields().second, heap + Held);
    free(const_cast<char*>(block));
    DoOncePerSecond(&deadline);
    EXPECT_LT(fields().second, heap + Held);
    const uint64_t total = before + 315;
    EXPECT_EQ(frames(), total);
    // A busy parse lock skips the second: the total and the file wait for the next one.
    RenderCounter = 9;
    {
        HeldElsewhere busy(ParseMutex);
        DoOncePerSecond(&deadline);
    }
    EXPECT_EQ(frames(), total);
    DoOncePerSecond(&deadline);
    EXPECT_EQ(frames(), total + 9);
    // Turned off, the file stays as it was; a path that cannot be opened is warned about.
    ASSERT_EQ(SetHeartbeatFile(nullptr), 1);
    RenderCounter = 5;
    DoOncePerSecond(&deadline);
    EXPECT_EQ(frames(), total + 9);
    EXPECT_EQ(RenderTotal.load(), total + 14);
    EXPECT_EQ(SetHeartbeatFile("missing/heartbeat"), 0);
    EXPECT_NE(ReadFile("errors.txt").find("WARN: Unable to open the heartbeat file missing/heartbeat: "),
              std::string::npos);
    RenderCounter = 1;
    DoOncePerSecond(&deadline);
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST_F(TasksTest, SlowTaskTimingsAreWrittenAtMostOnceASecondWithCountAndWorst) {
    auto lines = [](const std::string& label) {
        const std::string log = ReadFile("errors.txt");
        int count = 0;
        for (size_t at = log.find(label); at != std::string::npos; at = log.find(label, at + 1))
            count++;
        return count;
    };
    QuorvaneOptions.DebugInfo = 0;
    LogTaskTime("Quiet:", 10.0, 10.5);
    EXPECT_EQ(lines("Quiet:"), 0) << "nothing without the debug information";
    QuorvaneOptions.DebugInfo = 1;
    // 25 passes a second for three seconds, every fifth one slow (6 ms; the first 10 ms, one in
    // the second 30 ms): the first is written at once, then one line when a second has passed.
    for (int pass = 0; pass < 75; pass++) {
        const double start = 100.0 + pass * 0.04;
        const double took = pass % 5 ? 0.003 : pass == 0 ? 0.010 : pass == 30 ? 0.030 : 0.006;
        LogTaskTime("Timed:", start, start + took);
    }
    const std::string log = ReadFile("errors.txt");
    EXPECT_EQ(lines("Timed:"), 3) << log;
    const size_t first = log.find("info: Timed: 1 slow, worst 10 ms \n");
    const size_t second = log.find("info: Timed: 6 slow, worst 30 ms \n");
    const size_t third = log.find("info: Timed: 6 slow, worst 6 ms \n");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(second, std::string::npos) << log;
    EXPECT_NE(third, std::string::npos) << log;
    EXPECT_TRUE(first < second && second < third) << log;
    QuorvaneOptions.DebugInfo = 0;
}

TEST_F(TasksTest, PeriodicSaveWritesTheShipAndWaitsFiveMinutes) {
    Ship& ship = AddShip(5050, 5050, 5050);
    InitializeShipMegaChunk(&ship);
    std::filesystem::create_directory("saves");
    double deadline = -1.0;
    DoSingleSave(&deadline);
    // The task hands the copy to the save worker; the file is there once the worker is done.
    EXPECT_EQ(WaitForSaves(), 1);
    EXPECT_TRUE(std::filesystem::exists("saves/Default.sts"));
    EXPECT_GE(deadline, SavePeriod);
}

TEST_F(TasksTest, ShipMovementSubtractsEveryShipsVelocity) {
    Ship& first = AddShip(5050, 5050, 5050, 1000);
    first.VelocityX = 5;
    first.VelocityZ = -7;
    Ship& second = AddShip(10, 20, 15, 2000);
    second.VelocityY = 2;
    double deadline = 0.0;
    DoMovementBackend(&deadline);
    EXPECT_EQ(SolarSystem.Ships[0].PositionX, 995);
    EXPECT_EQ(SolarSystem.Ships[0].PositionZ, 1007);
    EXPECT_EQ(SolarSystem.Ships[1].PositionY, 1998);
}

TEST_F(TasksTest, ShipFinderSwitchesToTheShipAroundThePlayer) {
    AddShip(5000, 5010, 5005);
    AddShip(6000, 6010, 6005);
    PlacePlayerAt(6004.5f, 6004.5f, 6004.5f);
    WhichShipAreWeIn(&SolarSystem);
    EXPECT_EQ(CurrentPlayer.Being.ShipIndex, 1);
    EXPECT_NEAR(CurrentPlayer.Being.ShipRelX, 6004.5f, 0.01f);
    EXPECT_NE(ReadFile("errors.txt").find("info: Switching Ships \n"), std::string::npos);
}

TEST_F(TasksTest, ShipFinderKeepsTheShipWhenTheOtherIsFortyBlocksAway) {
    AddShip(5000, 5010, 5005);
    AddShip(5000, 5010, 5005);
    // Ship 1's box lies 40 blocks away on x only.
    SolarSystem.Ships[1].PositionX += 40 * 10000 + 11 * 10000;
    PlacePlayerAt(5100.5f, 5005.5f, 5005.5f); // 90 blocks beyond ship 0's box on x
    CurrentPlayer.Being.ShipIndex = 0;
    WhichShipAreWeIn(&SolarSystem);
    EXPECT_EQ(CurrentPlayer.Being.ShipIndex, 0);
    EXPECT_EQ(ReadFile("errors.txt").find("Switching Ships"), std::string::npos);
}

TEST_F(TasksTest, InsideTwoShipsChoosesTheNearerCentre) {
    AddShip(5000, 5020, 5002); // centre far from the player
    AddShip(5000, 5020, 5010); // centre near the player
    PlacePlayerAt(5011.5f, 5011.5f, 5011.5f);
    CurrentPlayer.Being.ShipIndex = 0;
    WhichShipAreWeIn(&SolarSystem);
    EXPECT_EQ(CurrentPlayer.Being.ShipIndex, 1);
    EXPECT_NE(ReadFile("errors.txt").find("*ERR: Inside two ships! \n"), std::string::npos);
}

TEST_F(TasksTest, ShipFinderReadsThePositionsOnlyOnceTheMovementLetsGo) {
    AddShip(5000, 5010, 5005);
    AddShip(6000, 6010, 6005);
    PlacePlayerAt(5004.5f, 5004.5f, 5004.5f);
    CurrentPlayer.Being.ShipIndex = 0;
    // A movement step holds the player's lock and carries the player into ship 1 meanwhile.
    std::unique_lock<std::mutex> movement(PlayerSpeedMutex);
    std::thread parse([] { WhichShipAreWeIn(&SolarSystem); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PlacePlayerAt(6004.5f, 6004.5f, 6004.5f);
    movement.unlock();
    parse.join();
    EXPECT_EQ(CurrentPlayer.Being.ShipIndex, 1);
    EXPECT_NEAR(CurrentPlayer.Being.ShipRelX, 6004.5f, 0.01f);
}

TEST_F(TasksTest, RenderViewIsTakenOnlyOnceTheMovementLetsGo) {
    CurrentPlayer.Being.ShipRelX = CurrentPlayer.Being.ShipRelY = CurrentPlayer.Being.ShipRelZ = 10.0f;
    CurrentPlayer.Being.ShipIndex = 0;
    // A movement step holds the player's lock and moves the player into ship 1 meanwhile: the pass
    // sees the player before the step or after it, never half of it.
    std::unique_lock<std::mutex> movement(PlayerSpeedMutex);
    RenderView view{};
    std::thread pass([&view] { view = TakeRenderView(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CurrentPlayer.Being.ShipRelX = 20.0f;
    CurrentPlayer.Being.ShipRelY = 21.0f;
    CurrentPlayer.Being.ShipRelZ = 22.0f;
    CurrentPlayer.Being.ShipIndex = 1;
    movement.unlock();
    pass.join();
    EXPECT_EQ(view.CameraX, 20.0f);
    EXPECT_EQ(view.CameraY, 21.0f);
    EXPECT_EQ(view.CameraZ, 22.0f);
    EXPECT_EQ(view.ShipIndex, 1);
}

} // namespace
