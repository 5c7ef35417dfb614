// Frame skipping: the draw decision (the first frame, a changed signature, something moving, the
// redraw at least once a second; nothing changed skips), the view's signature (each field the
// frame shows changes it), the HUD's signature (each thing the HUD shows changes it, a sliding
// panel counts as moving) and the 2D layer's (screens with moving parts draw every frame, the
// others change with their buttons and four times a second).
#include <functional>
#include <string>
#include <vector>

#include "gui/hud.h"
#include "gui/screenids.h"
#include "gui/toolkit.h"
#include "gui/ui.h"
#include "player/editing.h"
#include "player/hotbar.h"
#include "render/redraw.h"
#include "render/view.h"
#include "unit/gui_fixture.h"

namespace {

TEST(RedrawDecision, DrawsOnlyWhenThePictureWouldChange) {
    struct Step {
        const char* what;
        uint64_t signature;
        bool animating;
        double now;
        bool draws;
    } steps[] = {
        {"the first frame", 7, false, 10.0, true},
        {"nothing changed", 7, false, 10.1, false},
        {"still nothing", 7, false, 10.9, false},
        {"a changed signature", 8, false, 10.95, true},
        {"the same again", 8, false, 11.0, false},
        {"something moving by itself", 8, true, 11.1, true},
        {"nothing since the moving frame", 8, false, 11.2, false},
        {"a second since the last drawn frame", 8, false, 12.1, true},
        {"just after that", 8, false, 12.2, false},
        {"back to an earlier signature", 7, false, 12.3, true},
    };
    RedrawState state;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(ShouldDrawFrame(&state, s.signature, s.animating, s.now), s.draws);
    }
}

TEST(RedrawDecision, RequestsCountAndNoSkipLastsForever) {
    const uint64_t before = RedrawRequestSerial();
    RequestRedraw();
    EXPECT_EQ(RedrawRequestSerial(), before + 1);
    RedrawState state;
    ASSERT_TRUE(ShouldDrawFrame(&state, 1, false, 5.0));
    EXPECT_FALSE(ShouldDrawFrame(&state, 1, false, 5.5));
    EXPECT_TRUE(ShouldDrawFrame(&state, 1, false, 1.0e300)) << "however long the picture stood still";
}

