// The screens without a GL context, driven by clicks on their buttons: the escape menu's
// dispatch, every slider's limits, value text and knob, the track click, the toggles, the
// recommended settings and the save button; the selection screens' list layout, scrolling,
// folding, selecting and tabs.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

#include "core/options.h"
#include "core/util.h"
#include "data/components.h"
#include "data/materials.h"
#include "gui/hud.h"
#include "gui/library.h"
#include "gui/multiplayer.h"
#include "player/keys.h"
#include "testutil.h"
#include "unit/gui_fixture.h"

namespace {

using GuiScreensTest = GuiTest;

// The checks lean on the buttons' order: 0 opens multiplayer, 1 blueprints, 2 the graphics
// options, 3 quits and 4 opens the library. A new button in the middle would shift these numbers.
// Click hands back the result of the press, which is how GuiQuit reaches the test.
TEST_F(GuiScreensTest, EscapeMenuDispatchesByIndex) {
    ASSERT_EQ(ToggleUIMode(&UIMode, &CurrentPlayer.Reticle), 1);
    ASSERT_EQ(QuorvaneGui.ButtonCount, 5);
    EXPECT_EQ(Text(0), "Line 65");
    EXPECT_EQ(Text(3), "Line 15");
    EXPECT_EQ(QuorvaneGui.Buttons[3].Y, -400);
    EXPECT_EQ(Click(3), GuiQuit);

    EXPECT_EQ(Click(2), 1);
    EXPECT_EQ(QuorvaneGui.Screen, ScreenGraphics);
    // Multiplayer, Load Ship and Blueprints open their screens (each tested with its screen).
    const std::pair<int, uint8_t> screens[] = {
        {0, ScreenMultiplayer}, {4, ScreenLibrary}, {1, ScreenBlueprints}};
    // The menu is built again in each pass, because the click before it replaced the buttons with
    // those of the screen it opened.
    for (const auto& [index, screen] : screens) {
        SCOPED_TRACE(index);
        SetupEscapeScreen();
        EXPECT_EQ(Click(index), 1);
        EXPECT_EQ(QuorvaneGui.Screen, screen);
    }
    // A button without a callback whose argument is -2 quits.
    SetupEscapeScreen();
    QuorvaneGui.Buttons[4].Argument = -2;
    EXPECT_EQ(Click(4), GuiQuit);
}

// The five tabs share their first six buttons: 0 to 4 are the tab buttons, the open one in style
// 25 and the others in 23, and 5 is the save button. A tab's own rows therefore start at 6, the
// base for the indices used in the tests below.
TEST_F(GuiScreensTest, OptionTabsAndTheirRows) {
    struct Case {
        void (*setup)();
        uint8_t screen;
        int count;
    } cases[] = {{SetupOptionsScreenGraphics, ScreenGraphics, 32},
                 {SetupOptionsScreenGameplay, ScreenGameplay, 12},
                 {SetupOptionsScreenInput, ScreenInput, 11},
                 {SetupOptionsScreenAudio, ScreenAudio, 15},
                 {SetupOptionsScreenOther, ScreenOther, 8}};
    // The cases must stand in the order of the tab buttons, since pressing button (tab + 1) % 5
    // has to open the screen of that same case; from the last tab it wraps round to the first.
    for (int tab = 0; tab < 5; tab++) {
        SCOPED_TRACE(tab);
        cases[tab].setup();
        EXPECT_EQ(QuorvaneGui.Screen, cases[tab].screen);
        EXPECT_EQ(QuorvaneGui.ButtonCount, cases[tab].count);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(QuorvaneGui.Buttons[i].Style, i == tab ? 25 : 23);
        EXPECT_EQ(Text(5), "Line 78");
        // Each tab button opens its tab.
        Click((tab + 1) % 5);
        EXPECT_EQ(QuorvaneGui.Screen, cases[(tab + 1) % 5].screen);
    }
    SetupOptionsScreenInput();
    // The mouse row sits 300 to the right.
    EXPECT_EQ(QuorvaneGui.Buttons[7].X, -5);
    EXPECT_EQ(QuorvaneGui.Buttons[8].X, 300);
    EXPECT_EQ(QuorvaneGui.Buttons[10].X, 605);
    // The track starts at -186 and is 370 wide. A sensitivity runs up to 0.5, so one unit is 740
    // wide, and 0.05 puts the knob 37 along: 300 - 186 + 37 = 151. The test does not set the
    // option itself, so it counts on 0.05 being the value at its start.
    EXPECT_EQ(QuorvaneGui.Buttons[9].X, static_cast<int>(300 - 186 + 0.05f * 740));
}

// One slider: its screen, the index of the row's first button, the value as a number, and how to
// set it.
struct Slider {
    const char* name;
    void (*setup)();
    // A slider takes four buttons in a row: first is the left arrow, first + 1 the track, first +
    // 2 the knob, and first + 3 the right arrow, which also carries the value's text.
    int first;
    // The options have different types, from uint8_t to float; going through double lets one table
    // of cases serve them all.
    std::function<double()> get;
    // Writes the option directly, past the slider's limits, so a case can start from a value that
    // clicks would not reach.
    std::function<void(double)> set;
};

// The first indices are fixed numbers, so a row put in above a slider on its screen means changing
// them here.
std::vector<Slider> Sliders() {
    // The lambdas outlive this function. They stay valid because o is a reference to the global
    // options; with a local copy they would dangle.
    Options& o = QuorvaneOptions;
    return {
        {"AntiAliasing", SetupOptionsScreenGraphics, 11, [&] { return o.AntiAliasing; },
         [&](double v) { o.AntiAliasing = static_cast<uint8_t>(v); }},
        {"MaxVoxels", SetupOptionsScreenGraphics, 15, [&] { return o.MaxVoxels; },
         [&](double v) { o.MaxVoxels = static_cast<uint32_t>(v); }},
        {"CachePerFrame", SetupOptionsScreenGraphics, 19, [&] { return o.CachePerFrame; },
         [&](double v) { o.CachePerFrame = static_cast<uint16_t>(v); }},
        {"FOV", SetupOptionsScreenGraphics, 23, [&] { return o.FOV; },
         [&](double v) { o.FOV = static_cast<uint8_t>(v); }},
        {"Starlight", SetupOptionsScreenGraphics, 27, [&] { return o.Starlight; },
         [&](double v) { o.Starlight = static_cast<float>(v); }},
        {"InertialDampening", SetupOptionsScreenGameplay, 8, [&] { return o.InertialDampening; },
         [&](double v) { o.InertialDampening = static_cast<float>(v); }},
        {"MouseSensitivity", SetupOptionsScreenInput, 7, [&] { return o.MouseSensitivity; },
         [&](double v) { o.MouseSensitivity = static_cast<float>(v); }},
        {"SoundVolume", SetupOptionsScreenAudio, 7, [&] { return o.SoundVolume; },
         [&](double v) { o.SoundVolume = static_cast<float>(v); }},
        {"MusicVolume", SetupOptionsScreenAudio, 11, [&] { return o.MusicVolume; },
         [&](double v) { o.MusicVolume = static_cast<float>(v); }},
    };
}

// Steps of 0.01 have no exact binary form, so repeated steps could drift away from the value on
// the screen. Here 1.0 less two steps of 0.1 must be saved as 0.800000, 0.05 plus seven of 0.01 as
// 0.120000, and 0.7 less nine of 0.01 as 0.610000.
TEST_F(GuiScreensTest, AFloatMovedByItsSliderIsSavedAsTheValueShown) {
    Options& o = QuorvaneOptions;
    o.InertialDampening = 1.0f;
    o.MouseSensitivity = 0.05f;
    o.SoundVolume = 0.7f;
    SetupOptionsScreenGameplay();
    Click(8);
    Click(8);
    SetupOptionsScreenInput();
    for (int i = 0; i < 7; i++)
        Click(10);
    SetupOptionsScreenAudio();
    for (int i = 0; i < 9; i++)
        Click(7);
    // create_directories returns true only when it made a directory, so this also requires that
    // config/text did not exist before.
    ASSERT_TRUE(std::filesystem::create_directories("config/text"));
    ASSERT_TRUE(SaveOptions());
    const std::string file = ReadFile(OptionsFileName);
    // The newlines on both sides pin the whole line, so a longer option name ending in the same
    // word or a value with more digits does not match.
    EXPECT_NE(file.find("\nInertialDampening 0.800000\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nMouseSensitivity 0.120000\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nSoundVolume 0.610000\n"), std::string::npos) << file;
}

// For the whole-number options the limit decides whether a step is taken and does not trim its
// result: MaxVoxels 120000 steps down by 50000 to 70000 and then stays there, and FOV 88 goes up
// to 93. The volumes are trimmed instead: 1.2 becomes 1 and -0.2 becomes 0.
TEST_F(GuiScreensTest, SliderStepsStopAtTheirLimits) {
    struct Case {
        const char* slider;
        double start;
        bool increase;
        std::vector<double> values; // after each click
    } cases[] = {
        {"AntiAliasing", 4, true, {4}},
        {"AntiAliasing", 0, true, {2, 4, 4}},
        {"AntiAliasing", 16, false, {8, 4, 2, 0, 0}},
        {"AntiAliasing", 3, false, {3}},
        {"MaxVoxels", 100000, false, {100000}},
        {"MaxVoxels", 2000000, true, {2000000}},
        {"MaxVoxels", 150000, false, {100000, 100000}},
        {"MaxVoxels", 1950000, true, {2000000, 2000000}},
        {"CachePerFrame", 25, false, {25}},
        {"CachePerFrame", 175, true, {200, 200}},
        {"FOV", 65, false, {60, 60}},
        {"FOV", 85, true, {90, 90}},
        {"Starlight", 0.1, true, {0.11, 0.12}},
        {"Starlight", 0.29, true, {0.3, 0.3}},
        {"Starlight", 0.01, false, {0.0, 0.0}},
        {"InertialDampening", 0.2, false, {0}},
        {"InertialDampening", 1.0, false, {0.9, 0.8}},
        {"InertialDampening", 0.95, true, {1.0, 1.0}},
        {"MouseSensitivity", 0.48, true, {0.49, 0.5, 0.5}},
        {"MouseSensitivity", 0.02, false, {0.01, 0.01}},
        {"SoundVolume", 0.995, true, {1.0}},
        {"SoundVolume", 0.005, false, {0.0, 0.0}},
        {"MusicVolume", 0.7, true, {0.71}},
        // Values an options file may hold off the slider's steps or outside its range.
        {"AntiAliasing", 1, true, {1}},
        {"AntiAliasing", 8, true, {8}},
        {"MaxVoxels", 120000, false, {70000, 70000}},
        {"CachePerFrame", 190, true, {215, 215}},
        {"CachePerFrame", 10, false, {10}},
        {"FOV", 62, false, {62}},
        {"FOV", 88, true, {93, 93}},
        {"InertialDampening", 0.15, false, {0}},
        {"MouseSensitivity", -0.2, false, {-0.2}},
        {"MouseSensitivity", 0.0149, false, {0.0, 0.0}}, // a click keeps the value shown: 0
        {"SoundVolume", -0.2, false, {0}},
        {"SoundVolume", 1.2, true, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slider << " from " << c.start << (c.increase ? " up" : " down"));
        for (const Slider& s : Sliders()) {
            // A case's name must equal a slider's name to the letter, since only a match runs its
            // clicks.
            if (std::string(s.name) != c.slider) continue;
            s.set(c.start);
            // The screen is built after the value is set, so that its buttons start from the value
            // of this case and not from the last one.
            s.setup();
            // The clicks add up: each starts from the value the one before left. A repeated last
            // value, as in {60, 60}, shows that the limit holds on a second click.
            for (double expected : c.values) {
                Click(c.increase ? s.first + 3 : s.first);
                // The float options hold only the nearest float to a value such as 0.11, so the
                // comparison with a double needs some tolerance.
                EXPECT_NEAR(s.get(), expected, 1e-4);
            }
        }
    }
}

TEST_F(GuiScreensTest, SliderValueTextsAndKnobs) {
    Options& o = QuorvaneOptions;
    o.AntiAliasing = 2;
    o.FOV = 60;
    o.MaxVoxels = 1000000;
    o.CachePerFrame = 200;
    SetupOptionsScreenGraphics();
    EXPECT_EQ(Text(14), "2 - Line 72");
    // AntiAliasing 2 is half of the slider's 4, so the knob sits half of 370 along the track: -186
    // + 185 = -1.
    EXPECT_EQ(QuorvaneGui.Buttons[13].X, static_cast<int>(-186 + 185.0f));
    EXPECT_EQ(QuorvaneGui.Buttons[25].X, -186) << "FOV 60 at the track's left end";
    EXPECT_EQ(QuorvaneGui.Buttons[21].X, -186 + 370) << "CachePerFrame 200 at its right end";
    EXPECT_EQ(Text(18), "1000000");
    Click(14);
    EXPECT_EQ(Text(14), "4 - Line 72");
    EXPECT_EQ(QuorvaneGui.Buttons[13].X, -186 + 370);
    Click(26);
    EXPECT_EQ(Text(26), "65");
    // The range from 60 to 90 spreads over 370, about 12.33 a degree. At 65 the knob is 61.67
    // along, and -124.33 is cut to -124 by the conversion to int.
    EXPECT_EQ(QuorvaneGui.Buttons[25].X, static_cast<int>(-186 + 5 * 12.333334f));
    EXPECT_TRUE(TakeResizeRequest()) << "the field of view changes the projection";
    // A value outside the track (from the options file) keeps its knob on the track.
    o.AntiAliasing = 16;
    SetupOptionsScreenGraphics();
    EXPECT_EQ(QuorvaneGui.Buttons[13].X, -186 + 370);

    o.InertialDampening = 0.5f;
    SetupOptionsScreenGameplay();
    EXPECT_EQ(Text(11), "50%");
    o.MouseSensitivity = 0.05f;
    SetupOptionsScreenInput();
    // The sensitivity is shown times 100, so 0.05 reads 5, and the four steps of 0.01 that follow
    // make it 9.
    EXPECT_EQ(Text(10), "5");
    for (int i = 0; i < 4; i++)
        Click(10);
    EXPECT_EQ(Text(10), "9");
}

// Run at full and at half window width, because the mouse is in window pixels while the buttons
// are in design units of a screen 1920 wide. The track must convert between them before it can
// tell on which side of the knob the mouse is.
TEST_F(GuiScreensTest, ClickOnATrackStepsTwiceTowardsTheMouse) {
    for (int width : {1920, 960}) {
        SCOPED_TRACE(width);
        SetWindow(width, width * 9 / 16);
        const float s = width / 1920.0f;
        Options& o = QuorvaneOptions;
        o.MaxVoxels = 1000000; // knob at -1
        SetupOptionsScreenGraphics();
        DrawUI();
        // MouseX grows to the left, so a positive value is left of the middle. At width 960 the
        // factor is 0.5: the mouse is at 75, which is design x -150 again.
        QuorvaneGui.MouseX = static_cast<int16_t>(150 * s); // design x -150: left of the knob
        ClickSliderBackground(16);
        // Two steps of 50000 for one click: 1000000 goes down to 900000, and the click on the
        // other side brings it back.
        EXPECT_EQ(o.MaxVoxels, 900000u);
        // Read after the click, which changed the value the knob stands for; the next mouse
        // position is 100 to the right of it.
        const int knob = QuorvaneGui.Buttons[17].X;
        QuorvaneGui.MouseX = static_cast<int16_t>(-(knob + 100) * s); // right of the knob
        ClickSliderBackground(16);
        EXPECT_EQ(o.MaxVoxels, 1000000u);
    }
    SetWindow(1920, 1080);
    // With the window at 1920 the factor is 1 again, so the knob's place only has to be mirrored
    // to put the mouse on it.
    QuorvaneGui.MouseX = static_cast<int16_t>(-QuorvaneGui.Buttons[17].X);
    ClickSliderBackground(16);
    EXPECT_EQ(QuorvaneOptions.MaxVoxels, 1000000u) << "on the knob: nothing";
}

// A toggle is drawn in style 3 when on and 5 when off. What counts is the meaning of its label and
// not the stored number: DisableSound, Clip and InvertMouse are drawn as on while they hold 0.
TEST_F(GuiScreensTest, TogglesFlipTheirOptionAndLook) {
    Options& o = QuorvaneOptions;
    o.FullScreen = 0;
    o.LevelOfDetail = o.EightCache = o.QuadCache = 1;
    SetupOptionsScreenGraphics();
    EXPECT_EQ(QuorvaneGui.Buttons[6].Style, 5);
    Click(6);
    EXPECT_EQ(o.FullScreen, 1);
    EXPECT_EQ(QuorvaneGui.Buttons[6].Style, 3);
    EXPECT_EQ(Text(6), "Line 71 - Line 72");
    Click(9);
    // One button drives three options. The sums 0 and 3 show that they switch together, since one
    // left behind would give a number in between.
    EXPECT_EQ(o.LevelOfDetail + o.EightCache + o.QuadCache, 0);
    EXPECT_EQ(QuorvaneGui.Buttons[9].Style, 5);
    Click(9);
    EXPECT_EQ(o.LevelOfDetail + o.EightCache + o.QuadCache, 3);
    o.AutomaticBudget = 1;
    SetupOptionsScreenGraphics();
    EXPECT_EQ(Text(10), "Line 88");
    Click(10);
    EXPECT_EQ(o.AutomaticBudget, 0);
    EXPECT_EQ(QuorvaneGui.Buttons[10].Style, 5);

    o.DisableSound = 0;
    SetupOptionsScreenAudio();
    EXPECT_EQ(QuorvaneGui.Buttons[6].Style, 3) << "green while the sound is on";
    Click(6);
    EXPECT_EQ(o.DisableSound, 1);
    EXPECT_EQ(QuorvaneGui.Buttons[6].Style, 5);
    EXPECT_EQ(Text(6), "Line 81 - Line 72");

    o.Clip = 1;
    SetupOptionsScreenOther();
    EXPECT_EQ(QuorvaneGui.Buttons[6].Style, 5) << "flying through walls is off";
    Click(6);
    EXPECT_EQ(o.Clip, 0);
    EXPECT_EQ(QuorvaneGui.Buttons[6].Style, 3);
    o.ThreadedInput = 0;
    Click(7);
    EXPECT_EQ(o.ThreadedInput, 1);

    o.Crosshair = 1;
    o.ShowReticle = 1;
    SetupOptionsScreenGameplay();
    Click(6);
    Click(7);
    EXPECT_EQ(o.Crosshair + o.ShowReticle, 0);
    // The stored 1 is the normal look: the Invert Mouse toggle is off then and on once inverted.
    o.InvertMouse = 1;
    SetupOptionsScreenInput();
    EXPECT_EQ(QuorvaneGui.Buttons[6].Style, 5) << "normal look: Invert Mouse off";
    Click(6);
    EXPECT_EQ(o.InvertMouse, 0);
    EXPECT_EQ(QuorvaneGui.Buttons[6].Style, 3) << "inverted look: Invert Mouse on";
    // The same look must come from building the screen as from the click, which changed the button
    // in place; otherwise the toggle would seem to flip when the tab is opened again.
    SetupOptionsScreenInput();
    EXPECT_EQ(QuorvaneGui.Buttons[6].Style, 3);
}

TEST_F(GuiScreensTest, RecommendedSettingsAndTheSaveButton) {
    Options& o = QuorvaneOptions;
    // The values set here differ from the recommended ones, so the checks after the click cannot
    // pass just because nothing happened.
    o.AntiAliasing = 0;
    o.FOV = 90;
    o.MaxVoxels = 100000;
    o.HighQualityFlashlight = 1;
    o.LevelOfDetail = o.EightCache = o.QuadCache = 0;
    o.AutomaticBudget = 0;
    ASSERT_EQ(ToggleUIMode(&UIMode, &CurrentPlayer.Reticle), 1);
    Click(2);
    ASSERT_EQ(QuorvaneGui.Screen, ScreenGraphics);
    // The Graphics tab has 32 buttons, so 31 is its last; a row added to the tab moves it.
    Click(31); // Recommended, after the sliders
    EXPECT_EQ(o.AntiAliasing, 2);
    EXPECT_EQ(o.FOV, 75);
    EXPECT_EQ(o.MaxVoxels, 1000000u);
    EXPECT_EQ(o.HighQualityTransparency, 1);
    EXPECT_EQ(o.HighQualityFlashlight, 0);
    EXPECT_EQ(o.CachePerFrame, 75);
    EXPECT_EQ(o.LevelOfDetail + o.EightCache + o.QuadCache, 3);
    EXPECT_EQ(o.AutomaticBudget, 1);
    EXPECT_TRUE(TakeResizeRequest());
    // Button 26 carries the text of the field of view. It was built with 90, so it reads 75 only
    // if the screen was made again after the options changed.
    EXPECT_EQ(Text(26), "75") << "the tab was rebuilt";

    std::filesystem::create_directories("config/text");
    EXPECT_EQ(Click(5), 1);
    EXPECT_NE(ReadFile("config/text/options").find("FOV 75\n"), std::string::npos);
    EXPECT_EQ(UIMode, 0) << "the GUI closes after saving";
    // The request to close belongs to the press that made it. Left set, it would still be there at
    // the next press.
    EXPECT_FALSE(QuorvaneGui.GuiFlags & GuiCloseAfterPressBit);
}

// Groups for the selection screens, released at the end of the test.
class Groups {
  public:
    // Shape gives each group's member count and whether it is unfolded. The old array and count
    // are saved in the initialiser list, before the body replaces them, so the destructor can put
    // them back.
    Groups(BlockGroup** groups, uint16_t* count, std::vector<std::pair<int, bool>> shape)
        : groups_(groups), count_(count), saved_(*groups), savedCount_(*count) {
        *groups = static_cast<BlockGroup*>(calloc(shape.size(), sizeof(BlockGroup)));
        for (size_t g = 0; g < shape.size(); g++) {
            BlockGroup& group = (*groups)[g];
            group.name = strdup2(("Group" + std::to_string(g)).c_str());
            group.count = static_cast<uint16_t>(shape[g].first);
            // One entry more than the members need, so a group of no members still asks for memory
            // of nonzero size.
            group.members = static_cast<uint16_t*>(calloc(group.count + 1, sizeof(uint16_t)));
            // The members repeat 1, 2, 3, the entries these tests use: seven members are 1 2 3 1 2
            // 3 1. An entry can therefore stand in a group more than once.
            for (int m = 0; m < group.count; m++)
                group.members[m] = static_cast<uint16_t>(1 + m % 3);
            group.expanded = shape[g].second ? 1 : 0;
        }
        *count = static_cast<uint16_t>(shape.size());
    }
    // The test's own array is released first, since putting the saved pointer back overwrites the
    // global that refers to it. Two Groups may be alive at once, because locals go in reverse
    // order and each puts back what it found.
    ~Groups() {
        ReleaseBlockGroups(*groups_, *count_);
        *groups_ = saved_;
        *count_ = savedCount_;
    }

