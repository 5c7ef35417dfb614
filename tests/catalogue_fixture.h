// The catalogues the tests run on (unit, GL, audio and end-to-end tests alike): small in-memory
// catalogues of a few materials and components built on one owner of the catalogue globals, the
// game's own catalogues loaded from the source tree's config/, the helpers that write small data
// files (3MP models, fixture copies) into a test's working directory, and the helpers that write
// blocks straight into a ship. Every catalogue replaces MaterialsArray, ComponentsArray and their
// counts in QuorvaneOptions while it lives and gives the previous ones back afterwards.
// Depends on the data loaders, the ship tree and GoogleTest.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/graphics3mp.h"
#include "data/language.h"
#include "data/materials.h"
#include "ship/world.h"
#include "testutil.h"

// ---------------------------------------------------------------------------------------------
// In-memory catalogues

// Graphic index of model voxel (x, y, z).
inline int VoxelIndex(int x, int y, int z) {
    return x + 16 * y + 256 * z;
}

// The voxel of a component model at model voxel (x, y, z).
using ModelRule = std::function<GraphicVoxel(int x, int y, int z)>;

// How a test component's culled model is made: none at all, a copy of the model, the model itself
// (one array for both), or the real culling (so that builds walk real skip counts).
enum class Culling { None, Copy, Shared, Real };

// The default options, keeping the counts of the catalogue a suite loaded once for all its tests.
inline void SetDefaultOptionsKeepingCatalogues() {
    const uint8_t materials = QuorvaneOptions.MaterialCount;
    const uint16_t components = QuorvaneOptions.ComponentCount;
    SetDefaultOptions(&QuorvaneOptions);
    QuorvaneOptions.MaterialCount = materials;
    QuorvaneOptions.ComponentCount = components;
}

// Zeroed tables with entries 0 .. end (index end is the terminator, as start-up leaves it), filled
// by the catalogue that derives from it. Frees every model and name it holds at the end.
class TestCatalogue {
  public:
    TestCatalogue(uint16_t materialEnd, uint16_t componentEnd)
        : materialEnd_(materialEnd),
          componentEnd_(componentEnd), saved_{MaterialsArray, ComponentsArray, QuorvaneOptions.MaterialCount,
                                              QuorvaneOptions.ComponentCount} {
        MaterialsArray = static_cast<Material*>(calloc(materialEnd + 1u, sizeof(Material)));
        ComponentsArray = static_cast<Component*>(calloc(componentEnd + 1u, sizeof(Component)));
        QuorvaneOptions.MaterialCount = static_cast<uint8_t>(materialEnd);
        QuorvaneOptions.ComponentCount = componentEnd;
    }
    ~TestCatalogue() {
        for (int i = 0; i <= componentEnd_; i++) {
            Component& c = ComponentsArray[i];
            if (c.culledGraphic != c.graphic) free(c.culledGraphic);
            free(c.graphic);
            free(c.name);
        }
        for (int i = 0; i <= materialEnd_; i++)
            free(MaterialsArray[i].name);
        free(MaterialsArray);
        free(ComponentsArray);
        MaterialsArray = saved_.materials;
        ComponentsArray = saved_.components;
        QuorvaneOptions.MaterialCount = saved_.materialCount;
        QuorvaneOptions.ComponentCount = saved_.componentCount;
    }
    TestCatalogue(const TestCatalogue&) = delete;
    TestCatalogue& operator=(const TestCatalogue&) = delete;

    static Material& SetMaterial(uint16_t index, uint16_t id, uint16_t density, uint8_t r, uint8_t g,
                                 uint8_t b, uint8_t opacity) {
        Material& m = MaterialsArray[index];
        m.id = id;
        m.density = density;
        m.red = r;
        m.green = g;
        m.blue = b;
        m.opacity = opacity;
        return m;
    }
    // A component whose model voxels come from the rule.
    static Component& SetComponent(uint16_t index, uint16_t id, uint8_t fill, const ModelRule& model,
                                   Culling culling) {
        Component& c = ComponentsArray[index];
        c.id = id;
        c.fillPercent = fill;
        c.graphic = static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
        for (int i = 0; i < GraphicVoxelCount; i++)
            c.graphic[i] = model(i % 16, (i / 16) % 16, i / 256);
        switch (culling) {
        case Culling::None:
            break;
        case Culling::Copy:
            c.culledGraphic = static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
            std::memcpy(c.culledGraphic, c.graphic, GraphicVoxelCount * sizeof(GraphicVoxel));
            break;
        case Culling::Shared:
            c.culledGraphic = c.graphic;
            break;
        case Culling::Real:
            c.culledGraphic = static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
            CullGraphicData(c.graphic, c.culledGraphic, &c.surfaceOpaqueCount, &c.surfaceTranslucentCount);
            break;
        }
        return c;
    }

