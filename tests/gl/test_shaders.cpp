// The shader programs and the GPU buffers: the instance buffers sized from the voxel budget and
// the driver's limit, the buffer textures bound for the whole run, and shader files that cannot
// make a program ending start-up with their messages.
#include <string>

#include <GL/glew.h>

#include "core/log.h"
#include "core/options.h"
#include "glharness.h"
#include "render/glutil.h"
#include "render/shaders.h"
#include "render/window.h"

namespace {

using ShadersTest = GLTest;

// Asks the driver for the byte size of the buffer's data store, so the tests check what was really
// allocated. The size stays -1 if the query fails. The buffer is left bound to GL_TEXTURE_BUFFER,
// which does not change the buffer a texture reads from.
GLint BufferSize(GLuint buffer) {
    GLint size = -1;
    glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    glGetBufferParameteriv(GL_TEXTURE_BUFFER, GL_BUFFER_SIZE, &size);
    return size;
}

// A voxel takes 16 bytes of location (four floats) and 4 of colour, so the colour buffer is a
// quarter of the location buffer: 33000000 / 16 = 2062500 voxels, times 4 = 8250000 bytes.
TEST_F(ShadersTest, InstanceBuffersFollowTheVoxelBudget) {
    struct Case {
        uint32_t maxVoxels;
        GLint locations, colours;
    } cases[] = {{1000000, 33000000, 8250000}, {2500000, 48000000, 12000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxVoxels);
        // The reset comes before the budget is set, as it would overwrite it, and both come before
        // InitGraphics, which makes the buffers.
        SetDefaultOptions(&QuorvaneOptions);
        QuorvaneOptions.MaxVoxels = c.maxVoxels;
        ASSERT_EQ(InitGraphics(), 1) << Log();
        EXPECT_EQ(BufferSize(SceneTbo), c.locations);
        EXPECT_EQ(BufferSize(SceneColors), c.colours);
        EXPECT_EQ(SceneTboBytes, static_cast<uint32_t>(c.locations));
        // The driver's limit is large enough here, so the budget must come through unchanged.
        EXPECT_EQ(QuorvaneOptions.MaxVoxels, c.maxVoxels);
        ReleaseGraphics();
    }
}

// With room for 12000000 bytes at 16 a voxel, 12000000 / 16 = 750000 voxels fit, so the budget of
// 1000000 drops to that and the colours take 750000 * 4 = 3000000 bytes.
TEST_F(ShadersTest, SmallDriverLimitLowersTheBudget) {
    ASSERT_EQ(InitGraphics(), 1) << Log();
    // Restarts the log after start-up, so that the exact comparison at the end sees only the
    // messages from here on.
    InitErrorSystem();
    MaxTextureSize = 12000000;
    QuorvaneOptions.MaxVoxels = 1000000;
    InitializeGraphicsBuffers();
    EXPECT_EQ(QuorvaneOptions.MaxVoxels, 750000u);
    EXPECT_EQ(BufferSize(SceneTbo), 12000000);
    EXPECT_EQ(BufferSize(SceneColors), 3000000);
    EXPECT_EQ(Log(), "info: Error System Initialized \ninfo: MaxMaxVoxels: 750000 \n");
}

TEST_F(ShadersTest, BufferTexturesStayBoundToTheirUnits) {
    ASSERT_EQ(InitGraphics(), 1) << Log();
    struct Unit {
        GLenum unit;
        GLuint texture, buffer;
        GLint format;
    } const units[] = {{GL_TEXTURE0, TextureDirect, SceneTbo, GL_RGBA32F},
                       {GL_TEXTURE1, TextureColors, SceneColors, GL_RGBA8}};
    for (const Unit& u : units) {
        // The binding and level queries below answer for the active unit, so it must be selected
        // first.
        SCOPED_TRACE(u.unit - GL_TEXTURE0);
        glActiveTexture(u.unit);
        GLint bound = 0, format = 0, store = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), u.texture);
        glGetTexLevelParameteriv(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(format, u.format);
        // A texture can be bound and still read another buffer, so the attached buffer is checked
        // as well.
        glGetTexLevelParameteriv(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_BUFFER_DATA_STORE_BINDING, &store);
        EXPECT_EQ(static_cast<GLuint>(store), u.buffer);
    }
    // The samplers read units 0 and 1, and the per-frame uniforms were found.
    GLint sampler = -1;
    // A sampler holds the plain unit number, 0 and not GL_TEXTURE0. An unknown name gives location
    // -1, and the failed query leaves the variable as it was.
    glGetUniformiv(ShaderProgram, glGetUniformLocation(ShaderProgram, "LocTexture"), &sampler);
    EXPECT_EQ(sampler, 0);
    glGetUniformiv(ShaderProgram, glGetUniformLocation(ShaderProgram, "ColTexture"), &sampler);
    EXPECT_EQ(sampler, 1);
    EXPECT_GE(ShaderProjectionModelLocation, 0);
    EXPECT_GE(ShaderCamLocLocation, 0);
    EXPECT_GE(glGetAttribLocation(Shader2D, "SquareVertices"), 0);
    EXPECT_GE(glGetUniformLocation(Shader2D, "Projection2DModel"), 0);
    EXPECT_EQ(glGetFragDataLocation(ShaderProgram, FragmentOutputName), 0);
    EXPECT_EQ(glGetFragDataLocation(Shader2D, FragmentOutputName), 0);
    EXPECT_EQ(GLError("After the checks"), 1);
}

