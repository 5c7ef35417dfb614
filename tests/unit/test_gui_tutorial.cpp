// The tutorial: the word wrap (short words, a long word, an over-long word and line, a ninth
// line, "$" breaks), the control lines with every wait code, #SetComponent, the end line, the
// advances by code, and a language file that cannot be opened.
#include <cstring>
#include <string>

#include "unit/gui_fixture.h"

namespace {

using GuiTutorialTest = GuiTest;

// Runs the wrap on a buffer of the real size and returns the filled lines as strings, so that the
// cases can compare whole lists.
std::vector<std::string> Wrap(const std::string& text) {
    char lines[TutorialLines][TutorialLineLength];
    // The filler is not zero, so a terminator found below must have been written by the wrap and
    // not left over in the buffer.
    std::memset(lines, 'X', sizeof lines);
    int count = WrapTutorialText(text.c_str(), lines);
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        EXPECT_NE(std::memchr(lines[i], 0, TutorialLineLength), nullptr) << "line " << i << " is terminated";
        out.emplace_back(lines[i]);
    }
    return out;
}

// Each line starts with a space and keeps the space after its last word if a break follows. In the
// first case the space and six times "abc " make 25 characters, and the seventh word no longer
// fits. In the over-long case 38 of the 60 letters remain, since one of the 39 bytes is the
// terminator; the rest is dropped and "end" starts a line of its own.
TEST_F(GuiTutorialTest, WordWrap) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        // 40 characters in short words: two lines, each below 26 characters plus its next word.
        {"short words",
         "abc abc abc abc abc abc abc abc abc abc\n",
         {" abc abc abc abc abc abc ", " abc abc abc abc"}},
        // A 30-character word is never split: it goes whole onto the next line.
        {"long word", std::string(30, 'w') + "\n", {" ", " " + std::string(30, 'w')}},
        // An over-long word is cut at the word buffer (39 bytes), its line at the line buffer.
        {"over-long word",
         "go " + std::string(60, 'z') + " end\n",
         {" go ", " " + std::string(38, 'z'), " end"}},
        // "$" ends a word that starts a new line; " $" breaks after a full word.
        {"dollar", "Hello there! $Next line$ $after\n", {" Hello there! ", " Next ", " line ", " after"}},
        {"no line end", "last words", {" last words"}},
        {"windows line end", "two words\r\n", {" two words"}},
        {"empty", "\n", {" "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wrap(c.text), c.lines);
    }
}

TEST_F(GuiTutorialTest, EightLinesAtMostAndTheLastIsCut) {
    std::string text;
    for (int i = 0; i < 12; i++)
        text += "word$";
    text += "tail and more words that run on and on past the end\n";
    std::vector<std::string> lines = Wrap(text);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], " ") << "the first word ends at a $ and starts a new line";
    EXPECT_EQ(lines[1], " word");
    // Everything after the seventh break lands on the eighth line, cut at 39 bytes.
    EXPECT_EQ(lines[7].size(), 39u);
    EXPECT_EQ(lines[7].substr(0, 9), " wordword");
}

// A step is a text line followed by a control line of a number and a token. The text here contains
// the token too, which shows that only the control line is interpreted. The code is not the digit
// in the token: "#1" gives 6.
TEST_F(GuiTutorialTest, ControlLinesSetWhatTheStepWaitsFor) {
    struct Token {
        const char* token;
        uint8_t code;
    } tokens[] = {{"#Space", 1},      {"#Esc", 2}, {"#Q", 3},      {"#LMB-BlockPlace", 4},
                  {"#EscorQ", 5},     {"#1", 6},   {"#2", 7},      {"#3", 8},
                  {"#4", 9},          {"#5", 10},  {"#2or5", 11},  {"#WASD", 12},
                  {"#LMB-Laser", 13}, {"#E", 14},  {"#Nothing", 0}};
    std::string script;
    for (const Token& t : tokens)
        script += std::string("Step ") + t.token + "\n1 " + t.token + "\n";
    script += "The end\n0 #DemoTutorialEnd\n";
    // The script has to be on disk before StartTutorial, which opens the language file.
    WriteLanguage(script);
    StartTutorial();
    EXPECT_EQ(QuorvaneOptions.Tutorial, 1);
    for (const Token& t : tokens) {
        SCOPED_TRACE(t.token);
        // One call consumes one step, both its lines, so the 15 tokens take 15 calls and the call
        // after the loop reaches the line starting with 0.
        AdvanceTutorial(&CurrentPlayer);
        EXPECT_EQ(TutorialData.WaitFor, t.code);
        EXPECT_EQ(TutorialData.LineCount, 1);
        EXPECT_EQ(std::string(TutorialData.Lines[0]), std::string(" Step ") + t.token);
        EXPECT_EQ(TutorialWaitCode(t.token), t.code);
    }
    AdvanceTutorial(&CurrentPlayer);
    EXPECT_EQ(QuorvaneOptions.Tutorial, 0) << "the 0 line ends it";
    EXPECT_EQ(TutorialData.File, nullptr);
    EXPECT_NE(Log().find("info: Ending Tutorial \n"), std::string::npos);
}

