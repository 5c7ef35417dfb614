// The camera-facing voxel draw against the instanced cube strip it replaces: its faces are the
// strip's own triangles, six a voxel instead of twelve (less the faces the voxel cache marks as
// covered by a voxel of the same block), and every frame of
// a fixed scene comes out the same both ways (within one unit per channel where the driver rounds
// differently): hand-made voxels of every size all around the camera, translucent ones over each
// other, the camera inside a voxel and in line with faces, under the flashlight (per voxel and per
// pixel) and the starlight; and a ship parsed by the game's own pipeline at full and at reduced
// detail with another ship beside it. The frames of both draws are saved under the build tree.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <GL/glew.h>

#include "catalogue_fixture.h"
#include "core/options.h"
#include "glharness.h"
#include "player/player.h"
#include "render/frame.h"
#include "render/glutil.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/sky.h"
#include "render/window.h"
#include "scene_fixture.h"
#include "ship/put.h"
#include "ship/visibility.h"
#include "world/asteroid.h"

namespace {

// How two frames of the same size differ: the pixels that differ at all, those that differ by more
// than one unit in a colour channel, and where the first few of those are.
struct FrameDifference {
    int pixels = 0;
    int beyondOne = 0;
    std::string where;
};

FrameDifference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width) {
    FrameDifference d;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        int here = 0;
        for (size_t k = 0; k < 3; k++)
            here = std::max(here, std::abs(static_cast<int>(a[i + k]) - static_cast<int>(b[i + k])));
        d.pixels += here > 0;
        if (here > 1 && d.beyondOne++ < 8)
            d.where += " (" + std::to_string(i / 4 % width) + ", " + std::to_string(i / 4 / width) + ") by " +
                       std::to_string(here);
    }
    return d;
}

// Pixels of a frame that are not black.
int Lit(const std::vector<uint8_t>& frame) {
    int n = 0;
    for (size_t i = 0; i + 3 < frame.size(); i += 4)
        n += frame[i] + frame[i + 1] + frame[i + 2] > 0;
    return n;
}

// A corner of the cube of edge 2 centred on 0 from its number in the cube strip's vertex table.
std::vector<float> StripCorner(int vertex) {
    std::vector<float> c(3);
    for (int axis = 0; axis < 3; axis++)
        c[axis] = CubeVertices[3 * vertex + axis] > 0 ? 1.0f : -1.0f;
    return c;
}
// The face a triangle lies on (axis * 2, plus 1 on the negative side; -1 for none) and whether
// its normal by its winding points out of the cube.
std::pair<int, bool> FaceOf(const std::vector<float> p[3]) {
    int face = -1;
    for (int axis = 0; axis < 3; axis++)
        if (p[0][axis] == p[1][axis] && p[1][axis] == p[2][axis]) face = 2 * axis + (p[0][axis] < 0);
    if (face < 0) return {-1, false};
    float e1[3], e2[3];
    for (int k = 0; k < 3; k++) {
        e1[k] = p[1][k] - p[0][k];
        e2[k] = p[2][k] - p[0][k];
    }
    const float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
    const int axis = face / 2;
    return {face, normal[axis] * p[0][axis] > 0};
}

