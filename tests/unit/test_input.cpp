// Input handlers driven directly, as the window layer would call them: the wheel's 24
// orientations, mouse look and its limits, the chat line and its backspace repeat, the function
// keys (F2's explosion, F3, F4, F7/F8, F10, F12's guard), the mouse buttons with the held-button
// repeat, key releases, and the locks: the cache keys wait for ParseMutex, the poll never takes it
// under PlayerSpeedMutex, the chat line survives the movement task's repeat.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "core/tasks.h"
#include "core/util.h"
#include "edit/commands.h"
#include "edit/editor.h"
#include "gui/chat.h"
#include "gui/screens.h"
#include "gui/toolkit.h"
#include "gui/tutorial.h"
#include "persistence/saveworker.h"
#include "persistence/tightsave.h"
#include "player/editing.h"
#include "player/input.h"
#include "player/keys.h"
#include "player/movement.h"
#include "player/player.h"
#include "player/reticle.h"
#include "player_helpers.h"
#include "render/view.h"
#include "render/window.h"
#include "ship/put.h"
#include "ship/voxels.h"
#include "ship/world.h"
#include "testutil.h"

namespace {

using player_test::HeldKeys;
using namespace std::chrono_literals;

double FakeNow = 1000.0;
double FakeClock() {
    return FakeNow;
}

// Occurrences of a text in the log file.
int LogCount(const std::string& text) {
    const std::string log = ReadFile("errors.txt");
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        count++;
    return count;
}

// A world of one ship in the tiny catalogue, and a player at (5050.5, 5050.5, 5050.5) of it
// looking along -z at a wall of blocks at z = 5045.
class InputTest : public TempDirTest {
  protected:
    static constexpr uint16_t Wall = 5045;

    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        QuorvaneOptions.ScreenWidth = 1280;
        QuorvaneOptions.ScreenHeight = 720;
        catalogue_.emplace();
        keys_.emplace();
        SetInputClock(FakeClock);
        FakeNow = 1000.0;
        LMBTimer = 0.0;
        CacheClearTimer = 0.0;
        UIMode = UIModePlay;
        ExitQuorvaneShip = 0;
        ASSERT_NE(player_test::StartOneShipWorld(), nullptr);
        Being& b = CurrentPlayer.Being;
        b.ShipRelX = b.ShipRelY = b.ShipRelZ = 5050.5f;
        InitializeReticle(&CurrentPlayer.Reticle, b.ShipRelX, b.ShipRelY, b.ShipRelZ);
        for (uint16_t x = 5048; x <= 5052; x++)
            for (uint16_t y = 5048; y <= 5052; y++)
                ASSERT_EQ(ShipPut(Brick(), x, y, Wall, ship()), 1);
        Aim();
    }
    void TearDown() override {
        MouseButtonInput(QuorvaneOptions.MainMouse, 0);
        if (UIMode == 2) KeyboardInput(KeyEsc, 1);
        UIMode = UIModePlay;
        ExitQuorvaneShip = 0;
        SetInputClock(nullptr);
        {
            std::lock_guard<std::mutex> lock(ParseMutex);
            ReleaseFreeVoxels();
        }
        for (Ship& s : SolarSystem.Ships)
            FreeShip(&s);
        SolarSystem.Ships.clear();
        SolarSystem.ShipCount = 0;
        keys_.reset();
        catalogue_.reset();
        TempDirTest::TearDown();
    }

    static Ship* ship() { return &SolarSystem.Ships[0]; }
    static Block Brick() {
        Block b{};
        b.Kind = KindIntact;
        b.Rotation = 2;
        b.Spin = 1;
        b.Material = tiny::Heavy;
        b.Component = tiny::Full;
        return b;
    }
    // Recomputes the reticle as the render task does.
    static void Aim() { UpdateReticleLocation(&CurrentPlayer.Reticle, CurrentPlayer, ship()); }
    static bool Occupied(uint16_t x, uint16_t y, uint16_t z) { return ShipTest(x, y, z, ship()); }
    // The blocks of the row in front of the wall, along the player's line of sight.
    static int RowLength() {
        int n = 0;
        while (Occupied(5050, 5050, static_cast<uint16_t>(Wall + 1 + n)))
            n++;
        return n;
    }
    static void Press(int key) { KeyboardInput(key, 1); }
    static void Release(int key) { KeyboardInput(key, 0); }
    static void Type(int character) { CharacterInput(character, 1); }
    static void Click(int button) {
        MouseButtonInput(button, 1);
        MouseButtonInput(button, 0);
    }
    // One movement tick as the movement task runs the poll.
    static void Tick() {
        {
            std::lock_guard<std::mutex> lock(PlayerSpeedMutex);
            RepeatedInput();
        }
        RepeatedBlockPlacement();
    }
    static std::string ChatText() {
        std::lock_guard<std::mutex> lock(TextInputMutex);
        return TextInputBuffer ? std::string(TextInputBuffer) : std::string("<closed>");
    }

    std::optional<tiny::Catalogue> catalogue_;
    std::optional<player_test::KeyboardOverride> keys_;
};

// ---- The wheel: the 24 orientations of the held block ----

struct WheelCase {
    const char* name;
    int32_t modifier; // 0: none
    int steps;        // positive up, negative down
    uint8_t rotation, spin;
    std::vector<std::pair<int, int>> expected; // (Rotation, Spin) after each step
};