  private:
    uint16_t materialEnd_, componentEnd_;
    struct Saved {
        Material* materials;
        Component* components;
        uint8_t materialCount;
        uint16_t componentCount;
    } saved_;
};

// Writes a block straight into a cell (allocating its path, filling its position), without
// lighting or visibility; returns the record.
inline Block* PutBlock(Ship* ship, uint16_t x, uint16_t y, uint16_t z, uint16_t material, uint16_t component,
                       uint8_t rotation = 2, uint8_t spin = 1, uint8_t kind = KindIntact) {
    Chunk* chunk = AllocateShipPath(x, y, z, ship);
    EXPECT_NE(chunk, nullptr);
    const CellPath p = ShipCellPath(x, y, z);
    Block& b = chunk->Blocks[p.Block];
    b = Block{};
    b.Kind = kind;
    b.Rotation = rotation;
    b.Spin = spin;
    b.Material = material;
    b.Component = component;
    b.Temperature = 800;
    ShipFillBlockPos(p.Mega, p.Super, p.Chunk, p.Block, ship);
    return &b;
}

// The records of a cell, or null where it holds none.
inline Block* BlockOf(Ship* ship, uint16_t x, uint16_t y, uint16_t z) {
    Block* b;
    GraphicBlock* g;
    return ReturnBlocks(x, y, z, &b, &g, ship) ? b : nullptr;
}
inline GraphicBlock* GraphicOf(Ship* ship, uint16_t x, uint16_t y, uint16_t z) {
    Block* b;
    GraphicBlock* g;
    return ReturnBlocks(x, y, z, &b, &g, ship) ? g : nullptr;
}

// The tiny catalogue (three materials, three components with simple voxel models) and a small
// fixture ship, for the tests of the voxel test, the ray casts, the statistics, the player rules
// and the GUI.
namespace tiny {

// Material indices.
inline constexpr uint16_t Heavy = 1;      // density 100, colour (200, 100, 50)
inline constexpr uint16_t Weightless = 2; // density 0
inline constexpr uint16_t Foam = 3;       // density 30, colour (10, 20, 30)
// Component indices.
inline constexpr uint16_t Full = 1;  // every voxel solid, fill 100
inline constexpr uint16_t Half = 2;  // the voxels with model X < 8 solid, fill 50
inline constexpr uint16_t Empty = 3; // no voxel, fill 1
// First indices past the loaded entries (the terminators).
inline constexpr uint16_t MaterialEnd = 4, ComponentEnd = 4;

class Catalogue : public TestCatalogue {
  public:
    Catalogue() : TestCatalogue(MaterialEnd, ComponentEnd) {
        SetMaterial(Heavy, Heavy, 100, 200, 100, 50, 255);
        SetMaterial(Weightless, Weightless, 0, 90, 90, 90, 255);
        SetMaterial(Foam, Foam, 30, 10, 20, 30, 255);
        SetSolid(Full, 100, [](int, int, int) { return true; });
        SetSolid(Half, 50, [](int x, int, int) { return x < 8; });
        SetSolid(Empty, 1, [](int, int, int) { return false; });
    }

  private:
    static void SetSolid(uint16_t index, uint8_t fill, const std::function<bool(int, int, int)>& solid) {
        SetComponent(
            index, index, fill,
            [&](int x, int y, int z) {
                return solid(x, y, z) ? GraphicVoxel{60, 60, 60, 255, 0} : GraphicVoxel{};
            },
            Culling::None);
    }
};

// A ship with a block tree, freed at the end of the test.
class FixtureShip {
  public:
    FixtureShip() {
        InitializeShip(&ship, 0);
        EXPECT_NE(InitializeShipMegaChunk(&ship), nullptr);
    }
    ~FixtureShip() { FreeShip(&ship); }
    FixtureShip(const FixtureShip&) = delete;
    FixtureShip& operator=(const FixtureShip&) = delete;