TEST(CubeFaces, EachFaceIsTheStripsTwoTrianglesOnItWoundOutwards) {
    // Every face of the strip is two triangles wound outwards (a strip's odd triangles run their
    // first two corners the other way round): those are the ones the culling keeps from outside.
    std::vector<std::vector<std::vector<float>>> strip[6];
    for (int t = 0; t + 2 < 14; t++) {
        SCOPED_TRACE(t);
        std::vector<float> p[3] = {StripCorner(CubeIndices[t]), StripCorner(CubeIndices[t + 1]),
                                   StripCorner(CubeIndices[t + 2])};
        if (t % 2) std::swap(p[0], p[1]);
        const auto [face, outwards] = FaceOf(p);
        ASSERT_GE(face, 0);
        EXPECT_TRUE(outwards);
        std::vector<std::vector<float>> corners(p, p + 3);
        std::sort(corners.begin(), corners.end());
        strip[face].push_back(corners);
    }
    // The camera-facing draw's quads: on each face, (0, 1, 2) and (0, 2, 3) are the strip's two
    // triangles there (the same corners, so the same diagonal), wound outwards too.
    float quads[24][3];
    ASSERT_EQ(CubeFaceQuads(quads), 1);
    for (int face = 0; face < 6; face++) {
        SCOPED_TRACE(face);
        ASSERT_EQ(strip[face].size(), 2u);
        auto corner = [&](int k) {
            std::vector<float> c(3);
            for (int axis = 0; axis < 3; axis++)
                c[axis] = quads[4 * face + k][axis] > 0 ? 1.0f : -1.0f;
            EXPECT_EQ(std::fabs(quads[4 * face + k][0]), 0.03125f);
            return c;
        };
        for (const auto& triangle : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 3}}) {
            std::vector<float> p[3] = {corner(triangle[0]), corner(triangle[1]), corner(triangle[2])};
            const auto [on, outwards] = FaceOf(p);
            EXPECT_EQ(on, face);
            EXPECT_TRUE(outwards);
            std::vector<std::vector<float>> corners(p, p + 3);
            std::sort(corners.begin(), corners.end());
            EXPECT_NE(std::find(strip[face].begin(), strip[face].end(), corners), strip[face].end());
        }
    }
}

constexpr float CamX = 100, CamY = 100, CamZ = 100;

class VoxelDrawTest : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        QuorvaneOptions.FOV = 90;
        ASSERT_EQ(InitGraphics(), 1) << Log();
        ASSERT_EQ(InitInstancedShaders(), 1) << Log();
        player_ = Player{};
        player_.Being.ShipRelX = CamX;
        player_.Being.ShipRelY = CamY;
        player_.Being.ShipRelZ = CamZ;
        UIMode = UIModePlay;
    }
    void TearDown() override {
        VoxelDrawPath = VoxelDraw::CameraFaces;
        GLTest::TearDown();
    }
    // One frame of the scene's uploaded voxels in the given draw, read back; the voxel triangles
    // the draw sent.
    int64_t DrawWith(VoxelDraw path, const RenderView& view, const SceneRecord& scene,
                     const std::string& tag) {
        VoxelDrawPath = path;
        GLuint query = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        Render(view, &QuorvaneOptions, 0.0, scene);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLint64 triangles = -1;
        glGetQueryObjecti64v(query, GL_QUERY_RESULT, &triangles);
        glDeleteQueries(1, &query);
        ReadFrame(tag + (path == VoxelDraw::CameraFaces ? "-faces" : "-instanced"));
        EXPECT_EQ(GLError("After the frame"), 1);
        return triangles - SkyTriangles;
    }
    // The same frame drawn both ways: they match within one unit per channel but for at most one
    // pixel in a thousand, and show something. (The instanced cube also draws the faces a voxel
    // of the same block covers; where such a face meets the covering voxel's face at an edge,
    // the two depths differ by less than the rounding and the covered one may come out in front
    // at a pixel or two of that edge, as where voxels cut through each other.)
    void ExpectSameFrames(const RenderView& view, const SceneRecord& scene, const std::string& tag,
                          int minimumLit) {
        const int64_t voxels = std::min<int64_t>(scene.DrawCount / 4, SceneTboBytes / 16);
        EXPECT_EQ(DrawWith(VoxelDraw::InstancedCube, view, scene, tag), voxels * TrianglesPerVoxel[1]);
        const std::vector<uint8_t> instanced = frame_;
        // Only records whose face on the camera's side is uncovered are drawn, every one of them.
        const int64_t triangles = DrawWith(VoxelDraw::CameraFaces, view, scene, tag);
        const float camera[3] = {view.CameraX, view.CameraY, view.CameraZ};
        EXPECT_EQ(triangles, 2 * PrepareFaceRecords(voxels, camera));
        EXPECT_LE(triangles, 2 * FaceRecordsOfVoxels(voxels));
        const FrameDifference d = Compare(instanced, frame_, frameWidth_);
        EXPECT_LE(d.beyondOne, frameWidth_ * frameHeight_ / 1000) << d.pixels << " pixels differ;" << d.where;
        EXPECT_GE(Lit(frame_), minimumLit);
    }

    Player player_;
};

