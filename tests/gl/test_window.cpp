// The window and GL context on Mesa under Xvfb: a clean start with its log and GL state, the
// resize rules, the star textures, the labelled error check, the close button, and input events
// arriving through the platform layer as GLFW 2 codes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "glharness.h"
#include "player/keys.h"
#include "render/glutil.h"
#include "render/matrices.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/window.h"
#include "ship/voxels.h"
#include "xwindow.h"

namespace {

using WindowTest = GLTest;

// The lines start-up logs, in order (each the start of a line).
const char* const StartLines[] = {
    "info: Trying MacOSX window method \n",
    "WARN: We're in strict mode. Disabling old-style opengl calls \n",
    "info: glfw GL Major Version: ",
    "info: glfw GL Minor Version: ",
    "info: OpenGL Version: ",
    "info: Graphics Card : ",
    "info: FSAA 2x 2y ",
    "info: Max Texture Buffer size: 134217728 \n",
    "info: MaxMaxVoxels: 8388608 \n",
    "info: Successfully initialized shaders \n",
};

TEST_F(WindowTest, StartsCleanly) {
    ASSERT_EQ(InitGraphics(), 1) << Log();
    std::string log = Log();
    size_t at = 0;
    for (const char* line : StartLines) {
        // Each search starts at the previous match, so the lines must come in this order, though
        // others may stand between them. A line that is not found leaves the position alone, and
        // the ones after it are still looked for from the last match.
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << log;
        if (found != std::string::npos) at = found;
    }
    // Every line is one of the game's own (a GL error line has no prefix), and none is an error.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.rfind("info: ", 0) == 0 || line.rfind("WARN: ", 0) == 0) << line;
        // The search is case-sensitive: the expected version lines say "glfw" in lower case and
        // pass, while any line with "GLFW" in capitals fails even under an info or WARN prefix.
        EXPECT_EQ(line.find("GLFW"), std::string::npos) << line;
    }

    // The fixed state every frame relies on.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    // Front faces are the culled ones, and the winding checked next makes those the clockwise
    // triangles, so the counter-clockwise ones are drawn. The two settings belong together:
    // changing just one swaps which triangles are visible.
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_FRONT);
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CW);
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    // Starting from ones makes a query that writes nothing fail, where zeros would let it pass as
    // the expected colour.
    GLfloat clear[4] = {1, 1, 1, 1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);

    // The cube as uploaded.
    EXPECT_NE(ShaderProgram, 0u);
    EXPECT_NE(Shader2D, 0u);
    // The highest index is 10, which matches the 11 vertices read below. Taken as one triangle
    // strip, 14 indices give 14 - 2 = 12 triangles, two for each of a cube's six faces.
    uint8_t indices[14] = {};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, CubeIbo);
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof indices, indices);
    EXPECT_EQ(std::vector<uint8_t>(indices, indices + 14),
              (std::vector<uint8_t>{3, 7, 6, 9, 10, 1, 0, 5, 4, 7, 8, 3, 2, 6}));
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, CubeVbo);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // 11 vertices of three 4-byte floats make 11 * 3 * 4 = 132 bytes. Vertex n starts at float 3n,
    // so floats 30 to 32 below belong to vertex 10.
    EXPECT_EQ(size, 132);
    float vertices[33] = {};
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
    EXPECT_EQ(vertices[0], 0.03125f);
    EXPECT_EQ(vertices[30], -0.03125f); // vertex 10 repeats vertex 2
    EXPECT_EQ(vertices[32], 0.03125f);

    // An empty free-voxel list with room for 4096.
    EXPECT_NE(FreeVoxels, nullptr);
    EXPECT_EQ(NumberOfFreeVoxels, 0u);
    EXPECT_EQ(FreeVoxelsAllocated, 4096u);

    // The block preview is lit by one white light at its own cell.
    ASSERT_EQ(SpecialObjectGraphicBlock.LightCount, 1);
    const Light& light = SpecialObjectGraphicBlock.Lights[0];
    // The OR is zero only if all three coordinates are zero, and the AND gives 255 only if every
    // colour has its low eight bits set, so one comparison covers three fields.
    EXPECT_EQ(light.X | light.Y | light.Z, 0);
    EXPECT_EQ(light.Red & light.Green & light.Blue, 255);
    // GLError returns 1 when it finds nothing to report and 0 when it has logged an error, so this
    // also covers the queries made by the test itself.
    EXPECT_EQ(GLError("After start"), 1);
}