    // Writes a block into a cell, allocating its path; returns the record.
    Block* Put(uint16_t x, uint16_t y, uint16_t z, uint16_t material = Heavy, uint16_t component = Full,
               uint8_t rotation = 2, uint8_t spin = 1, uint8_t kind = KindIntact) {
        return PutBlock(&ship, x, y, z, material, component, rotation, spin, kind);
    }
    // The GraphicBlock of a cell whose chunk exists.
    GraphicBlock* Graphic(uint16_t x, uint16_t y, uint16_t z) {
        CellPath p = ShipCellPath(x, y, z);
        return GraphicAt(ship.MegaChunks[p.Mega].SuperChunks[p.Super].Chunks[p.Chunk], p.Block);
    }
    // Marks one voxel (graphic index) of a cell's block destroyed and the block damaged.
    void Destroy(uint16_t x, uint16_t y, uint16_t z, int index) {
        GraphicBlock* g = Graphic(x, y, z);
        if (!DamageOf(*g)) {
            ASSERT_TRUE(SetDamage(*g, static_cast<uint8_t*>(calloc(512, 1))));
        }
        DamageOf(*g)[index / 8] |= static_cast<uint8_t>(1u << (index % 8));
    }

    Ship ship{};
};

} // namespace tiny

// The catalogue of the ship-model tests (visibility, lighting, placement rules, checks): a few
// materials (opaque and translucent), components with given ids, light colours and kinds, and
// models (a full cube, an empty one, a thin rod, translucent and material-coloured cubes), each
// its own culled model.
namespace ship_test {

// Material indices.
enum FixtureMaterial : uint16_t { MatSteel = 1, MatGlass = 2, MatCount = 3 };

// Component indices.
enum FixtureComponent : uint16_t {
    CompPlating = 1,       // id 2, full cube: closes its faces
    CompLamp = 2,          // id 10, full cube, light (200, 150, 100)
    CompLampBlue = 3,      // id 11, full cube, light (20, 40, 250)
    CompRod = 4,           // id 310, a thin rod along y: a partial shape
    CompOpen = 5,          // id 21, empty graphic: never hides a face
    CompSingleAnim = 6,    // id 100, kind "singleanim"
    CompAnimBase = 7,      // id 101, the first frame of an animation (followed by a frame)
    CompAnimFrame = 8,     // id 102, kind "animation", variantOffset -1
    CompRemoveIt = 9,      // id 9
    CompTranslucent = 10,  // id 40, full cube of alpha 100
    CompMaterialCube = 11, // id 41, full cube of alpha 254 (material colour)
    CompLastAnim = 12,     // id 103, the last component, kind "plain"; nothing follows it
    CompCount = 13,
};

class Catalogue : public TestCatalogue {
  public:
    Catalogue() : TestCatalogue(MatCount, CompCount) {
        SetMaterial(MatSteel, 1, 0, 200, 0, 0, 255);
        SetMaterial(MatGlass, 2, 0, 0, 0, 0, 100);
        Add(CompPlating, 2, Shape::Full, "plating");
        Add(CompLamp, 10, Shape::Full, "light", 0, 200, 150, 100);
        Add(CompLampBlue, 11, Shape::Full, "light", 0, 20, 40, 250);
        Add(CompRod, 310, Shape::Rod, "bone");
        Add(CompOpen, 21, Shape::Empty, "wire");
        Add(CompSingleAnim, 100, Shape::Full, "singleanim");
        Add(CompAnimBase, 101, Shape::Full, "door");
        Add(CompAnimFrame, 102, Shape::Full, "animation", -1);
        Add(CompRemoveIt, 9, Shape::Full, "plain");
        Add(CompTranslucent, 40, Shape::Translucent, "plain");
        Add(CompMaterialCube, 41, Shape::MaterialColoured, "plain");
        Add(CompLastAnim, 103, Shape::Full, "plain");
    }

  private:
    enum class Shape { Empty, Full, Rod, Translucent, MaterialColoured };

    static void Add(uint16_t index, uint16_t id, Shape shape, const char* kind, int8_t variantOffset = 0,
                    uint8_t r = 0, uint8_t g = 0, uint8_t b = 0) {
        Component& c = SetComponent(
            index, id, 100,
            [shape](int x, int, int z) {
                GraphicVoxel v{90, 90, 90, 0, 0};
                switch (shape) {
                case Shape::Empty:
                    break;
                case Shape::Full:
                    v.alpha = 255;
                    break;
                case Shape::Rod: // along y, two voxels thick
                    if (x >= 7 && x <= 8 && z >= 7 && z <= 8) v.alpha = 255;
                    break;
                case Shape::Translucent:
                    v.alpha = 100;
                    break;
                case Shape::MaterialColoured:
                    v.alpha = 254;
                    break;
                }
                return v;
            },
            Culling::Shared);
        c.lightRed = r;
        c.lightGreen = g;
        c.lightBlue = b;
        strncpy(c.kind, kind, sizeof c.kind - 1);
        c.variantOffset = variantOffset;
        c.overlayCode = 255;
    }
};

} // namespace ship_test