  private:
    BlockGroup** groups_;
    uint16_t* count_;
    // What the global pointed to before the test; it is only kept here and not released.
    BlockGroup* saved_;
    uint16_t savedCount_;
};

// The list buttons of the open selection screen: those after the frame (and the toggle).
int ListStart() {
    // The answer depends on the screen that is open, so call this after the setup: the components
    // screen has the rotation toggle as button 7, which moves its list to 8.
    return QuorvaneGui.Screen == ScreenComponents ? 8 : 7;
}

TEST_F(GuiScreensTest, ComponentListLaysOutGroupsAndRows) {
    // 7 members (3 rows), folded, 40 members (14 rows): 20 rows in all.
    Groups groups(&GroupedComponents, &NumberOfComponentGroups, {{7, true}, {5, false}, {40, true}});
    // Component 2 is the second member of the first group, so its button is the one expected in
    // the chosen style below.
    CurrentPlayer.HeldBlock.Component = 2;
    CurrentPlayer.HeldBlock.Rotation = 0;
    SetupBlockSelectScreen();
    const Button* b = QuorvaneGui.Buttons;
    EXPECT_EQ(QuorvaneGui.Screen, ScreenComponents);
    EXPECT_EQ(QuorvaneOptions.LastBlockSelectScreen, LastSelectComponents);
    EXPECT_EQ(b[0].Style, 59);
    EXPECT_EQ(Text(0), "Line 62");
    EXPECT_NE(b[0].Callback, nullptr);
    const int panels[5] = {65, 66, 67, 58, 57};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(b[1 + i].Style, panels[i]);
    EXPECT_EQ(Text(6), "Line 63");
    EXPECT_EQ(b[6].Callback, nullptr);
    EXPECT_EQ(b[7].Style, 3) << "automatic rotation on";
    EXPECT_EQ(Text(7), "Line 61");

    int i = ListStart();
    EXPECT_EQ(b[i].Style, 74);
    EXPECT_EQ(Text(i), "Group0");
    EXPECT_EQ(b[i].X, -690);
    EXPECT_EQ(b[i].Y, 284);
    // Three members to a row, the held component marked.
    const int columns[3] = {-570, -280, 10};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(b[i + 1 + k].X, columns[k]);
        EXPECT_EQ(b[i + 1 + k].Y, 242);
        EXPECT_EQ(b[i + 1 + k].Argument, 1 + k);
        EXPECT_EQ(b[i + 1 + k].Style, k == 1 ? 25 : 23);
    }
    EXPECT_EQ(Text(i + 1), "Full");
    // Row 4 holds the seventh member alone, row 5 the folded group.
    EXPECT_EQ(b[i + 7].Y, 284 - 42 * 3);
    // A group's header has style 72 while folded and 74 while unfolded.
    EXPECT_EQ(b[i + 8].Style, 72);
    EXPECT_EQ(b[i + 8].Y, 284 - 42 * 4);
    // 18 rows shown: the header of the big group and 12 of its 14 rows.
    const int count = QuorvaneGui.ButtonCount;
    // The terms are the first header, its 7 members, the folded header, the big group's header, 12
    // rows of 3, and the 4 buttons of the scroll bar. Rows 1 to 6 are used up before the big
    // group's members, which leaves 12 of the 18.
    EXPECT_EQ(count, i + 1 + 7 + 1 + 1 + 12 * 3 + 4);
    EXPECT_EQ(b[count - 5].Y, 284 - 42 * 17);
    EXPECT_EQ(b[count - 4].Style, 21);
    EXPECT_EQ(b[count - 3].Style, 15);
    // The arrows carry the direction that the scroll functions take: 1 is up and 0 is down.
    EXPECT_EQ(b[count - 3].Argument, 1);
    EXPECT_EQ(b[count - 2].Style, 17);
    EXPECT_EQ(b[count - 2].Argument, 0);
    EXPECT_EQ(b[count - 1].Style, 19);
    EXPECT_EQ(b[count - 1].Y, 220) << "the list at its top, the knob at the top";
}

