// The world and scene the renderer's tests draw: empty ships in SolarSystem, the scene's instance
// arrays, the free voxel list, and a player in play mode with the reticle off (so that no block
// preview joins the scene) whose view the parses and frames take. Shared by the voxel cache and
// upload unit tests and the GL pipeline tests; each test brings its own catalogue and places its
// own blocks. Depends on ship/world, ship/voxels, player/player, core/tasks (the mutexes the game's
// tasks hold) and render.
#pragma once

#include <cstdint>
#include <mutex>

#include <gtest/gtest.h>

#include "core/locks.h"
#include "player/player.h"
#include "render/frame.h"
#include "render/parse.h"
#include "render/scene.h"
#include "render/upload.h"
#include "render/view.h"
#include "ship/voxels.h"
#include "ship/world.h"

namespace scene_test {

class SceneWorld {
  public:
    // ships empty ships in SolarSystem, each with its first mega chunk, of which the first counted
    // count in ShipCount; the arrays of scene (none when it is null); the free voxels; the player.
    // Call it through ASSERT_NO_FATAL_FAILURE: it stops at the first step that fails.
    void Open(SceneRecord* scene, uint32_t ships = 1, uint16_t counted = 1) {
        InitializeSolarSystem(&SolarSystem);
        SolarSystem.Ships.resize(ships);
        SolarSystem.ShipCount = counted;
        for (uint32_t i = 0; i < ships; i++) {
            InitializeShip(&SolarSystem.Ships[i], i);
            ASSERT_NE(InitializeShipMegaChunk(&SolarSystem.Ships[i]), nullptr);
        }
        scene_ = scene;
        if (scene_) {
            ASSERT_EQ(InitializeScene(scene_), 1);
        }
        ASSERT_EQ(InitializeFreeVoxels(), 1);
        player = Player{};
        InitializePlayer(&player);
        player.Reticle.ReticleFlags |= ReticleOffBit;
        UIMode = UIModePlay;
    }
    // Frees everything Open made.
    void Close() {
        ReleaseFreeVoxels();
        if (scene_) ReleaseScene(scene_);
        scene_ = nullptr;
        for (Ship& s : SolarSystem.Ships)
            FreeShip(&s);
        SolarSystem.Ships.clear();
        SolarSystem.ShipCount = 0;
    }

    Ship* ShipAt(uint32_t i) { return &SolarSystem.Ships[i]; }
    // Puts the camera at a ship-relative position.
    void PlaceCamera(float x, float y, float z) {
        player.Being.ShipRelX = x;
        player.Being.ShipRelY = y;
        player.Being.ShipRelZ = z;
    }
    RenderView View() const { return ViewOf(player); }

    // One parse, one upload and one frame, drawn as the game's tasks do it: a frame first for the
    // view matrix the parse culls with, the parse under ParseMutex, the upload under
    // ScreenDataSwapMutex, then the frame that shows it. Needs a GL context.
    void DrawPass() {
        Render(View(), &QuorvaneOptions, 0.0, *scene_);
        {
            std::lock_guard<std::mutex> lock(ParseMutex);
            ParseScene(scene_, View());
        }
        {
            std::lock_guard<std::mutex> lock(ScreenDataSwapMutex);
            ASSERT_EQ(CpuToGpuLink(scene_), 1);
        }
        Render(View(), &QuorvaneOptions, 0.0, *scene_);
    }

    Player player{};

  private:
    SceneRecord* scene_ = nullptr;
};

} // namespace scene_test