TEST_F(WindowTest, AntiAliasingSetsMultisampling) {
    for (int samples : {0, 4}) {
        SCOPED_TRACE(samples);
        // Each pass starts with a fresh log and default options, then changes the one option under
        // test before the window is made, since the sample count is taken up when InitGraphics
        // runs.
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        QuorvaneOptions.AntiAliasing = static_cast<uint8_t>(samples);
        ASSERT_EQ(InitGraphics(), 1) << Log();
        EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE), samples != 0);
        GLint got = -1;
        glGetIntegerv(GL_SAMPLES, &got);
        EXPECT_EQ(got, samples);
        // The first two numbers are the samples asked for and the third is what GL reports, so a
        // pass with 4 looks for "info: FSAA 4x 4y 4z".
        std::string expected = "info: FSAA " + std::to_string(samples) + "x " + std::to_string(samples) +
                               "y " + std::to_string(got) + "z\n";
        EXPECT_NE(Log().find(expected), std::string::npos) << Log();
        // The window and context go before the next pass calls InitGraphics again with another
        // sample count.
        ReleaseGraphics();
    }
}

TEST_F(WindowTest, ResizeClampsAndScales) {
    ASSERT_EQ(InitGraphics(), 1) << Log();
    // Each axis is raised to its minimum (640 or 480) on its own, so 700 x 100 becomes 700 x 480.
    // The scales come from the applied size against 1920 x 1080: 1024 / 1920 = 0.53333 and 768 /
    // 1080 = 0.71111. The text scale equals the horizontal one in each case.
    struct Case {
        int width, height;
        int appliedWidth, appliedHeight;
        float scaleX, scaleY, textScale;
    } cases[] = {
        {320, 200, 640, 480, 640 / 1920.0f, 480 / 1080.0f, 640 / 1920.0f},
        {1920, 1080, 1920, 1080, 1, 1, 1},
        {1024, 768, 1024, 768, 0.53333f, 0.71111f, 0.53333f},
        {700, 100, 700, 480, 700 / 1920.0f, 480 / 1080.0f, 700 / 1920.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        Resize(c.width, c.height);
        const Options& o = QuorvaneOptions;
        EXPECT_EQ(o.ScreenWidth, c.appliedWidth);
        EXPECT_EQ(o.ScreenHeight, c.appliedHeight);
        EXPECT_EQ(o.WindowWidth, c.appliedWidth);
        EXPECT_EQ(o.WindowHeight, c.appliedHeight);
        EXPECT_NEAR(o.GuiScaleX, c.scaleX, 1e-4f);
        EXPECT_NEAR(o.GuiScaleY, c.scaleY, 1e-4f);
        EXPECT_NEAR(o.GuiTextScale, c.textScale, 1e-4f);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.appliedWidth);
        EXPECT_EQ(viewport[3], c.appliedHeight);
        // The aspect ratio must come from the applied size, not the requested one: 320 x 200 gives
        // 640 / 480 = 1.333, not 1.6. The elements are compared exactly, so a change to the field
        // of view or to either clipping distance in the game has to be made here too.
        float projection[16];
        BuildProjectionMatrix(projection, 75, static_cast<float>(c.appliedWidth) / c.appliedHeight, 0.1f,
                              10000);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(Projection[i], projection[i]) << i;
        // Clip space is 2 units across, so a scale of 2 / width makes a span as wide as the window
        // fill it: 640 * (2 / 640) = 2. Elements 0 and 5 are the x and y scales on the diagonal.
        EXPECT_FLOAT_EQ(Projection2D[0], 2.0f / c.appliedWidth);
        EXPECT_FLOAT_EQ(Projection2D[5], 2.0f / c.appliedHeight);
    }
    EXPECT_EQ(GLError("After resizing"), 1);
}

