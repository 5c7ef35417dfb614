// The GUI screens and their handlers; see screens.h.
#include "gui/screens.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "gui/toolkit.h"
#include "gui/tutorial.h"
#include "player/keys.h"
#include "player/player.h"

namespace {

// The brightest starlight the slider offers.
constexpr float MaxStarlight = 0.3f;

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

// Adds a slider row whose track is centred at trackX.
void AddSlider(int y, int line, void (*decrease)(int), void (*increase)(int), const std::string& text,
               float knob, int trackX = 0) {
    Add(7, line, nullptr, trackX - 305, y, decrease, -1);
    Add(11, 0, "", trackX, y, ClickSliderBackground, -1);
    Add(13, 0, "", static_cast<int>(trackX - 186 + ClampKnob(knob)), y, nullptr, 0);
    Add(9, 0, nullptr, trackX + 305, y, increase, -1);
    // Set directly: a one-character value such as "5" is a value too.
    if (ValidIndex(Gui().ButtonCount - 1)) SetButtonText(&Gui().Buttons[Gui().ButtonCount - 1], text.c_str());
}

void AddToggle(int x, int y, int line, bool green, void (*handler)(int)) {
    Add(green ? 3 : 5, line, nullptr, x, y, handler, -1);
}

// Flips a toggle button's look: style 3 when green is true, else 5.
void ShowToggle(int index, bool green) {
    if (ValidIndex(index)) Gui().Buttons[index].Style = green ? 3 : 5;
}

std::string Format(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string AntiAliasingText() {
    char text[256];
    std::snprintf(text, sizeof text, "%d - %s", QuorvaneOptions.AntiAliasing, LanguageLine(72));
    return text;
}
std::string MaxVoxelsText() {
    return Format("%d", static_cast<int>(QuorvaneOptions.MaxVoxels));
}
std::string CachePerFrameText() {
    return Format("%d", QuorvaneOptions.CachePerFrame);
}
std::string FOVText() {
    return Format("%d", QuorvaneOptions.FOV);
}
std::string MouseSensitivityText() {
    return Format("%d", Percent(QuorvaneOptions.MouseSensitivity));
}
std::string VolumeText(float volume) {
    return Format("%d", Percent(volume));
}
std::string StarlightText() {
    return Format("%d%%", Percent(QuorvaneOptions.Starlight));
}
std::string DampeningText() {
    return Format("%d%%", Percent(QuorvaneOptions.InertialDampening));
}

// A slider's value as it shows it, to the hundredth, so that the options file holds 0.9 and not
// the 0.9001 of the sums of steps.
float Shown(float value) {
    return static_cast<float>(std::lround(value * 100.0f)) / 100.0f;
}

float StepUp(float value, float step) {
    if (value < 1.0f) value += step;
    return value > 1.0f ? 1.0f : Shown(value);
}
float StepDown(float value, float step) {
    if (value > 0.0f) value -= step;
    return value < 0.0f ? 0.0f : Shown(value);
}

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
            Add((group.expanded & 1) ? 74 : 72, 0, group.name ? group.name : "", -690, 284 - 42 * shown,
                expand, g);
            shown++;
        }
        if (!(group.expanded & 1)) continue;
        for (uint16_t m = 0; m < group.count; m += 3) {
            rows++;
            if (rows < scroll || shown >= MaxRows) continue;
            for (int k = 0; k < 3 && m + k < group.count; k++) {
                const uint16_t member = group.members[m + k];
                Add(member == held ? 25 : 23, 0, name(member), columns[k], 284 - 42 * shown, select, member);
            }
            shown++;
        }
    }
    const bool fits = shown < MaxRows;
    Add(21, 0, "", -761, -10, nullptr, 0);
    Add(15, 0, "", -761, 280, scrollBy, 1);
    Add(17, 0, "", -761, -300, scrollBy, 0);
    // The first scroll position is 1 and the last shows the last 18 rows: the knob runs from the
    // top at the first to the bottom at the last.
    float fraction =
        rows > MaxRows ? static_cast<float>(scroll - 1) / static_cast<float>(rows - MaxRows) : 0.0f;
    if (fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    Add(19, 0, "", -761, static_cast<int>(220 - 450 * fraction), nullptr, 0);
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
            59, 62, nullptr, -680, 450, [](int) { SetupBlockSelectScreenMaterials(); }, 0);
    else
        Add(
            59, 63, nullptr, -380, 458, [](int) { SetupBlockSelectScreen(); }, 0);
    Add(65, 0, "", 0, -50, nullptr, 0);
    Add(66, 0, "", 560, -50, nullptr, 0);
    Add(67, 0, "", 200, -220, nullptr, 0);
    Add(58, 0, "", 200, -50, nullptr, 0);
    Add(57, 0, "", 0, -55, nullptr, 0);
    if (components)
        Add(59, 63, nullptr, -380, 458, nullptr, 0);
    else
        Add(59, 62, nullptr, -680, 450, nullptr, 0);
}

