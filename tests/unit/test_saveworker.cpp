// The save worker: what it writes is the state at the request, the newest request wins however
// the requests interleave, the periodic request declines while the ship is busy, and a failed
// write is reported by the wait.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/locks.h"
#include "persistence/saveworker.h"
#include "persistence/tightsave.h"
#include "ship/put.h"
#include "ship_fixture.h"

namespace fs = std::filesystem;

namespace {

class SaveWorkerTest : public ShipFixture {
  protected:
    void SetUp() override {
        ShipFixture::SetUp();
        fs::create_directories("saves");
        ship_.FileName = "Default";
        ship_.Name = "Worker";
    }
    void TearDown() override {
        // Nothing of this test may still be written once its directory goes.
        WaitForSaves();
        ShipFixture::TearDown();
    }

    // The number of blocks the file at path loads, or -1 when it does not load.
    static int LoadedBlocks(const char* path) {
        Ship loaded{};
        InitializeShip(&loaded, 0);
        InitializeShipMegaChunk(&loaded);
        TightLoadReport report{};
        const int result = QuorvaneShipLoadTight(&loaded, path, 1, 0, &report);
        FreeShip(&loaded);
        return result && !TightLoadDamaged(report) ? static_cast<int>(report.BlocksLoaded) : -1;
    }

    void Put(int i) {
        ShipPutNoNetwork(MakeBlock(ship_test::MatSteel, ship_test::CompPlating),
                         static_cast<uint16_t>(4000 + i % 30), static_cast<uint16_t>(4000 + i / 30), 4000,
                         &ship_);
    }
};

TEST_F(SaveWorkerTest, WritesTheShipAsItWasWhenAsked) {
    for (int i = 0; i < 5; i++)
        Put(i);
    ASSERT_EQ(QueueShipSave(&ship_), 1);
    // Changed at once after the request: the save still holds the five blocks asked for.
    for (int i = 5; i < 300; i++)
        Put(i);
    EXPECT_EQ(WaitForSaves(), 1);
    EXPECT_EQ(LoadedBlocks("saves/Default.sts"), 5);
    ASSERT_EQ(QueueShipSaveAt("saves/Other.sts", &ship_), 1);
    EXPECT_EQ(WaitForSaves(), 1);
    EXPECT_EQ(LoadedBlocks("saves/Other.sts"), 300);
    EXPECT_EQ(LoadedBlocks("saves/Default.sts"), 5);
}

TEST_F(SaveWorkerTest, TheNewestRequestWinsWhateverTheInterleaving) {
    constexpr int Placed = 400;
    std::atomic<bool> done{false};
    // One thread places and asks for a save after each block, another asks for periodic saves
    // meanwhile: whichever copies are written or superseded, the last request's state is on disk.
    std::thread placer([&] {
        for (int i = 0; i < Placed; i++) {
            Put(i);
            EXPECT_EQ(QueueShipSave(&ship_), 1);
        }
        done = true;
    });
    int periodic = 0;
    while (!done) {
        if (QueueShipSaveTry(&ship_) == 1) periodic++;
    }
    placer.join();
    EXPECT_EQ(WaitForSaves(), 1);
    EXPECT_EQ(LoadedBlocks("saves/Default.sts"), Placed);
    EXPECT_GT(periodic, 0);
    // No temporary file is left beside the save.
    int files = 0;
    for (const auto& entry : fs::directory_iterator("saves")) {
        EXPECT_EQ(entry.path().filename(), "Default.sts");
        files++;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(SaveWorkerTest, PeriodicRequestDeclinesWhileTheShipIsBusy) {
    Put(0);
    for (std::mutex* m : {&ParseMutex, &HeatMutex}) {
        HeldElsewhere held(*m);
        EXPECT_EQ(QueueShipSaveTry(&ship_), TightSaveBusy);
    }
    EXPECT_EQ(WaitForSaves(), 1);
    EXPECT_FALSE(fs::exists("saves/Default.sts"));
    EXPECT_EQ(QueueShipSaveTry(&ship_), 1);
    EXPECT_EQ(WaitForSaves(), 1);
    EXPECT_EQ(LoadedBlocks("saves/Default.sts"), 1);
}

TEST_F(SaveWorkerTest, FailuresAreReportedOnceAndNothingIsHandedOverForABadName) {
    Put(0);
    ASSERT_EQ(QueueShipSaveAt("missing/Default.sts", &ship_), 1);
    EXPECT_EQ(WaitForSaves(), 0);
    EXPECT_NE(Log().find("Unable to save ship to missing/Default.sts"), std::string::npos);
    // The failure was reported; the next good save waits clean.
    ASSERT_EQ(QueueShipSave(&ship_), 1);
    EXPECT_EQ(WaitForSaves(), 1);
    ship_.Name = std::string(65, 'n');
    EXPECT_EQ(QueueShipSave(&ship_), 0);
    EXPECT_EQ(QueueShipSaveTry(&ship_), 0);
    EXPECT_NE(Log().find("Ship name's too long to save."), std::string::npos);
    EXPECT_EQ(WaitForSaves(), 1);
    EXPECT_EQ(LoadedBlocks("saves/Default.sts"), 1);
}

} // namespace
