// The Multiplayer screen without a GL context, driven by clicks and typed keys: the escape menu's
// Multiplayer button opens it; a field takes typing once chosen (one word, at most its limit), the
// password shows as stars; a server or name field left empty gets its value back; Back returns
// to the escape menu; Connect with an address that is no host:port says so and starts nothing.
#include <string>

#include "gui/multiplayer.h"
#include "player/keys.h"
#include "player/network.h"
#include "unit/gui_fixture.h"

namespace {

using MultiplayerScreenTest = GuiTest;

void Type(const std::string& text) {
    for (char c : text)
        EXPECT_TRUE(MultiplayerScreenCharacter(c));
}

TEST_F(MultiplayerScreenTest, FieldsTakeOneWordTheirLimitAndGetTheirValueBackWhenLeftEmpty) {
    QuorvaneOptions.ServerURL = "old.example";
    QuorvaneOptions.PlayerName = "Ann";
    ASSERT_EQ(ToggleUIMode(&UIMode, &CurrentPlayer.Reticle), 1);
    ASSERT_EQ(Click(EscapeMultiplayer), 1);
    ASSERT_EQ(QuorvaneGui.Screen, ScreenMultiplayer);
    ASSERT_EQ(QuorvaneGui.ButtonCount, MultiplayerBack + 1);
    EXPECT_EQ(Text(MultiplayerServerValue), "old.example");
    EXPECT_EQ(Text(MultiplayerNameValue), "Ann");
    EXPECT_EQ(Text(MultiplayerConnect), "Connect");
    EXPECT_EQ(Text(MultiplayerState), "Not connected");
    // Nothing is typed before a field is chosen, and the keys go on to the game.
    EXPECT_FALSE(MultiplayerScreenCharacter('x'));
    EXPECT_FALSE(MultiplayerScreenKey(KeyBackspace));

    ASSERT_EQ(Click(MultiplayerServer), 1);
    EXPECT_EQ(Text(MultiplayerServerValue), "old.example|");
    for (int i = 0; i < 20; i++)
        EXPECT_TRUE(MultiplayerScreenKey(KeyBackspace));
    Type("127.0.0.1:9 1"); // the space is refused
    EXPECT_EQ(QuorvaneOptions.ServerURL, "127.0.0.1:91");
    EXPECT_TRUE(MultiplayerScreenKey('W')); // a letter key moves no jets while typing

    // Tab goes on to the name; emptied and left with Esc, it gets its value back.
    EXPECT_TRUE(MultiplayerScreenKey(KeyTab));
    EXPECT_EQ(Text(MultiplayerNameValue), "Ann|");
    EXPECT_EQ(Text(MultiplayerServerValue), "127.0.0.1:91");
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(MultiplayerScreenKey(KeyBackspace));
    EXPECT_EQ(QuorvaneOptions.PlayerName, "");
    EXPECT_FALSE(MultiplayerScreenKey(KeyEsc));
    EXPECT_EQ(QuorvaneOptions.PlayerName, "Ann");

    // The password shows as stars; a field holds at most its limit.
    ASSERT_EQ(Click(MultiplayerPassword), 1);
    Type("pw");
    EXPECT_EQ(Text(MultiplayerPasswordValue), "**|");
    ASSERT_EQ(Click(MultiplayerName), 1);
    Type(std::string(100, 'n'));
    EXPECT_EQ(QuorvaneOptions.PlayerName.size(), static_cast<size_t>(MultiplayerFieldLimit));

    ASSERT_EQ(Click(MultiplayerBack), 1);
    EXPECT_EQ(QuorvaneGui.Screen, ScreenEscape);
}

TEST_F(MultiplayerScreenTest, ConnectToAnAddressThatIsNoHostAndPortSaysSo) {
    QuorvaneOptions.ServerURL = "host:0";
    SetupMultiplayerScreen(SetupEscapeScreen);
    ASSERT_EQ(Click(MultiplayerConnect), 1);
    EXPECT_FALSE(CurrentNetworkStatus().Running);
    EXPECT_NE(Text(MultiplayerState).find("host:port"), std::string::npos) << Text(MultiplayerState);
    EXPECT_EQ(Text(MultiplayerConnect), "Connect");
}

} // namespace