TEST_F(VoxelDrawTest, HandMadeVoxelsAllAroundTheCameraLookTheSameBothWays) {
    std::vector<float> locations;
    std::vector<uint8_t> colours;
    auto add = [&](float x, float y, float z, float size, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        locations.insert(locations.end(), {CamX + x, CamY + y, CamZ + z, size});
        colours.insert(colours.end(), {r, g, b, a});
    };
    // A shell of voxels of every size the parse sends, at every distance and direction from the
    // camera (some on the camera's own axes, so that it looks straight at a face or lies in line
    // with an edge), half of them translucent; near ones first, as the parse orders them.
    const float sizes[] = {1.0f, 2.0f, 4.0f, 15.875f, 16.0f, 0.7f};
    int n = 0;
    for (int shell = 1; shell <= 6; shell++)
        for (int i = -2; i <= 2; i++)
            for (int j = -2; j <= 2; j++)
                for (int k = -2; k <= 2; k++) {
                    if (std::max({std::abs(i), std::abs(j), std::abs(k)}) != 2) continue;
                    const float spread = 0.9f * static_cast<float>(shell);
                    const float size = sizes[(n + shell) % 6];
                    const uint8_t alpha = n % 3 == 0 ? 120 : 255;
                    add(spread * static_cast<float>(i) + 0.01f * static_cast<float>(shell),
                        spread * static_cast<float>(j), spread * static_cast<float>(k), size,
                        static_cast<uint8_t>(40 * shell), static_cast<uint8_t>(37 * n % 256),
                        static_cast<uint8_t>(255 - 30 * shell), alpha);
                    n++;
                }
    // Translucent voxels one behind the other straight ahead, and one around the camera (seen from
    // inside, it shows nothing).
    for (int d = 0; d < 4; d++)
        add(0.1f, -0.1f, -1.2f - 0.3f * static_cast<float>(d), 8.0f, 250, 100, static_cast<uint8_t>(60 * d),
            90);
    add(0.0f, 0.0f, 0.0f, 20.0f, 255, 255, 0, 255);
    // Voxels with a face plane through the camera (seen edge on), or the camera within their slab,
    // on each axis: the face the draw picks there must not change the picture.
    for (int axis = 0; axis < 3; axis++)
        for (const float size : {1.0f, 16.0f})
            for (const float along : {-1.0f, 1.0f, 0.25f}) {
                float at[3] = {0.3f, -0.2f, -2.5f};
                if (axis == 2) at[0] = -0.4f, at[2] = -1.5f;
                at[axis] = along * size / 32.0f;
                add(at[0], at[1], at[2], size, static_cast<uint8_t>(90 + 50 * axis), 200,
                    static_cast<uint8_t>(size * 10), 255);
            }
    UploadInstances(locations, colours);
    SceneRecord scene{};
    scene.DrawCount = static_cast<int64_t>(locations.size());

    struct View {
        const char* name;
        float pitch, yaw;
        uint8_t flashlight, perPixel;
        float starlight;
    } views[] = {
        {"ahead", 0, 0, 0, 0, 0.0f},
        {"left-flashlight", 0, 90, 1, 0, 0.1f},
        {"behind-per-pixel", 0, 180, 1, 1, 0.2f},
        {"up", 80, 30, 0, 0, 0.3f},
        {"down-per-pixel", -60, -45, 1, 1, 0.0f},
        {"oblique", 20, 135, 1, 0, 0.15f},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        player_.Being.Pitch = v.pitch;
        player_.Being.Yaw = v.yaw;
        QuorvaneOptions.Flashlight = v.flashlight;
        QuorvaneOptions.HighQualityFlashlight = v.perPixel;
        QuorvaneOptions.Starlight = v.starlight;
        ExpectSameFrames(ViewOf(player_), scene, v.name, 20000);
    }
}