class WheelTest : public InputTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, TurnsTheHeldBlockStepByStep) {
    const WheelCase& c = GetParam();
    if (c.modifier) HeldKeys.insert(c.modifier);
    Block& held = CurrentPlayer.HeldBlock;
    held.Rotation = c.rotation;
    held.Spin = c.spin;
    const int step = c.steps > 0 ? 1 : -1;
    for (size_t i = 0; i < c.expected.size(); i++) {
        MouseWheelInput(step);
        EXPECT_EQ((std::pair<int, int>(int(held.Rotation), int(held.Spin))), c.expected[i])
            << "after step " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, WheelTest,
    ::testing::Values(WheelCase{"UpFromOneTwo", 0, 1, 1, 2, {{1, 3}, {2, 0}, {2, 1}}},
                      WheelCase{"DownReverses", 0, -1, 2, 1, {{2, 0}, {1, 3}, {1, 2}}},
                      WheelCase{"UpWrapsSixToOne", 0, 1, 6, 3, {{1, 0}}},
                      WheelCase{"DownWrapsOneToSix", 0, -1, 1, 0, {{6, 3}}},
                      WheelCase{"ControlTurnsSpinOnly", KeyLCtrl, 1, 1, 2, {{1, 3}, {1, 0}, {1, 1}}},
                      WheelCase{"ControlDownWrapsSpin", KeyLCtrl, -1, 4, 0, {{4, 3}, {4, 2}}},
                      WheelCase{"AltTurnsRotationOnly", KeyLAlt, 1, 5, 2, {{6, 2}, {1, 2}}},
                      WheelCase{"AltDownWrapsRotation", KeyLAlt, -1, 1, 1, {{6, 1}, {5, 1}}}),
    [](const ::testing::TestParamInfo<WheelCase>& param) { return std::string(param.param.name); });

TEST_F(InputTest, WheelVisitsAllTwentyFourOrientationsAndComesBack) {
    Block& held = CurrentPlayer.HeldBlock;
    held.Rotation = 1;
    held.Spin = 0;
    std::set<int> seen;
    for (int i = 0; i < 24; i++) {
        seen.insert(held.Rotation * 4 + held.Spin);
        MouseWheelInput(1);
    }
    EXPECT_EQ(seen.size(), 24u);
    EXPECT_EQ(held.Rotation, 1);
    EXPECT_EQ(held.Spin, 0);
}

TEST_F(InputTest, WheelPositionCarriesSeveralStepsAndIsSetBackToZero) {
    Block& held = CurrentPlayer.HeldBlock;
    held.Rotation = 1;
    held.Spin = 2;
    SetMouseWheel(3);
    MouseWheelInput(3);
    EXPECT_EQ(held.Rotation, 2);
    EXPECT_EQ(held.Spin, 1);
    EXPECT_EQ(GetMouseWheel(), 0);
    MouseWheelInput(-3);
    EXPECT_EQ(held.Rotation, 1);
    EXPECT_EQ(held.Spin, 2);
}

TEST_F(InputTest, WheelLeavesAutomaticStyleAndScreensAlone) {
    Block& held = CurrentPlayer.HeldBlock;
    held.Rotation = 0;
    held.Spin = 0;
    MouseWheelInput(2);
    EXPECT_EQ(held.Rotation, 0);
    EXPECT_EQ(held.Spin, 0);
    held.Rotation = 3;
    for (UIModeKind mode : {UIModeScreen, UIModeChat}) {
        UIMode = mode;
        MouseWheelInput(1);
        EXPECT_EQ(held.Rotation, 3) << "mode " << int(mode);
        EXPECT_EQ(held.Spin, 0) << "mode " << int(mode);
    }
}

// ---- Mouse look ----

struct LookCase {
    const char* name;
    int dx, dy;
    bool hudOff, control, invertMouse;
    float startPitch, startYaw;
    float pitch, yaw; // expected angles after the move
};

class LookTest : public InputTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(LookTest, TurnsByTheLimitedStep) {
    const LookCase& c = GetParam();
    QuorvaneOptions.MouseSensitivity = 0.05f;
    QuorvaneOptions.HudOff = c.hudOff;
    QuorvaneOptions.InvertMouse = c.invertMouse;
    if (c.control) HeldKeys.insert(KeyLCtrl);
    Being& b = CurrentPlayer.Being;
    b.Pitch = c.startPitch;
    b.Yaw = c.startYaw;
    b.SinPitch = std::sin(b.Pitch * 0.017453292f);
    b.CosPitch = std::cos(b.Pitch * 0.017453292f);
    b.SinYaw = std::sin(b.Yaw * 0.017453292f);
    b.CosYaw = std::cos(b.Yaw * 0.017453292f);
    MouseInput(640 + c.dx, 360 + c.dy);
    EXPECT_NEAR(b.Pitch, c.pitch, 1e-5);
    EXPECT_NEAR(b.Yaw, c.yaw, 1e-5);
    EXPECT_NEAR(b.SinPitch, std::sin(b.Pitch * 0.017453292f), 1e-6);
    EXPECT_NEAR(b.CosPitch, std::cos(b.Pitch * 0.017453292f), 1e-6);
    EXPECT_NEAR(b.SinYaw, std::sin(b.Yaw * 0.017453292f), 1e-6);
    EXPECT_NEAR(b.CosYaw, std::cos(b.Yaw * 0.017453292f), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, LookTest,
    ::testing::Values(LookCase{"TenRight", 10, 0, false, false, true, 0, 0, 0, -0.5f},
                      LookCase{"HudOffHundredRight", 100, 0, true, false, true, 0, 0, 0, -0.65f},
                      LookCase{"HudOffControlSlowsAndHoldsPitch", 100, 100, true, true, true, 0, 0, 0,
                               -0.21666665f},
                      LookCase{"HudOffPitchLimit", 0, -100, true, false, true, 0, 0, 0.45f, 0},
                      LookCase{"YawLimit", -1000, 0, false, false, true, 0, 0, 0, 6.5f},
                      LookCase{"PitchLimitInverted", 0, 1000, false, false, true, 0, 0, -5.0f, 0},
                      LookCase{"PitchNotInverted", 0, 20, false, false, false, 0, 0, 1.0f, 0},
                      LookCase{"PitchClampedAtNinety", 0, -100, false, false, true, 88.0f, 0, 90.0f, 0},
                      LookCase{"PitchClampedAtMinusNinety", 0, 100, false, false, true, -88.0f, 0, -90.0f, 0},
                      LookCase{"YawWrapsPastMinus180", 100, 0, false, false, true, 0, -178.0f, 0, 177.0f},
                      LookCase{"YawWrapsPast180", -100, 0, false, false, true, 0, 178.0f, 0, -177.0f},
                      LookCase{"CentreDoesNothing", 0, 0, false, false, true, 12.0f, 34.0f, 12.0f, 34.0f}),
    [](const ::testing::TestParamInfo<LookCase>& param) { return std::string(param.param.name); });

TEST_F(InputTest, MouseLooksOnlyInPlayMode) {
    Being& b = CurrentPlayer.Being;
    for (UIModeKind mode : {UIModeScreen, UIModeChat}) {
        UIMode = mode;
        MouseInput(700, 400);
        EXPECT_EQ(b.Yaw, 0.0f);
        EXPECT_EQ(b.Pitch, 0.0f);
    }
}

// ---- The chat line ----

TEST_F(InputTest, ChatSwallowsTheTAndHolds254Characters) {
    Press('T');
    ASSERT_EQ(UIMode, 2);
    EXPECT_EQ(TextInputCursorLoc, -1);
    Type('t'); // the character of the T that opened the line
    EXPECT_EQ(ChatText(), "|");
    Type('h');
    Type('i');
    EXPECT_EQ(ChatText(), "hi|");
    EXPECT_EQ(TextInputEndLoc, 2);
    for (int i = 2; i < 254; i++)
        Type('a' + i % 26);
    EXPECT_EQ(TextInputEndLoc, 254);
    EXPECT_EQ(ChatText().size(), 255u);
    Type('z'); // the 255th
    EXPECT_EQ(TextInputEndLoc, 254);
    const std::string text = ChatText();
    ASSERT_EQ(text.size(), 255u);
    EXPECT_EQ(text.back(), '|');
    EXPECT_NE(text[253], 'z');
}

TEST_F(InputTest, ChatKeepsPrintableAsciiOnly) {
    Press('T');
    Type('t');
    for (int c : {0x09, 0x1F, 0x7F, 0xE9, 0x263A, 0x1F600, 283, 295})
        Type(c);
    EXPECT_EQ(ChatText(), "|");
    for (int c : {' ', '~', 'A', '0'})
        Type(c);
    EXPECT_EQ(ChatText(), " ~A0|");
}

TEST_F(InputTest, ChatClosesWithEscOrEnterAndDiscardsTheText) {
    for (int key : {KeyEsc, KeyEnter}) {
        Press('T');
        Type('t');
        Type('x');
        Press(key);
        EXPECT_EQ(UIMode, 0) << key;
        EXPECT_EQ(TextInputCursorLoc, -2) << key;
        EXPECT_EQ(ChatText(), "<closed>") << key;
        char shown[TextInputSize];
        EXPECT_FALSE(TextInputDisplay(FakeNow, shown));
        EXPECT_STREQ(shown, "");
    }
    // A closed line takes no characters.
    Type('q');
    EXPECT_EQ(ChatText(), "<closed>");
}

TEST_F(InputTest, ChatOpensOnlyInPlayModeAndSwallowsOtherKeys) {
    UIMode = UIModeScreen;
    Press('T');
    EXPECT_EQ(UIMode, 1);
    EXPECT_EQ(ChatText(), "<closed>");
    UIMode = UIModePlay;
    Press('T');
    ASSERT_EQ(UIMode, 2);
    // Keys of play mode do nothing while typing.
    const uint8_t clip = QuorvaneOptions.Clip;
    Press(KeyF10);
    Press(KeyF3);
    EXPECT_EQ(QuorvaneOptions.Clip, clip);
    EXPECT_EQ(QuorvaneOptions.HudOff, 0);
    Press('W');
    EXPECT_EQ(CurrentPlayer.JetsFiring, 0);
}

TEST_F(InputTest, BackspaceDeletesAtOnceThenRepeatsWhileHeld) {
    Press('T');
    Type('t');
    for (char c : std::string("abcdefgh"))
        Type(c);
    HeldKeys.insert(KeyBackspace);
    Press(KeyBackspace);
    EXPECT_EQ(ChatText(), "abcdefg|");
    EXPECT_EQ(TextInputEndLoc, 7);
    // Nothing more until 0.3 s have passed.
    FakeNow += 0.29;
    Tick();
    EXPECT_EQ(ChatText(), "abcdefg|");
    FakeNow += 0.02;
    Tick();
    EXPECT_EQ(ChatText(), "abcdef|");
    // Then one every 0.05 s.
    FakeNow += 0.04;
    Tick();
    EXPECT_EQ(ChatText(), "abcdef|");
    FakeNow += 0.02;
    Tick();
    EXPECT_EQ(ChatText(), "abcde|");
    // Released: the repeat stops.
    HeldKeys.erase(KeyBackspace);
    FakeNow += 1.0;
    Tick();
    EXPECT_EQ(ChatText(), "abcde|");
    // Held again down to the start of the line, where it stops.
    HeldKeys.insert(KeyBackspace);
    for (int i = 0; i < 20; i++) {
        FakeNow += 0.06;
        Tick();
    }
    EXPECT_EQ(ChatText(), "|");
    EXPECT_EQ(TextInputCursorLoc, 0);
    EXPECT_EQ(TextInputEndLoc, 0);
    Press(KeyBackspace);
    EXPECT_EQ(ChatText(), "|");
}

TEST_F(InputTest, ChatPollDoesNothingElse) {
    Press('T');
    HeldKeys.insert('W');
    TempPlayerSpeed[0] = TempPlayerSpeed[1] = TempPlayerSpeed[2] = 7.0f;
    Tick();
    EXPECT_EQ(TempPlayerSpeed[2], 7.0f);
    EXPECT_EQ(CurrentPlayer.JetsFiring, 0);
}

TEST_F(InputTest, CursorMarkBlinksForTheHud) {
    Press('T');
    Type('t');
    Type('a');
    char shown[TextInputSize];
    ASSERT_TRUE(TextInputDisplay(FakeNow, shown));
    EXPECT_STREQ(shown, "a|"); // still within 0.6 s of typing
    FakeNow += 0.61;
    ASSERT_TRUE(TextInputDisplay(FakeNow, shown));
    EXPECT_STREQ(shown, "a ");
    FakeNow += 0.5;
    ASSERT_TRUE(TextInputDisplay(FakeNow, shown));
    EXPECT_STREQ(shown, "a ");
    FakeNow += 0.31;
    ASSERT_TRUE(TextInputDisplay(FakeNow, shown));
    EXPECT_STREQ(shown, "a|");
    // Typing over a blanked mark writes the character and a fresh mark.
    FakeNow += 0.81;
    ASSERT_TRUE(TextInputDisplay(FakeNow, shown));
    EXPECT_STREQ(shown, "a ");
    Type('b');
    EXPECT_EQ(ChatText(), "ab|");
}

// The movement task's backspace repeat, typing and closing and the HUD's blink run on different
// threads; under the sanitizers this finds any edit outside the lock or any use of a freed line.
TEST_F(InputTest, ChatLineSurvivesTheRepeatOnAnotherThread) {
    SetInputClock(nullptr);
    HeldKeys.insert(KeyBackspace);
    std::atomic<bool> stop{false};
    std::thread movement([&stop] {
        while (!stop) {
            std::lock_guard<std::mutex> lock(PlayerSpeedMutex);
            RepeatedInput();
        }
    });
    char shown[TextInputSize];
    for (int round = 0; round < 300; round++) {
        Press('T');
        for (int i = 0; i < 20; i++) {
            Type('a' + i);
            if (i % 5 == 0) Press(KeyBackspace);
            TextInputDisplay(GetTime() + 1.0, shown);
        }
        Press(round % 2 ? KeyEsc : KeyEnter);
    }
    stop = true;
    movement.join();
    EXPECT_EQ(UIMode, 0);
    EXPECT_EQ(TextInputCursorLoc, -2);
}

// ---- Function keys ----

TEST_F(InputTest, F12RelightsAtMostOnceInFiveSeconds) {
    // A stray light entry that no source casts: a relight takes it away.
    GraphicBlock* graphic = nullptr;
    Block* block = nullptr;
    auto stray = [&] {
        ASSERT_TRUE(ReturnBlocks(5050, 5050, Wall, &block, &graphic, ship()));
        graphic->Lights = static_cast<Light*>(realloc(graphic->Lights, sizeof(Light)));
        graphic->Lights[0] = Light{1, 1, 1, 255, 0, 0, 0};
        graphic->LightCount = 1;
    };
    stray();
    Press(KeyF12);
    EXPECT_EQ(graphic->LightCount, 0);
    EXPECT_EQ(CachesOf(*graphic).CacheNormal.Count, 0);
    EXPECT_EQ(LogCount("Emptying Lighting and Graphics Cache"), 1);
    stray();
    FakeNow += 4.9;
    Press(KeyF12);
    EXPECT_EQ(graphic->LightCount, 1);
    EXPECT_EQ(LogCount("Emptying Lighting and Graphics Cache"), 1);
    FakeNow += 0.2;
    HeldKeys.insert(KeyLCtrl);
    Press(KeyF12);
    EXPECT_EQ(graphic->LightCount, 0);
    EXPECT_EQ(LogCount("Emptying Lighting and Graphics Cache, then regnerating it ALL."), 1);
    // With left control every block's cache is built again at once.
    EXPECT_GT(CachesOf(*graphic).CacheNormal.Count, 0);
}

TEST_F(InputTest, F2WithControlExplodesTheTargetBlock) {
    HeldKeys.insert(KeyLCtrl);
    ASSERT_EQ(CurrentPlayer.Reticle.Target[2], Wall);
    Press(KeyF2);
    EXPECT_FALSE(Occupied(5050, 5050, Wall));
    std::lock_guard<std::mutex> lock(ParseMutex);
    EXPECT_EQ(NumberOfFreeVoxels, static_cast<uint32_t>(300 * QuorvaneOptions.ExplosionScale));
    ASSERT_GT(NumberOfFreeVoxels, 0u);
    EXPECT_EQ(FreeVoxels[0].Life, QuorvaneOptions.ExplosionFade);
    EXPECT_EQ(QuorvaneOptions.DebugInfo, 0);
}

TEST_F(InputTest, F2WithControlOnAnEmptyCellDoesNothing) {
    HeldKeys.insert(KeyLCtrl);
    ASSERT_EQ(ShipDel(5050, 5050, Wall, ship()), 1);
    // The reticle still names the removed cell.
    ASSERT_EQ(CurrentPlayer.Reticle.Target[2], Wall);
    const std::string before = ReadFile("errors.txt");
    Press(KeyF2);
    EXPECT_EQ(ReadFile("errors.txt"), before);
    std::lock_guard<std::mutex> lock(ParseMutex);
    EXPECT_EQ(NumberOfFreeVoxels, 0u);
    EXPECT_EQ(QuorvaneOptions.DebugInfo, 0);
}

TEST_F(InputTest, F2WithoutControlTogglesDebugInfo) {
    Press(KeyF2);
    EXPECT_EQ(QuorvaneOptions.DebugInfo, 1);
    EXPECT_TRUE(Occupied(5050, 5050, Wall));
    Press(KeyF2);
    EXPECT_EQ(QuorvaneOptions.DebugInfo, 0);
}

TEST_F(InputTest, F3TogglesTheHud) {
    Press(KeyF3);
    EXPECT_EQ(QuorvaneOptions.HudOff, 1);
    EXPECT_EQ(QuorvaneOptions.ShowHud, 0);
    EXPECT_TRUE(CurrentPlayer.Reticle.ReticleFlags & HudHiddenBit);
    Press(KeyF3);
    EXPECT_EQ(QuorvaneOptions.HudOff, 0);
    EXPECT_EQ(QuorvaneOptions.ShowHud, 1);
    EXPECT_FALSE(CurrentPlayer.Reticle.ReticleFlags & HudHiddenBit);
}

TEST_F(InputTest, F10TogglesCollision) {
    ASSERT_EQ(QuorvaneOptions.Clip, 1);
    Press(KeyF10);
    EXPECT_EQ(QuorvaneOptions.Clip, 0);
    Press(KeyF10);
    EXPECT_EQ(QuorvaneOptions.Clip, 1);
}

struct ExitCase {
    const char* name;
    int32_t key;
    std::vector<int32_t> held;
    bool exits;
};

class ExitKeyTest : public InputTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitKeyTest, RequestsExitOnlyWithItsModifiers) {
    const ExitCase& c = GetParam();
    for (int32_t key : c.held)
        HeldKeys.insert(key);
    Press(c.key);
    EXPECT_EQ(ExitQuorvaneShip != 0, c.exits);
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitKeyTest,
                         ::testing::Values(ExitCase{"AltF4", KeyF4, {KeyLAlt}, true},
                                           ExitCase{"RightAltF4", KeyF4, {KeyRAlt}, true},
                                           ExitCase{"PlainF4", KeyF4, {}, false},
                                           ExitCase{"ControlF4", KeyF4, {KeyLCtrl}, false},
                                           ExitCase{"ShiftControlQ", 'Q', {KeyLShift, KeyLCtrl}, true},
                                           ExitCase{"ShiftQ", 'Q', {KeyLShift}, false},
                                           ExitCase{"ControlQ", 'Q', {KeyLCtrl}, false}),
                         [](const ::testing::TestParamInfo<ExitCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(InputTest, F7AndF8ChangeScruffinessWithinBounds) {
    Ship* s = ship();
    s->ComScruffiness = 0.22f;
    s->MatScruffiness = 0.82f;
    Press(KeyF7);
    EXPECT_NEAR(s->ComScruffiness, 0.17f, 1e-6);
    EXPECT_NEAR(s->MatScruffiness, 0.77f, 1e-6);
    Press(KeyF7);
    Press(KeyF7);
    EXPECT_NEAR(s->ComScruffiness, 0.07f, 1e-6);
    Press(KeyF7); // not above 0.1: no change
    EXPECT_NEAR(s->ComScruffiness, 0.07f, 1e-6);
    EXPECT_NEAR(s->MatScruffiness, 0.67f, 1e-6);
    for (int i = 0; i < 10; i++)
        Press(KeyF8);
    // Raised while below 0.95: 0.67 ... 0.92, 0.97.
    EXPECT_NEAR(s->MatScruffiness, 0.97f, 1e-5);
    EXPECT_NEAR(s->ComScruffiness, 0.37f, 1e-5);
}

TEST_F(InputTest, F5CastsTheTestLaserIntoTheWall) {
    // The voxel ray stops walking at the first cell it enters: the wall must be the next cell.
    Press(KeyF5);
    EXPECT_EQ(LogCount("Found one"), 0);
    CurrentPlayer.Being.ShipRelZ = Wall + 1.5f;
    {
        std::lock_guard<std::mutex> lock(ParseMutex);
        MergePendingFreeVoxels();
    }
    Press(KeyF5);
    EXPECT_EQ(LogCount("Found one"), 1);
    {
        // A green mark before and a red one after every step; the last step reached the wall.
        std::lock_guard<std::mutex> lock(ParseMutex);
        MergePendingFreeVoxels();
        ASSERT_GE(NumberOfFreeVoxels, 4u);
        ASSERT_EQ(NumberOfFreeVoxels % 2, 0u);
        const FreeVoxel& before = FreeVoxels[NumberOfFreeVoxels - 2];
        const FreeVoxel& after = FreeVoxels[NumberOfFreeVoxels - 1];
        EXPECT_EQ(std::vector<int>({before.Red, before.Green, before.Blue}), std::vector<int>({0, 255, 0}));
        EXPECT_EQ(std::vector<int>({after.Red, after.Green, after.Blue}), std::vector<int>({255, 0, 0}));
        EXPECT_GE(after.PosZ, Wall);
        EXPECT_LT(after.PosZ, Wall + 1);
        EXPECT_GE(before.PosZ, Wall + 1);
    }
    // Looking away from the wall the ray finds nothing.
    CurrentPlayer.Being.SinYaw = 0.0f;
    CurrentPlayer.Being.CosYaw = -1.0f;
    Press(KeyF5);
    EXPECT_EQ(LogCount("Found one"), 1);
}

// F2, F7, F8, F9 and F12 work on the caches, light lists and free voxels that the parse builds
// and reads: each waits while another thread holds ParseMutex.
TEST_F(InputTest, CacheKeysWaitForTheParse) {
    HeldKeys.insert(KeyLCtrl);
    ship()->ComScruffiness = 0.5f;
    ship()->MatScruffiness = 0.5f;
    for (int32_t key : {KeyF7, KeyF8, KeyF9, KeyF12, KeyF2}) {
        FakeNow += 10.0;
        std::promise<void> locked, release;
        std::thread parse([&] {
            std::lock_guard<std::mutex> lock(ParseMutex);
            locked.set_value();
            release.get_future().wait();
        });
        locked.get_future().wait();
        auto pressed = std::async(std::launch::async, [key] { player_test::Printed([key] { Press(key); }); });
        EXPECT_EQ(pressed.wait_for(100ms), std::future_status::timeout) << "key " << key;
        release.set_value();
        parse.join();
        EXPECT_EQ(pressed.wait_for(5s), std::future_status::ready) << "key " << key;
    }
}

// ---- Mouse buttons ----

TEST_F(InputTest, MainButtonPlacesIntoTheFrontCell) {
    ASSERT_EQ(CurrentPlayer.Reticle.PlaceCell[2], Wall + 1);
    Click(QuorvaneOptions.MainMouse);
    EXPECT_EQ(RowLength(), 1);
    // The reticle was recomputed: it now aims at the new block.
    EXPECT_EQ(CurrentPlayer.Reticle.Target[2], Wall + 1);
    EXPECT_EQ(CurrentPlayer.Reticle.PlaceCell[2], Wall + 2);
    Click(QuorvaneOptions.MainMouse);
    EXPECT_EQ(RowLength(), 2);
    EXPECT_EQ(LogCount("Unable to place block"), 0);
}

TEST_F(InputTest, MainButtonWarnsWhenTheFrontCellIsTaken) {
    const uint16_t* cell = CurrentPlayer.Reticle.PlaceCell;
    ASSERT_EQ(ShipPut(Brick(), cell[0], cell[1], cell[2], ship()), 1);
    Click(QuorvaneOptions.MainMouse);
    EXPECT_EQ(LogCount("Unable to place block"), 1);
    EXPECT_EQ(RowLength(), 1);
}

TEST_F(InputTest, MainButtonDoesNothingWhenTooFastOrBlocked) {
    CurrentPlayer.Being.Speed = 25001;
    Click(QuorvaneOptions.MainMouse);
    EXPECT_TRUE(CurrentPlayer.Reticle.ReticleFlags & TooFastBit);
    EXPECT_EQ(RowLength(), 0);
    // The next frame's reticle is Blocked as well.
    Aim();
    EXPECT_TRUE(CurrentPlayer.Reticle.ReticleFlags & BlockedBit);
    Click(QuorvaneOptions.MainMouse);
    EXPECT_EQ(RowLength(), 0);
    // At 25000 the player may build again, from the next frame on.
    CurrentPlayer.Being.Speed = 25000;
    Click(QuorvaneOptions.MainMouse);
    EXPECT_FALSE(CurrentPlayer.Reticle.ReticleFlags & TooFastBit);
    EXPECT_EQ(RowLength(), 0);
    Aim();
    Click(QuorvaneOptions.MainMouse);
    EXPECT_FALSE(CurrentPlayer.Reticle.ReticleFlags & TooFastBit);
    EXPECT_EQ(RowLength(), 1);
    // Looking at nothing: Blocked, nothing is placed.
    CurrentPlayer.Being.Speed = 0;
    CurrentPlayer.Being.SinYaw = 0.0f;
    CurrentPlayer.Being.CosYaw = -1.0f;
    Aim();
    Click(QuorvaneOptions.MainMouse);
    EXPECT_EQ(RowLength(), 1);
    EXPECT_EQ(LogCount("Unable to place block"), 0);
}

TEST_F(InputTest, HeldMainButtonRepeatsEveryFifthOfASecond) {
    MouseButtonInput(QuorvaneOptions.MainMouse, 1);
    EXPECT_EQ(RowLength(), 1);
    // Not before 0.2 s.
    FakeNow += 0.1;
    Tick();
    EXPECT_EQ(RowLength(), 1);
    FakeNow += 0.11;
    Tick();
    EXPECT_EQ(RowLength(), 2);
    FakeNow += 0.1;
    Tick();
    EXPECT_EQ(RowLength(), 2);
    FakeNow += 0.11;
    Tick();
    EXPECT_EQ(RowLength(), 3);
    // Released: no more blocks, and no repeat in another mode either.
    MouseButtonInput(QuorvaneOptions.MainMouse, 0);
    EXPECT_EQ(LMBTimer, 0.0);
    FakeNow += 1.0;
    Tick();
    EXPECT_EQ(RowLength(), 3);
}

TEST_F(InputTest, HeldButtonRepeatsOnlyInPlayMode) {
    MouseButtonInput(QuorvaneOptions.MainMouse, 1);
    ASSERT_EQ(RowLength(), 1);
    UIMode = UIModeChat;
    FakeNow += 1.0;
    Tick();
    EXPECT_EQ(RowLength(), 1);
}

TEST_F(InputTest, ClickOnAScreenHoldsTheRepeatForAMinute) {
    UIMode = UIModeScreen;
    MouseButtonInput(QuorvaneOptions.MainMouse, 1);
    EXPECT_DOUBLE_EQ(LMBTimer, FakeNow + 60.0);
    EXPECT_EQ(RowLength(), 0);
    // The screen closes while the button stays down.
    UIMode = UIModePlay;
    FakeNow += 59.0;
    Tick();
    EXPECT_EQ(RowLength(), 0);
    FakeNow += 1.5;
    Tick();
    EXPECT_EQ(RowLength(), 1);
}

TEST_F(InputTest, PlacingPlaysTheMaterialsSound) {
    player_test::SoundRecorder sounds;
    std::strcpy(MaterialsArray[tiny::Heavy].soundClass, "metal");
    CurrentPlayer.HeldBlock.Material = tiny::Heavy;
    Click(QuorvaneOptions.MainMouse);
    ASSERT_EQ(RowLength(), 1);
    ASSERT_EQ(player_test::SoundCalls.size(), 1u);
    EXPECT_EQ(player_test::SoundCalls[0], (player_test::SoundCall{"PlaySoundInternal", 35, 1.0f, 0.6f}));
    // When every slot of the family is busy the warning names it.
    PlayerSounds.PlaySoundInternal = [](int slot, float pitch, float volume) {
        player_test::SoundCalls.push_back({"PlaySoundInternal", slot, pitch, volume});
        return 0;
    };
    player_test::SoundCalls.clear();
    Click(QuorvaneOptions.MainMouse);
    EXPECT_EQ(player_test::SoundCalls.size(), 10u);
    EXPECT_EQ(LogCount("Ran out of MetalPlace sounds"), 1);
}

TEST_F(InputTest, SecondaryButtonRemovesTheTarget) {
    Click(QuorvaneOptions.SecondaryMouse);
    EXPECT_FALSE(Occupied(5050, 5050, Wall));
    // The reticle was recomputed: nothing is in reach along the hole.
    EXPECT_TRUE(CurrentPlayer.Reticle.ReticleFlags & BlockedBit);
    Click(QuorvaneOptions.SecondaryMouse);
    EXPECT_EQ(LogCount("Unable to remove block"), 0);
    // A stale, unblocked reticle on an empty cell warns.
    CurrentPlayer.Reticle.ReticleFlags &= static_cast<uint16_t>(~BlockedBit);
    Click(QuorvaneOptions.SecondaryMouse);
    EXPECT_EQ(LogCount("Unable to remove block"), 1);
}

TEST_F(InputTest, ThirdButtonPicksTheTargetIntoTheHand) {
    Block* block = nullptr;
    GraphicBlock* graphic = nullptr;
    ASSERT_TRUE(ReturnBlocks(5050, 5050, Wall, &block, &graphic, ship()));
    block->Material = tiny::Foam;
    CurrentPlayer.HeldBlock.Rotation = 4;
    Click(QuorvaneOptions.ThirdMouse);
    EXPECT_EQ(CurrentPlayer.HeldBlock.Material, tiny::Foam);
    EXPECT_EQ(CurrentPlayer.HeldBlock.Component, tiny::Full);
    EXPECT_EQ(CurrentPlayer.HeldBlock.Rotation, 4);
    // Not in a screen.
    block->Material = tiny::Heavy;
    UIMode = UIModeScreen;
    Click(QuorvaneOptions.ThirdMouse);
    EXPECT_EQ(CurrentPlayer.HeldBlock.Material, tiny::Foam);
}

// Set while a test waits for the movement task to be inside PlayerSpeedMutex: the first key the
// poll asks about signals it, then holds the task there a moment.
std::promise<void>* InsideMovementTick;
bool SignallingKeyHeld(int32_t) {
    if (std::promise<void>* inside = std::exchange(InsideMovementTick, nullptr)) {
        inside->set_value();
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The movement task polls under PlayerSpeedMutex while the parse may hold ParseMutex and wait
// for PlayerSpeedMutex (its ship finder). The held button's placement takes ParseMutex, so the
// task places only after releasing PlayerSpeedMutex: with the button held, a movement tick and a
// parse that waits for the player both finish, and the block is placed.
TEST_F(InputTest, MovementTaskNeverWaitsForTheParseUnderThePlayerLock) {
    MouseButtonInput(QuorvaneOptions.MainMouse, 1);
    ASSERT_EQ(RowLength(), 1);
    FakeNow += 1.0;
    std::promise<void> parseHolds, inside;
    InsideMovementTick = &inside;
    SetPlayerKeyQuery(SignallingKeyHeld);
    std::thread parse([&] {
        std::lock_guard<std::mutex> lock(ParseMutex);
        parseHolds.set_value();
        inside.get_future().wait();
        // The ship finder switching ships.
        std::lock_guard<std::mutex> speed(PlayerSpeedMutex);
    });
    parseHolds.get_future().wait();
    auto tick = std::async(std::launch::async, [] {
        double deadline = 0.0;
        DoMovement(&deadline);
        return deadline;
    });
    if (tick.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "the movement task and the parse wait for each other";
        std::abort();
    }
    parse.join();
    EXPECT_GT(tick.get(), 0.0) << "the movement task did not run";
    EXPECT_EQ(RowLength(), 2);
}

// ---- Screens and the tutorial ----

// The GUI as start-up leaves it: switching allowed, no screen yet.
class GuiInputTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        QuorvaneGui.GuiFlags = GuiAllowToggleBit;
        QuorvaneGui.Screen = ScreenEscape;
    }
    void TearDown() override {
        if (QuorvaneOptions.Tutorial) EndTutorial();
        TearDownScreen();
        QuorvaneGui.GuiFlags = 0;
        InputTest::TearDown();
    }
};

TEST_F(GuiInputTest, EscapeOpensAndClosesTheEscapeMenuAndSavesTheShip) {
    std::filesystem::create_directory("saves");
    const std::string save = TightSavePath(ship()->FileName);
    Press(KeyEsc);
    EXPECT_EQ(UIMode, 1);
    // The key hands the ship's copy to the save worker; it is on disk once the worker is done.
    EXPECT_EQ(WaitForSaves(), 1);
    ASSERT_TRUE(std::filesystem::exists(save));
    TightLoadReport report{};
    Ship loaded{};
    InitializeShip(&loaded, 1);
    EXPECT_EQ(QuorvaneShipLoadTight(&loaded, save.c_str(), 1, 0, &report), 1);
    EXPECT_EQ(report.BlocksLoaded, 25u);
    FreeShip(&loaded);
    std::filesystem::remove(save);
    EXPECT_EQ(QuorvaneGui.Screen, ScreenEscape);
    EXPECT_TRUE(CurrentPlayer.Reticle.ReticleFlags & GuiOpenBit);
    // The mouse drives the GUI's cursor and no longer turns the view.
    MouseInput(100, 200);
    EXPECT_EQ(QuorvaneGui.MouseX, 640 - 100);
    EXPECT_EQ(QuorvaneGui.MouseY, 360 - 200);
    EXPECT_EQ(CurrentPlayer.Being.Yaw, 0.0f);
    Press(KeyEsc);
    EXPECT_EQ(UIMode, 0);
    EXPECT_FALSE(CurrentPlayer.Reticle.ReticleFlags & GuiOpenBit);
    // Closing the menu does not save.
    EXPECT_EQ(WaitForSaves(), 1);
    EXPECT_FALSE(std::filesystem::exists(save));
}

TEST_F(GuiInputTest, BlockSelectOpensTheSelectionScreenShownLast) {
    Press('Q');
    EXPECT_EQ(UIMode, 1);
    EXPECT_EQ(QuorvaneGui.Screen, ScreenComponents);
    Press('Q');
    EXPECT_EQ(UIMode, 0);
    QuorvaneOptions.LastBlockSelectScreen = LastSelectMaterials;
    Press('Q');
    EXPECT_EQ(QuorvaneGui.Screen, ScreenMaterials);
    // With a screen open the main button clicks it, and holds the repeat for a minute.
    ASSERT_EQ(UIMode, 1);
    Click(QuorvaneOptions.MainMouse);
    EXPECT_EQ(RowLength(), 0);
}

TEST_F(GuiInputTest, QuitButtonEndsTheGame) {
    for (int button : {QuorvaneOptions.MainMouse, QuorvaneOptions.SecondaryMouse}) {
        ExitQuorvaneShip = 0;
        UIMode = UIModePlay;
        Press(KeyEsc);
        ASSERT_EQ(UIMode, 1);
        // The escape menu's fourth button quits; the mouse is over it.
        ASSERT_GT(QuorvaneGui.ButtonCount, 3);
        // The press acts on the button under the pointer: the menu button's size from the
        // style table, at the window's scale.
        QuorvaneOptions.GuiTextScale = 1280 / 1920.0f;
        QuorvaneGui.Styles[GuiStyle::MenuButton].Width = 300;
        QuorvaneGui.Styles[GuiStyle::MenuButton].Height = 142;
        QuorvaneGui.Styles[GuiStyle::MenuButton].Interactive = StyleButton;
        LayOutHitRectangle(3);
        const Button& quit = QuorvaneGui.Buttons[3];
        QuorvaneGui.MouseX = static_cast<int16_t>((quit.HitXMin + quit.HitXMax) / 2);
        QuorvaneGui.MouseY = static_cast<int16_t>((quit.HitYMin + quit.HitYMax) / 2);
        MouseButtonInput(button, 1);
        EXPECT_NE(ExitQuorvaneShip, 0) << "button " << button;
        MouseButtonInput(button, 0);
    }
}

// A tutorial that waits for every action the input answers, in turn.
TEST_F(GuiInputTest, TutorialStepsAdvanceWithTheirActions) {
    WriteFile("config/language/english", "texts\n0 #DemoTutorialStart\n"
                                         "Let go\n1 #Space\n"
                                         "Select\n1 #Q\n"
                                         "Place\n1 #LMB-BlockPlace\n"
                                         "Fly\n1 #WASD\n"
                                         "Use\n1 #E\n"
                                         "Escape\n1 #EscorQ\n"
                                         "Done\n0 #DemoTutorialEnd\n");
    QuorvaneGui.GuiFlags = 0; // the keys leave the mode alone
    QuorvaneOptions.Tutorial = 0;
    Press(KeyF1);
    ASSERT_EQ(QuorvaneOptions.Tutorial, 1);
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitStop);
    Press('E'); // not awaited
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitStop);
    Press(QuorvaneOptions.Stop);
    Release(QuorvaneOptions.Stop);
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitBlockSelect);
    Press('Q');
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitBlockPlace);
    Click(QuorvaneOptions.MainMouse);
    ASSERT_EQ(RowLength(), 1);
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitMove);
    Press('W');
    Release('W');
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitUse);
    Press('E');
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitEscapeOrSelect);
    Press(KeyEsc);
    EXPECT_EQ(QuorvaneOptions.Tutorial, 0);
    // F1 starts it again from the beginning, and ends it.
    Press(KeyF1);
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitStop);
    Press(KeyF1);
    EXPECT_EQ(QuorvaneOptions.Tutorial, 0);
}

