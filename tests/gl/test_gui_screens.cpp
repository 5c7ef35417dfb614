// The GUI drawn by the real render pass with the game's generated images, fonts, catalogues and
// English texts, at 1024 x 768 and 1920 x 1080: the escape menu, every options tab, both block
// selection screens (with the tutorial box) and the HUD. Each frame is saved as a PNG; the checks
// look for what a player must see: the buttons' plates, their labels' ink, the crosshair at the
// centre, the lamps, the panels with the names of the block in hand.
#include <filesystem>
#include <functional>
#include <string>

#include <GL/glew.h>

#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "glharness.h"
#include "gui/hud.h"
#include "gui/screens.h"
#include "gui/toolkit.h"
#include "gui/tutorial.h"
#include "gui/ui.h"
#include "player/player.h"
#include "render/frame.h"
#include "render/glutil.h"
#include "render/window.h"
#include "ship/world.h"

namespace {

class GuiGLTest : public GLTest {
  protected:
    void SetUp() override {
        GLTest::SetUp();
        const std::filesystem::path source(QUORVANE_SOURCE_DIR);
        ASSERT_TRUE(std::filesystem::exists(source / "config/fonts/Short_Stack/ShortStack-Regular.ttf"));
        ASSERT_TRUE(std::filesystem::exists(source / "config/graphics/hud/blockselect.png"));
        for (const char* dir :
             {"graphics/gui", "graphics/hud", "graphics/misc", "graphics/components", "fonts"})
            std::filesystem::create_directory_symlink(source / "config" / dir,
                                                      std::filesystem::path("config") / dir);
        for (const char* file : {"text/materials", "text/components", "language/english"}) {
            std::filesystem::create_directories(
                std::filesystem::path("config" / std::filesystem::path(file)).parent_path());
            std::filesystem::copy_file(source / "config" / file, std::filesystem::path("config") / file);
        }
        Options& o = QuorvaneOptions;
        o.ScreenWidth = o.WindowWidth = 1920;
        o.ScreenHeight = o.WindowHeight = 1080;
        o.MaxVoxels = 20000;
        ASSERT_EQ(InitGraphics(), 1) << Log();
        ASSERT_EQ(InitializeMaterialsArray(), 1) << Log();
        ASSERT_EQ(InitializeComponentsArray(), 1) << Log();
        QuorvaneGuiInit();
        GroupComponents();
        GroupMaterials();
        InitializePlayer(&CurrentPlayer);
        InitializeSolarSystem(&SolarSystem);
        SolarSystem.ShipCount = 1;
        SolarSystem.Ships.resize(1);
        InitializeShip(&SolarSystem.Ships[0], 0);
        EXPECT_EQ(Log().find("*ERR"), std::string::npos) << Log();
    }
    // Draws frames of the render pass (the 2D layer over an empty scene) and reads the last.
    void DrawFrames(const std::string& tag, int frames = 2) {
        SceneRecord scene{};
        for (int i = 0; i < frames; i++)
            Render(ViewOf(CurrentPlayer), &QuorvaneOptions, 0, scene);
        ReadFrame(tag);
        EXPECT_EQ(GLError("After the GUI frame"), 1) << Log();
    }
    float Scale() const { return QuorvaneOptions.GuiTextScale; }
    // Window pixel of a point in design units from the centre (y up).
    int PixelX(float x) const { return static_cast<int>(frameWidth_ / 2 + x * Scale()); }
    int PixelY(float y) const { return static_cast<int>(frameHeight_ / 2 - y * Scale()); }
    // Pixels in a box (design units around a design point) for which a test holds.
    int Count(float x, float y, float halfW, float halfH, const std::function<bool(Rgba)>& test) const {
        int n = 0;
        for (int py = PixelY(y + halfH); py <= PixelY(y - halfH); py++)
            for (int px = PixelX(x - halfW); px <= PixelX(x + halfW); px++)
                if (px >= 0 && py >= 0 && px < frameWidth_ && py < frameHeight_ && test(Pixel(px, py))) n++;
        return n;
    }
    static bool Dark(Rgba p) { return p.R < 70 && p.G < 70 && p.B < 70; }
    static bool Bright(Rgba p) { return p.R > 200 && p.G > 200 && p.B > 200; }
    static bool Steel(Rgba p) { return p.R > 130 && p.G > 140 && p.B > 150; }
    // The brownish veil of the GUI over the empty black scene.
    static bool Veil(Rgba p) { return p.R < 40 && p.G < 25 && p.B < 20 && p.R >= p.B; }

