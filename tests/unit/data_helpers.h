// Helpers for the game-data tests: catalogue fixtures copied into the test's working directory,
// 3MP models written from a voxel rule, the log read back, and a test base that releases the
// catalogue globals afterwards.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/graphics3mp.h"
#include "data/language.h"
#include "data/materials.h"
#include "testutil.h"

// Bytes 0-3 (blue, green, red, alpha) of the voxel at x, y, z, packed little-endian.
using VoxelRule = std::function<uint32_t(int x, int y, int z)>;

inline uint32_t Bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    return b | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
           static_cast<uint32_t>(a) << 24;
}

// The bytes of a 3MP file: the header fields given, then the 4096 voxels of rule.
inline std::string Make3mp(const VoxelRule& rule, uint32_t version = 2, uint32_t sx = 16, uint32_t sy = 16,
                           uint32_t sz = 16, uint8_t compressed = 0) {
    std::string bytes = "3MP";
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    put(version);
    put(sx);
    put(sy);
    put(sz);
    put(7);
    put(8);
    put(9);
    bytes.push_back(static_cast<char>(compressed));
    for (int z = 0; z < 16; z++)
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                put(rule(x, y, z));
    return bytes;
}

// Writes config/graphics/components/<name>.3mp in the working directory.
inline void WriteGraphic(const std::string& name, const VoxelRule& rule) {
    WriteFile("config/graphics/components/" + name + ".3mp", Make3mp(rule));
}

inline uint32_t EmptyVoxels(int, int, int) {
    return 0;
}
inline uint32_t FullVoxels(int, int, int) {
    return Bgra(10, 20, 30, 255);
}

// Copies tests/fixtures/data/<name> to path in the working directory.
inline void CopyDataFixture(const std::string& name, const std::string& path) {
    WriteFile(path, ReadFile(Fixture("data/" + name)));
}

// The log written so far in the working directory.
inline std::string Log() {
    return ReadFile("errors.txt");
}

// A test in a fresh working directory with a fresh log, default options and no catalogues; the
// catalogue globals and the language lines are released afterwards.
class DataTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        ReleaseMaterials();
        ReleaseComponents();
    }
    void TearDown() override {
        ReleaseMaterials();
        ReleaseComponents();
        for (char*& line : LanguageArray) {
            free(line);
            line = nullptr;
        }
        TempDirTest::TearDown();
    }
    // Zeroed tables of the sizes start-up allocates.
    void AllocateMaterials() {
        MaterialsArray = static_cast<Material*>(calloc(MaterialsAllocated, sizeof(Material)));
    }
    void AllocateComponents() {
        ComponentsArray = static_cast<Component*>(calloc(ComponentsAllocated, sizeof(Component)));
    }
};
