// The GUI screens and their handlers; see screens.h.
#include "gui/screens.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "audio/audio.h"
#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "gui/library.h"
#include "gui/multiplayer.h"
#include "gui/toolkit.h"
#include "gui/tutorial.h"
#include "persistence/saveworker.h"
#include "player/editing.h"
#include "player/hotbar.h"
#include "player/keys.h"
#include "player/player.h"
#include "render/window.h"

namespace {

QuorvaneGuiRecord& Gui() {
    return QuorvaneGui;
}

// Starts a screen: the previous buttons are released and the list is empty.
void BeginScreen(uint8_t screen) {
    TearDownScreen();
    Gui().Screen = screen;
    Gui().ScreenKind = 1;
}

void Add(uint8_t style, int line, const char* text, int x, int y, void (*callback)(int), int32_t argument) {
    AssignButton(&Gui(), style, line, text, static_cast<int16_t>(x), static_cast<int16_t>(y), callback,
                 argument);
}

bool ValidIndex(int index) {
    return index >= 0 && index < Gui().ButtonCount;
}

// Whole percent (or hundredths) of a fraction, as shown by the sliders.
int Percent(float value) {
    return static_cast<int>(std::lround(value * 100.0f));
}

float ClampKnob(float position) {
    if (!(position > 0)) return 0;
    return position > SliderKnobTravel ? static_cast<float>(SliderKnobTravel) : position;
}

// Shows a slider row's value: the text on its increase button and its knob's place on its track.
void UpdateRow(int first, const std::string& text, float knob) {
    if (!ValidIndex(first) || !ValidIndex(first + 3)) return;
    Button* buttons = Gui().Buttons;
    SetButtonText(&buttons[first + 3], text.c_str());
    buttons[first + 2].X = static_cast<int16_t>(buttons[first + 1].X - 186 + ClampKnob(knob));
}

// How a slider shows its value: the whole number, hundredths, or hundredths with a percent sign.
enum class Shown : uint8_t { Whole, Hundredths, Percent };

// The toggles of the option tabs, in the order each tab adds them after its tab bar and save
// button (a button's index is its place): the tab, the flag, the button's centre and the
// language line of its label. A toggle is green while its flag is set, or while it is clear when
// Inverted.
struct Toggle {
    uint8_t Screen;
    uint8_t Options::*Flag;
    int X, Y, Line;
    bool Inverted = false;
};

// The sliders, added after the tab's toggles: the tab, the option, the track's centre, the label's
// language line, how the value is shown, and the knob, which sits (value - KnobOrigin) *
// KnobScale design units from the track's left end. Resize asks for the projection to be rebuilt
// after a click.
struct Slider {
    uint8_t Screen;
    OptionField Field;
    int X, Y, Line;
    Shown Text;
    float KnobOrigin, KnobScale;
    bool Resize = false;
};

using O = Options;

constexpr Toggle Toggles[] = {
    {ScreenGraphics, &O::FullScreen, 305, 350, 71},
    {ScreenGraphics, &O::HighQualityTransparency, -305, 350, 74},
    {ScreenGraphics, &O::HighQualityFlashlight, -305, 250, 86},
    {ScreenGraphics, &O::LevelOfDetail, 305, 250, 89},
    {ScreenGraphics, &O::AutomaticBudget, -305, -350, 88},
    {ScreenGameplay, &O::Crosshair, -305, 350, 48},
    {ScreenGameplay, &O::ShowReticle, 305, 350, 27},
    // The stored InvertMouse 1 is the normal look: the toggle is green while the view is inverted.
    {ScreenInput, &O::InvertMouse, -500, 350, 26, true},
    {ScreenAudio, &O::DisableSound, 150, 300, 81, true},
    {ScreenOther, &O::Clip, 0, 0, 83, true},
    {ScreenOther, &O::ThreadedInput, 0, 250, 84},
};

constexpr Slider Sliders[] = {
    {ScreenGraphics, &O::AntiAliasing, 0, 150, 54, Shown::Whole, 0, 92.5f},
    {ScreenGraphics, &O::MaxVoxels, 0, 50, 73, Shown::Whole, 0, 0.000185f},
    {ScreenGraphics, &O::CachePerFrame, 0, -50, 76, Shown::Whole, 25, 2.1142857f},
    {ScreenGraphics, &O::FOV, 0, -150, 77, Shown::Whole, 60, 12.333334f, true},
    {ScreenGraphics, &O::Starlight, 0, -250, 87, Shown::Percent, 0, 370.0f / 0.3f},
    {ScreenGameplay, &O::InertialDampening, 0, 250, 28, Shown::Percent, 0, 370.0f},
    {ScreenInput, &O::MouseSensitivity, 300, 350, 80, Shown::Hundredths, 0, 740.0f},
    {ScreenAudio, &O::SoundVolume, 0, 100, 47, Shown::Hundredths, 0, 370.0f},
    {ScreenAudio, &O::MusicVolume, 0, -100, 46, Shown::Hundredths, 0, 370.0f},
};

// The language line that says a change takes effect at the next start.
constexpr int RestartLine = 72;

const OptionRow& RowOf(OptionField field) {
    return *FindOption(field);
}

std::string Format(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A slider's value text, with the restart note for an option read at start-up.
std::string SliderText(const Slider& slider) {
    const OptionRow& row = RowOf(slider.Field);
    const double value = OptionValue(QuorvaneOptions, row);
    std::string text;
    switch (slider.Text) {
    case Shown::Whole:
        text = Format("%d", static_cast<int>(static_cast<int64_t>(value)));
        break;
    case Shown::Hundredths:
        text = Format("%d", Percent(static_cast<float>(value)));
        break;
    case Shown::Percent:
        text = Format("%d%%", Percent(static_cast<float>(value)));
        break;
    }
    if (!row.Control.Restart) return text;
    char noted[256];
    std::snprintf(noted, sizeof noted, "%s - %s", text.c_str(), LanguageLine(RestartLine));
    return noted;
}

float SliderKnob(const Slider& slider) {
    const float value = static_cast<float>(OptionValue(QuorvaneOptions, RowOf(slider.Field)));
    return (value - slider.KnobOrigin) * slider.KnobScale;
}

// Flips a toggle button's look: ToggleOn when green is true, else ToggleOff.
void ShowToggle(int index, bool green) {
    if (ValidIndex(index)) Gui().Buttons[index].Style = green ? GuiStyle::ToggleOn : GuiStyle::ToggleOff;
}

bool ToggleGreen(const Toggle& toggle) {
    const bool set = QuorvaneOptions.*toggle.Flag != 0;
    return toggle.Inverted ? !set : set;
}

// A click on a toggle (its own index): flips its flag and the flags that follow it, and its look;
// an option read at start-up says so on its button.
void PressToggle(const Toggle& toggle, int index) {
    const uint8_t v = !(QuorvaneOptions.*toggle.Flag);
    for (const OptionRow& row : OptionTable())
        if (row.Control.Follows == toggle.Flag) QuorvaneOptions.*std::get<uint8_t Options::*>(row.Field) = v;
    QuorvaneOptions.*toggle.Flag = v;
    if (RowOf(toggle.Flag).Control.Restart && ValidIndex(index)) {
        char text[512];
        std::snprintf(text, sizeof text, "%s - %s", LanguageLine(toggle.Line), LanguageLine(RestartLine));
        SetButtonText(&Gui().Buttons[index], text);
    }
    ShowToggle(index, ToggleGreen(toggle));
}

// A click on a slider's decrease (direction 0) or increase (1) button; first is the index of the
// row's first button.
void PressSlider(const Slider& slider, int first, int direction) {
    StepOption(&QuorvaneOptions, RowOf(slider.Field), direction);
    if (slider.Resize) Gui().GuiFlags |= GuiResizeBit;
    UpdateRow(first, SliderText(slider), SliderKnob(slider));
}

// The button callbacks of toggle or slider N: a toggle and a decrease button get their own index,
// an increase button its own too (the row's fourth).
template <size_t N> void ToggleHandler(int index) {
    PressToggle(Toggles[N], index);
}
template <size_t N> void DecreaseHandler(int index) {
    PressSlider(Sliders[N], index, 0);
}
template <size_t N> void IncreaseHandler(int index) {
    PressSlider(Sliders[N], index - 3, 1);
}

using Callback = void (*)(int);
template <size_t... N>
constexpr std::array<Callback, sizeof...(N)> ToggleCallbacks(std::index_sequence<N...>) {
    return {ToggleHandler<N>...};
}
template <size_t... N>
constexpr std::array<std::pair<Callback, Callback>, sizeof...(N)> SliderCallbacks(std::index_sequence<N...>) {
    return {std::pair<Callback, Callback>{DecreaseHandler<N>, IncreaseHandler<N>}...};
}
constexpr auto ToggleCallback = ToggleCallbacks(std::make_index_sequence<std::size(Toggles)>());
constexpr auto SliderCallback = SliderCallbacks(std::make_index_sequence<std::size(Sliders)>());

// Adds slider s: the label and decrease button, the track, the knob, the increase button.
void AddSlider(size_t s) {
    const Slider& slider = Sliders[s];
    const int x = slider.X, y = slider.Y;
    Add(GuiStyle::SliderLeft, slider.Line, nullptr, x - 305, y, SliderCallback[s].first, -1);
    Add(GuiStyle::SliderTrack, 0, "", x, y, ClickSliderBackground, -1);
    Add(GuiStyle::SliderKnob, 0, "", static_cast<int>(x - 186 + ClampKnob(SliderKnob(slider))), y, nullptr,
        0);
    Add(GuiStyle::SliderRight, 0, nullptr, x + 305, y, SliderCallback[s].second, -1);
    // Set directly: a one-character value such as "5" is a value too.
    if (ValidIndex(Gui().ButtonCount - 1))
        SetButtonText(&Gui().Buttons[Gui().ButtonCount - 1], SliderText(slider).c_str());
}

// Adds the toggles, then the sliders, of one tab.
void AddControls(uint8_t screen) {
    for (size_t t = 0; t < std::size(Toggles); t++) {
        const Toggle& toggle = Toggles[t];
        if (toggle.Screen != screen) continue;
        Add(ToggleGreen(toggle) ? GuiStyle::ToggleOn : GuiStyle::ToggleOff, toggle.Line, nullptr, toggle.X,
            toggle.Y, ToggleCallback[t], -1);
    }
    for (size_t s = 0; s < std::size(Sliders); s++)
        if (Sliders[s].Screen == screen) AddSlider(s);
}

// Sets the recommended graphics settings (the default of every row marked so) and shows them.
void RecommendedGraphicsOptions(int) {
    for (const OptionRow& row : OptionTable())
        if (row.Control.Recommended) SetOptionDefault(&QuorvaneOptions, row);
    Gui().GuiFlags |= GuiResizeBit;
    SetupOptionsScreenGraphics();
}

// Writes the options file and closes the GUI after this press.
void SaveOptionsScreen(int) {
    Gui().GuiFlags |= GuiAllowToggleBit | GuiCloseAfterPressBit;
    SaveOptions();
}

void OpenGraphics(int) {
    SetupOptionsScreenGraphics();
}
void OpenGameplay(int) {
    SetupOptionsScreenGameplay();
}
void OpenInput(int) {
    SetupOptionsScreenInput();
}
void OpenAudio(int) {
    SetupOptionsScreenAudio();
}
void OpenOther(int) {
    SetupOptionsScreenOther();
}

// The tab bar and the save button every options tab starts with; current is the tab's index.
void SetupOptionsScreenBasics(int current) {
    static const struct {
        int X, Line;
        void (*Open)(int);
    } tabs[5] = {{-700, 40, OpenGraphics},
                 {-350, 70, OpenGameplay},
                 {0, 69, OpenInput},
                 {350, 47, OpenAudio},
                 {700, 82, OpenOther}};
    for (int i = 0; i < 5; i++)
        Add(i == current ? GuiStyle::ListButtonChosen : GuiStyle::ListButton, tabs[i].Line, nullptr,
            tabs[i].X, 450, tabs[i].Open, 0);
    Add(GuiStyle::MenuButton, 78, nullptr, 0, -450, SaveOptionsScreen, 0);
}

// Starts an option tab: its screen, the tab bar and save button, its toggles and sliders.
void SetupOptionsTab(uint8_t screen, int tab) {
    BeginScreen(screen);
    SetupOptionsScreenBasics(tab);
    AddControls(screen);
}

// The escape menu: each button's language line and height, in the order of EscapeButton.
struct EscapeEntry {
    EscapeButton Button;
    int Line, Y;
};
constexpr EscapeEntry EscapeEntries[] = {{EscapeMultiplayer, 65, 400},
                                         {EscapeBlueprints, 20, -200},
                                         {EscapeOptions, 14, 200},
                                         {EscapeQuit, 15, -400},
                                         {EscapeLoadShip, 12, 0}};
static_assert([] {
    for (size_t i = 0; i < std::size(EscapeEntries); i++)
        if (EscapeEntries[i].Button != static_cast<int>(i)) return false;
    return true;
}());

// The "debug" group holds the reticle frames and the melted, boiled and solidified blocks the game
// makes itself; players see it only with the debug information on (F2).
bool HiddenGroup(const BlockGroup& group) {
    return !QuorvaneOptions.DebugInfo && group.name && std::strcmp(group.name, "debug") == 0;
}

// Shows one selection list: each group a header row, an unfolded group's members three to a row,
// at most 18 rows from the scroll position, and the scroll bar. True when every row fitted.
bool BuildList(const BlockGroup* groups, uint16_t groupCount, const char* (*name)(uint16_t), uint16_t held,
               int scroll, void (*expand)(int), void (*select)(int), void (*scrollBy)(int)) {
    constexpr int MaxRows = 18;
    static const int columns[3] = {-570, -280, 10};
    int rows = 0, shown = 0;
    for (uint16_t g = 0; groups && g < groupCount; g++) {
        const BlockGroup& group = groups[g];
        if (HiddenGroup(group)) continue;
        rows++;
        if (rows >= scroll && shown < MaxRows) {
            Add((group.expanded & 1) ? GuiStyle::ExpandMinus : GuiStyle::ExpandPlus, 0,
                group.name ? group.name : "", -690, 284 - 42 * shown, expand, g);
            shown++;
        }
        if (!(group.expanded & 1)) continue;
        for (uint16_t m = 0; m < group.count; m += 3) {
            rows++;
            if (rows < scroll || shown >= MaxRows) continue;
            for (int k = 0; k < 3 && m + k < group.count; k++) {
                const uint16_t member = group.members[m + k];
                Add(member == held ? GuiStyle::ListButtonChosen : GuiStyle::ListButton, 0, name(member),
                    columns[k], 284 - 42 * shown, select, member);
            }
            shown++;
        }
    }
    const bool fits = shown < MaxRows;
    Add(GuiStyle::ScrollTrack, 0, "", -761, -10, nullptr, 0);
    Add(GuiStyle::ScrollUp, 0, "", -761, 280, scrollBy, 1);
    Add(GuiStyle::ScrollDown, 0, "", -761, -300, scrollBy, 0);
    // The first scroll position is 1 and the last shows the last 18 rows: the knob runs from the
    // top at the first to the bottom at the last.
    float fraction =
        rows > MaxRows ? static_cast<float>(scroll - 1) / static_cast<float>(rows - MaxRows) : 0.0f;
    if (fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    Add(GuiStyle::ScrollKnob, 0, "", -761, static_cast<int>(220 - 450 * fraction), nullptr, 0);
    return fits;
}

const char* ComponentName(uint16_t index) {
    const char* name = ComponentsArray ? ComponentsArray[index].name : nullptr;
    return name ? name : "";
}
const char* MaterialName(uint16_t index) {
    const char* name = MaterialsArray ? MaterialsArray[index].name : nullptr;
    return name ? name : "";
}

// The two tabs and the panels both selection screens begin with; the other screen's tab first.
void SelectionFrame(uint8_t screen) {
    BeginScreen(screen);
    const bool components = screen == ScreenComponents;
    QuorvaneOptions.LastBlockSelectScreen = components ? LastSelectComponents : LastSelectMaterials;
    if (components)
        Add(
            GuiStyle::Tab, 62, nullptr, -680, 450, [](int) { SetupBlockSelectScreenMaterials(); }, 0);
    else
        Add(
            GuiStyle::Tab, 63, nullptr, -380, 458, [](int) { SetupBlockSelectScreen(); }, 0);
    Add(GuiStyle::SidePanel, 0, "", 0, -50, nullptr, 0);
    Add(GuiStyle::ListPanel, 0, "", 560, -50, nullptr, 0);
    Add(GuiStyle::SquarePanel, 0, "", 200, -220, nullptr, 0);
    Add(GuiStyle::TabDivider, 0, "", 200, -50, nullptr, 0);
    Add(GuiStyle::TabBackground, 0, "", 0, -55, nullptr, 0);
    if (components)
        Add(GuiStyle::Tab, 63, nullptr, -380, 458, nullptr, 0);
    else
        Add(GuiStyle::Tab, 62, nullptr, -680, 450, nullptr, 0);
}

int MaterialScroll() {
    return Gui().GuiFlags & GuiMaterialScrollMask;
}
void SetMaterialScroll(int position) {
    Gui().GuiFlags =
        static_cast<uint16_t>((Gui().GuiFlags & ~GuiMaterialScrollMask) | (position & GuiMaterialScrollMask));
}

void ToggleRotationStyle(int index) {
    Block& held = CurrentPlayer.HeldBlock;
    if (held.Rotation == 0) {
        held.Rotation = 1;
        ShowToggle(index, false);
    } else {
        held.Rotation = 0;
        ShowToggle(index, true);
    }
    KeepHotbar(held);
}

void ToggleComponentGroupExpand(int group) {
    if (group < 0 || group >= NumberOfComponentGroups) return;
    GroupedComponents[group].expanded ^= 1;
    KeepHotbar(CurrentPlayer.HeldBlock);
    SetupBlockSelectScreen();
}

void ToggleMaterialGroupExpand(int group) {
    if (group < 0 || group >= NumberOfMaterialGroups) return;
    GroupedMaterials[group].expanded ^= 1;
    KeepHotbar(CurrentPlayer.HeldBlock);
    SetupBlockSelectScreenMaterials();
}

void SelectComponentOnComponentScreen(int component) {
    CurrentPlayer.HeldBlock.Component = static_cast<uint16_t>(component);
    KeepHotbar(CurrentPlayer.HeldBlock);
    SetupBlockSelectScreen();
}

void SelectMaterialOnMaterialScreen(int material) {
    CurrentPlayer.HeldBlock.Material = static_cast<uint16_t>(material);
    KeepHotbar(CurrentPlayer.HeldBlock);
    SetupBlockSelectScreenMaterials();
}

// Builds the components (or materials) list at the current scroll position; true when every row
// fitted on the screen.
bool BuildComponentList() {
    return BuildList(GroupedComponents, NumberOfComponentGroups, ComponentName,
                     CurrentPlayer.HeldBlock.Component, Gui().ScrollOffset, ToggleComponentGroupExpand,
                     SelectComponentOnComponentScreen, ScrollComponentSelectScreen);
}

bool BuildMaterialList() {
    return BuildList(GroupedMaterials, NumberOfMaterialGroups, MaterialName, CurrentPlayer.HeldBlock.Material,
                     MaterialScroll(), ToggleMaterialGroupExpand, SelectMaterialOnMaterialScreen,
                     ScrollMaterialSelectScreen);
}

// The components screen: frame, the rotation toggle, the list. True when the list fitted.
bool ComposeComponentScreen() {
    SelectionFrame(ScreenComponents);
    Add(CurrentPlayer.HeldBlock.Rotation != 0 ? GuiStyle::ToggleOff : GuiStyle::ToggleOn, 61, nullptr, 600,
        -380, ToggleRotationStyle, -1);
    return BuildComponentList();
}

bool ComposeMaterialScreen() {
    SelectionFrame(ScreenMaterials);
    return BuildMaterialList();
}

} // namespace

void SetupEscapeScreen() {
    BeginScreen(ScreenEscape);
    for (const EscapeEntry& e : EscapeEntries)
        Add(GuiStyle::MenuButton, e.Line, nullptr, 0, e.Y, nullptr, 0);
    // A save that failed is shown under the buttons (after them, so their indices stay).
    const SaveStatus saved = CurrentSaveStatus();
    if (saved.Failed) Add(GuiStyle::Caption, 0, SaveFailureText(saved).c_str(), 0, -500, nullptr, 0);
}

void SetupOptionsScreenGraphics() {
    SetupOptionsTab(ScreenGraphics, 0);
    Add(GuiStyle::MenuButton, 79, nullptr, 650, -320, RecommendedGraphicsOptions, 0);
}

void SetupOptionsScreenGameplay() {
    SetupOptionsTab(ScreenGameplay, 1);
}

void SetupOptionsScreenInput() {
    SetupOptionsTab(ScreenInput, 2);
}

void SetupOptionsScreenAudio() {
    SetupOptionsTab(ScreenAudio, 3);
}

void SetupOptionsScreenOther() {
    SetupOptionsTab(ScreenOther, 4);
}

void ClickSliderBackground(int track) {
    if (!ValidIndex(track - 1) || !ValidIndex(track + 2)) return;
    Button* buttons = Gui().Buttons;
    // The mouse in design units, like the knob's position.
    const float s = QuorvaneOptions.GuiTextScale > 0 ? QuorvaneOptions.GuiTextScale : 1.0f;
    const float mouse = static_cast<float>(-Gui().MouseX) / s;
    const float knob = buttons[track + 1].X;
    if (knob == mouse) return;
    const int target = knob > mouse ? track - 1 : track + 2;
    for (int step = 0; step < 2; step++)
        if (buttons[target].Callback) buttons[target].Callback(target);
}

void SetupBlockSelectScreen() {
    ComposeComponentScreen();
}

void SetupBlockSelectScreenMaterials() {
    ComposeMaterialScreen();
}

bool BlockSelectScreenShown() {
    return Gui().Screen == ScreenComponents || Gui().Screen == ScreenMaterials;
}

void RefreshBlockSelectScreen() {
    if (Gui().Screen == ScreenComponents)
        SetupBlockSelectScreen();
    else if (Gui().Screen == ScreenMaterials)
        SetupBlockSelectScreenMaterials();
}

void ScrollComponentSelectScreen(int direction) {
    uint16_t& s = Gui().ScrollOffset;
    if (direction == 1) {
        if (s < 2) return;
        s--;
        SetupBlockSelectScreen();
        return;
    }
    s++;
    if (ComposeComponentScreen()) {
        s--;
        ComposeComponentScreen();
    }
}

void ScrollMaterialSelectScreen(int direction) {
    const int s = MaterialScroll();
    if (direction == 1) {
        if (s < 2) return;
        SetMaterialScroll(s - 1);
        SetupBlockSelectScreenMaterials();
        return;
    }
    if (s >= GuiMaterialScrollMask) return;
    SetMaterialScroll(s + 1);
    if (ComposeMaterialScreen()) {
        SetMaterialScroll(s);
        ComposeMaterialScreen();
    }
}

namespace {

// Leaves the GUI after a press as gui/ui's ToggleUIMode does, when the GUI allows switching.
void CloseGui(struct Reticle* reticle) {
    if (!(QuorvaneGui.GuiFlags & GuiAllowToggleBit)) return;
    ShowMouseCursor(false);
    SetFlag(&reticle->ReticleFlags, GuiOpenBit, false);
    UIMode = UIModePlay;
}

} // namespace

uint8_t GuiDealWithMouse(int action, Player* player) {
    QuorvaneGuiRecord& gui = Gui();
    if (action != 1) return 1;
    // The press acts on the button under the pointer now (MouseX and MouseY follow every pointer
    // event before the press reaches here), whatever was drawn or lit in the last frame; one
    // button at most, as a callback may rebuild the list under the loop.
    HighlightButton();
    int i = 0;
    while (i < gui.ButtonCount && !gui.Buttons[i].Highlighted)
        i++;
    if (i < gui.ButtonCount) {
        const Button& button = gui.Buttons[i];
        PlaySoundInternal(3, 1.0f, 0.9f);
        if (button.Callback) {
            void (*callback)(int) = button.Callback;
            callback(button.Argument == -1 ? i : button.Argument);
        } else if (button.Argument == -2) {
            return GuiQuit;
        } else {
            // The escape menu's buttons have no callbacks: each opens its screen, or quits.
            switch (i) {
            case EscapeOptions:
                SetupOptionsScreenGraphics();
                break;
            case EscapeQuit:
                return GuiQuit;
            case EscapeLoadShip:
                SetupLibraryScreen(SetupEscapeScreen);
                break;
            case EscapeBlueprints:
                SetupBlueprintsScreen(SetupEscapeScreen);
                break;
            case EscapeMultiplayer:
                SetupMultiplayerScreen(SetupEscapeScreen);
                break;
            default:
                break;
            }
        }
    }
    if (gui.GuiFlags & GuiCloseAfterPressBit) {
        gui.GuiFlags = static_cast<uint16_t>(gui.GuiFlags & ~GuiCloseAfterPressBit);
        CloseGui(&player->Reticle);
    }
    return 1;
}

void GuiMouseMove(int x, int y) {
    Gui().MouseX = static_cast<int16_t>(QuorvaneOptions.ScreenWidth / 2 - x);
    Gui().MouseY = static_cast<int16_t>(QuorvaneOptions.ScreenHeight / 2 - y);
    HighlightButton();
}

uint8_t GuiMainButtonPress(Player* player) {
    uint8_t result = GuiDealWithMouse(1, player);
    HighlightButton();
    return result;
}

uint8_t GuiSecondaryButtonPress(Player* player) {
    return GuiDealWithMouse(1, player);
}

void GuiScroll(int direction) {
    if (Gui().Screen == ScreenMaterials)
        ScrollMaterialSelectScreen(direction);
    else if (Gui().Screen == ScreenComponents)
        ScrollComponentSelectScreen(direction);
}

void GuiWheel(int steps) {
    for (; steps > 0; steps--)
        GuiScroll(1);
    for (; steps < 0; steps++)
        GuiScroll(0);
}

bool GuiScrollKey(int32_t key) {
    if (UIMode != UIModeScreen || (Gui().Screen != ScreenMaterials && Gui().Screen != ScreenComponents))
        return false;
    if (key == KeyUp || key == KeyDown) {
        GuiScroll(key == KeyUp ? 1 : 0);
        return true;
    }
    if (key == KeyPageUp || key == KeyPageDown) {
        for (int i = 0; i < 18; i++)
            GuiScroll(key == KeyPageUp ? 1 : 0);
        return true;
    }
    return false;
}
