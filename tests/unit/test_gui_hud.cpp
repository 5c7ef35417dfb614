// The HUD without a GL context: the sliding panels (out when the block in hand changes, back in
// with the new name; out with no block), the rotation icons, held blocks the catalogues do not
// describe, and the chat cursor's blink.
#include <cstdlib>
#include <cstring>

#include "gui/chat.h"
#include "gui/hud.h"
#include "render/window.h"
#include "unit/gui_fixture.h"

namespace {

using GuiHudTest = GuiTest;

// Runs the panels until every one is at rest (at most n frames); the frames it took.
int Settle(const Player& player, int n = 200) {
    for (int frame = 1; frame <= n; frame++) {
        UpdateHudPanels(player);
        const QuorvaneGuiRecord& g = QuorvaneGui;
        if (g.MaterialPanel.Speed == 0 && g.ComponentPanel.Speed == 0 && g.RotationPanel.Speed == 0)
            return frame;
    }
    return -1;
}

TEST_F(GuiHudTest, PanelsSlideOutAndBackWithTheNewName) {
    Player& p = CurrentPlayer;
    p.HeldBlock.Material = 1;
    p.HeldBlock.Component = 2;
    p.HeldBlock.Rotation = 3;
    ASSERT_GT(Settle(p), 0);
    const QuorvaneGuiRecord& g = QuorvaneGui;
    EXPECT_EQ(g.MaterialPanel.Position, 0);
    EXPECT_STREQ(g.MaterialPanel.Name, "Heavy");
    EXPECT_STREQ(g.ComponentPanel.Name, "Half");
    EXPECT_EQ(g.RotationPanel.Rotation, 3);

    p.HeldBlock.Material = 3;
    UpdateHudPanels(p);
    EXPECT_EQ(g.MaterialPanel.Speed, -25) << "the change is seen";
    EXPECT_EQ(g.MaterialPanel.Position, 0);
    UpdateHudPanels(p);
    EXPECT_EQ(g.MaterialPanel.Position, -25);
    UpdateHudPanels(p);
    EXPECT_EQ(g.MaterialPanel.Position, -50);
    EXPECT_STREQ(g.MaterialPanel.Name, "Heavy") << "the old name while it slides out";
    EXPECT_EQ(g.ComponentPanel.Position, 0) << "the others stay";
    int frames = 2;
    while (g.MaterialPanel.Position > NamePanelHidden && frames < 100)
        UpdateHudPanels(p), frames++;
    EXPECT_EQ(g.MaterialPanel.Position, -275);
    UpdateHudPanels(p);
    EXPECT_EQ(g.MaterialPanel.Speed, 25);
    EXPECT_STREQ(g.MaterialPanel.Name, "Foam");
    EXPECT_GT(Settle(p), 0);
    EXPECT_EQ(g.MaterialPanel.Position, 0);

    // Hiding the HUD takes the block out of use: every panel slides out and stays out.
    p.Reticle.ReticleFlags |= HudHiddenBit;
    EXPECT_EQ(Settle(p, 40), -1);
    EXPECT_LE(g.MaterialPanel.Position, NamePanelHidden);
    EXPECT_LE(g.ComponentPanel.Position, NamePanelHidden);
    EXPECT_LE(g.RotationPanel.Position, RotationPanelHidden);
    p.Reticle.ReticleFlags &= static_cast<uint16_t>(~HudHiddenBit);
    EXPECT_GT(Settle(p), 0);
    EXPECT_EQ(g.RotationPanel.Position, 0);
}

TEST_F(GuiHudTest, BlocksTheCataloguesDoNotDescribeAreUnknown) {
    Player& p = CurrentPlayer;
    p.HeldBlock.Material = 200;
    p.HeldBlock.Component = 0;
    ASSERT_GT(Settle(p), 0);
    EXPECT_STREQ(QuorvaneGui.MaterialPanel.Name, "Unknown");
    EXPECT_STREQ(QuorvaneGui.ComponentPanel.Name, "Unknown");
    p.HeldBlock.Rotation = 7;
    ASSERT_GT(Settle(p), 0);
    DrawHUD(p);
}

TEST_F(GuiHudTest, RotationIcons) {
    const uint8_t styles[8] = {42, 48, 46, 47, 44, 45, 43, 0};
    for (uint8_t r = 0; r < 8; r++)
        EXPECT_EQ(RotationIconStyle(r), styles[r]) << int(r);
}

TEST_F(GuiHudTest, ChatCursorBlinks) {
    char* buffer = static_cast<char*>(calloc(256, 1));
    std::strcpy(buffer, "hi|");
    TextInputBuffer = buffer;
    TextInputCursorLoc = 2;
    TextInputCursorBlinkTime = GetTime() + 100;
    DrawHUD(CurrentPlayer);
    EXPECT_STREQ(buffer, "hi|") << "not yet due";
    TextInputCursorBlinkTime = 0;
    DrawHUD(CurrentPlayer);
    EXPECT_STREQ(buffer, "hi ");
    EXPECT_GT(TextInputCursorBlinkTime, GetTime() + 0.5);
    TextInputCursorBlinkTime = 0;
    DrawHUD(CurrentPlayer);
    EXPECT_STREQ(buffer, "hi|");
    // Right after opening the cursor is -1: nothing to blink.
    TextInputCursorLoc = -1;
    TextInputCursorBlinkTime = 0;
    DrawHUD(CurrentPlayer);
    EXPECT_STREQ(buffer, "hi|");
    TextInputBuffer = nullptr;
    TextInputCursorLoc = -2;
    free(buffer);
}

} // namespace