// ---- Keys held and released ----

TEST_F(InputTest, MovementKeysFireTheJetsAndReleasesStopThem) {
    Press('W');
    EXPECT_EQ(CurrentPlayer.JetsFiring, 1);
    CurrentPlayer.JumpMode = 1;
    Release('W');
    EXPECT_EQ(CurrentPlayer.JetsFiring, 0);
    EXPECT_EQ(CurrentPlayer.JumpMode, 0);
    // Not while the Stop key is held, nor with a screen open.
    HeldKeys.insert(QuorvaneOptions.Stop);
    Press('A');
    EXPECT_EQ(CurrentPlayer.JetsFiring, 0);
    HeldKeys.clear();
    UIMode = UIModeScreen;
    Press('D');
    EXPECT_EQ(CurrentPlayer.JetsFiring, 0);
}

TEST_F(InputTest, ReleasingStopLetsGoOfTheShip) {
    CurrentPlayer.Being.BeingFlags |= HoldingOnBit;
    CurrentlyBraking = 2;
    HeldKeys.insert('S');
    Release(QuorvaneOptions.Stop);
    EXPECT_FALSE(CurrentPlayer.Being.BeingFlags & HoldingOnBit);
    EXPECT_EQ(CurrentPlayer.JumpMode, 1);
    EXPECT_EQ(CurrentlyBraking, 0);
}