TEST_F(WindowTest, WithoutAnOptionsFileTheWindowSizeIsApplied) {
    // The options record as a first start leaves it: no size applied to a window yet.
    QuorvaneOptions.ScreenWidth = 1024;
    QuorvaneOptions.ScreenHeight = 768;
    // With zeros here, start-up has to take the size from the screen fields and carry it into the
    // window fields and the viewport.
    QuorvaneOptions.WindowWidth = QuorvaneOptions.WindowHeight = 0;
    ASSERT_EQ(InitGraphics(), 1) << Log();
    EXPECT_EQ(QuorvaneOptions.ScreenWidth, 1024);
    EXPECT_EQ(QuorvaneOptions.WindowHeight, 768);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);
}

TEST_F(WindowTest, AWindowLargerThanTheScreenOpensAtTheScreensSize) {
    // The private X server's screen is 1920 x 1200.
    struct Case {
        // Each axis is limited separately, so the first two cases shrink one side and keep the
        // other. The last case fits and must stay as it is.
        int width, height;
        int openedWidth, openedHeight;
    } cases[] = {
        {16384, 768, 1920, 768}, {1024, 16384, 1024, 1200}, {16384, 16384, 1920, 1200}, {800, 600, 800, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // InitErrorSystem begins the log again, so a message left by an earlier pass cannot count
        // for this one.
        InitErrorSystem();
        QuorvaneOptions.ScreenWidth = QuorvaneOptions.WindowWidth = static_cast<uint16_t>(c.width);
        QuorvaneOptions.ScreenHeight = QuorvaneOptions.WindowHeight = static_cast<uint16_t>(c.height);
        ASSERT_EQ(InitGraphics(), 1) << Log();
        EXPECT_EQ(QuorvaneOptions.ScreenWidth, c.openedWidth);
        EXPECT_EQ(QuorvaneOptions.ScreenHeight, c.openedHeight);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.openedWidth);
        EXPECT_EQ(viewport[3], c.openedHeight);
        // The comparison below works both ways: the message must appear with the opened size when
        // either side was cut, and must be absent when the window fits, as with 800 x 600.
        bool fits = c.width == c.openedWidth && c.height == c.openedHeight;
        EXPECT_EQ(Log().find("does not fit the screen; it opens at " + std::to_string(c.openedWidth) + " x " +
                             std::to_string(c.openedHeight)) != std::string::npos,
                  !fits)
            << Log();
        ReleaseGraphics();
    }
}

TEST_F(WindowTest, StarImagesFillTheirTextures) {
    // A missing image is reported, and its texture repeats the image loaded before it.
    std::filesystem::remove("config/graphics/stars/stars3.png");
    // Image 2 is the one loaded just before the missing image 3, so its colour is expected twice,
    // at positions 1 and 2 of the array. Its red and green differ, unlike those of the other
    // images, so a swap of these two channels would show.
    WriteStarImage(2, {200, 100, 50, 255});
    ASSERT_EQ(InitGraphics(), 1) << Log();
    std::string log = Log();
    EXPECT_NE(
        log.find("*ERR: Unable to open png file \ninfo: Image file: config/graphics/stars/stars3.png \n"),
        std::string::npos)
        << log;
    const Rgba expected[6] = {{10, 10, 40, 255},  {200, 100, 50, 255}, {200, 100, 50, 255},
                              {40, 40, 100, 255}, {50, 50, 120, 255},  {60, 60, 140, 255}};
    // Room for the whole of level 0 as four bytes a pixel; glGetTexImage writes the full image,
    // whatever part of it the test looks at.
    std::vector<uint8_t> texels(1024 * 1024 * 4);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i + 1);
        ASSERT_NE(Skybox[i], 0u);
        glBindTexture(GL_TEXTURE_2D, Skybox[i]);
        GLint width = 0, levels = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 1024);
        // Halving 1024 ten times gives 1, so level 10 is the last of a full chain. A level that
        // was never made would report a width of 0.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 10, GL_TEXTURE_WIDTH, &levels);
        EXPECT_EQ(levels, 1) << "a full mipmap chain";
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // The 16 x 16 image lies in the first 256 pixels of the buffer; the alpha is dropped.
        EXPECT_EQ((Rgba{texels[0], texels[1], texels[2], texels[3]}),
                  (Rgba{expected[i].R, expected[i].G, expected[i].B, 255}));
        // Byte 1020 is 255 * 4, the start of the last of the image's 256 pixels, so both ends of
        // the copied data are checked.
        EXPECT_EQ((Rgba{texels[1020], texels[1021], texels[1022], texels[1023]}),
                  (Rgba{expected[i].R, expected[i].G, expected[i].B, 255}));
    }
    EXPECT_EQ(GLError("After reading the stars"), 1);
}

