// The ship-model tests' base: a fresh temporary directory (so "errors.txt" holds the test's own
// messages), default options, the ship-model catalogue of the catalogue fixture and an empty ship.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "ship/world.h"
#include "testutil.h"

class ShipFixture : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        QuorvaneOptions.ExperimentalLight = 0;
        QuorvaneOptions.HudOff = 0;
        catalogue_ = std::make_unique<ship_test::Catalogue>();
        InitializeShip(&ship_, 0);
        ASSERT_NE(InitializeShipMegaChunk(&ship_), nullptr);
    }

    void TearDown() override {
        FreeShip(&ship_);
        catalogue_.reset();
        TempDirTest::TearDown();
    }

    // An intact block of the fixture catalogue.
    static Block MakeBlock(uint16_t material, uint16_t component, uint8_t rotation = 2, uint8_t spin = 1) {
        Block b{};
        b.Kind = KindIntact;
        b.Rotation = rotation;
        b.Spin = spin;
        b.Material = material;
        b.Component = component;
        return b;
    }

    Block* BlockAt(uint16_t x, uint16_t y, uint16_t z) { return BlockOf(&ship_, x, y, z); }
    GraphicBlock* GraphicAt(uint16_t x, uint16_t y, uint16_t z) { return GraphicOf(&ship_, x, y, z); }

    // The log written so far.
    std::string Log() { return ReadFile("errors.txt"); }

    Ship ship_{};
    std::unique_ptr<ship_test::Catalogue> catalogue_;
};