// The components screen: frame, the rotation toggle, the list. True when the list fitted.
bool ComposeComponentScreen() {
    SelectionFrame(ScreenComponents);
    Add(CurrentPlayer.HeldBlock.Rotation != 0 ? 5 : 3, 61, nullptr, 600, -380, ToggleRotationStyle, -1);
    return BuildComponentList();
}

bool ComposeMaterialScreen() {
    SelectionFrame(ScreenMaterials);
    return BuildMaterialList();
}

int MaterialScroll() {
    return Gui().GuiFlags & GuiMaterialScrollMask;
}
void SetMaterialScroll(int position) {
    Gui().GuiFlags =
        static_cast<uint16_t>((Gui().GuiFlags & ~GuiMaterialScrollMask) | (position & GuiMaterialScrollMask));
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

} // namespace

float AntiAliasingKnob(int value) {
    return static_cast<float>(value) * 92.5f;
}
float MaxVoxelsKnob(uint32_t value) {
    return static_cast<float>(value) * 0.000185f;
}
float CachePerFrameKnob(int value) {
    return static_cast<float>(value - 25) * 2.1142857f;
}
float FOVKnob(int value) {
    return static_cast<float>(value - 60) * 12.333334f;
}
float MouseSensitivityKnob(float value) {
    return value * 740.0f;
}
float VolumeKnob(float value) {
    return value * 370.0f;
}
float StarlightKnob(float value) {
    return value / MaxStarlight * 370.0f;
}

void SetupEscapeScreen() {
    BeginScreen(ScreenEscape);
    Add(1, 65, nullptr, 0, 400, nullptr, 0);
    Add(1, 20, nullptr, 0, -200, nullptr, 0);
    Add(1, 14, nullptr, 0, 200, nullptr, 0);
    Add(1, 15, nullptr, 0, -400, nullptr, 0);
    Add(1, 12, nullptr, 0, 0, nullptr, 0);
}

void SetupShucksScreen() {
    BeginScreen(ScreenShucks);
    Add(22, 38, nullptr, 0, 100, nullptr, 0);
    Add(22, 9, nullptr, 0, 0, nullptr, 0);
    Add(22, 10, nullptr, 0, -100, nullptr, 0);
    Add(1, 39, nullptr, 0, -400, nullptr, 0);
}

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
        Add(i == current ? 25 : 23, tabs[i].Line, nullptr, tabs[i].X, 450, tabs[i].Open, 0);
    Add(1, 78, nullptr, 0, -450, SaveOptionsScreen, 0);
}

void SetupOptionsScreenGraphics() {
    const Options& o = QuorvaneOptions;
    BeginScreen(ScreenGraphics);
    SetupOptionsScreenBasics(0);
    AddToggle(305, 350, 71, o.FullScreen, ToggleFullScreen);
    AddToggle(-305, 350, 74, o.HighQualityTransparency, ToggleHighQualityTransparency);
    AddToggle(-305, 250, 86, o.HighQualityFlashlight, ToggleHighQualityFlashlight);
    AddToggle(305, 250, 89, o.LevelOfDetail, ToggleLevelOfDetail);
    AddSlider(150, 54, DecreaseAntiAliasing, IncreaseAntiAliasing, AntiAliasingText(),
              AntiAliasingKnob(o.AntiAliasing));
    AddSlider(50, 73, DecreaseMaxVoxels, IncreaseMaxVoxels, MaxVoxelsText(), MaxVoxelsKnob(o.MaxVoxels));
    AddSlider(-50, 76, DecreaseCachePerFrame, IncreaseCachePerFrame, CachePerFrameText(),
              CachePerFrameKnob(o.CachePerFrame));
    AddSlider(-150, 77, DecreaseFOV, IncreaseFOV, FOVText(), FOVKnob(o.FOV));
    Add(1, 79, nullptr, 650, -320, RecommendedGraphicsOptions, 0);
    AddSlider(-250, 87, DecreaseStarlight, IncreaseStarlight, StarlightText(), StarlightKnob(o.Starlight));
}