// The catalogue of the voxel cache, scene parse and upload tests (unit and GL tests), culled with
// the real culling so that builds walk real skip counts, and helpers for their light lists and
// cache entries.
namespace render_test {

// Material indices.
inline constexpr uint16_t MatSteel = 1; // (200, 100, 40), opaque
inline constexpr uint16_t MatGlass = 2; // (100, 150, 200), opacity 100
inline constexpr uint16_t MatBlack = 3; // (0, 0, 0), opaque
inline constexpr uint16_t MaterialEnd = 4;

// Component indices.
enum : uint16_t {
    CompReticle = 1,    // id 1: full opaque cube of colour (200, 100, 40)
    CompPlating = 2,    // id 2: full cube of alpha 254 (material colour, full brightness); closes its faces
    CompLamp = 3,       // id 10: full opaque cube, light (255, 255, 255)
    CompGlassCube = 4,  // id 40: full cube of alpha 100, colour (90, 90, 90)
    CompMarker = 5,     // id 300: the single voxel (1, 2, 3), colour (200, 100, 40)
    CompFirstVoxel = 6, // id 301: the single voxel 0, colour (200, 100, 40)
    CompMixed = 7,  // id 302: voxel (0,0,0) opaque red 200, (1,0,0) alpha 150 red 100, (0,1,0) alpha 151 red
                    // 50, (0,0,1) alpha 1
    CompAnim1 = 8,  // id 500: full opaque cube of red 100, next frame +1, duration 2
    CompAnim2 = 9,  // id 501: red 150, next frame +1, duration 2
    CompAnim3 = 10, // id 502: red 200, ring closes -2, duration 2
    ComponentEnd = 11,
};

class RenderCatalogue : public TestCatalogue {
  public:
    RenderCatalogue() : TestCatalogue(MaterialEnd, ComponentEnd) {
        SetMaterial(MatSteel, MatSteel, 100, 200, 100, 40, 255);
        SetMaterial(MatGlass, MatGlass, 100, 100, 150, 200, 100);
        SetMaterial(MatBlack, MatBlack, 100, 0, 0, 0, 255);
        const GraphicVoxel steel{40, 100, 200, 255, 0};
        Set(CompReticle, 1, [&](int, int, int) { return steel; });
        Set(CompPlating, 2, [](int, int, int) { return GraphicVoxel{255, 255, 255, 254, 0}; });
        Component& lamp = Set(CompLamp, 10, [](int, int, int) {
            return GraphicVoxel{240, 240, 240, 255, 0};
        });
        lamp.lightRed = lamp.lightGreen = lamp.lightBlue = 255;
        Set(CompGlassCube, 40, [](int, int, int) { return GraphicVoxel{90, 90, 90, 100, 0}; });
        Set(CompMarker, 300,
            [&](int x, int y, int z) { return x == 1 && y == 2 && z == 3 ? steel : GraphicVoxel{}; });
        Set(CompFirstVoxel, 301,
            [&](int x, int y, int z) { return x == 0 && y == 0 && z == 0 ? steel : GraphicVoxel{}; });
        Set(CompMixed, 302, [](int x, int y, int z) {
            if (x == 0 && y == 0 && z == 0) return GraphicVoxel{0, 0, 200, 255, 0};
            if (x == 1 && y == 0 && z == 0) return GraphicVoxel{0, 0, 100, 150, 0};
            if (x == 0 && y == 1 && z == 0) return GraphicVoxel{0, 0, 50, 151, 0};
            if (x == 0 && y == 0 && z == 1) return GraphicVoxel{0, 0, 250, 1, 0};
            return GraphicVoxel{};
        });
        const uint8_t reds[3] = {100, 150, 200};
        const int8_t links[3] = {1, 1, -2};
        for (int i = 0; i < 3; i++) {
            const uint8_t red = reds[i];
            Component& frame = Set(static_cast<uint16_t>(CompAnim1 + i), static_cast<uint16_t>(500 + i),
                                   [red](int, int, int) {
                                       return GraphicVoxel{0, 0, red, 255, 0};
                                   });
            frame.overlayOffset = links[i];
            frame.overlayCode = 2;
        }
    }