// With 18 rows shown, a list has its rows less 17 positions. 51 members make 17 rows and a header,
// so 18 rows and one position; 54 make 19 rows and two; 120 make 41 rows and 24. The knob travels
// 450 between the first and the last.
TEST_F(GuiScreensTest, TheScrollKnobRunsFromTopAtTheFirstRowToBottomAtTheLast) {
    struct Case {
        const char* name;
        int members; // one unfolded group: its header and a row per three members
        int positions;
    } cases[] = {
        {"just overflowing: one position", 51, 1},
        {"one row too many: two positions", 54, 2},
        {"many rows", 120, 24},
    };
    auto knobY = [] { return QuorvaneGui.Buttons[QuorvaneGui.ButtonCount - 1].Y; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Groups groups(&GroupedComponents, &NumberOfComponentGroups, {{c.members, true}});
        // Positions count from 1. The offset is global, so without this the second case would
        // start where the first one ended.
        QuorvaneGui.ScrollOffset = 1;
        SetupBlockSelectScreen();
        EXPECT_EQ(knobY(), 220);
        // More steps than the longest case needs, so the surplus ones also show that scrolling
        // stops at the end.
        for (int i = 0; i < 40; i++)
            ScrollComponentSelectScreen(0);
        EXPECT_EQ(QuorvaneGui.ScrollOffset, c.positions);
        EXPECT_EQ(knobY(), c.positions == 1 ? 220 : 220 - 450);
    }
}