void SetupOptionsScreenGameplay() {
    const Options& o = QuorvaneOptions;
    BeginScreen(ScreenGameplay);
    SetupOptionsScreenBasics(1);
    AddToggle(-305, 350, 48, o.Crosshair, ToggleCrosshairScreen);
    AddToggle(305, 350, 27, o.ShowReticle, ToggleReticleScreen);
    AddSlider(250, 28, DecreaseInertialDampening, IncreaseInertialDampening, DampeningText(),
              VolumeKnob(o.InertialDampening));
}

void SetupOptionsScreenInput() {
    const Options& o = QuorvaneOptions;
    BeginScreen(ScreenInput);
    SetupOptionsScreenBasics(2);
    // The stored InvertMouse 1 is the normal look; the toggle shows on when the view is inverted.
    AddToggle(-500, 350, 26, !o.InvertMouse, ToggleInvertMouse);
    AddSlider(350, 80, DecreaseMouseSensitivity, IncreaseMouseSensitivity, MouseSensitivityText(),
              MouseSensitivityKnob(o.MouseSensitivity), 300);
}

void SetupOptionsScreenAudio() {
    const Options& o = QuorvaneOptions;
    BeginScreen(ScreenAudio);
    SetupOptionsScreenBasics(3);
    AddToggle(150, 300, 81, !o.DisableSound, ToggleDisableSound);
    AddSlider(100, 47, DecreaseSoundVolume, IncreaseSoundVolume, VolumeText(o.SoundVolume),
              VolumeKnob(o.SoundVolume));
    AddSlider(-100, 46, DecreaseMusicVolume, IncreaseMusicVolume, VolumeText(o.MusicVolume),
              VolumeKnob(o.MusicVolume));
}

void SetupOptionsScreenOther() {
    const Options& o = QuorvaneOptions;
    BeginScreen(ScreenOther);
    SetupOptionsScreenBasics(4);
    AddToggle(0, 0, 83, !o.Clip, ToggleClip);
    AddToggle(0, 250, 84, o.ThreadedInput, ToggleThreadedInput);
}

void IncreaseAntiAliasing(int index) {
    uint8_t& v = QuorvaneOptions.AntiAliasing;
    if (v == 0)
        v = 2;
    else if (v == 2)
        v = 4;
    UpdateRow(index - 3, AntiAliasingText(), AntiAliasingKnob(v));
}
void DecreaseAntiAliasing(int index) {
    uint8_t& v = QuorvaneOptions.AntiAliasing;
    if (v == 16)
        v = 8;
    else if (v == 8)
        v = 4;
    else if (v == 4)
        v = 2;
    else if (v == 2)
        v = 0;
    UpdateRow(index, AntiAliasingText(), AntiAliasingKnob(v));
}

void IncreaseMaxVoxels(int index) {
    uint32_t& v = QuorvaneOptions.MaxVoxels;
    if (v < 2000000) v += 50000;
    UpdateRow(index - 3, MaxVoxelsText(), MaxVoxelsKnob(v));
}
void DecreaseMaxVoxels(int index) {
    uint32_t& v = QuorvaneOptions.MaxVoxels;
    if (v > 100000) v -= 50000;
    UpdateRow(index, MaxVoxelsText(), MaxVoxelsKnob(v));
}

void IncreaseCachePerFrame(int index) {
    uint16_t& v = QuorvaneOptions.CachePerFrame;
    if (v < 200) v = static_cast<uint16_t>(v + 25);
    UpdateRow(index - 3, CachePerFrameText(), CachePerFrameKnob(v));
}
void DecreaseCachePerFrame(int index) {
    uint16_t& v = QuorvaneOptions.CachePerFrame;
    if (v > 25) v = static_cast<uint16_t>(v - 25);
    UpdateRow(index, CachePerFrameText(), CachePerFrameKnob(v));
}