TEST_F(InputTest, PollGathersThrustAndHoldsOn) {
    HeldKeys.insert('W');
    Tick();
    // Looking along -z (yaw 0): forward thrust is +z in velocity units.
    EXPECT_FLOAT_EQ(TempPlayerSpeed[2], 85.0f);
    EXPECT_EQ(CurrentPlayer.JetsFiring, 1);
    HeldKeys.clear();
    // Stop held away from the wall: a brake, no thrust.
    CurrentPlayer.Being.Speed = 500;
    HeldKeys.insert(QuorvaneOptions.Stop);
    HeldKeys.insert('W');
    Tick();
    EXPECT_EQ(TempPlayerSpeed[2], 0.0f);
    EXPECT_EQ(CurrentlyBraking, 2);
    // Stop held touching the wall: holding on.
    CurrentPlayer.Being.ShipRelZ = Wall + 1.5f;
    Tick();
    EXPECT_TRUE(CurrentPlayer.Being.BeingFlags & HoldingOnBit);
    CurrentlyBraking = 0;
}

// ---- Edits ----

// A click's placement, the secondary button's removal and left Ctrl + F2's explosion are one edit
// each in the player's history, and undoing them gives back the ship as it was.
TEST_F(InputTest, PlacingRemovingAndExplodingEachMakeOneEdit) {
    PlayerEditor.History = EditHistory{};
    std::vector<uint8_t> start;
    ASSERT_TRUE(TightSerialize(ship(), &start));
    Click(QuorvaneOptions.MainMouse);
    Click(QuorvaneOptions.MainMouse);
    ASSERT_EQ(RowLength(), 2);
    EXPECT_EQ(PlayerEditor.History.Undo.size(), 2u);
    Click(QuorvaneOptions.SecondaryMouse);
    ASSERT_EQ(RowLength(), 1);
    EXPECT_EQ(PlayerEditor.History.Undo.size(), 3u);
    EXPECT_EQ(DescribeEdit(PlayerEditor.History.Undo.back()), "removed 1 block");
    Aim();
    HeldKeys.insert(KeyLCtrl);
    Press(KeyF2);
    ASSERT_EQ(RowLength(), 0);
    EXPECT_EQ(PlayerEditor.History.Undo.size(), 4u);
    Aim();
    Press(KeyF2); // the wall behind
    EXPECT_EQ(PlayerEditor.History.Undo.size(), 5u);
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(UndoEdit(&PlayerEditor.History, ship()), 1);
    std::vector<uint8_t> undone;
    ASSERT_TRUE(TightSerialize(ship(), &undone));
    EXPECT_EQ(undone, start);
    PlayerEditor.History = EditHistory{};
}