    static constexpr int Sizes[2][2] = {{1024, 768}, {1920, 1080}};
};

TEST_F(GuiGLTest, EscapeMenu) {
    ASSERT_EQ(ToggleUIMode(&UIMode, &CurrentPlayer.Reticle), 1);
    // The pointer off every button: a frame lights the button under it.
    QuorvaneGui.MouseX = QuorvaneGui.MouseY = 30000;
    for (auto& size : Sizes) {
        SCOPED_TRACE(size[0]);
        Resize(size[0], size[1]);
        DrawFrames(std::to_string(size[0]));
        const float s = Scale();
        EXPECT_TRUE(Veil(Pixel(5, 5))) << Pixel(5, 5);
        for (int i = 0; i < 5; i++) {
            SCOPED_TRACE(i);
            const Button& b = QuorvaneGui.Buttons[i];
            // The steel plate on both sides of the label, and black ink in the middle.
            EXPECT_TRUE(Steel(Pixel(PixelX(b.X - 110), PixelY(b.Y))))
                << Pixel(PixelX(b.X - 110), PixelY(b.Y));
            EXPECT_TRUE(Steel(Pixel(PixelX(b.X + 110), PixelY(b.Y))));
            EXPECT_GT(Count(b.X, b.Y, 90, 18, Dark), 40 * s) << b.Text;
            EXPECT_GT(b.TextWidth, 40 * s);
        }
        // Between the buttons there is only the veil.
        EXPECT_TRUE(Veil(Pixel(PixelX(-500), PixelY(300))));
    }
    // The pointer over a button lights it: white ink on the pressed look.
    Resize(1920, 1080);
    DrawFrames("1920-before");
    const Button& quit = QuorvaneGui.Buttons[3];
    GuiMouseMove(PixelX(quit.X), PixelY(quit.Y));
    EXPECT_EQ(QuorvaneGui.Buttons[3].Highlighted, 1);
    DrawFrames("1920-hover");
    EXPECT_GT(Count(quit.X, quit.Y, 90, 18, Bright), 40);
    EXPECT_GT(Count(quit.X - 100, quit.Y, 10, 18, [](Rgba p) { return p.R < 60 && p.G > 70 && p.B > 80; }),
              50)
        << "the plate is the teal pressed look";
}

TEST_F(GuiGLTest, OptionTabs) {
    ASSERT_EQ(ToggleUIMode(&UIMode, &CurrentPlayer.Reticle), 1);
    void (*tabs[5])() = {SetupOptionsScreenGraphics, SetupOptionsScreenGameplay, SetupOptionsScreenInput,
                         SetupOptionsScreenAudio, SetupOptionsScreenOther};
    const char* names[5] = {"graphics", "gameplay", "input", "audio", "other"};
    for (auto& size : Sizes) {
        Resize(size[0], size[1]);
        for (int t = 0; t < 5; t++) {
            SCOPED_TRACE(testing::Message() << size[0] << " " << names[t]);
            tabs[t]();
            DrawFrames(std::to_string(size[0]) + "-" + names[t]);
            const float s = Scale();
            // The tab bar: labels on every tab, the current one in cyan.
            for (int i = 0; i < 5; i++) {
                const Button& tab = QuorvaneGui.Buttons[i];
                EXPECT_GT(Count(tab.X, tab.Y, 90, 16, [](Rgba p) { return p.G > 120; }), 20 * s) << tab.Text;
            }
            const Button& current = QuorvaneGui.Buttons[t];
            EXPECT_GT(Count(current.X, current.Y, 90, 16,
                            [](Rgba p) { return p.R < 80 && p.G > 180 && p.B > 180; }),
                      20 * s);
            // Every row: toggles are green or red, sliders have their knob on the track and the
            // option's name left of the row.
            for (int i = 6; i < QuorvaneGui.ButtonCount; i++) {
                const Button& b = QuorvaneGui.Buttons[i];
                if (b.Style == 3 || b.Style == 5) {
                    Rgba p = Pixel(PixelX(b.X), PixelY(b.Y));
                    if (b.Style == 3)
                        EXPECT_TRUE(p.G > 120 && p.R < 120) << p;
                    else
                        EXPECT_TRUE(p.R > 120 && p.G < 120) << p;
                    // The label, white, ends left of the toggle.
                    EXPECT_GT(Count(b.X - 100 - 24 - 60, b.Y, 60, 14, Bright), 15 * s) << b.Text;
                }
                if (b.Style == 13) {
                    EXPECT_TRUE(Steel(Pixel(PixelX(b.X + 14), PixelY(b.Y + 24))))
                        << Pixel(PixelX(b.X + 14), PixelY(b.Y + 24));
                }
                if (b.Style == 7) {
                    EXPECT_GT(Count(b.X - 43 - 12 - 60, b.Y, 60, 14, Bright), 15 * s) << b.Text;
                }
                if (b.Style == 9) {
                    EXPECT_GT(Count(b.X + 43 + 12 + 30, b.Y, 30, 14, Bright), 5 * s) << b.Text;
                }
            }
        }
    }
}

TEST_F(GuiGLTest, SelectionScreens) {
    ASSERT_GT(NumberOfComponentGroups, 2);
    GroupedComponents[1].expanded = 1;
    GroupedComponents[2].expanded = 1;
    GroupedMaterials[1].expanded = 1;
    CurrentPlayer.HeldBlock.Component = GroupedComponents[1].members[1];
    ASSERT_EQ(ToggleUIMode(&UIMode, &CurrentPlayer.Reticle), 1);
    QuorvaneOptions.Tutorial = 1;
    StartTutorial();
    AdvanceTutorial(&CurrentPlayer);
    for (auto& size : Sizes) {
        Resize(size[0], size[1]);
        for (int materials = 0; materials < 2; materials++) {
            SCOPED_TRACE(testing::Message() << size[0] << (materials ? " materials" : " components"));
            if (materials)
                SetupBlockSelectScreenMaterials();
            else
                SetupBlockSelectScreen();
            DrawFrames(std::to_string(size[0]) + (materials ? "-materials" : "-components"));
            const float s = Scale();
            // The current tab's label in black on its steel tab.
            const Button& tab = QuorvaneGui.Buttons[6];
            EXPECT_GT(Count(tab.X, tab.Y - 10, 100, 14, Dark), 30 * s) << tab.Text;
            // The list: headers and entries carry their names.
            int entries = 0;
            for (int i = 7; i < QuorvaneGui.ButtonCount; i++) {
                const Button& b = QuorvaneGui.Buttons[i];
                if (b.Style == 23 || b.Style == 25 || b.Style == 72 || b.Style == 74) {
                    const float x = b.Style >= 72 ? b.X + 12 + 4 + b.TextWidth / (2 * s) : b.X;
                    EXPECT_GT(Count(x, b.Y, 60, 14, [](Rgba p) { return p.R > 120 || p.G > 120; }), 10 * s)
                        << b.Text;
                    entries++;
                }
                if (b.Style == 25) {
                    EXPECT_GT(
                        Count(b.X, b.Y, 90, 14, [](Rgba p) { return p.R < 60 && p.G > 150 && p.B > 150; }),
                        10 * s);
                }
                if (b.Style == 19) {
                    EXPECT_TRUE(Steel(Pixel(PixelX(b.X), PixelY(b.Y + 25))));
                }
            }
            EXPECT_GT(entries, 5);
            // The side panel's grey shows through the frame's window; the tutorial box is up.
            EXPECT_EQ(Pixel(PixelX(560), PixelY(-200)), (Rgba{62, 62, 62, 255}));
            const int boxX = frameWidth_ - static_cast<int>(310 * s), boxY = static_cast<int>(100 * s);
            Rgba terminal = Pixel(boxX, boxY);
            EXPECT_TRUE(terminal.G >= terminal.R && terminal.R < 60) << terminal;
            EXPECT_GT(Count((frameWidth_ / 2 - 325 * s) / s, (frameHeight_ / 2 - 60 * s) / s, 150, 14,
                            [](Rgba p) { return p.G > 150 && p.R < 90; }),
                      20 * s)
                << "green tutorial text";
        }
    }
}

TEST_F(GuiGLTest, Hud) {
    QuorvaneOptions.Crosshair = 1;
    QuorvaneOptions.DebugInfo = 1;
    QuorvaneOptions.MeasuredFPS = 64;
    SolarSystem.Ships[0].FileName = "Default";
    CurrentPlayer.HeldBlock.Rotation = 3;
    ASSERT_EQ(UIMode, 0);
    for (auto& size : Sizes) {
        SCOPED_TRACE(size[0]);
        Resize(size[0], size[1]);
        // The panels slide in over some frames.
        DrawFrames(std::to_string(size[0]), 40);
        const float s = Scale();
        const int W = frameWidth_, H = frameHeight_;
        // The crosshair: orange at the centre and along its turned arms.
        auto orange = [](Rgba p) { return p.R > 150 && p.G > 60 && p.G < 200 && p.B < 110; };
        int centre = 0;
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++)
                centre += orange(Pixel(W / 2 + dx, H / 2 + dy));
        EXPECT_GT(centre, 0);
        EXPECT_TRUE(orange(Pixel(W / 2 + static_cast<int>(9 * s), H / 2 + static_cast<int>(9 * s))))
            << "an arm runs along the diagonal";
        EXPECT_FALSE(orange(Pixel(W / 2 + static_cast<int>(14 * s), H / 2)));
        // The lamps: yellow, green, unlit, unlit (bottom-left, design x 55.., y 112..158).
        auto lamp = [&](float x) {
            return Pixel(static_cast<int>((x + 24.5f) * s), H - static_cast<int>(135 * s));
        };
        Rgba yellow = lamp(55), green = lamp(123), off = lamp(194), off2 = lamp(260);
        EXPECT_TRUE(yellow.R > 200 && yellow.G > 150 && yellow.B < 150) << yellow;
        EXPECT_TRUE(green.G > 180 && green.R < 200) << green;
        EXPECT_TRUE(off.R < 110 && off.G < 110) << off;
        EXPECT_TRUE(off2.R < 110 && off2.G < 110) << off2;
        // The panels show the names in black; the frame's rail is at the left edge.
        EXPECT_EQ(QuorvaneGui.MaterialPanel.Position, 0);
        EXPECT_EQ(QuorvaneGui.ComponentPanel.Position, 0);
        auto ink = [&](float x0, float x1, float y0, float y1) {
            int n = 0;
            for (int y = H - static_cast<int>(y1 * s); y < H - static_cast<int>(y0 * s); y++)
                for (int x = static_cast<int>(x0 * s); x < static_cast<int>(x1 * s); x++)
                    n += Dark(Pixel(x, y));
            return n;
        };
        EXPECT_GT(ink(150, 270, 55, 95), 40 * s) << QuorvaneGui.ComponentPanel.Name;
        EXPECT_GT(ink(150, 270, 175, 220), 40 * s) << QuorvaneGui.MaterialPanel.Name;
        EXPECT_TRUE(Steel(Pixel(static_cast<int>(30 * s), H - static_cast<int>(60 * s))));
        // The ship's name and the frame rate in green terminal text at the top.
        auto greenText = [](Rgba p) { return p.G > 150 && p.R < 90 && p.B < 90; };
        EXPECT_GT(Count(-860, 500, 80, 20, greenText), 10 * s);
        EXPECT_GT(Count(0, 500, 40, 20, greenText), 5 * s);
    }
}

} // namespace