// The same 20 rows as in the layout test, of which 18 are shown, so the offset can only be 1, 2 or
// 3.
TEST_F(GuiScreensTest, ScrollingStopsAtBothEnds) {
    Groups groups(&GroupedComponents, &NumberOfComponentGroups, {{7, true}, {5, false}, {40, true}});
    SetupBlockSelectScreen();
    auto knobY = [] { return QuorvaneGui.Buttons[QuorvaneGui.ButtonCount - 1].Y; };
    ScrollComponentSelectScreen(1);
    EXPECT_EQ(QuorvaneGui.ScrollOffset, 1) << "up from the top is refused";
    ScrollComponentSelectScreen(0);
    EXPECT_EQ(QuorvaneGui.ScrollOffset, 2);
    EXPECT_EQ(QuorvaneGui.Buttons[ListStart()].Y, 284);
    EXPECT_NE(QuorvaneGui.Buttons[ListStart()].Style, 74) << "the first row is scrolled away";
    ScrollComponentSelectScreen(0);
    EXPECT_EQ(QuorvaneGui.ScrollOffset, 3);
    ScrollComponentSelectScreen(0);
    EXPECT_EQ(QuorvaneGui.ScrollOffset, 3) << "past the end is refused";
    EXPECT_EQ(knobY(), 220 - 450);
    EXPECT_EQ(QuorvaneGui.ScreenKind, 1);
    // The keys and the wheel while the screen is open.
    UIMode = UIModeScreen;
    // The result tells whether the key was used for scrolling. Page up from 3 stops at 1, the top,
    // however many rows a page is.
    EXPECT_TRUE(GuiScrollKey(KeyPageUp));
    EXPECT_EQ(QuorvaneGui.ScrollOffset, 1);
    EXPECT_TRUE(GuiScrollKey(KeyDown));
    EXPECT_EQ(QuorvaneGui.ScrollOffset, 2);
    GuiWheel(1);
    EXPECT_EQ(QuorvaneGui.ScrollOffset, 1);
    // Positive wheel steps go up and negative ones down. Five steps down from 1 would pass the
    // end, so the offset stops at 3.
    GuiWheel(-5);
    EXPECT_EQ(QuorvaneGui.ScrollOffset, 3);
    EXPECT_FALSE(GuiScrollKey(KeyLeft));
    SetupEscapeScreen();
    // Down is a scroll key, but the escape menu has no list to scroll, so the key is left unused.
    EXPECT_FALSE(GuiScrollKey(KeyDown));
    UIMode = UIModePlay;

    // Everything fits: the knob stays at the top and scrolling down is refused.
    Groups small(&GroupedComponents, &NumberOfComponentGroups, {{4, true}});
    // The longer list left the offset at 3, a position that this list of three rows does not have.
    QuorvaneGui.ScrollOffset = 1;
    SetupBlockSelectScreen();
    EXPECT_EQ(knobY(), 220);
    ScrollComponentSelectScreen(0);
    EXPECT_EQ(QuorvaneGui.ScrollOffset, 1);
}