// A chat line beginning with "/" runs a command on enter; left Ctrl + Z undoes and left Ctrl + Y
// redoes, and a Z pressed with left Ctrl never thrusts up while it stays down.
TEST_F(InputTest, CommandsInTheChatLineAndTheEditKeys) {
    PlayerEditor.History = EditHistory{};
    PlayerEditor.Box = SelectionBox{};
    auto command = [](const char* line) {
        Press('T');
        Type('t'); // the character of the T that opened the line
        for (const char* c = line; *c; c++)
            Type(*c);
        Press(KeyEnter);
    };
    command("/pos1 5048 5048 5046");
    command("/pos2 5052 5048 5046");
    command("/set id:1 id:1");
    EXPECT_EQ(UIMode, 0);
    for (uint16_t x = 5048; x <= 5052; x++)
        EXPECT_TRUE(Occupied(x, 5048, 5046));
    std::string shown;
    ASSERT_TRUE(CurrentEditMessage(FakeNow, &shown));
    EXPECT_EQ(shown, "Placed 5 blocks");
    EXPECT_NE(LogCount("info: /set id:1 id:1: Placed 5 blocks"), 0);
    // Plain chat is no command.
    command("hello");
    EXPECT_EQ(PlayerEditor.History.Undo.size(), 1u);

    HeldKeys.insert(KeyLCtrl);
    HeldKeys.insert('Z');
    Press('Z');
    EXPECT_FALSE(Occupied(5050, 5048, 5046));
    ASSERT_TRUE(CurrentEditMessage(FakeNow, &shown));
    EXPECT_EQ(shown, "Undone: placed 5 blocks");
    EXPECT_FALSE(PlayerKeyHeld('Z')) << "the edit key does not thrust";
    HeldKeys.erase('Z');
    Release('Z');
    HeldKeys.insert('Z');
    EXPECT_TRUE(PlayerKeyHeld('Z')) << "once released, Z moves again";
    HeldKeys.erase('Z');
    Press('Y');
    Release('Y');
    EXPECT_TRUE(Occupied(5050, 5048, 5046));
    HeldKeys.insert(KeyLShift);
    Press('Z');
    Release('Z');
    ASSERT_TRUE(CurrentEditMessage(FakeNow, &shown));
    EXPECT_EQ(shown, "Nothing to redo");
    HeldKeys.clear();
    PlayerEditor.History = EditHistory{};
    PlayerEditor.Box = SelectionBox{};
}

