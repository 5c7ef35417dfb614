// The tutorial; see tutorial.h.
#include "gui/tutorial.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "data/components.h"
#include "gui/toolkit.h"
#include "player/player.h"

// Plays a scripted walkthrough out of the language file, with the file's read position as the
// record of progress. StartTutorial opens the file and stops just past the marker line; each
// AdvanceTutorial then consumes one text line and its control lines, leaving wrapped text in Lines
// and the awaited action in WaitFor. Actions are reported through AdvanceTutorialAt, and
// DrawTutorial only reads the result. A null File or a cleared Tutorial option makes the advancing
// calls do nothing.
TutorialRecord TutorialData;

namespace {

// Appends text to a zero-terminated buffer of size bytes, cutting what does not fit.
void AppendCut(char* buffer, size_t size, const char* text) {
    // The buffer must already be terminated within size bytes, or the subtraction below wraps.
    // With size 40 and one character in place, 38 more fit beside the terminator.
    size_t used = std::strlen(buffer);
    size_t room = size - 1 - used;
    size_t length = std::strlen(text);
    if (length > room) length = room;
    std::memcpy(buffer + used, text, length);
    buffer[used + length] = '\0';
}

// Reads a control line "%d %s" into number and the token buffer; false without both fields.
bool ReadControlLine(int* number) {
    TutorialRecord& t = TutorialData;
    if (!std::fgets(t.Line, TutorialLineBytes, t.File)) return false;
    return std::sscanf(t.Line, "%d %511s", number, t.Token) == 2;
}

// Nulling the pointers makes a second call harmless, and a partly failed allocation can be cleaned
// up here too.
void FreeBuffers() {
    TutorialRecord& t = TutorialData;
    free(t.Line);
    free(t.Token);
    free(t.Word);
    t.Line = t.Token = t.Word = nullptr;
}

// The script's end: the tutorial is over, and the options file says so, so that the next start
// does not begin it again.
void FinishTutorial() {
    EndTutorial();
    SaveOptions();
}

} // namespace

uint8_t TutorialWaitCode(const char* token) {
    static const struct {
        const char* Token;
        uint8_t Code;
    } codes[] = {{"#Space", TutorialWaitStop},
                 {"#Esc", TutorialWaitEscape},
                 {"#Q", TutorialWaitBlockSelect},
                 {"#LMB-BlockPlace", TutorialWaitBlockPlace},
                 {"#EscorQ", TutorialWaitEscapeOrSelect},
                 {"#1", TutorialWait1},
                 {"#2", TutorialWait2},
                 {"#3", TutorialWait3},
                 {"#4", TutorialWait4},
                 {"#5", TutorialWait5},
                 {"#2or5", TutorialWait2or5},
                 {"#WASD", TutorialWaitMove},
                 {"#LMB-Laser", TutorialWaitLaser},
                 {"#E", TutorialWaitUse}};
    for (const auto& c : codes)
        if (std::strcmp(token, c.Token) == 0) return c.Code;
    return TutorialWaitNone;
}

int WrapTutorialText(const char* text, char lines[TutorialLines][TutorialLineLength]) {
    int line = 0, breaks = 0;
    std::strcpy(lines[0], " ");
    char word[TutorialWordBytes] = "";
    size_t wordLength = 0;

    auto endWord = [&](bool dollar) {
        // The word is placed after the break decision, so it lands on the new line: 20 characters
        // plus a 6-byte word make 26 and break, while a 5-byte word stays. On the eighth line no
        // break is left, and further words are appended until the line is full.
        if (breaks < TutorialLines - 1 &&
            (dollar || strlenutf8(lines[line]) + static_cast<int>(wordLength) >= 26)) {
            breaks++;
            line++;
            std::strcpy(lines[line], " ");
        }
        AppendCut(lines[line], TutorialLineLength, word);
        word[0] = '\0';
        wordLength = 0;
    };
    auto collect = [&](char c) {
        if (wordLength + 1 < sizeof word) {
            word[wordLength++] = c;
            word[wordLength] = '\0';
        }
    };

    for (const char* p = text; *p; p++) {
        // A "$" sends the word before it to the new line: "Hi there$" gives " Hi " and " there".
        // Directly after a space that word is empty, so the "$" is a plain line break.
        if (*p == '$') {
            endWord(true);
            continue;
        }
        collect(*p);
        if (*p == ' ') endWord(false);
    }
    // The text's line end is not part of its last word.
    while (wordLength > 0 && (word[wordLength - 1] == '\n' || word[wordLength - 1] == '\r'))
        word[--wordLength] = '\0';
    if (wordLength > 0) endWord(false);
    return line + 1;
}

