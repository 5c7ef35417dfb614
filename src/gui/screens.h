// The screens drawn over the game in GUI mode: the escape menu, the not-available screen, the
// five option tabs with their sliders and toggles, and the two block-selection screens (groups
// that fold open, three members to a row, a scroll bar). Each set-up function empties the button
// list, sets the GUI's Screen and adds its buttons; a button's place in that order is its index.
// The press handler dispatches a click to the highlighted buttons' callbacks or to the screen's
// own rule. Texts are lines of the language file.
// Depends on core/log, core/options, core/util, data/materials, data/components, data/language,
// player/player, ship/tables, gui/toolkit, gui/tutorial and audio (the click of a button).
#pragma once

#include <cstdint>

struct Player;

// Screen numbers.
inline constexpr uint8_t ScreenEscape = 0, ScreenShucks = 6, ScreenGraphics = 7, ScreenGameplay = 8,
                         ScreenInput = 9, ScreenAudio = 10, ScreenOther = 11, ScreenMaterials = 12,
                         ScreenComponents = 13;
// The options record's LastBlockSelectScreen values.
inline constexpr uint8_t LastSelectComponents = 1, LastSelectMaterials = 2;
// GuiDealWithMouse's result when the press asks to quit the game.
inline constexpr uint8_t GuiQuit = 255;

// A slider row is four buttons from its first index: the label and decrease button, the track,
// the knob and the increase button that shows the value. The knob moves along 370 design units.
inline constexpr int SliderKnobTravel = 370;

void SetupEscapeScreen();
void SetupShucksScreen();
void SetupOptionsScreenGraphics();
void SetupOptionsScreenGameplay();
void SetupOptionsScreenInput();
void SetupOptionsScreenAudio();
void SetupOptionsScreenOther();
// The tab bar and the save button every options tab starts with; current is the tab's index.
void SetupOptionsScreenBasics(int current);
void SetupBlockSelectScreen();
void SetupBlockSelectScreenMaterials();
// Builds the components (or materials) list at the current scroll position; true when every row
// fitted on the screen.
bool BuildComponentList();
bool BuildMaterialList();

// A press of the main button in GUI mode (action 1): the highlighted buttons' callbacks, or the
// screen's own rule. 1, or GuiQuit when the press asks to quit the game.
uint8_t GuiDealWithMouse(int action, Player* player);

// Slider handlers: a decrease handler takes the index of its row's first button, an increase
// handler the index of its own (the row's fourth) button.
void IncreaseAntiAliasing(int index);
void DecreaseAntiAliasing(int index);
void IncreaseMaxVoxels(int index);
void DecreaseMaxVoxels(int index);
void IncreaseCachePerFrame(int index);
void DecreaseCachePerFrame(int index);
void IncreaseFOV(int index);
void DecreaseFOV(int index);
void IncreaseMouseSensitivity(int index);
void DecreaseMouseSensitivity(int index);
void IncreaseSoundVolume(int index);
void DecreaseSoundVolume(int index);
void IncreaseMusicVolume(int index);
void DecreaseMusicVolume(int index);
void IncreaseInertialDampening(int index);
void DecreaseInertialDampening(int index);
// Starlight: 0 to 30 % in steps of 1 %.
void IncreaseStarlight(int index);
void DecreaseStarlight(int index);
// A click on a slider's track (its own index): two steps towards the mouse.
void ClickSliderBackground(int track);

// Toggle handlers: each takes the index of its own button, flips its option and its look.
void ToggleFullScreen(int index);
void ToggleHighQualityTransparency(int index);
void ToggleHighQualityFlashlight(int index);
void ToggleLevelOfDetail(int index);
void ToggleCrosshairScreen(int index);
void ToggleReticleScreen(int index);
void ToggleInvertMouse(int index);
void ToggleDisableSound(int index);
void ToggleClip(int index);
void ToggleThreadedInput(int index);
void RecommendedGraphicsOptions(int unused);
// Writes the options file and closes the GUI after this press.
void SaveOptionsScreen(int unused);

// Block selection callbacks.
void ToggleRotationStyle(int index);
void ToggleComponentGroupExpand(int group);
void ToggleMaterialGroupExpand(int group);
void SelectComponentOnComponentScreen(int component);
void SelectMaterialOnMaterialScreen(int material);
// direction 1 scrolls up, 0 down; a scroll past either end is refused.
void ScrollComponentSelectScreen(int direction);
void ScrollMaterialSelectScreen(int direction);

// The knob position of a value on its slider, in design units from the track's left end.
float AntiAliasingKnob(int value);
float MaxVoxelsKnob(uint32_t value);
float CachePerFrameKnob(int value);
float FOVKnob(int value);
float MouseSensitivityKnob(float value);
float VolumeKnob(float value);
float StarlightKnob(float value);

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
// In either mode: the block-selection key switches the mode; on entering the GUI it opens the
// selection screen shown last. 1 when a screen was opened.
int GuiBlockSelectKey(Player* player);
// The escape key switches the mode. 1 when a screen is open afterwards.
int GuiEscapeKey(Player* player);