TEST(RedrawDecision, ThePeriodFromOutsideIsChecked) {
    struct Case {
        const char* text;
        int taken;
        double seconds;
    } cases[] = {
        {nullptr, 1, DefaultRedrawSeconds}, {"", 1, DefaultRedrawSeconds}, {"30", 1, 30.0},
        {"0.05", 1, 0.05},                  {"0.5s", 0, DefaultRedrawSeconds},
        {"0", 0, DefaultRedrawSeconds},     {"-2", 0, DefaultRedrawSeconds},
        {"1e9", 0, DefaultRedrawSeconds},   {"nan", 0, DefaultRedrawSeconds},
        {"inf", 0, DefaultRedrawSeconds},   {"seconds", 0, DefaultRedrawSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        SetRedrawSeconds("7");
        EXPECT_EQ(SetRedrawSeconds(c.text), c.taken);
        EXPECT_DOUBLE_EQ(RedrawSeconds(), c.seconds);
    }
    // A longer period keeps a still picture skipped for longer.
    SetRedrawSeconds("30");
    RedrawState state;
    ASSERT_TRUE(ShouldDrawFrame(&state, 1, false, 0.0));
    EXPECT_FALSE(ShouldDrawFrame(&state, 1, false, 29.0));
    EXPECT_TRUE(ShouldDrawFrame(&state, 1, false, 30.5));
    SetRedrawSeconds(nullptr);
}

uint64_t ViewHash(const RenderView& view) {
    SignatureHasher h;
    AddViewSignature(&h, view);
    return h.Hash;
}

TEST(RedrawSignature, EveryShownFieldOfTheViewChangesIt) {
    RenderView base{};
    base.CameraX = 10, base.CameraY = 20, base.CameraZ = 30;
    base.Pitch = 5, base.Yaw = 90;
    const uint64_t still = ViewHash(base);
    EXPECT_EQ(ViewHash(base), still) << "the same view, the same signature";
    auto cells = std::make_shared<std::vector<ClipboardCell>>(3);
    const std::vector<std::pair<const char*, std::function<void(RenderView&)>>> changes = {
        {"moved along x", [](RenderView& v) { v.CameraX += 0.001f; }},
        {"moved along y", [](RenderView& v) { v.CameraY -= 1; }},
        {"moved along z", [](RenderView& v) { v.CameraZ += 1; }},
        {"looked up", [](RenderView& v) { v.Pitch += 0.5f; }},
        {"turned", [](RenderView& v) { v.Yaw -= 0.5f; }},
        {"another ship", [](RenderView& v) { v.ShipIndex = 1; }},
        {"reticle off", [](RenderView& v) { v.PreviewOff = 1; }},
        {"reticle moved", [](RenderView& v) { v.ReticleCell[2] = 4; }},
        {"placing cell moved", [](RenderView& v) { v.PlaceCell[0] = 4; }},
        {"held block turned", [](RenderView& v) { v.HeldBlock.Rotation = 2; }},
        {"held block spun", [](RenderView& v) { v.HeldBlock.Spin = 1; }},
        {"held material", [](RenderView& v) { v.HeldBlock.Material = 9; }},
        {"ghost component", [](RenderView& v) { v.GhostBlock.Component = 9; }},
        {"ghost shown", [](RenderView& v) { v.GhostBlock.Kind = 2; }},
        {"selection shown", [](RenderView& v) { v.SelectionShown = 1; }},
        {"selection corner", [](RenderView& v) { v.SelectionLow[1] = 3; }},
        {"selection other corner", [](RenderView& v) { v.SelectionHigh[0] = 3; }},
        {"paste ghost", [&](RenderView& v) { v.PasteCells = cells; }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        RenderView v = base;
        change(v);
        EXPECT_NE(ViewHash(v), still);
    }
    // Another clipboard of the same size is another ghost.
    RenderView one = base, other = base;
    one.PasteCells = cells;
    other.PasteCells = std::make_shared<std::vector<ClipboardCell>>(3);
    EXPECT_NE(ViewHash(one), ViewHash(other));
}

using RedrawHudTest = GuiTest;

// The HUD's signature of the current player and whether it said the HUD moves.
std::pair<uint64_t, bool> HudHash(double now = 100.0) {
    SignatureHasher h;
    const bool moving = AddHudSignature(&h, CurrentPlayer, now);
    return {h.Hash, moving};
}

// Runs the HUD's panels to rest.
void SettlePanels() {
    for (int i = 0; i < 500 && HudHash().second; i++)
        UpdateHudPanels(CurrentPlayer);
}

TEST_F(RedrawHudTest, EverythingTheHudShowsChangesItsSignature) {
    Options& o = QuorvaneOptions;
    o.ShowHud = 1;
    CurrentPlayer.Being.BeingFlags |= SuitWornBit;
    SettlePanels();
    const auto [still, moving] = HudHash();
    ASSERT_FALSE(moving) << "the panels came to rest";
    EXPECT_EQ(HudHash().first, still) << "nothing changed, the same signature";
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"HUD hidden", [&] { o.ShowHud = 0; }},
        {"fine jets", [&] { o.FineJetsOn = !o.FineJetsOn; }},
        {"F2 timings", [&] { o.DebugInfo = !o.DebugInfo; }},
        {"crosshair", [&] { o.Crosshair = !o.Crosshair; }},
        {"suit off", [] { CurrentPlayer.Being.BeingFlags &= ~SuitWornBit; }},
        {"reticle hidden", [] { CurrentPlayer.Reticle.ReticleFlags |= HudHiddenBit; }},
        {"held material", [] { CurrentPlayer.HeldBlock.Material ^= 1; }},
        {"held orientation", [] { CurrentPlayer.HeldBlock.Rotation = 4; }},
        {"hotbar slot", [] { PlayerHotbar.Current = (PlayerHotbar.Current + 1) % HotbarSlots; }},
        {"hotbar content", [] { PlayerHotbar.Slots[5].Material ^= 1; }},
        {"panel moved", [] { QuorvaneGui.MaterialPanel.Position -= 1; }},
        {"rotation icon", [] { QuorvaneGui.RotationPanel.Rotation ^= 1; }},
        {"a command's answer", [] { ShowEditMessage("Copied 3 blocks", 100.0); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const Options saved = o;
        const Player player = CurrentPlayer;
        const Hotbar hotbar = PlayerHotbar;
        const HudPanel material = QuorvaneGui.MaterialPanel;
        const HudRotationPanel rotation = QuorvaneGui.RotationPanel;
        change();
        EXPECT_NE(HudHash().first, still);
        o = saved;
        CurrentPlayer = player;
        PlayerHotbar = hotbar;
        QuorvaneGui.MaterialPanel.Position = material.Position;
        QuorvaneGui.RotationPanel = rotation;
        ShowEditMessage("", 0.0);
        EXPECT_EQ(HudHash().first, still) << "undone, the signature is the old one";
    }
}

TEST_F(RedrawHudTest, TheF2FiguresAndTheAnswersTimeChangeIt) {
    Options& o = QuorvaneOptions;
    o.ShowHud = 1;
    o.DebugInfo = 1;
    SettlePanels();
    const uint64_t still = HudHash().first;
    o.MeasuredFPS = static_cast<uint8_t>(o.MeasuredFPS + 1);
    EXPECT_NE(HudHash().first, still) << "a new frame rate on the F2 line";
    o.MeasuredFPS = static_cast<uint8_t>(o.MeasuredFPS - 1);
    const uint32_t skipped = FramesSkipped.exchange(5);
    EXPECT_NE(HudHash().first, still) << "the line's idle mark";
    FramesSkipped = skipped;
    ASSERT_EQ(HudHash().first, still);
    // An answer shows for a while and its going is a change too.
    ShowEditMessage("Pasted", 100.0);
    const uint64_t shown = HudHash(100.5).first;
    EXPECT_NE(shown, still);
    EXPECT_NE(HudHash(1000.0).first, shown) << "the answer gone";
}

TEST_F(RedrawHudTest, ASlidingPanelAndAnOpenScreenDrawEveryFrame) {
    QuorvaneOptions.ShowHud = 1;
    CurrentPlayer.Being.BeingFlags |= SuitWornBit;
    SettlePanels();
    ASSERT_FALSE(HudHash().second);
    // A new block in hand sends the panels out and back: they move by themselves until at rest.
    CurrentPlayer.HeldBlock.Material ^= 1;
    UpdateHudPanels(CurrentPlayer);
    EXPECT_TRUE(HudHash().second);
    SettlePanels();
    EXPECT_FALSE(HudHash().second);

    SignatureHasher play;
    EXPECT_FALSE(AddOverlaySignature(&play, 100.0)) << "play mode, nothing moving";
    UIMode = UIModeScreen;
    for (const uint8_t moving : {ScreenMaterials, ScreenComponents, ScreenLibrary, ScreenBlueprints,
                                 ScreenMultiplayer}) {
        SCOPED_TRACE(static_cast<int>(moving));
        QuorvaneGui.Screen = moving;
        SignatureHasher screen;
        EXPECT_TRUE(AddOverlaySignature(&screen, 100.0));
    }
    UIMode = UIModePlay;
}

TEST_F(RedrawHudTest, AStillScreenChangesWithItsButtonsAndFourTimesASecond) {
    UIMode = UIModeScreen;
    QuorvaneGui.Screen = ScreenEscape;
    QuorvaneGui.ButtonCount = 3;
    auto hash = [](double now) {
        SignatureHasher h;
        EXPECT_FALSE(AddOverlaySignature(&h, now)) << "the escape menu has no moving parts";
        return h.Hash;
    };
    const uint64_t still = hash(100.0);
    EXPECT_EQ(hash(100.2), still) << "within a quarter of a second";
    EXPECT_NE(hash(100.3), still) << "the next quarter";
    const std::vector<std::pair<const char*, std::function<void(Button&)>>> changes = {
        {"hover", [](Button& b) { b.Highlighted = !b.Highlighted; }},
        {"style", [](Button& b) { b.Style = static_cast<uint8_t>(b.Style + 2); }},
        {"moved", [](Button& b) { b.Y = static_cast<int16_t>(b.Y + 10); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const Button saved = QuorvaneGui.Buttons[1];
        change(QuorvaneGui.Buttons[1]);
        EXPECT_NE(hash(100.0), still);
        QuorvaneGui.Buttons[1] = saved;
        EXPECT_EQ(hash(100.0), still);
    }
    QuorvaneGui.ButtonCount = 4;
    EXPECT_NE(hash(100.0), still) << "a button more";
    UIMode = UIModePlay;
}

} // namespace