// ---- Paste mode: left Ctrl + V, the wheel, the buttons and Esc ----

// The player of InputTest aims at the wall's block (5050, 5050, 5045); the free cell in front of
// it, the paste's origin, is (5050, 5050, 5046). The clipboard is an L of three bricks with
// different orientations, so every turn moves offsets and orientations.
class PasteModeTest : public InputTest {
  protected:
    static constexpr uint16_t Front = Wall + 1;
    void SetUp() override {
        InputTest::SetUp();
        PlayerEditor.Box = SelectionBox{};
        PlayerEditor.History = EditHistory{};
        PlayerEditor.Copied = L();
    }
    void TearDown() override {
        LeavePasteMode(FakeNow);
        PlayerEditor.Copied = Clipboard{};
        PlayerEditor.History = EditHistory{};
        QuorvaneGui.GuiFlags = static_cast<uint16_t>(QuorvaneGui.GuiFlags & ~GuiAllowToggleBit);
        HeldKeys.clear();
        InputTest::TearDown();
    }
    static Clipboard L() {
        Clipboard c;
        c.Filled = true;
        const EditBlock b{tiny::Heavy, tiny::Full, 2, 1, 1};
        c.Cells = {{0, 0, 0, b}, {1, 0, 0, EditBlock{tiny::Heavy, tiny::Full, 3, 0, 1}}, {0, 1, 1, b}};
        return c;
    }
    static void CtrlV() {
        HeldKeys.insert(KeyLCtrl);
        Press('V');
        Release('V');
        HeldKeys.erase(KeyLCtrl);
    }
    static std::string Shown() {
        std::string text;
        return CurrentEditMessage(FakeNow, &text) ? text : "";
    }
};

