// The tutorial: a sequence of short texts read from the language file after its
// "0 #DemoTutorialStart" line. Each step's text is word-wrapped into the info box in the
// top-right corner and stays there until the player does what it asks; its control lines say
// which action that is ("1 <token>"), may put a component in the player's hand
// ("<id> #SetComponent") or end the tutorial ("0 <token>").
// Depends on core/log, core/options, core/util, data/components, player/player and gui/toolkit.
#pragma once

#include <cstdint>
#include <cstdio>

struct Player;

// What the current step waits for (WaitFor).
inline constexpr uint8_t TutorialWaitNone = 0, TutorialWaitStop = 1, TutorialWaitEscape = 2,
                         TutorialWaitBlockSelect = 3, TutorialWaitBlockPlace = 4,
                         TutorialWaitEscapeOrSelect = 5, TutorialWait1 = 6, TutorialWait2 = 7,
                         TutorialWait3 = 8, TutorialWait4 = 9, TutorialWait5 = 10, TutorialWait2or5 = 11,
                         TutorialWaitMove = 12, TutorialWaitLaser = 13, TutorialWaitUse = 14;

inline constexpr int TutorialLineBytes = 1024, TutorialTokenBytes = 512, TutorialWordBytes = 40;
inline constexpr int TutorialLines = 8, TutorialLineLength = 40;

struct TutorialRecord {
    FILE* File;  // the open language file; null when the tutorial is not running
    char* Line;  // TutorialLineBytes
    char* Token; // TutorialTokenBytes
    char* Word;  // TutorialWordBytes
    uint8_t LineCount : 4;
    char Lines[TutorialLines][TutorialLineLength];
    uint8_t WaitFor;
};

extern TutorialRecord TutorialData;

// Opens the language file at the tutorial's start and switches the Tutorial option on; when the
// file cannot be opened the tutorial is not started (reported).
void StartTutorial();
// Shows the next step and reads what it waits for (called once after StartTutorial and whenever
// the awaited action happens).
void AdvanceTutorial(Player* player);
// Stops the tutorial: the option off, the file closed, the buffers freed.
void EndTutorial();
// F1: starts (and shows the first step of) a tutorial that is not running, or ends a running one;
// then saves the options.
void ToggleTutorial(Player* player);
// Advances the tutorial when it is running and its step waits for code. True when it advanced.
bool AdvanceTutorialAt(uint8_t code, Player* player);
// The code for a wait token ("#Space" ... "#E"); 0 for any other.
uint8_t TutorialWaitCode(const char* token);
// Word-wraps one step text into lines (each starting with a space): words end at a space (kept)
// or a "$" (dropped; the word starts a new line); a new line is begun when the line's characters
// plus the word's bytes reach 26, up to eight lines. Words and lines longer than their 40-byte
// buffers are cut. Returns the number of lines used.
int WrapTutorialText(const char* text, char lines[TutorialLines][TutorialLineLength]);
// Draws the info box and the step's lines in the top-right corner.
void DrawTutorial();