TEST_F(VoxelDrawTest, DrawnCountsStayCutToTheBuffersBothWays) {
    // Buffers for 100 voxels, as a driver with small texture buffers gives.
    MaxTextureSize = 1600;
    InitializeGraphicsBuffers();
    UploadInstances({CamX, CamY, CamZ - 4, 16}, {255, 0, 0, 255});
    // Face records asked for more voxels than the buffers hold are cut to them as well.
    std::vector<float> locations(4 * 1000, 0.0f);
    locations[0] = CamX, locations[1] = CamY, locations[2] = CamZ - 4, locations[3] = 16;
    EXPECT_EQ(UploadFaceRecords(nullptr, locations.data(), 1000), 100 * MaxFaceRecordsPerVoxel);
    SceneRecord scene{};
    for (int64_t count : {int64_t{0}, int64_t{3}, int64_t{4}, int64_t{4} * 1000000}) {
        SCOPED_TRACE(count);
        scene.DrawCount = count;
        const int64_t voxels = std::min<int64_t>(count / 4, 100);
        EXPECT_EQ(DrawWith(VoxelDraw::InstancedCube, ViewOf(player_), scene, "cut"),
                  voxels * TrianglesPerVoxel[1]);
        EXPECT_EQ(DrawWith(VoxelDraw::CameraFaces, ViewOf(player_), scene, "cut"),
                  voxels * TrianglesPerVoxel[0]);
        EXPECT_EQ(Pixel(320, 240).R, count >= 4 ? 255 : 0);
    }
}

TEST_F(VoxelDrawTest, ACoveredFaceIsLeftOutByItsBitAndOnlyThere) {
    // One voxel ahead, its +z face towards the camera and the camera on its x and y centre planes
    // (where the shader picks the negative faces, which face away), with face records made from a
    // covered-faces byte. An axis with both faces covered has no record; a record whose face on
    // the camera's side is covered is not drawn (two triangles fewer each). The instanced cube
    // draws every face whatever the byte says.
    const std::vector<float> location = {CamX, CamY, CamZ - 4, 16};
    UploadInstances(location, {255, 0, 0, 255});
    SceneRecord scene{};
    scene.DrawCount = 4;
    struct Case {
        const char* what;
        uint8_t covered;
        bool shown;
        int records, triangles;
    } cases[] = {
        {"nothing covered", 0, true, 3, 6},
        {"+z covered", 1 << 4, false, 3, 4},
        {"-z covered", 1 << 5, true, 3, 6},
        {"both z faces covered", 3 << 4, false, 2, 4},
        {"both x faces covered", 3, true, 2, 4},
        {"+x covered, the camera on the x centre plane", 1, true, 3, 6},
        {"-x covered, the camera on the x centre plane", 2, true, 3, 4},
        {"all but +z covered", 0x3f & ~(1 << 4), true, 1, 2},
        {"everything covered", 0x3f, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UploadFaceRecords(&c.covered, location.data(), 1), c.records);
        EXPECT_EQ(DrawWith(VoxelDraw::CameraFaces, ViewOf(player_), scene, "covered"), c.triangles);
        EXPECT_EQ(Pixel(320, 240).R, c.shown ? 255 : 0);
        DrawWith(VoxelDraw::InstancedCube, ViewOf(player_), scene, "covered");
        EXPECT_EQ(Pixel(320, 240).R, 255);
    }
}