void IncreaseFOV(int index) {
    uint8_t& v = QuorvaneOptions.FOV;
    if (v < 90) v = static_cast<uint8_t>(v + 5);
    Gui().GuiFlags |= GuiResizeBit;
    UpdateRow(index - 3, FOVText(), FOVKnob(v));
}
void DecreaseFOV(int index) {
    uint8_t& v = QuorvaneOptions.FOV;
    if (v >= 65) v = static_cast<uint8_t>(v - 5);
    Gui().GuiFlags |= GuiResizeBit;
    UpdateRow(index, FOVText(), FOVKnob(v));
}

void IncreaseMouseSensitivity(int index) {
    float& v = QuorvaneOptions.MouseSensitivity;
    if (v < 0.495f) v = Shown(v + 0.01f);
    UpdateRow(index - 3, MouseSensitivityText(), MouseSensitivityKnob(v));
}
void DecreaseMouseSensitivity(int index) {
    float& v = QuorvaneOptions.MouseSensitivity;
    if (v > 0.011f) v = Shown(v - 0.01f);
    UpdateRow(index, MouseSensitivityText(), MouseSensitivityKnob(v));
}

void IncreaseSoundVolume(int index) {
    float& v = QuorvaneOptions.SoundVolume;
    v = StepUp(v, 0.01f);
    UpdateRow(index - 3, VolumeText(v), VolumeKnob(v));
}
void DecreaseSoundVolume(int index) {
    float& v = QuorvaneOptions.SoundVolume;
    v = StepDown(v, 0.01f);
    UpdateRow(index, VolumeText(v), VolumeKnob(v));
}
void IncreaseMusicVolume(int index) {
    float& v = QuorvaneOptions.MusicVolume;
    v = StepUp(v, 0.01f);
    UpdateRow(index - 3, VolumeText(v), VolumeKnob(v));
}
void DecreaseMusicVolume(int index) {
    float& v = QuorvaneOptions.MusicVolume;
    v = StepDown(v, 0.01f);
    UpdateRow(index, VolumeText(v), VolumeKnob(v));
}

void IncreaseInertialDampening(int index) {
    float& v = QuorvaneOptions.InertialDampening;
    v = StepUp(v, 0.1f);
    UpdateRow(index - 3, DampeningText(), VolumeKnob(v));
}
void DecreaseInertialDampening(int index) {
    float& v = QuorvaneOptions.InertialDampening;
    if (v > 0.0f) v = Shown(v - 0.0999f);
    if (v < 0.11f) v = 0.0f;
    UpdateRow(index, DampeningText(), VolumeKnob(v));
}