// With both groups folded the list is two headers and the scroll bar. Unfolding the second puts
// its members at list + 2 to list + 4, after its header, so the indices of the headers themselves
// do not change.
TEST_F(GuiScreensTest, FoldingSelectingAndTheRotationToggle) {
    Groups groups(&GroupedComponents, &NumberOfComponentGroups, {{2, false}, {3, false}});
    CurrentPlayer.HeldBlock.Rotation = 0;
    SetupBlockSelectScreen();
    const int list = ListStart();
    EXPECT_EQ(QuorvaneGui.ButtonCount, list + 2 + 4);
    Click(list + 1);
    EXPECT_EQ(GroupedComponents[1].expanded, 1);
    ASSERT_EQ(QuorvaneGui.ButtonCount, list + 2 + 3 + 4);
    EXPECT_EQ(QuorvaneGui.Buttons[list + 1].Style, 74);
    Click(list + 4); // the group's third member: component 3
    EXPECT_EQ(CurrentPlayer.HeldBlock.Component, 3);
    EXPECT_EQ(QuorvaneGui.Buttons[list + 4].Style, 25);
    // The rotation toggle: automatic off, then on again.
    Click(7);
    // Rotation 0 stands for automatic; turning that off has to leave a real rotation in the block,
    // and the toggle picks 1.
    EXPECT_EQ(CurrentPlayer.HeldBlock.Rotation, 1);
    EXPECT_EQ(QuorvaneGui.Buttons[7].Style, 5);
    Click(7);
    EXPECT_EQ(CurrentPlayer.HeldBlock.Rotation, 0);
    EXPECT_EQ(QuorvaneGui.Buttons[7].Style, 3);
}

