// The GUI toolkit: every piece of 2D output (menus, option screens, the HUD, the tutorial box,
// text) is one textured, optionally tilted rectangle with an optional label, laid out in a
// 1920 x 1080 design space scaled to the window. This module holds the QuorvaneGui record (the
// style table, the current screen's button list with its hover highlighting and hit rectangles,
// the HUD's sliding panels), builds the styles at start-up, and lays out and draws buttons with
// the 2D program of render/shaders. Which screen is open, and when, is gui/ui's.
//
// Coordinates: design units with (0, 0) at the window centre and y up; the drawing scale is
// GuiTextScale = min(width / 1920, height / 1080). The mouse is kept mirrored in x: MouseX =
// width / 2 - pixel x, MouseY = height / 2 - pixel y, and hit rectangles are in that space.
//
// Without a 2D program (no GL context, as in the unit tests) nothing is drawn or uploaded, but
// layout, label widths and hit rectangles are computed exactly as when drawing.
// Depends on core/log, core/options, core/util, data/language, render/glutil, render/images,
// render/matrices, render/shaders, gui/text and GLEW.
#pragma once

#include <cstdint>

// GuiFlags bits.
inline constexpr uint16_t GuiMaterialScrollMask = 0x3F;    // bits 0-5: materials screen scroll position
inline constexpr uint16_t GuiAllowToggleBit = 1u << 7;     // the player may switch game and GUI mode
inline constexpr uint16_t GuiCloseAfterPressBit = 1u << 8; // leave the GUI after the current press
inline constexpr uint16_t GuiResizeBit = 1u << 9;          // the render task applies the window size

// Interactive values of a style.
inline constexpr uint8_t StyleDecoration = 0, StyleButton = 1, StyleExpander = 2;
// TextOffset values that mark a solid-colour style, and one drawn over the whole window.
inline constexpr float SolidColourOffset = -4242.0f, WholeWindowOffset = -4243.0f;
// The tilt that asks for a stable random tilt.
inline constexpr float RandomTilt = 42.42f;
// The id of an element that is not in the button list (no hit rectangle is stored).
inline constexpr uint8_t NoButton = 255;

// The style numbers: style n is line n of the style table built by QuorvaneGuiInit. An
// interactive style's "Lit" neighbour (the next number) is how it is drawn under the mouse.
namespace GuiStyle {
inline constexpr uint8_t MenuButton = 1, MenuButtonLit = 2, ToggleOn = 3, ToggleOnLit = 4, ToggleOff = 5,
                         ToggleOffLit = 6, SliderLeft = 7, SliderLeftLit = 8, SliderRight = 9,
                         SliderRightLit = 10, SliderTrack = 11, SliderTrackLit = 12, SliderKnob = 13,
                         SliderKnobLit = 14, ScrollUp = 15, ScrollUpLit = 16, ScrollDown = 17,
                         ScrollDownLit = 18, ScrollKnob = 19, ScrollKnobLit = 20, ScrollTrack = 21,
                         Caption = 22, ListButton = 23, ListButtonLit = 24, ListButtonChosen = 25,
                         ListButtonChosenLit = 26, PlainLabel = 27, TitleLogo = 28;
// The crosshairs, orange to rainbow; the gauge and its three dials.
inline constexpr uint8_t CrosshairOrange = 29, CrosshairRed = 30, CrosshairGreen = 31, CrosshairBlue = 32,
                         CrosshairYellow = 33, CrosshairRainbow = 34, Gauge = 35, GaugeDialBlack = 36,
                         GaugeDialYellow = 37, GaugeDialBlue = 38;
// The HUD's block-selection panels, the seven rotation icons (automatic, then right, left, up,
// down, front, back), the temperature marks and the five lights.
inline constexpr uint8_t BlockSelectPanel = 39, ComponentSelectPanel = 40, MaterialSelectPanel = 41,
                         RotationAuto = 42, RotationRight = 43, RotationLeft = 44, RotationUp = 45,
                         RotationDown = 46, RotationFront = 47, RotationBack = 48, TemperatureIndicator = 49,
                         TemperatureIndicatorRed = 50, TemperatureOver = 51, LightOff = 52, LightRed = 53,
                         LightGreen = 54, LightBlue = 55, LightYellow = 56;
// The selection screens' frame: the tabbed background, its divider, a tab, the ok and cancel
// marks, the three solid panels (side bar, list, square).
inline constexpr uint8_t TabBackground = 57, TabDivider = 58, Tab = 59, TabLit = 60, TabOk = 61,
                         TabOkLit = 62, TabCancel = 63, TabCancelLit = 64, SidePanel = 65, ListPanel = 66,
                         SquarePanel = 67;
// The tutorial's window, the screen overlay, the clear text style, the whole-window tint and the
// group expanders (plus while folded, minus while open).
inline constexpr uint8_t InfoWindow = 68, Crt = 69, ClearText = 70, WholeWindow = 71, ExpandPlus = 72,
                         ExpandPlusLit = 73, ExpandMinus = 74, ExpandMinusLit = 75;
// The number of styles in the table.
inline constexpr int Count = 75;
} // namespace GuiStyle