TEST_F(WindowTest, FirstStarImageMissingGivesABlackTexture) {
    std::filesystem::remove("config/graphics/stars/stars1.png");
    ASSERT_EQ(InitGraphics(), 1) << Log();
    // With the first image gone there is no earlier one to repeat. The buffer is filled with 7 so
    // that the black read below must have come from the texture and not from zeroed memory.
    std::vector<uint8_t> texels(1024 * 1024 * 4, 7);
    glBindTexture(GL_TEXTURE_2D, Skybox[0]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ((Rgba{texels[0], texels[1], texels[2], texels[3]}), (Rgba{0, 0, 0, 255}));
}

TEST_F(WindowTest, GLErrorLogsOneErrorUnderItsLabel) {
    ASSERT_EQ(InitGraphics(), 1) << Log();
    // Restarting the log drops the start-up lines, which lets the whole file be compared with an
    // exact text below. The quiet check that follows must therefore write nothing either.
    InitErrorSystem();
    EXPECT_EQ(GLError("Quiet"), 1);
    // This is not a capability GL knows, so the call changes no state and only leaves a
    // GL_INVALID_ENUM error waiting to be fetched.
    glEnable(0x1234);
    ::testing::internal::CaptureStdout();
    // The result is kept and the capture ended before any expectation runs, since a failure
    // message printed meanwhile would go into the captured text.
    int probe = GLError("Probe");
    std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(probe, 0);
    // The two outputs differ in form: the console line has the WARN prefix and a space before the
    // line end, the log line has neither.
    EXPECT_EQ(console, "WARN: Probe: invalid enumerant \n");
    EXPECT_EQ(Log(), "info: Error System Initialized \nProbe: invalid enumerant\n");
    // The check took the error: the next one finds none.
    EXPECT_EQ(GLError("Next"), 1);

    // Without a log file to write to, nothing is reported and the check passes.
    std::filesystem::remove("errors.txt");
    // A directory under the log's name makes opening the file for writing fail, whatever the
    // user's permissions are.
    std::filesystem::create_directory("errors.txt");
    glEnable(0x1234);
    ::testing::internal::CaptureStdout();
    int unwritable = GLError("Unwritable");
    std::string silent = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(unwritable, 1);
    EXPECT_EQ(silent, "");
    std::filesystem::remove("errors.txt");
}

// Waits, delivering events, until done() holds or two seconds have passed.
bool PumpUntil(const std::function<bool()>& done) {
    // The steady clock keeps the deadline right even if the system time is changed during the
    // wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        // Handlers and window state are brought up to date by polling, so the condition is tested
        // after it, and a condition that already holds still gets one round of events.
        PollEvents();
        if (done()) return true;
        SleepSeconds(0.005);
    }
    return done();
}