// The game's pipeline on its own catalogues: a room of plating with lamps, glass panes and an
// open side, the camera inside, and another ship beside it.
class VoxelDrawPipelineTest : public VoxelDrawTest {
  protected:
    static constexpr uint16_t C = 5000;
    void SetUp() override {
        VoxelDrawTest::SetUp();
        RealCatalogue::Load();
        ASSERT_NO_FATAL_FAILURE(world_.Open(&Scene, 2, 2));
        world_.PlaceCamera(C + 0.5f, C + 0.5f, C + 0.5f);
    }
    void TearDown() override {
        world_.Close();
        RealCatalogue::Release();
        VoxelDrawTest::TearDown();
    }
    Block Make(uint16_t component, uint16_t material) const {
        Block b{};
        b.Kind = KindIntact;
        b.Rotation = 2;
        b.Spin = 1;
        b.Material = material;
        b.Component = component;
        return b;
    }
    void BuildRoom() {
        const uint16_t plating = RealCatalogue::Component(2), lamp = RealCatalogue::Component(10),
                       steel = RealCatalogue::Material(1), glass = RealCatalogue::Material(6);
        Ship* ship = world_.ShipAt(0);
        for (int x = -4; x <= 4; x++)
            for (int z = -6; z <= 4; z++) {
                // Floor and ceiling, a lamp in the ceiling every few blocks.
                ASSERT_EQ(ShipPut(Make(plating, steel), C + x, C - 2, C + z, ship), 1);
                const bool light = (x + 4) % 4 == 0 && (z + 6) % 5 == 0;
                ASSERT_EQ(ShipPut(Make(light ? lamp : plating, steel), C + x, C + 3, C + z, ship), 1);
            }
        for (int y = -1; y <= 2; y++)
            for (int x = -4; x <= 4; x++) {
                // The far wall has a row of glass panes; the near one is left open.
                ASSERT_EQ(ShipPut(Make(plating, y == 1 && x % 2 ? glass : steel), C + x, C + y, C - 6, ship),
                          1);
            }
        for (int y = -1; y <= 2; y++)
            for (int z = -6; z <= 4; z += 2)
                ASSERT_EQ(ShipPut(Make(plating, z == 0 ? glass : steel), C - 4, C + y, C + z, ship), 1);
        // The other ship, 12 blocks along +x: a wall seen through the room's open side.
        Ship* other = world_.ShipAt(1);
        other->PositionX = ship->PositionX + 120000;
        for (int y = -2; y <= 3; y++)
            for (int z = -6; z <= 4; z++)
                ASSERT_EQ(ShipPut(Make(plating, steel), C - 2, C + y, C + z, other), 1);
        FillAllVisibility(ship);
        FillAllVisibility(other);
    }

    scene_test::SceneWorld world_;
};

TEST_F(VoxelDrawPipelineTest, AParsedShipLooksTheSameBothWaysAtFullAndReducedDetail) {
    ASSERT_NO_FATAL_FAILURE(BuildRoom());
    struct Case {
        const char* name;
        uint32_t maxVoxels; // 0: the default budget
        float pitch, yaw;
        uint8_t flashlight;
    } cases[] = {
        {"full", 0, 0, 0, 0},
        {"full-turned", 0, 15, -70, 1},
        {"reduced", 3000, -20, 40, 0},
        {"reduced-behind", 3000, 10, 160, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.maxVoxels) {
            QuorvaneOptions.MaxVoxels = c.maxVoxels;
            QuorvaneOptions.LevelOfDetail = 1;
        }
        world_.player.Being.Pitch = c.pitch;
        world_.player.Being.Yaw = c.yaw;
        QuorvaneOptions.Flashlight = c.flashlight;
        // The parse (and upload) once, then the same uploaded voxels drawn both ways.
        VoxelDrawPath = VoxelDraw::CameraFaces;
        ASSERT_NO_FATAL_FAILURE(world_.DrawPass());
        EXPECT_GT(Scene.DrawCount, 4 * 1000);
        // The upload took the covered faces along as face records: most voxels of the plating have
        // some, so the records are well under three a voxel.
        const int64_t voxels = Scene.DrawCount / 4;
        std::vector<uint32_t> expected;
        AppendFaceRecords(Scene.ReadyFaces, 0, voxels, &expected);
        ASSERT_EQ(FaceRecordsOfVoxels(voxels), static_cast<int64_t>(expected.size()));
        // The frame drew those whose face on the camera's side (the positive one where the
        // voxel's centre is below the camera on the record's axis) is uncovered.
        const RenderView view = world_.View();
        const float camera[3] = {view.CameraX, view.CameraY, view.CameraZ};
        std::vector<uint32_t> shown;
        for (uint32_t r : expected) {
            const int axis = (r >> 2) & 3;
            const float centre = Scene.ReadyLocations[4 * (r >> FaceRecordVoxelShift) + axis];
            if (!(r & (centre < camera[axis] ? 1u : 2u))) shown.push_back(r);
        }
        ASSERT_EQ(PrepareFaceRecords(voxels, camera), static_cast<int64_t>(shown.size()));
        std::vector<uint32_t> uploaded(shown.size());
        glBindBuffer(GL_TEXTURE_BUFFER, SceneFaces);
        glGetBufferSubData(GL_TEXTURE_BUFFER, 0, static_cast<GLsizeiptr>(uploaded.size() * 4), uploaded.data());
        ASSERT_TRUE(uploaded == shown);
        EXPECT_LT(shown.size(), expected.size());
        EXPECT_GT(std::count_if(Scene.ReadyFaces, Scene.ReadyFaces + voxels, [](uint8_t b) { return b != 0; }),
                  voxels / 2);
        EXPECT_LT(static_cast<int64_t>(expected.size()), 2 * voxels);
        ExpectSameFrames(world_.View(), Scene, std::string("pipeline-") + c.name, 100000);
    }
}