struct ButtonStyle {
    uint32_t Texture;       // GL texture name (0 without GL)
    uint16_t Width, Height; // design units
    uint8_t TextColor[3];   // label colour r, g, b
    uint8_t Interactive;    // StyleDecoration, StyleButton or StyleExpander
    float TextSize;         // label size in design pixels; the alpha of a solid-colour style
    float TextOffset;       // label placement; SolidColourOffset or WholeWindowOffset
};

struct Button {
    uint8_t Style : 7;                          // style number
    uint8_t Highlighted : 1;                    // the mouse is over it: drawn with Style + 1
    void (*Callback)(int);                      // called by the click dispatch; may be null
    int16_t X, Y;                               // centre, design units from the window centre (y up)
    int16_t HitXMin, HitXMax, HitYMin, HitYMax; // pixels, mirrored like MouseX and MouseY
    char* Text;                                 // owned label ("" for none)
    int32_t Argument;                           // passed to Callback; -1 passes the button's own index
    uint16_t TextWidth;                         // pixels, as last laid out or drawn
};
static_assert(sizeof(void*) != 8 || sizeof(Button) == 48);

// One sliding panel of the HUD: position in design units (0 fully shown), speed per frame.
struct HudPanel {
    int16_t Position;
    int16_t Speed;
    char* Name; // owned copy of the name shown
};
struct HudRotationPanel {
    int8_t Position;
    int8_t Speed;
    uint8_t Rotation; // 0..7
    uint8_t Spin;     // 0..3 quarter turns, shown beside the icon
};

inline constexpr int StyleCount = 256, ButtonCapacity = 256;

struct QuorvaneGuiRecord {
    uint8_t Screen;      // the screen being shown
    uint8_t ButtonCount; // buttons in use
    uint16_t GuiFlags;
    ButtonStyle Styles[StyleCount];
    Button Buttons[ButtonCapacity];
    int16_t MouseX, MouseY; // last GUI-mode mouse position, mirrored (see above)
    uint16_t ScrollOffset;  // components selection screen scroll position
    uint8_t ScreenKind;     // set by every screen set-up, cleared by TearDownScreen
    HudPanel MaterialPanel;
    HudPanel ComponentPanel;
    HudRotationPanel RotationPanel;
};

extern QuorvaneGuiRecord QuorvaneGui;

// Start-up of the toolkit: an empty button list, the record started afresh (screen 0, scroll
// position 1, switching allowed; earlier style textures deleted), the language file, the fonts
// and the 75 styles. gui/ui's QuorvaneGuiInit calls it.
void InitGuiToolkit();
// Builds one style: its texture from the image at path (PNG, else TGA; an image larger than
// width x height is refused), or a solid colour (r, g, b, trunc(textSize)) when textOffset is
// -4201 or less.
void InitButtonStyle(int number, const char* path, int width, int height, uint8_t r, uint8_t g, uint8_t b,
                     uint8_t interactive, float textOffset, float textSize);

// Where and how one element and its label land, in pixels from the window centre.
struct ButtonLayout {
    float CentreX, CentreY; // centre of the rectangle
    float Width, Height;    // size of the rectangle
    float Tilt;             // degrees, counter-clockwise
    float LabelX, LabelY;   // label anchor point
    int LabelAlign;         // 0 left, 1 centred, 2 right
    float LabelSize;        // text size handed to RenderTextNew
};
// The layout CreateButton draws, for a window of windowWidth x windowHeight pixels at scale s.
ButtonLayout LayoutButton(uint8_t id, float width, float height, uint8_t style, uint8_t anchor, float x,
                          float y, float textOffset, float tilt, int windowWidth, int windowHeight, float s);
// Sets the hit rectangle of a button drawn at (x, y) with the given size, label offset and label
// width (TextWidth must be set), at scale s.
void SetHitRectangle(Button* button, float width, float height, float x, float y, float textOffset, float s);

// Draws one element now; id is its index in the button list, or NoButton. anchor: 0 centre,
// 2 bottom-right, 3 bottom-left, 4 top-right, 5 top-left. tilt in degrees, or RandomTilt.
void CreateButton(uint8_t id, float width, float height, uint8_t style, const char* text, uint8_t anchor,
                  float x, float y, float textOffset, float tilt);
// Lays out the hit rectangle (and the label width) of button id from its style, position and
// text, as drawing it with its own style would.
void LayOutHitRectangle(uint8_t id);
// Recomputes the hit rectangles and Highlighted bits of the interactive buttons from the list and
// MouseX and MouseY: the first button under the mouse is lit, every other one is cleared.
void HighlightButton();
// Appends a button: its text is language line languageLine when that is not 0, else a copy of
// text when it has at least 2 characters, else "". Refused (with a warning) when the list is full.
void AssignButton(QuorvaneGuiRecord* gui, uint8_t style, int languageLine, const char* text, int16_t x,
                  int16_t y, void (*callback)(int), int32_t argument);
// Frees every button's text, clears the callbacks, and empties the list.
void TearDownScreen();
// Replaces a button's text with an owned copy of text.
void SetButtonText(Button* button, const char* text);
// Language line n, or "" when the language file has none.
const char* LanguageLine(int n);