// The X window id of the game's window, by its title.
std::string WindowId() {
    // The --sync option waits until a matching window exists, and the anchors in the pattern keep
    // out windows whose titles merely contain the name.
    FILE* pipe = popen("xdotool search --sync --onlyvisible --name '^QuorvaneShip$' 2>/dev/null", "r");
    char line[64] = "";
    if (pipe) {
        // Only the first line is read, so one id is returned even if several windows match. Any
        // failure ends in an empty string, which callers must check for.
        if (!fgets(line, sizeof line, pipe)) line[0] = '\0';
        pclose(pipe);
    }
    std::string id = line;
    // The id is pasted into the middle of shell commands, where a line end left on it would cut
    // the command short.
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

void Xdotool(const std::string& arguments) {
    // A failed assertion leaves only this helper, not the test that called it: the test is marked
    // as failed but carries on with its next step.
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

TEST_F(WindowTest, CloseButtonRequestsExitAndKeepsTheWindow) {
    ASSERT_EQ(InitGraphics(), 1) << Log();
    std::string id = WindowId();
    ASSERT_FALSE(id.empty());
    // Cleared first, so that the wait below can only be ended by the request sent here.
    ExitQuorvaneShip = 0;

    ASSERT_TRUE(SendCloseRequest(id));
    EXPECT_TRUE(PumpUntil([] { return ExitQuorvaneShip != 0; }));
    EXPECT_EQ(WindowId(), id) << "the window stays open until shutdown";
    // The flag is global and would otherwise still ask for an exit in whatever runs next in this
    // process.
    ExitQuorvaneShip = 0;
}

// One record of any handler call. The kind is 'k' for a key, 'c' for a character, 'b' for a mouse
// button, 'w' for the wheel and 'm' for the cursor. The numbers are a code and its action (1 down,
// 0 up), the wheel position and 0, or the cursor's x and y.
struct Event {
    char kind;
    int a, b;
    bool operator==(const Event& other) const = default;
};
// GoogleTest uses this operator to print events readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << e.kind << "(" << e.a << ", " << e.b << ")";
}
// The handlers below capture nothing, so they record into this shared list. Each part of the test
// that compares events clears it first.
std::vector<Event> Events;

TEST_F(WindowTest, InputArrivesAsGlfw2Codes) {
    ASSERT_EQ(InitGraphics(), 1) << Log();
    std::string id = WindowId();
    ASSERT_FALSE(id.empty());
    // Keys sent by xdotool without a window go to whichever window has the focus, so the game's
    // window must have it before anything is typed.
    Xdotool("windowfocus --sync " + id);
    EXPECT_TRUE(PumpUntil([] { return WindowActive(); }));
    EXPECT_FALSE(WindowIconified());

    Events.clear();
    SetKeyHandler([](int key, int action) { Events.push_back({'k', key, action}); });
    SetCharacterHandler([](int character, int action) { Events.push_back({'c', character, action}); });
    SetMouseButtonHandler([](int button, int action) { Events.push_back({'b', button, action}); });
    SetMouseWheelHandler([](int position) { Events.push_back({'w', position, 0}); });

    // Keys whose GLFW 2 and GLFW 3 codes overlap each arrive as themselves.
    Xdotool("key F12 End Escape Return F4 Delete F1 Tab w");
    const std::vector<Event> keys = {
        {'k', KeyF12, 1}, {'k', KeyF12, 0},   {'k', KeyEnd, 1},   {'k', KeyEnd, 0}, {'k', KeyEsc, 1},
        {'k', KeyEsc, 0}, {'k', KeyEnter, 1}, {'k', KeyEnter, 0}, {'k', KeyF4, 1},  {'k', KeyF4, 0},
        {'k', KeyDel, 1}, {'k', KeyDel, 0},   {'k', KeyF1, 1},    {'k', KeyF1, 0},  {'k', KeyTab, 1},
        {'k', KeyTab, 0}, {'k', 'W', 1},      {'c', 'w', 1},      {'k', 'W', 0},
    };
    // Nine keys give 18 presses and releases, and the character makes 19. Waiting for the count
    // first and comparing afterwards shows the whole list when one differs.
    EXPECT_TRUE(PumpUntil([&] { return Events.size() >= keys.size(); }));
    EXPECT_EQ(Events, keys);

    // A held key is seen by the poll; a key held long enough to repeat still gives one press.
    Events.clear();
    Xdotool("keydown Shift_L keydown a");
    EXPECT_TRUE(PumpUntil([] { return KeyHeld(KeyLShift) && KeyHeld('A'); }));
    // No events are delivered during the sleep; repeats pile up in the queue, and the poll after
    // it hands them over while the key is still down.
    SleepSeconds(0.8);
    PollEvents();
    Xdotool("keyup a keyup Shift_L");
    EXPECT_TRUE(PumpUntil([] { return !KeyHeld(KeyLShift) && !KeyHeld('A'); }));
    // Shift's own events and the characters land in the same list, so only presses of the A key
    // are counted.
    int presses = 0;
    for (const Event& e : Events)
        if (e.kind == 'k' && e.a == 'A' && e.b == 1) presses++;
    EXPECT_EQ(presses, 1);
    // A code that belongs to no key must simply read as not held.
    EXPECT_FALSE(KeyHeld(4242));

    // Buttons: X buttons 1, 3 and 2 are left (0), right (1) and middle (2).
    Events.clear();
    // The clicks are over by the time xdotool returns, so the last mousedown leaves the left
    // button down for the poll to see. Three clicks plus this press and its release make the eight
    // events compared below.
    Xdotool("mousemove --window " + id + " 200 100 click 1 click 3 click 2 mousedown 1");
    EXPECT_TRUE(PumpUntil([] { return MouseButtonHeld(0); }));
    Xdotool("mouseup 1");
    EXPECT_TRUE(PumpUntil([] { return !MouseButtonHeld(0); }));
    EXPECT_EQ(Events, (std::vector<Event>{{'b', 0, 1},
                                          {'b', 0, 0},
                                          {'b', 1, 1},
                                          {'b', 1, 0},
                                          {'b', 2, 1},
                                          {'b', 2, 0},
                                          {'b', 0, 1},
                                          {'b', 0, 0}}));

    // The wheel position is the sum of the steps until the game sets it again.
    Events.clear();
    // X reports the wheel as buttons: 4 is a step up, 5 a step down. They must reach the wheel
    // handler and not the button handler.
    Xdotool("click 4 click 4 click 4");
    EXPECT_TRUE(PumpUntil([] { return GetMouseWheel() == 3; }));
    SetMouseWheel(0);
    Xdotool("click 5");
    EXPECT_TRUE(PumpUntil([] { return GetMouseWheel() == -1; }));
    // The handler receives the position, not the step, hence 1, 2, 3. Setting it to 0 calls no
    // handler, so no event stands between 3 and the -1 that follows the reset.
    EXPECT_EQ(Events, (std::vector<Event>{{'w', 1, 0}, {'w', 2, 0}, {'w', 3, 0}, {'w', -1, 0}}));

    // The cursor in whole window pixels.
    Events.clear();
    // Installed only now, because the earlier mousemove would otherwise have added cursor events
    // to the exact list of button events.
    SetMousePosHandler([](int x, int y) { Events.push_back({'m', x, y}); });
    Xdotool("mousemove --window " + id + " 123 45");
    // Only the last event is compared, as a move may be reported in more than one step.
    EXPECT_TRUE(PumpUntil([] { return !Events.empty() && Events.back() == Event{'m', 123, 45}; }));

    // A window-size event applies the new size.
    Xdotool("windowsize " + id + " 800 600");
    EXPECT_TRUE(
        PumpUntil([] { return QuorvaneOptions.ScreenWidth == 800 && QuorvaneOptions.ScreenHeight == 600; }));

    // Losing the focus is seen by the window watch, and what was held is let go.
    Xdotool("keydown Control_L");
    EXPECT_TRUE(PumpUntil([] { return KeyHeld(KeyLCtrl); }));
    ASSERT_TRUE(TakeFocusAway());
    EXPECT_TRUE(PumpUntil([] { return !WindowActive(); }));
    // Checked without a further wait: once the window counts as inactive, the key must already
    // have been let go, though it is still physically down for the X server.
    EXPECT_FALSE(KeyHeld(KeyLCtrl));
    // The X server keeps key state for all windows, so Control would otherwise stay down and alter
    // later input.
    Xdotool("keyup Control_L");

    // With the handlers removed, input in later tests no longer reaches this test's list.
    SetKeyHandler(nullptr);
    SetCharacterHandler(nullptr);
    SetMouseButtonHandler(nullptr);
    SetMouseWheelHandler(nullptr);
    SetMousePosHandler(nullptr);
}

} // namespace