void IncreaseStarlight(int index) {
    float& v = QuorvaneOptions.Starlight;
    v = v < MaxStarlight - 0.005f ? Shown(v + 0.01f) : MaxStarlight;
    UpdateRow(index - 3, StarlightText(), StarlightKnob(v));
}
void DecreaseStarlight(int index) {
    float& v = QuorvaneOptions.Starlight;
    v = v > 0.005f ? Shown(v - 0.01f) : 0.0f;
    UpdateRow(index, StarlightText(), StarlightKnob(v));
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

void ToggleFullScreen(int index) {
    uint8_t& v = QuorvaneOptions.FullScreen;
    v = !v;
    if (ValidIndex(index)) {
        char text[512];
        std::snprintf(text, sizeof text, "%s - %s", LanguageLine(71), LanguageLine(72));
        SetButtonText(&Gui().Buttons[index], text);
    }
    ShowToggle(index, v);
}
void ToggleHighQualityTransparency(int index) {
    uint8_t& v = QuorvaneOptions.HighQualityTransparency;
    v = !v;
    ShowToggle(index, v);
}
void ToggleHighQualityFlashlight(int index) {
    uint8_t& v = QuorvaneOptions.HighQualityFlashlight;
    v = !v;
    ShowToggle(index, v);
}
void ToggleLevelOfDetail(int index) {
    Options& o = QuorvaneOptions;
    const uint8_t v = !o.LevelOfDetail;
    o.LevelOfDetail = o.EightCache = o.QuadCache = v;
    ShowToggle(index, v);
}
void ToggleCrosshairScreen(int index) {
    uint8_t& v = QuorvaneOptions.Crosshair;
    v = !v;
    ShowToggle(index, v);
}
void ToggleReticleScreen(int index) {
    uint8_t& v = QuorvaneOptions.ShowReticle;
    v = !v;
    ShowToggle(index, v);
}
void ToggleInvertMouse(int index) {
    uint8_t& v = QuorvaneOptions.InvertMouse;
    v = !v;
    ShowToggle(index, !v);
}
void ToggleDisableSound(int index) {
    uint8_t& v = QuorvaneOptions.DisableSound;
    v = !v;
    if (ValidIndex(index)) {
        char text[512];
        std::snprintf(text, sizeof text, "%s - %s", LanguageLine(81), LanguageLine(72));
        SetButtonText(&Gui().Buttons[index], text);
    }
    ShowToggle(index, !v);
}
void ToggleClip(int index) {
    uint8_t& v = QuorvaneOptions.Clip;
    v = !v;
    ShowToggle(index, !v);
}
void ToggleThreadedInput(int index) {
    uint8_t& v = QuorvaneOptions.ThreadedInput;
    v = !v;
    ShowToggle(index, v);
}

void RecommendedGraphicsOptions(int) {
    Options& o = QuorvaneOptions;
    o.AntiAliasing = 2;
    o.FOV = 75;
    o.MaxVoxels = 1000000;
    o.HighQualityTransparency = 1;
    o.HighQualityFlashlight = 0;
    o.CachePerFrame = 75;
    o.EightCache = o.QuadCache = o.LevelOfDetail = 1;
    Gui().GuiFlags |= GuiResizeBit;
    SetupOptionsScreenGraphics();
}

void SaveOptionsScreen(int) {
    Gui().GuiFlags |= GuiAllowToggleBit | GuiCloseAfterPressBit;
    SaveOptions();
}

void SetupBlockSelectScreen() {
    ComposeComponentScreen();
}

void SetupBlockSelectScreenMaterials() {
    ComposeMaterialScreen();
}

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

void ToggleRotationStyle(int index) {
    Block& held = CurrentPlayer.HeldBlock;
    if (held.Rotation == 0) {
        held.Rotation = 1;
        ShowToggle(index, false);
    } else {
        held.Rotation = 0;
        ShowToggle(index, true);
    }
}

void ToggleComponentGroupExpand(int group) {
    if (group < 0 || group >= NumberOfComponentGroups) return;
    GroupedComponents[group].expanded ^= 1;
    SetupBlockSelectScreen();
}

void ToggleMaterialGroupExpand(int group) {
    if (group < 0 || group >= NumberOfMaterialGroups) return;
    GroupedMaterials[group].expanded ^= 1;
    SetupBlockSelectScreenMaterials();
}

void SelectComponentOnComponentScreen(int component) {
    CurrentPlayer.HeldBlock.Component = static_cast<uint16_t>(component);
    SetupBlockSelectScreen();
}

void SelectMaterialOnMaterialScreen(int material) {
    CurrentPlayer.HeldBlock.Material = static_cast<uint16_t>(material);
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

uint8_t GuiDealWithMouse(int action, Player* player) {
    QuorvaneGuiRecord& gui = Gui();
    if (action != 1) return 1;
    for (int i = 0; i < gui.ButtonCount; i++) {
        const Button& button = gui.Buttons[i];
        if (!button.Highlighted) continue;
        PlaySoundInternal(3, 1.0f, 0.9f);
        if (button.Callback) {
            void (*callback)(int) = button.Callback;
            callback(button.Argument == -1 ? i : button.Argument);
            continue;
        }
        if (button.Argument == -2) return GuiQuit;
        if (gui.Screen == ScreenShucks) {
            gui.GuiFlags |= GuiCloseAfterPressBit;
            continue;
        }
        if (i == 0 || i == 1 || i == 4) {
            SetupShucksScreen();
        } else if (i == 2) {
            SetupOptionsScreenGraphics();
        } else if (i == 3) {
            return GuiQuit;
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
    if (UIMode != 1 || (Gui().Screen != ScreenMaterials && Gui().Screen != ScreenComponents)) return false;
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

int GuiBlockSelectKey(Player* player) {
    if (!ToggleUIMode(&UIMode, &player->Reticle)) return 0;
    if (QuorvaneOptions.LastBlockSelectScreen == LastSelectMaterials)
        SetupBlockSelectScreenMaterials();
    else
        SetupBlockSelectScreen();
    return 1;
}

int GuiEscapeKey(Player* player) {
    ToggleUIMode(&UIMode, &player->Reticle);
    return UIMode == 1;
}