TEST_F(VoxelDrawPipelineTest, AGeneratedAsteroidLooksTheSameBothWaysFromAroundIt) {
    // The starting asteroid of a fixed seed (rock of several shapes, lamps and gaps between its
    // lumps) seen from outside and from an empty cell among its blocks. (From inside a block the
    // instanced cube also shows the faces within its matter, which the camera-facing draw leaves
    // out; the player never stands inside a block.)
    Ship* ship = world_.ShipAt(0);
    ASSERT_NE(GenerateAsteroidSeeded(12345, 1, ship, 0, 0, 0), nullptr);
    FillAllVisibility(ship);
    auto empty = [&](int x, int y, int z) {
        const Block* b =
            BlockOf(ship, static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z));
        return !b || b->Kind == KindEmpty;
    };
    int inside[3] = {0, 0, 0};
    for (int d = 1; d <= 8 && !inside[0]; d++)
        for (int dx = -d; dx <= d && !inside[0]; dx++)
            for (int dy = -d; dy <= d && !inside[0]; dy++)
                for (int dz = -d; dz <= d && !inside[0]; dz++) {
                    const int x = AsteroidCentre + dx, y = AsteroidCentre + dy, z = AsteroidCentre + dz;
                    if (empty(x, y, z) && !empty(x, y, z + 1) && !empty(x + 1, y, z))
                        inside[0] = x, inside[1] = y, inside[2] = z;
                }
    ASSERT_NE(inside[0], 0) << "no empty cell among the asteroid's blocks";
    struct Case {
        const char* name;
        float x, y, z, pitch, yaw;
        int minimumLit;
    } cases[] = {
        {"from +z", 5000.5f, 5000.5f, 5009.5f, 0, 0, 8000},
        {"from above", 5001.5f, 5009.5f, 5001.5f, -80, 20, 8000},
        {"from -x", 4991.5f, 5000.5f, 4999.5f, 5, -85, 8000},
        {"among the blocks", inside[0] + 0.5f, inside[1] + 0.5f, inside[2] + 0.5f, 10, 200, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world_.PlaceCamera(c.x, c.y, c.z);
        world_.player.Being.Pitch = c.pitch;
        world_.player.Being.Yaw = c.yaw;
        VoxelDrawPath = VoxelDraw::CameraFaces;
        // Enough parses for every cache in view.
        QuorvaneOptions.CachePerFrame = 65535;
        ASSERT_NO_FATAL_FAILURE(world_.DrawPass());
        ASSERT_NO_FATAL_FAILURE(world_.DrawPass());
        ExpectSameFrames(world_.View(), Scene, std::string("asteroid-") + c.name, c.minimumLit);
    }
}

} // namespace