TEST_F(PasteModeTest, CtrlVEntersPasteModeAndShowsTheClipboardAsAGhost) {
    EXPECT_FALSE(PasteModeActive());
    EXPECT_EQ(PasteModeHudText(), "");
    CtrlV();
    ASSERT_TRUE(PasteModeActive());
    EXPECT_EQ(PasteModeHudText(), "PASTE 2 x 2 x 2, 3 blocks");
    const auto ghost = ShownPasteCells(&PlayerEditor);
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->size(), 3u);
    // The ghost stands at the free cell, and the held block's own preview gives way to it.
    CurrentPlayer.HeldBlock.Rotation = 3;
    const RenderView view = ViewOf(CurrentPlayer);
    ASSERT_TRUE(view.PasteCells);
    EXPECT_EQ((std::vector<int>{view.PlaceCell[0], view.PlaceCell[1], view.PlaceCell[2]}),
              (std::vector<int>{5050, 5050, Front}));
    EXPECT_EQ(view.HeldBlock.Rotation, 0);
    EXPECT_FALSE(Occupied(5050, 5050, Front)) << "nothing is placed by entering";
}

TEST_F(PasteModeTest, AnEmptyClipboardKeepsPasteModeOff) {
    PlayerEditor.Copied = Clipboard{};
    CtrlV();
    EXPECT_FALSE(PasteModeActive());
    EXPECT_FALSE(ShownPasteCells(&PlayerEditor));
    EXPECT_EQ(Shown().rfind("The clipboard is empty", 0), 0u) << Shown();
}