TEST_F(GuiScreensTest, MaterialScreenKeepsItsScrollInTheFlags) {
    Groups groups(&GroupedMaterials, &NumberOfMaterialGroups, {{60, true}});
    CurrentPlayer.HeldBlock.Material = 3;
    SetupBlockSelectScreenMaterials();
    EXPECT_EQ(QuorvaneGui.Screen, ScreenMaterials);
    EXPECT_EQ(QuorvaneOptions.LastBlockSelectScreen, LastSelectMaterials);
    EXPECT_EQ(Text(0), "Line 63") << "the components tab first";
    EXPECT_EQ(Text(6), "Line 62");
    EXPECT_EQ(QuorvaneGui.Buttons[ListStart() + 3].Style, 25);
    // The material list keeps its position in the lowest bits of GuiFlags, unlike the component
    // list with its ScrollOffset. A scroll must change only the bits under the mask, or it would
    // disturb the other flags stored there.
    EXPECT_EQ(QuorvaneGui.GuiFlags & GuiMaterialScrollMask, 1);
    for (int i = 0; i < 10; i++)
        ScrollMaterialSelectScreen(0);
    // 21 rows: the last scroll position shows rows 4 to 21.
    EXPECT_EQ(QuorvaneGui.GuiFlags & GuiMaterialScrollMask, 4);
    EXPECT_TRUE(QuorvaneGui.GuiFlags & GuiAllowToggleBit) << "the other flags are kept";
    ScrollMaterialSelectScreen(1);
    EXPECT_EQ(QuorvaneGui.GuiFlags & GuiMaterialScrollMask, 3);
    // At position 3 the header is out of view and the list starts with a full row of materials 1,
    // 2 and 3. Its second button is material 2, so the held material must change from 3.
    Click(ListStart() + 1); // a material of the first shown row
    EXPECT_NE(CurrentPlayer.HeldBlock.Material, 3);
    // The other tab opens the components screen.
    Click(0);
    EXPECT_EQ(QuorvaneGui.Screen, ScreenComponents);
    EXPECT_EQ(QuorvaneOptions.LastBlockSelectScreen, LastSelectComponents);
}