void StartTutorial() {
    TutorialRecord& t = TutorialData;
    if (t.File) {
        std::fclose(t.File);
        t.File = nullptr;
    }
    FreeBuffers();
    t.LineCount = 0;
    t.WaitFor = TutorialWaitNone;
    std::string path = "config/language/" + QuorvaneOptions.Language;
    t.File = std::fopen(path.c_str(), "r");
    if (!t.File) {
        QuorvaneOptions.Tutorial = 0;
        Error("Could not open language file for the tutorial");
        return;
    }
    t.Line = static_cast<char*>(calloc(TutorialLineBytes, 1));
    t.Token = static_cast<char*>(calloc(TutorialTokenBytes, 1));
    t.Word = static_cast<char*>(calloc(TutorialWordBytes, 1));
    if (!t.Line || !t.Token || !t.Word) {
        std::fclose(t.File);
        t.File = nullptr;
        FreeBuffers();
        QuorvaneOptions.Tutorial = 0;
        Error("Could not allocate the tutorial's buffers");
        return;
    }
    QuorvaneOptions.Tutorial = 1;
    int number = 0;
    // Without a marker the loop runs to the end of the file, and the next AdvanceTutorial finds no
    // text and finishes the tutorial.
    while (std::fgets(t.Line, TutorialLineBytes, t.File)) {
        if (std::sscanf(t.Line, "%d %511s", &number, t.Token) == 2 && number == 0 &&
            std::strcmp(t.Token, "#DemoTutorialStart") == 0)
            break;
    }
}

void AdvanceTutorial(Player* player) {
    TutorialRecord& t = TutorialData;
    if (!t.File) return;
    // The step's text: at most 511 characters.
    if (!std::fgets(t.Line, 512, t.File)) {
        FinishTutorial();
        return;
    }
    // The result is 1 to 8, which fits the 4-bit field.
    t.LineCount = static_cast<uint8_t>(WrapTutorialText(t.Line, t.Lines));

    int number = 0;
    if (!ReadControlLine(&number)) return;
    if (number == 0) {
        FinishTutorial();
        return;
    }
    // A number from 2 up is a component id, and a second control line with the awaited action must
    // follow: "800 #SetComponent" then "1 #E" puts that component in the hand and waits for
    // TutorialWaitUse.
    if (number >= 2) {
        if (std::strcmp(t.Token, "#SetComponent") == 0 && ComponentsArray) {
            // HeldBlock takes the index, not the id; an id that is not found leaves the hand as it
            // was.
            for (uint16_t i = 1; i < QuorvaneOptions.ComponentCount; i++)
                if (ComponentsArray[i].id == number) {
                    player->HeldBlock.Component = i;
                    break;
                }
        }
        if (!ReadControlLine(&number) || number != 1) return;
    }
    if (number == 1) t.WaitFor = TutorialWaitCode(t.Token);
}

void EndTutorial() {
    TutorialRecord& t = TutorialData;
    Alert("Ending Tutorial");
    QuorvaneOptions.Tutorial = 0;
    if (t.File) std::fclose(t.File);
    t.File = nullptr;
    FreeBuffers();
    t.LineCount = 0;
    t.WaitFor = TutorialWaitNone;
}

void ToggleTutorial(Player* player) {
    if (!QuorvaneOptions.Tutorial) {
        StartTutorial();
        // After a failed start File is null and this call returns at once; the cleared option is
        // then saved.
        AdvanceTutorial(player);
    } else {
        EndTutorial();
    }
    SaveOptions();
}

bool AdvanceTutorialAt(uint8_t code, Player* player) {
    // Codes match exactly: TutorialWait2 does not advance a step waiting for TutorialWait2or5.
    if (!QuorvaneOptions.Tutorial || TutorialData.WaitFor != code) return false;
    AdvanceTutorial(player);
    return true;
}

void DrawTutorial() {
    const ButtonStyle& box = QuorvaneGui.Styles[GuiStyle::InfoWindow];
    CreateButton(NoButton, box.Width, box.Height, GuiStyle::InfoWindow, nullptr, 4, 0, 0, box.TextOffset, 0);
    const TutorialRecord& t = TutorialData;
    const ButtonStyle& text = QuorvaneGui.Styles[GuiStyle::ClearText];
    // The y position falls by 34 a line, from 30 for the first to -208 for the eighth.
    for (int i = 0; i < t.LineCount && i < TutorialLines; i++)
        CreateButton(NoButton, text.Width, text.Height, GuiStyle::ClearText, t.Lines[i], 4, 525,
                     static_cast<float>(30 - 34 * i), 0, 0);
}