  private:
    static Component& Set(uint16_t index, uint16_t id, const ModelRule& model) {
        Component& c = SetComponent(index, id, 100, model, Culling::Real);
        c.overlayCode = 255;
        return c;
    }
};

// Appends a light entry to a cell's list (as the lighting code stores them: malloc'ed).
inline void AddLightEntry(GraphicBlock* g, int8_t dx, int8_t dy, int8_t dz, uint8_t r, uint8_t gr,
                          uint8_t b) {
    g->Lights = static_cast<Light*>(realloc(g->Lights, (g->LightCount + 1u) * sizeof(Light)));
    g->Lights[g->LightCount++] = Light{dx, dy, dz, r, gr, b, 0};
}

// The entries of a cache list as (cell x, y, z, graphic index, r, g, b, a).
struct Entry {
    int X, Y, Z;
    int Index;
    uint8_t R, G, B, A;
};
inline std::vector<Entry> Entries(const VoxelCache& list) {
    std::vector<Entry> out;
    for (int i = 0; i < list.Count; i++) {
        const uint8_t* p = list.Positions + 6 * i;
        const uint8_t* c = list.Colors + 4 * i;
        out.push_back(Entry{p[0] & 31, p[1] & 31, p[2] & 31, p[4] | (p[5] << 8), c[0], c[1], c[2], c[3]});
    }
    return out;
}

} // namespace render_test

// Catalogues for the tests of ship-wide work (saves, asteroids): opaque materials 1..m with the
// densities given, and one component per id given, in that order from index 1, each half filled
// with empty models.
class MemoryCatalogues : public TestCatalogue {
  public:
    MemoryCatalogues(int materials, const std::vector<uint16_t>& ids,
                     const std::function<uint16_t(int)>& density)
        : TestCatalogue(static_cast<uint16_t>(materials + 1), static_cast<uint16_t>(ids.size() + 1)) {
        for (int i = 1; i <= materials; i++)
            SetMaterial(static_cast<uint16_t>(i), static_cast<uint16_t>(i), density(i), 0, 0, 0, 255);
        for (size_t i = 0; i < ids.size(); i++)
            SetComponent(
                static_cast<uint16_t>(i + 1), ids[i], 50, [](int, int, int) { return GraphicVoxel{}; },
                Culling::Copy);
    }

    // Makes the component at index emit white light of that level.
    static void MakeLamp(int index, uint8_t level) {
        Component& c = ComponentsArray[index];
        c.lightRed = c.lightGreen = c.lightBlue = level;
    }
};

// ---------------------------------------------------------------------------------------------
// The game's own catalogues

// Loads the game's own catalogues and component models (config/ of the source tree, whose models
// the build generates) into the catalogue globals and their counts in QuorvaneOptions, and
// releases them again.
class RealCatalogue {
  public:
    static void Load() {
        namespace fs = std::filesystem;
        const fs::path config = fs::path(QUORVANE_SOURCE_DIR) / "config";
        ASSERT_TRUE(fs::exists(config / "text/components")) << "no components catalogue in the source tree";
        ASSERT_TRUE(fs::is_directory(config / "graphics/components"))
            << "the component models were not generated";
        const fs::path previous = fs::current_path();
        std::string dir = (fs::temp_directory_path() / "quorvane-catalogue-XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        fs::current_path(dir);
        // The loaders only read, so the source tree's config/ is used in place.
        fs::create_directory_symlink(config, "config");
        InitErrorSystem();
        const bool loaded = InitializeMaterialsArray() && InitializeComponentsArray();
        fs::current_path(previous);
        fs::remove_all(dir);
        ASSERT_TRUE(loaded) << "the game's catalogues did not load";
    }
    static void Release() {
        ReleaseMaterials();
        ReleaseComponents();
        QuorvaneOptions.MaterialCount = 0;
        QuorvaneOptions.ComponentCount = 0;
    }
    // The table index of the component with this id (0 when there is none).
    static uint16_t Component(uint16_t id) {
        for (int i = 1; i < QuorvaneOptions.ComponentCount; i++)
            if (ComponentsArray[i].id == id) return static_cast<uint16_t>(i);
        ADD_FAILURE() << "no component with id " << id;
        return 0;
    }
    static uint16_t Material(uint16_t id) {
        for (int i = 1; i < QuorvaneOptions.MaterialCount; i++)
            if (MaterialsArray[i].id == id) return static_cast<uint16_t>(i);
        ADD_FAILURE() << "no material with id " << id;
        return 0;
    }
    // The id of the component at a table index.
    static uint16_t IdOf(uint16_t index) { return ComponentsArray[index].id; }
};

// ---------------------------------------------------------------------------------------------
// Data files written by the tests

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

// A test of the data loaders in a fresh working directory with a fresh log, default options and no
// catalogues; the catalogue globals and the language lines are released afterwards.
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
