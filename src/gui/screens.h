// The screens drawn over the game in GUI mode: the escape menu (with a line under its buttons
// when the last save failed; Multiplayer opens gui/multiplayer's screen, Load Ship and Blueprints
// gui/library's), the five option tabs with their sliders and toggles, and the two block-selection
// screens (groups that fold open, three members to a row, a scroll bar). Each set-up function empties the
// button list, sets the GUI's Screen and adds its buttons; a button's place in that order is its index. The
// press handler dispatches a click to the highlighted buttons' callbacks or to the screen's own rule. Texts
// are lines of the language file. Each slider and toggle is one line of the screen's layout naming its
// option; the option's row (core/options) gives its range and steps. Depends on core/log, core/options,
// core/util, data/materials, data/components, data/language, player/player, ship/tables, render/window (the
// cursor, when a press leaves the GUI), gui/toolkit, gui/tutorial, gui/library, persistence/saveworker and
// player/editing (the save status) and audio (the click of a button).
#pragma once

#include <cstdint>

#include "gui/screenids.h"

struct Player;

// The options record's LastBlockSelectScreen values.
inline constexpr uint8_t LastSelectComponents = 1, LastSelectMaterials = 2;
// GuiDealWithMouse's result when the press asks to quit the game.
inline constexpr uint8_t GuiQuit = 255;

// A slider row is four buttons from its first index: the label and decrease button, the track,
// the knob and the increase button that shows the value. The knob moves along 370 design units.
inline constexpr int SliderKnobTravel = 370;

// The escape menu's buttons, by their place in the button list.
enum EscapeButton : int { EscapeMultiplayer, EscapeBlueprints, EscapeOptions, EscapeQuit, EscapeLoadShip };

void SetupEscapeScreen();
// The five option tabs: the tab bar, the save button, then the tab's toggles and sliders.
void SetupOptionsScreenGraphics();
void SetupOptionsScreenGameplay();
void SetupOptionsScreenInput();
void SetupOptionsScreenAudio();
void SetupOptionsScreenOther();
void SetupBlockSelectScreen();
void SetupBlockSelectScreenMaterials();
// Builds the open selection screen again (after the held block changed); other screens stay.
void RefreshBlockSelectScreen();
// True when the screen set up last is one of the two selection screens.
bool BlockSelectScreenShown();

// A press of the main button in GUI mode (action 1): the highlighted buttons' callbacks, or the
// screen's own rule. 1, or GuiQuit when the press asks to quit the game.
uint8_t GuiDealWithMouse(int action, Player* player);

// A click on a slider's track (its own index): two steps towards the mouse.
void ClickSliderBackground(int track);

// One scroll step of a selection screen: direction 1 scrolls up, 0 down; a scroll past either
// end is refused.
void ScrollComponentSelectScreen(int direction);
void ScrollMaterialSelectScreen(int direction);

// Entry points for the input handlers (main thread). In GUI mode:
// the cursor moved to (x, y) window pixels: the GUI's mouse position and the hover highlight.
void GuiMouseMove(int x, int y);
// A press of the main button: the click, then the hover highlight. GuiQuit asks to quit the game.
uint8_t GuiMainButtonPress(Player* player);
// A press of the secondary button: the click only. GuiQuit asks to quit the game.
uint8_t GuiSecondaryButtonPress(Player* player);
// Wheel steps (positive up) scroll the open selection screen; other screens ignore them.
void GuiWheel(int steps);
// One scroll step of the open selection screen (1 up, 0 down); other screens ignore it.
void GuiScroll(int direction);
// The arrow and page keys on an open selection screen (pages are 18 steps). True when the key
// was used.
bool GuiScrollKey(int32_t key);