// The control line "3 #SetComponent" does not end the step: the component is set to 3 and reading
// goes on to "1 #E", which supplies the wait.
TEST_F(GuiTutorialTest, SetComponentPutsAComponentInHand) {
    WriteLanguage("Take this block\n3 #SetComponent\n1 #E\nAnd this one\n2 #Other\n5 #Q\nStill here\n1 #Q\n");
    // Starts from a value other than 3, so that the change can be seen.
    CurrentPlayer.HeldBlock.Component = 1;
    StartTutorial();
    AdvanceTutorial(&CurrentPlayer);
    EXPECT_EQ(CurrentPlayer.HeldBlock.Component, 3);
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitUse);
    // A number of 2 or more with another token changes nothing, and the next line must be a 1.
    AdvanceTutorial(&CurrentPlayer);
    EXPECT_EQ(CurrentPlayer.HeldBlock.Component, 3);
    // "2 #Other" is skipped and "5 #Q" does not start with 1, so the wait from the previous step
    // is kept.
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitUse) << "the 5 line is not a wait";
}

// The return value tells whether the step moved on: false while no tutorial runs and for any
// action other than the awaited one, which also leaves the wait as it was. The last call returns
// true although it ends the tutorial. The token after the 0 differs from the one in the game's
// script, so the number alone ends it.
TEST_F(GuiTutorialTest, AdvancesOnlyForTheAwaitedAction) {
    WriteLanguage("Press space\n1 #Space\nPress E\n1 #E\nDone\n0 #End\n");
    EXPECT_FALSE(AdvanceTutorialAt(TutorialWaitStop, &CurrentPlayer)) << "not running";
    StartTutorial();
    AdvanceTutorial(&CurrentPlayer);
    EXPECT_FALSE(AdvanceTutorialAt(TutorialWaitUse, &CurrentPlayer));
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitStop);
    EXPECT_TRUE(AdvanceTutorialAt(TutorialWaitStop, &CurrentPlayer));
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitUse);
    EXPECT_TRUE(AdvanceTutorialAt(TutorialWaitUse, &CurrentPlayer));
    EXPECT_EQ(QuorvaneOptions.Tutorial, 0);
}

TEST_F(GuiTutorialTest, F1StartsAndEndsItAndSavesTheOptions) {
    std::filesystem::create_directories("config/text");
    WriteLanguage("First\n1 #E\n");
    // The toggle goes by this option, so it has to be off for the first call to be the start.
    QuorvaneOptions.Tutorial = 0;
    ToggleTutorial(&CurrentPlayer);
    EXPECT_EQ(QuorvaneOptions.Tutorial, 1);
    // No AdvanceTutorial was called here: the toggle has to read the first step itself, or the
    // player would start with nothing to wait for.
    EXPECT_EQ(TutorialData.WaitFor, TutorialWaitUse);
    EXPECT_NE(ReadFile("config/text/options").find("Tutorial 1\n"), std::string::npos);
    ToggleTutorial(&CurrentPlayer);
    EXPECT_EQ(QuorvaneOptions.Tutorial, 0);
    EXPECT_NE(ReadFile("config/text/options").find("Tutorial 0\n"), std::string::npos);
}

