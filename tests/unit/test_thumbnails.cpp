// The library's thumbnails: made from the saved file (a picture of the right size that is not
// the background alone, and the block count, mass and size beside it), stale once the ship is
// saved again, and made by the worker on request.
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "persistence/library.h"
#include "persistence/tightsave.h"
#include "picture/thumbnails.h"
#include "render/images.h"
#include "ship/put.h"
#include "ship_fixture.h"

namespace fs = std::filesystem;

namespace {

class ThumbnailTest : public ShipFixture {
  protected:
    void SetUp() override {
        ShipFixture::SetUp();
        fs::create_directories("saves");
        ship_.Name = "Hull";
        for (int x = 0; x < 3; x++)
            ShipPutNoNetwork(MakeBlock(ship_test::MatSteel, ship_test::CompPlating),
                             static_cast<uint16_t>(4000 + x), 4000, 4000, &ship_);
        ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/Hull.sts", &ship_), 1);
        // The ship's file an hour old, so that a thumbnail made now is newer.
        const time_t hourAgo = time(nullptr) - 3600;
        struct utimbuf times {
            hourAgo, hourAgo
        };
        ASSERT_EQ(utime("saves/Hull.sts", &times), 0);
    }
};

TEST_F(ThumbnailTest, MadeFromTheFileAndStaleAfterTheNextSave) {
    ShipSummary summary{};
    EXPECT_FALSE(ThumbnailFresh("saves", "Hull"));
    EXPECT_FALSE(ReadShipSummary("saves", "Hull", &summary));
    std::string why;
    ASSERT_EQ(MakeThumbnail("saves", "Hull", &why), 1) << why;
    EXPECT_TRUE(ThumbnailFresh("saves", "Hull"));
    ASSERT_TRUE(ReadShipSummary("saves", "Hull", &summary));
    EXPECT_EQ(summary.Blocks, 3u);
    EXPECT_GE(summary.Mass, 0.0);
    EXPECT_EQ(summary.Size[0], 3);
    EXPECT_EQ(summary.Size[1], 1);
    EXPECT_EQ(summary.Size[2], 1);
    // A picture of ThumbnailSize pixels square that the GUI's loader reads, with the ship on it.
    std::vector<uint8_t> pixels(static_cast<size_t>(ThumbnailSize) * ThumbnailSize * 4);
    ASSERT_TRUE(LoadPNG(pixels.data(), pixels.size(), ThumbnailPath("saves", "Hull").c_str()));
    std::set<uint32_t> colours;
    for (size_t i = 0; i < pixels.size(); i += 4)
        colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
    EXPECT_GT(colours.size(), 2u) << "more than the background";
    // Saved again: stale until it is made again.
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/Hull.sts", &ship_), 1);
    EXPECT_FALSE(ThumbnailFresh("saves", "Hull"));
    EXPECT_FALSE(ReadShipSummary("saves", "Hull", &summary));
    // The worker makes it on request.
    RequestThumbnail("saves", "Hull");
    WaitForThumbnails();
    EXPECT_TRUE(ThumbnailFresh("saves", "Hull"));
    for (const auto& entry : fs::directory_iterator("saves/thumbnails"))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    // A damaged file gets no thumbnail and says why.
    WriteFile("saves/Broken.sts", "not a ship");
    EXPECT_EQ(MakeThumbnail("saves", "Broken", &why), 0);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(ThumbnailFresh("saves", "Broken"));

    // Stopped (as the game does before it releases the catalogues), the worker takes no more.
    ASSERT_EQ(QuorvaneShipSaveTightInternal("saves/Hull.sts", &ship_), 1);
    StopThumbnails();
    RequestThumbnail("saves", "Hull");
    WaitForThumbnails();
    EXPECT_FALSE(ThumbnailFresh("saves", "Hull"));
}

} // namespace