TEST_F(ShadersTest, ShaderFilesThatMakeNoProgramEndStartup) {
    const char* vertex3D = "config/shaders/MainVertShader.txt";
    const char* fragment3D = "config/shaders/MainFragShader.txt";
    const char* fragment2D = "config/shaders/2DFragShader.txt";
    // Messages are looked for as parts of the log, so the syntax error's entry can stop at "0:3"
    // and leave the rest to the driver's wording.
    struct Case {
        const char* what;
        const char* file;
        const char* text; // null: the file is missing
        std::vector<std::string> messages;
    } cases[] = {
        {"a missing file",
         vertex3D,
         nullptr,
         {"*ERR: Cannot open shader file \n*ERR: Couldn't compile shader! \n",
          "*ERR: Unable to initialize 3D shaders \n"}},
        {"only comments",
         fragment3D,
         "@ nothing here\n@ at all\n",
         {"*ERR: Couldn't compile shader! \n", "*ERR: Unable to initialize 3D shaders \n"}},
        {"a syntax error",
         fragment3D,
         "#version 150 core\nout vec4 FragColor;\nvoid main() { FragColor = ; }\n",
         {"*ERR: Couldn't compile shader! \n*ERR: 0:3", "*ERR: Unable to initialize 3D shaders \n"}},
        {"an input of the wrong type",
         fragment3D,
         "#version 150 core\nin vec3 VoxelColor;\nout vec4 FragColor;\nvoid main() { FragColor = "
         "vec4(VoxelColor, 1.0); }\n",
         {"*ERR: Couldn't link program! \n", "*ERR: Unable to initialize 3D shaders \n"}},
        {"a missing 2D file",
         fragment2D,
         nullptr,
         {"*ERR: Cannot open shader file \n", "info: Successfully initialized shaders \n",
          "*ERR: Unable to initialize 2D shaders \n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept to put the file back at the end of the pass. The checks in between are EXPECTs,
        // which do not leave the loop, so a failed one cannot skip the restoring.
        std::string original = ReadFile(c.file);
        if (c.text)
            WriteFile(c.file, c.text);
        else
            std::filesystem::remove(c.file);
        // A fresh log for each case, or messages of an earlier case could satisfy this one.
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        EXPECT_EQ(InitGraphics(), 0);
        std::string log = Log();
        for (const std::string& message : c.messages)
            EXPECT_NE(log.find(message), std::string::npos) << message << log;
        // Called after a failed start-up too: in the 2D case the 3D program has already been made
        // by then.
        ReleaseGraphics();
        WriteFile(c.file, original);
    }
}

} // namespace