struct PasteWheelCase {
    const char* name;
    int32_t modifier;   // 0: none
    int position;       // wheel steps: positive up
    const char* rotate; // the /rotate line that gives the same clipboard
};

class PasteWheelTest : public PasteModeTest, public ::testing::WithParamInterface<PasteWheelCase> {};

TEST_P(PasteWheelTest, TheWheelTurnsTheClipboardAsRotateDoesAndLeavesTheHeldBlock) {
    const PasteWheelCase& c = GetParam();
    Block& held = CurrentPlayer.HeldBlock;
    held.Rotation = 4;
    held.Spin = 2;
    CtrlV();
    ASSERT_TRUE(PasteModeActive());
    if (c.modifier) HeldKeys.insert(c.modifier);
    MouseWheelInput(c.position);

    EditorState expected;
    expected.Copied = L();
    CommandContext context;
    context.ship = ship();
    context.editor = &expected;
    std::string answer;
    ASSERT_EQ(RunCommand(c.rotate, &context, &answer), 1) << answer;
    ASSERT_EQ(PlayerEditor.Copied.Cells.size(), expected.Copied.Cells.size());
    for (size_t i = 0; i < expected.Copied.Cells.size(); i++) {
        const ClipboardCell &got = PlayerEditor.Copied.Cells[i], &want = expected.Copied.Cells[i];
        EXPECT_EQ((std::vector<int>{got.DX, got.DY, got.DZ}), (std::vector<int>{want.DX, want.DY, want.DZ}))
            << "cell " << i;
        EXPECT_EQ(got.Block, want.Block) << "cell " << i;
    }
    // The ghost turned with it; the held block did not.
    const auto ghost = ShownPasteCells(&PlayerEditor);
    ASSERT_TRUE(ghost);
    ASSERT_EQ(ghost->size(), expected.Copied.Cells.size());
    EXPECT_EQ((*ghost)[1].DX, expected.Copied.Cells[1].DX);
    EXPECT_EQ((*ghost)[1].DZ, expected.Copied.Cells[1].DZ);
    EXPECT_EQ(held.Rotation, 4);
    EXPECT_EQ(held.Spin, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Notches, PasteWheelTest,
    ::testing::Values(PasteWheelCase{"UpTurnsRightHandedAboutY", 0, 1, "/rotate y 1"},
                      PasteWheelCase{"DownTurnsBackAboutY", 0, -1, "/rotate y -1"},
                      PasteWheelCase{"TwoNotchesAreAHalfTurn", 0, 2, "/rotate y 2"},
                      PasteWheelCase{"AltTurnsAboutX", KeyLAlt, 1, "/rotate x 1"},
                      PasteWheelCase{"AltDownTurnsBackAboutX", KeyLAlt, -1, "/rotate x -1"},
                      PasteWheelCase{"CtrlTurnsAboutZ", KeyLCtrl, 1, "/rotate z 1"},
                      PasteWheelCase{"CtrlDownThreeNotches", KeyLCtrl, -3, "/rotate z -3"}),
    [](const ::testing::TestParamInfo<PasteWheelCase>& param) { return std::string(param.param.name); });

TEST_F(PasteModeTest, TheMainButtonPastesOneMirroredEditThatOneUndoTakesBack) {
    ASSERT_EQ(RunPlayerCommand("/mirror x 5052", FakeNow), 1);
    PlayerEditor.History = EditHistory{};
    CtrlV();
    MouseButtonInput(QuorvaneOptions.MainMouse, 1);
    // Held down, the button pastes once and places no held block on its repeat.
    for (int i = 0; i < 5; i++) {
        FakeNow += 0.3;
        Tick();
    }
    MouseButtonInput(QuorvaneOptions.MainMouse, 0);
    const uint16_t pasted[][3] = {{5050, 5050, Front}, {5051, 5050, Front}, {5050, 5051, Front + 1}};
    const uint16_t mirrored[][3] = {{5054, 5050, Front}, {5053, 5050, Front}, {5054, 5051, Front + 1}};
    for (const auto* cells : {pasted, mirrored})
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(Occupied(cells[i][0], cells[i][1], cells[i][2])) << cells[i][0] << " " << cells[i][2];
    Block got{};
    ASSERT_EQ(ShipGet(&got, 5051, 5050, Front, ship()), ShipGetFound);
    EXPECT_EQ(got.Rotation, 3) << "the clipboard's orientation, not the held block's";
    EXPECT_EQ(RowLength(), 1) << "no held block went in front of the paste";
    EXPECT_EQ(PlayerEditor.History.Undo.size(), 1u) << "one edit";
    EXPECT_TRUE(PasteModeActive()) << "paste mode stays on for the next paste";

    ASSERT_EQ(RunPlayerCommand("/undo", FakeNow), 1);
    for (const auto* cells : {pasted, mirrored})
        for (int i = 0; i < 3; i++)
            EXPECT_FALSE(Occupied(cells[i][0], cells[i][1], cells[i][2]));
    EXPECT_TRUE(Occupied(5050, 5050, Wall)) << "the wall stays";
}

TEST_F(PasteModeTest, EscOrTheSecondaryButtonLeavesPasteModeAndOpensNothing) {
    // With the menu allowed, only paste mode keeps Esc from opening it.
    QuorvaneGui.GuiFlags = static_cast<uint16_t>(QuorvaneGui.GuiFlags | GuiAllowToggleBit);
    struct Leave {
        const char* name;
        void (*act)();
    };
    const Leave ways[] = {{"Esc", [] { Press(KeyEsc); }},
                          {"secondary button", [] { Click(QuorvaneOptions.SecondaryMouse); }}};
    for (const Leave& way : ways) {
        SCOPED_TRACE(way.name);
        CtrlV();
        ASSERT_TRUE(PasteModeActive());
        way.act();
        EXPECT_FALSE(PasteModeActive());
        EXPECT_FALSE(ShownPasteCells(&PlayerEditor)) << "the ghost is gone";
        EXPECT_EQ(PasteModeHudText(), "");
        EXPECT_EQ(UIMode, UIModePlay) << "no menu opened";
        EXPECT_TRUE(Occupied(5050, 5050, Wall)) << "the secondary button removed nothing";
        EXPECT_FALSE(Occupied(5050, 5050, Front)) << "nothing pasted";
        EXPECT_EQ(Shown(), "Paste mode left");
    }
    // Out of paste mode the wheel turns the held block again.
    CurrentPlayer.HeldBlock.Rotation = 1;
    CurrentPlayer.HeldBlock.Spin = 0;
    MouseWheelInput(1);
    EXPECT_EQ(CurrentPlayer.HeldBlock.Spin, 1);
    EXPECT_EQ(PlayerEditor.Copied.Cells[1].DX, 1) << "and leaves the clipboard";
}

} // namespace