// Both keys work as switches: 1 means the press opened a screen and 0 that it closed one. The
// screen to open comes from the saved option, not from what was open before.
TEST_F(GuiScreensTest, BlockSelectKeyOpensTheScreenShownLast) {
    QuorvaneOptions.LastBlockSelectScreen = LastSelectMaterials;
    EXPECT_EQ(GuiBlockSelectKey(&CurrentPlayer), 1);
    EXPECT_EQ(UIMode, 1);
    EXPECT_EQ(QuorvaneGui.Screen, ScreenMaterials);
    EXPECT_EQ(GuiBlockSelectKey(&CurrentPlayer), 0);
    EXPECT_EQ(UIMode, 0);
    EXPECT_EQ(GuiEscapeKey(&CurrentPlayer), 1);
    EXPECT_EQ(QuorvaneGui.Screen, ScreenEscape);
    EXPECT_EQ(GuiEscapeKey(&CurrentPlayer), 0);
    // The mouse in window pixels becomes the mirrored GUI position.
    GuiMouseMove(1000, 500);
    // Measured from the middle of a 1920 by 1080 window, with both axes turned round: 40 pixels
    // right of the middle gives -40, and 40 above it gives 40.
    EXPECT_EQ(QuorvaneGui.MouseX, 960 - 1000);
    EXPECT_EQ(QuorvaneGui.MouseY, 540 - 500);
}