TEST_F(GuiTutorialTest, AMissingLanguageFileEndsTheTutorialCleanly) {
    QuorvaneOptions.Language = "nosuchlanguage";
    QuorvaneOptions.Tutorial = 1;
    StartTutorial();
    EXPECT_EQ(QuorvaneOptions.Tutorial, 0);
    EXPECT_EQ(TutorialData.File, nullptr);
    EXPECT_NE(Log().find("*ERR: Could not open language file for the tutorial \n"), std::string::npos)
        << Log();
    // Advancing and drawing may still be called once the start has failed. With no file open the
    // advance leaves no lines, and the draw call has no check of its own beyond returning.
    AdvanceTutorial(&CurrentPlayer);
    EXPECT_EQ(TutorialData.LineCount, 0);
    DrawTutorial();
}

TEST_F(GuiTutorialTest, AScriptThatStopsEarlyEndsTheTutorial) {
    WriteLanguage("Only a text\n");
    StartTutorial();
    AdvanceTutorial(&CurrentPlayer);
    // With no control line there is no token to wait for, but the text was read and should be
    // shown, so only the next advance finds the end of the file and switches the option off.
    EXPECT_EQ(QuorvaneOptions.Tutorial, 1) << "a step without a control line stays up";
    EXPECT_EQ(std::string(TutorialData.Lines[0]), " Only a text");
    AdvanceTutorial(&CurrentPlayer);
    EXPECT_EQ(QuorvaneOptions.Tutorial, 0) << "the end of the file ends it";
}

TEST_F(GuiTutorialTest, TheGameTutorialRunsToItsEnd) {
    // Clears the way for the game's own script, since copy_file without an overwrite option throws
    // if the target exists.
    std::filesystem::remove("config/language/english");
    std::filesystem::copy_file(std::filesystem::path(QUORVANE_SOURCE_DIR) / "config/language/english",
                               "config/language/english");
    StartTutorial();
    AdvanceTutorial(&CurrentPlayer);
    int steps = 0;
    // The limit of 50 keeps a script that never ends from hanging the test; the check after the
    // loop then fails instead.
    while (QuorvaneOptions.Tutorial && steps < 50) {
        SCOPED_TRACE(steps);
        // A step that waits for nothing would give the player no action to move on with.
        EXPECT_NE(TutorialData.WaitFor, TutorialWaitNone);
        EXPECT_GE(TutorialData.LineCount, 1);
        for (int i = 0; i < TutorialData.LineCount; i++)
            EXPECT_LE(std::strlen(TutorialData.Lines[i]), 34u) << TutorialData.Lines[i];
        AdvanceTutorial(&CurrentPlayer);
        steps++;
    }
    EXPECT_EQ(QuorvaneOptions.Tutorial, 0);
    // A script that ended at once would skip the loop and all its checks, so a minimum number of
    // steps is required.
    EXPECT_GE(steps, 5);
}

TEST_F(GuiTutorialTest, AFinishedTutorialStaysFinishedAfterARestart) {
    // Both ways a script ends: its end line, or the end of the file.
    const char* scripts[] = {"Last step\n1 #E\nDone\n0 #DemoTutorialEnd\n", "Last step\n1 #E\n"};
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        std::filesystem::create_directories("config/text");
        WriteLanguage(script);
        QuorvaneOptions.Tutorial = 1;
        // Stores the option as running first. The 0 loaded at the end can then only come from a
        // save made when the script ended, not from the file's earlier content.
        ASSERT_TRUE(SaveOptions());
        StartTutorial();
        AdvanceTutorial(&CurrentPlayer);
        ASSERT_EQ(TutorialData.WaitFor, TutorialWaitUse);
        EXPECT_TRUE(AdvanceTutorialAt(TutorialWaitUse, &CurrentPlayer));
        EXPECT_EQ(QuorvaneOptions.Tutorial, 0);
        // The next start reads the options file.
        SetDefaultOptions(&QuorvaneOptions);
        // The options in memory were replaced just before, so the value checked next is the one
        // read back from the file.
        ASSERT_TRUE(LoadOptions());
        EXPECT_EQ(QuorvaneOptions.Tutorial, 0) << ReadFile("config/text/options");
    }
}

} // namespace