TEST_F(GuiScreensTest, AClickAfterTheMouseJumpedPressesOnlyTheButtonUnderIt) {
    // The mouse rests on the field of view's right arrow, then jumps straight (one move, as a fast
    // flick between two polls gives) to the right arrow of the blocks per frame, an earlier button.
    Options& o = QuorvaneOptions;
    o.FOV = 75;
    o.CachePerFrame = 75;
    SetupOptionsScreenGraphics();
    const int fovUp = 26, cacheUp = 22;
    // Hover only moves the mouse. It must come before the second Hover so that a button later in
    // the list is already lit when the mouse reaches the earlier one.
    Hover(fovUp);
    Hover(cacheUp);
    int lit = 0;
    for (int i = 0; i < QuorvaneGui.ButtonCount; i++)
        lit += QuorvaneGui.Buttons[i].Highlighted;
    EXPECT_EQ(lit, 1) << "only the button under the mouse is drawn lit";
    // The press is given no index and finds its button from the mouse, so a highlight left on the
    // old arrow could make it act there as well.
    EXPECT_EQ(GuiMainButtonPress(&CurrentPlayer), 1);
    EXPECT_EQ(o.CachePerFrame, 100);
    EXPECT_EQ(o.FOV, 75) << "the arrow the mouse left was pressed too";
}

TEST_F(GuiScreensTest, ClicksInPlaceOnARebuiltListAreNotLost) {
    // A group header clicked twice without moving the mouse: open, then closed again. The first
    // click rebuilds the list; the frame drawn in between gives its buttons their rectangles.
    Groups groups(&GroupedComponents, &NumberOfComponentGroups, {{3, false}, {3, false}});
    SetupBlockSelectScreen();
    // The second header comes right after the first, which stays folded, and its members open
    // below it. It therefore keeps its place under the mouse through all three clicks.
    const int header = ListStart() + 1;
    Hover(header);
    GuiMainButtonPress(&CurrentPlayer);
    EXPECT_EQ(GroupedComponents[1].expanded, 1);
    DrawUI();
    GuiMainButtonPress(&CurrentPlayer);
    EXPECT_EQ(GroupedComponents[1].expanded, 0) << "the second click was lost";
    DrawUI();
    GuiMainButtonPress(&CurrentPlayer);
    EXPECT_EQ(GroupedComponents[1].expanded, 1);
}

TEST_F(GuiScreensTest, TheDebugGroupIsListedOnlyWithTheDebugInformation) {
    struct Case {
        const char* screen;
        BlockGroup** groups;
        uint16_t* count;
        void (*setup)();
    } cases[] = {
        {"components", &GroupedComponents, &NumberOfComponentGroups, SetupBlockSelectScreen},
        {"materials", &GroupedMaterials, &NumberOfMaterialGroups, SetupBlockSelectScreenMaterials},
    };
    for (const Case& c : cases) {
        // Both screens run the same checks, although they keep their groups and scroll positions
        // in different places.
        SCOPED_TRACE(c.screen);
        // An unfolded debug group of 60 members would need a scroll bar; the rest fits.
        Groups groups(c.groups, c.count, {{60, true}, {4, true}});
        // The name was allocated by Groups, so it is freed before a new one takes its place; the
        // new one also comes from strdup2, because the destructor releases it with the group.
        free((*c.groups)[0].name);
        (*c.groups)[0].name = strdup2("debug");
        QuorvaneOptions.DebugInfo = 0;
        c.setup();
        const int list = ListStart();
        EXPECT_EQ(Text(list), "Group1") << "the list starts with the first player's group";
        EXPECT_EQ(QuorvaneGui.ButtonCount, list + 1 + 4 + 4) << "its header, its members, the scroll bar";
        EXPECT_EQ(QuorvaneGui.Buttons[QuorvaneGui.ButtonCount - 1].Y, 220) << "everything fits";
        QuorvaneOptions.DebugInfo = 1;
        c.setup();
        // Only the option has changed, not the groups, so the list must be filtered anew each time
        // the screen is built.
        EXPECT_EQ(Text(list), "debug");
        for (int i = 0; i < 40; i++)
            GuiScroll(0);
        // With the debug group there are 24 rows: its header and 20 rows, then the other header
        // and 2 rows. That makes 7 positions, so 40 steps surely reach the end.
        EXPECT_EQ(QuorvaneGui.Buttons[QuorvaneGui.ButtonCount - 1].Y, 220 - 450)
            << "now it scrolls to its end";
        // Back to the top, so the scroll position, which outlives the screen, is not left at the
        // end of a long list.
        for (int i = 0; i < 40; i++)
            GuiScroll(1);
        QuorvaneOptions.DebugInfo = 0;
    }
}

} // namespace
