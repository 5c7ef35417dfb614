// The GUI toolkit; see toolkit.h.
#include "gui/toolkit.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "data/language.h"
#include "gui/text.h"
#include "render/glutil.h"
#include "render/images.h"
#include "render/matrices.h"
#include "render/shaders.h"

// Keeps the current screen's buttons and the style table, and lays out, draws and hit-tests them.
// InitGuiToolkit builds the styles, AssignButton appends buttons and TearDownScreen empties the
// list again. LayoutButton does the geometry for both CreateButton, which draws, and
// LayOutHitRectangle, which only refreshes the clickable area. HighlightButton then compares those
// areas with the mouse. Label widths come from the text module, so the fonts must be open before
// widths or hit areas mean anything.
QuorvaneGuiRecord QuorvaneGui;

namespace {

GLint ProjectionLocation = -1;
// Starts at 0, which is no valid program name, so the first drawing looks the location up.
GLuint LocationProgram;

// One line of the style table: the image under config/ (null for a solid colour), the size, the
// label colour (or the solid colour), Interactive, TextOffset and TextSize (or the alpha).
struct StyleEntry {
    // A null path belongs only with a TextOffset of -4201 or less, because InitButtonStyle chooses
    // the solid fill by TextOffset and not by the path.
    const char* Path;
    uint16_t Width, Height;
    uint8_t R, G, B;
    uint8_t Interactive;
    // For a solid style TextSize is the alpha: 255 is opaque, and the whole-window tint uses 100.
    float TextOffset, TextSize;
};

// Styles 1 to 75, in the order they are built; GuiStyle in toolkit.h names them.
const StyleEntry StyleTable[GuiStyle::Count] = {
    {"graphics/gui/button.png", 300, 142, 0, 0, 0, 1, 0, 30},
    {"graphics/gui/buttondown.png", 300, 142, 255, 255, 255, 1, 0, 30},
    {"graphics/gui/togglegreen.png", 200, 83, 255, 255, 255, 1, 120, 30},
    {"graphics/gui/togglegreen.png", 200, 83, 255, 255, 255, 1, 120, 30},
    {"graphics/gui/togglered.png", 200, 83, 255, 255, 255, 1, 120, 30},
    {"graphics/gui/togglered.png", 200, 83, 255, 255, 255, 1, 120, 30},
    {"graphics/gui/sliderarrowleftdark.png", 86, 78, 255, 255, 255, 1, 60, 30},
    {"graphics/gui/sliderarrowleftgreen.png", 86, 78, 255, 255, 255, 1, 60, 30},
    {"graphics/gui/sliderarrowrightdark.png", 86, 78, 255, 255, 255, 1, -60, 30},
    {"graphics/gui/sliderarrowrightgreen.png", 86, 78, 255, 255, 255, 1, -60, 30},
    {"graphics/gui/sliderbackground.png", 475, 83, 0, 0, 0, 1, 0, 30},
    {"graphics/gui/sliderbackground.png", 475, 83, 0, 0, 0, 1, 0, 30},
    {"graphics/gui/slider.png", 68, 81, 0, 0, 0, 1, 0, 30},
    {"graphics/gui/slider.png", 68, 81, 0, 0, 0, 1, 0, 30},
    {"graphics/gui/sliderarrowupdark.png", 40, 41, 0, 0, 0, 1, 0, 30},
    {"graphics/gui/sliderarrowupgreen.png", 40, 41, 0, 0, 0, 1, 0, 30},
    {"graphics/gui/sliderarrowdowndark.png", 40, 41, 0, 0, 0, 1, 0, 30},
    {"graphics/gui/sliderarrowdowngreen.png", 40, 41, 0, 0, 0, 1, 0, 30},
    {"graphics/gui/slidervert.png", 42, 69, 0, 0, 0, 1, 0, 30},
    {"graphics/gui/slidervert.png", 42, 69, 0, 0, 0, 1, 0, 30},
    {"graphics/gui/sliderbackgroundvert2.png", 36, 552, 0, 0, 0, 0, 0, 30},
    {"graphics/gui/blankbutton2.png", 200, 40, 150, 150, 255, 0, 0, 36},
    {"graphics/gui/blankbutton2.png", 200, 40, 150, 150, 150, 1, 0, 30},
    {"graphics/gui/blankbutton2.png", 200, 40, 255, 255, 255, 1, 0, 30},
    {"graphics/gui/blankbutton2.png", 200, 40, 0, 200, 200, 1, 0, 30},
    {"graphics/gui/blankbutton2.png", 200, 40, 0, 255, 255, 1, 0, 30},
    {"graphics/gui/blankbutton2.png", 200, 40, 255, 255, 255, 0, 0, 30},
    {"graphics/gui/titlelogo.png", 920, 186, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/crosshairorange.png", 50, 50, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/crosshairred.png", 50, 50, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/crosshairgreen.png", 50, 50, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/crosshairblue.png", 50, 50, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/crosshairyellow.png", 50, 50, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/crosshairrainbow.png", 50, 50, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/gauge.png", 358, 376, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/gaugedialblack.png", 22, 162, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/gaugedialyellow.png", 22, 172, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/gaugedialblue.png", 27, 170, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/blockselect.png", 438, 520, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/componentselect.png", 281, 53, 0, 0, 0, 0, 30, 24},
    {"graphics/hud/materialselect.png", 283, 57, 0, 0, 0, 0, 30, 24},
    {"graphics/hud/rotationselectauto.png", 113, 116, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/rotationselectright.png", 113, 116, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/rotationselectleft.png", 113, 116, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/rotationselectup.png", 113, 116, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/rotationselectdown.png", 113, 116, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/rotationselectfront.png", 113, 116, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/rotationselectback.png", 113, 116, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/temperatureindicator.png", 20, 22, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/temperatureindicatorred.png", 41, 17, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/temperatureover.png", 22, 25, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/offlight.png", 49, 46, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/redlight.png", 49, 46, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/greenlight.png", 49, 46, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/bluelight.png", 49, 46, 255, 255, 255, 0, 0, 30},
    {"graphics/hud/yellowlight.png", 49, 46, 255, 255, 255, 0, 0, 30},
    {"graphics/gui/tabbackground.png", 1893, 957, 255, 255, 255, 0, 0, 30},
    {"graphics/gui/tabdivider.png", 145, 882, 255, 255, 255, 0, 0, 30},
    {"graphics/gui/tabtab.png", 270, 120, 0, 0, 0, 1, -1010, 32},
    {"graphics/gui/tabtab.png", 270, 120, 0, 0, 0, 1, -1010, 32},
    {"graphics/gui/tabokdull.png", 102, 106, 255, 255, 255, 1, 0, 30},
    {"graphics/gui/tabokbright.png", 102, 106, 255, 255, 255, 1, 0, 30},
    {"graphics/gui/tabcanceldull.png", 102, 106, 255, 255, 255, 1, 0, 30},
    {"graphics/gui/tabcancelbright.png", 102, 106, 255, 255, 255, 1, 0, 30},
    {nullptr, 102, 874, 85, 85, 85, 0, SolidColourOffset, 255},
    {nullptr, 700, 874, 62, 62, 62, 0, SolidColourOffset, 255},
    {nullptr, 50, 50, 85, 85, 85, 0, SolidColourOffset, 255},
    {"graphics/misc/infowindow.png", 620, 384, 0, 230, 0, 0, 310, 30},
    {"graphics/misc/crt.png", 1920, 1080, 0, 230, 0, 0, 0, 30},
    {"graphics/misc/clear.png", 1, 1, 0, 230, 0, 1, 0, 39},
    {nullptr, 1, 1, 74, 38, 28, 0, WholeWindowOffset, 100},
    {"graphics/gui/expandplusdull.png", 25, 25, 150, 150, 150, 2, -20, 30},
    {"graphics/gui/expandplusbright.png", 25, 25, 255, 255, 255, 2, -20, 30},
    {"graphics/gui/expandminusdull.png", 25, 25, 150, 150, 150, 2, -20, 30},
    {"graphics/gui/expandminusbright.png", 25, 25, 255, 255, 255, 2, -20, 30},
};

bool HaveGL() {
    return Shader2D != 0;
}

// The location is looked up again when Shader2D changes, as it holds for one program only.
// Shader2D must be the program in use, since the matrix goes to the current one.
void UseProjection(const float* matrix) {
    if (LocationProgram != Shader2D) {
        ProjectionLocation = glGetUniformLocation(Shader2D, "Projection2DModel");
        LocationProgram = Shader2D;
    }
    glUniformMatrix4fv(ProjectionLocation, 1, GL_FALSE, matrix);
}

int32_t Truncate(float value) {
    return GraphicsToArray(value);
}

// Fits a label to its element and returns its width in pixels: a name longer than its list
// button is drawn smaller until it fits inside with a margin; a caption box is drawn as wide as
// its text and a margin.
int FitLabel(const char* text, uint32_t colour, uint8_t style, float s, ButtonLayout* layout) {
    // Changes the layout in place, so it has to run before the box or the label is drawn from it.
    int width = MeasureText(text, colour, layout->LabelSize);
    const float margin = 16.0f * s;
    if (style >= GuiStyle::ListButton && style <= GuiStyle::ListButtonChosenLit) {
        // Goes down one unit at a time and measures again. At s = 1 a 200 wide button allows 184
        // pixels. The loop gives up at size 8, so a very long name can still stick out.
        while (static_cast<float>(width) > layout->Width - margin && layout->LabelSize > 8.0f) {
            layout->LabelSize -= 1.0f;
            width = MeasureText(text, colour, layout->LabelSize);
        }
    } else if (style == GuiStyle::Caption && static_cast<float>(width) + 2 * margin > layout->Width) {
        // Leaves the margin on both sides: at s = 1 a text 190 wide turns a 200 wide box into 222.
        // CentreX is untouched, so the box grows equally to left and right.
        layout->Width = static_cast<float>(width) + 2 * margin;
    }
    return width;
}

} // namespace

const char* LanguageLine(int n) {
    // The pointer returned is the table's own line and not a copy, so callers must not free it;
    // AssignButton duplicates it.
    if (n < 0 || n >= LanguageLines || !LanguageArray[n]) return "";
    return LanguageArray[n];
}

void InitButtonStyle(int number, const char* path, int width, int height, uint8_t r, uint8_t g, uint8_t b,
                     uint8_t interactive, float textOffset, float textSize) {
    // Numbers outside the 256 slots are ignored, which protects the record from writes past
    // Styles.
    if (number < 0 || number >= StyleCount) return;
    ButtonStyle& style = QuorvaneGui.Styles[number];
    // Four bytes per pixel, multiplied as size_t so that large images do not overflow int: 1920 x
    // 1080 needs 8294400 bytes.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Zeroed: an image that cannot be loaded leaves a transparent texture.
    uint8_t* buffer = static_cast<uint8_t*>(calloc(bytes ? bytes : 4, 1));
    if (!buffer) {
        Error("Could not allocate memory for a button image");
    } else if (textOffset <= -4201.0f) {
        // The -4201 limit catches both SolidColourOffset (-4242) and WholeWindowOffset (-4243);
        // normal label offsets lie far above it.
        const uint8_t alpha = static_cast<uint8_t>(Truncate(textSize));
        for (size_t i = 0; i + 3 < bytes; i += 4) {
            buffer[i] = r;
            buffer[i + 1] = g;
            buffer[i + 2] = b;
            buffer[i + 3] = alpha;
        }
    } else {
        std::string file = std::string("config/") + (path ? path : "");
        if (!LoadPNG(buffer, bytes, file.c_str()) && !LoadTGA(buffer, bytes, file.c_str())) {
            Info(file + " :");
            Error("Could not load button");
            // Wipes whatever a failed load may have left behind, so the style becomes fully
            // transparent.
            std::memset(buffer, 0, bytes);
        }
    }
    if (HaveGL() && buffer) {
        // A style can be built more than once, as WholeWindow is at start-up; the earlier texture
        // would leak if it were not deleted first.
        if (style.Texture) {
            GLuint old = style.Texture;
            glDeleteTextures(1, &old);
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        UploadTexture2D(texture, width, height, buffer, {.Mipmaps = true});
        style.Texture = texture;
    }
    free(buffer);
    // The sizes and label settings are stored even without GL or a buffer, because layout and
    // hit-testing depend on them.
    style.Width = static_cast<uint16_t>(width);
    style.Height = static_cast<uint16_t>(height);
    style.TextColor[0] = r;
    style.TextColor[1] = g;
    style.TextColor[2] = b;
    style.Interactive = interactive;
    style.TextSize = textSize;
    style.TextOffset = textOffset;
}

void InitGuiToolkit() {
    // Must come before the record is overwritten below, or the pointers to the button texts would
    // be lost without being freed. The texture loop precedes the reset for the same reason.
    TearDownScreen();
    for (ButtonStyle& style : QuorvaneGui.Styles)
        if (style.Texture && HaveGL()) {
            GLuint texture = style.Texture;
            glDeleteTextures(1, &texture);
        }
    QuorvaneGui = QuorvaneGuiRecord{};
    QuorvaneGui.Screen = 0;
    QuorvaneGui.ScrollOffset = 1;
    // Bits 0 to 5 hold the materials scroll position, here 1; with the toggle bit the value is
    // 0x81.
    QuorvaneGui.GuiFlags = 1u | GuiAllowToggleBit;

    TextLoad();
    InitFonts();

    // Unit 2 is active while the styles are built, so textures bound on the way do not replace the
    // one on unit 0, which is made active again afterwards.
    if (HaveGL()) glActiveTexture(GL_TEXTURE2);
    for (int i = 0; i < GuiStyle::Count; i++) {
        const StyleEntry& e = StyleTable[i];
        if (i + 1 == GuiStyle::WholeWindow) // first made as the clear image, then rebuilt as its solid colour
            InitButtonStyle(GuiStyle::WholeWindow, "graphics/misc/clear.png", 1, 1, 0, 255, 0, 1, 0, 39);
        // Row i becomes style i + 1, so row 0 is MenuButton and style 0 stays blank.
        InitButtonStyle(i + 1, e.Path, e.Width, e.Height, e.R, e.G, e.B, e.Interactive, e.TextOffset,
                        e.TextSize);
    }
    if (HaveGL()) glActiveTexture(GL_TEXTURE0);
}

// Only computes and stores nothing. Offsets and sizes are scaled by s first, then placed against
// the window centre or a corner, so results are in pixels.
ButtonLayout LayoutButton(uint8_t id, float width, float height, uint8_t style, uint8_t anchor, float x,
                          float y, float textOffset, float tilt, int windowWidth, int windowHeight, float s) {
    const ButtonStyle& st = QuorvaneGui.Styles[style];
    const float W = static_cast<float>(windowWidth), H = static_cast<float>(windowHeight);
    const float sx = s * x, sy = s * y;
    float sw = s * width, sh = s * height;
    ButtonLayout out{};

    // The hash depends only on the scaled position and the id, so an element that stays put keeps
    // its tilt from frame to frame. Styles 1 and 2 ignore the tilt passed in, and both get the
    // same one, so a menu button does not jump when it lights up.
    if (tilt == RandomTilt || style == 1 || style == 2)
        tilt = FastHash(static_cast<uint32_t>(Truncate(sx + sy + static_cast<float>(id)))) * 24.0f - 12.0f;
    out.Tilt = tilt;

    switch (anchor) {
    case 0:
        out.CentreX = sx, out.CentreY = sy;
        break;
    case 2:
        // Half the size is taken off so that the box, not its centre, is measured from the corner.
        // In a 1920 x 1080 window at s = 1, a 200 x 40 box at (-20, 10) is centred at (840, -510):
        // 20 from the right edge and 10 above the bottom.
        out.CentreX = W / 2 + sx - sw / 2, out.CentreY = sy - H / 2 + sh / 2;
        break;
    case 3:
        out.CentreX = sx - W / 2 + sw / 2, out.CentreY = sy - H / 2 + sh / 2;
        break;
    case 4:
        out.CentreX = W / 2 + sx - sw / 2, out.CentreY = H / 2 + sy - sh / 2;
        break;
    case 5:
        out.CentreX = sx - W / 2 + sw / 2, out.CentreY = H / 2 + sy - sh / 2;
        break;
    default:
        out.CentreX = -960, out.CentreY = sy;
        break;
    }
    // Replaces the size after the centre is set, so the box covers the window exactly only when
    // its centre is (0, 0).
    if (st.TextOffset == WholeWindowOffset) sw = W, sh = H;
    out.Width = sw;
    out.Height = sh;

    const float t = textOffset;
    // Roughly the fourth root of s, so label sizes shrink much more slowly than the boxes.
    // TextPixelSize multiplies by the scale once more when the text is measured or drawn.
    const float r = sqrtApproximate(sqrtApproximate(s));
    out.LabelSize = static_cast<float>(Truncate(r * st.TextSize - 1.0f));
    switch (anchor) {
    case 3:
        out.LabelAlign = 2;
        // The label ends t design units inside the right edge. With width 281, t 30, x 0 and s 1
        // in a 1920 wide window that is -960 + 281 - 30 = -709.
        out.LabelX = sx - W / 2 + sw - t * s;
        out.LabelY = sy - H / 2 + sh / 3;
        break;
    case 4:
        out.LabelAlign = 1;
        // For the two top corners the label has a fixed distance from the corner; neither the box
        // size nor textOffset matters.
        out.LabelX = W / 2 + sx - 850 * s;
        out.LabelY = H / 2 + sy - 90 * s;
        break;
    case 5:
        out.LabelAlign = 1;
        out.LabelX = sx - W / 2 + 200 * s;
        out.LabelY = H / 2 + sy - 90 * s;
        break;
    default:
        out.LabelX = sx, out.LabelY = sy, out.LabelAlign = 1;
        // Up to 1000 in size, the sign of t picks the side: positive puts the label left of the
        // box, negative right of it, with a gap of a fifth of t. A 200 wide toggle with t 120 ends
        // its label at x - 124 at s = 1.
        if (t > 0 && t <= 1000) {
            out.LabelAlign = 2;
            out.LabelX = sx - sw / 2 - 0.2f * t * s;
        } else if (t < 0 && t >= -1000) {
            out.LabelAlign = 0;
            out.LabelX = sx + sw / 2 + 0.2f * -t * s;
        } else if (t > 1000) {
            // Beyond 1000 the label stays centred and only the excess counts, as a vertical shift:
            // 1010 moves it 10 up, and the tabs' -1010 moves it 10 down.
            out.LabelY = sy + (t - 1000) * s;
        } else if (t < -1000) {
            out.LabelY = sy + (t + 1000) * s;
        }
        break;
    }
    return out;
}

// Works in the mouse's mirrored x, hence the -x: at s = 1 a 200 wide button at x = 100 covers -200
// to 0. TextWidth has to be current, as a wide label enlarges the area.
void SetHitRectangle(Button* button, float width, float height, float x, float y, float textOffset, float s) {
    const float textWidth = static_cast<float>(button->TextWidth);
    const float t = textOffset;
    const bool centredLabel = t == 0 || t > 1000 || t < -1000;
    if (button->TextWidth >= width && centredLabel) {
        // A centred label wider than the box widens the area on both sides: width 200 and text 240
        // at x = 0, s = 1 give -220 to 220.
        button->HitXMin = static_cast<int16_t>(Truncate((-(textWidth + width) / 2 - x) * s));
        button->HitXMax = static_cast<int16_t>(Truncate(((textWidth + width) / 2 - x) * s));
    } else if (button->TextWidth >= width && t < 0) {
        // The label lies to the right on screen, which is the lower end in mirrored x, so only the
        // minimum moves. Width 25, t -20 and text 100 at x = 0, s = 1 give -12.5 - 4 - 100 =
        // -116.5 before truncation.
        button->HitXMin = static_cast<int16_t>(Truncate(((-x - width / 2) + 0.2f * t * s) * s - textWidth));
        button->HitXMax = static_cast<int16_t>(Truncate((width / 2 - x) * s));
    } else {
        // The label fits, or sits left of the element: the element's own width.
        button->HitXMin = static_cast<int16_t>(Truncate((-x - width / 2) * s));
        button->HitXMax = static_cast<int16_t>(Truncate((width / 2 - x) * s));
    }
    if (height == 0) {
        // Minimum and maximum coincide, and HighlightButton compares strictly, so an element
        // without height can't be hit.
        button->HitYMin = button->HitYMax = static_cast<int16_t>(Truncate(y * s));
    } else {
        button->HitYMin = static_cast<int16_t>(Truncate((y - height / 2) * s));
        button->HitYMax = static_cast<int16_t>(Truncate((y + height / 2) * s));
    }
}

void CreateButton(uint8_t id, float width, float height, uint8_t style, const char* text, uint8_t anchor,
                  float x, float y, float textOffset, float tilt) {
    const Options& o = QuorvaneOptions;
    const float s = o.GuiTextScale;
    const ButtonStyle& st = QuorvaneGui.Styles[style];
    ButtonLayout layout = LayoutButton(id, width, height, style, anchor, x, y, textOffset, tilt,
                                       o.ScreenWidth, o.ScreenHeight, s);
    const uint32_t colour = st.TextColor[0] | (st.TextColor[1] << 8) | (st.TextColor[2] << 16);
    // Fitted before the rectangle is drawn, since a caption may get a wider box here.
    const int textWidth = text ? FitLabel(text, colour, style, s, &layout) : 0;

    if (HaveGL()) {
        float translation[16], rotation[16], model[16];
        ConstructTranslationMatrix(translation, layout.CentreX, layout.CentreY, 0.9f);
        ConstructZRotMatrix(rotation, layout.Tilt);
        // The quad is built around the origin, turned there and then moved, so it tilts about its
        // own centre and not about the window's.
        OpenGLHasNoMatrixMultipliction(translation, rotation, model);
        OpenGLHasNoMatrixMultipliction(Projection2D, model, ProjectionModel2D);
        UseProjection(ProjectionModel2D);
        const float w = layout.Width / 2, h = layout.Height / 2;
        const float vertices[16] = {-w, h, 0, 0, w, h, 1, 0, -w, -h, 0, 1, w, -h, 1, 1};
        glBindBuffer(GL_ARRAY_BUFFER, Vbo2D);
        glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
        glBindTexture(GL_TEXTURE_2D, st.Texture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    // For NoButton this is slot 255, which AssignButton never hands out, so writing the label
    // width there disturbs no listed button.
    Button& button = QuorvaneGui.Buttons[id];
    if (text) {
        // Drawn after the rectangle because the text reuses ProjectionModel2D and Vbo2D and
        // overwrites their contents.
        RenderTextNew(text, layout.LabelX, layout.LabelY, colour, layout.LabelAlign, layout.LabelSize);
        button.TextWidth = static_cast<uint16_t>(textWidth);
    }
    // Comes after TextWidth is stored, which it reads. The anchor is not passed on, so the area
    // matches the drawing only for elements placed from the window centre.
    if (id != NoButton) SetHitRectangle(&button, width, height, x, y, textOffset, s);
}

void LayOutHitRectangle(uint8_t id) {
    const Options& o = QuorvaneOptions;
    Button& button = QuorvaneGui.Buttons[id];
    const ButtonStyle& st = QuorvaneGui.Styles[button.Style];
    // Anchor 0 matches how list positions are stored. The tilt can be 0 because the hit area is
    // never rotated; FitLabel needs the layout for its label size and width.
    ButtonLayout layout = LayoutButton(id, st.Width, st.Height, button.Style, 0, button.X, button.Y,
                                       st.TextOffset, 0, o.ScreenWidth, o.ScreenHeight, o.GuiTextScale);
    const uint32_t colour = st.TextColor[0] | (st.TextColor[1] << 8) | (st.TextColor[2] << 16);
    button.TextWidth = static_cast<uint16_t>(
        button.Text ? FitLabel(button.Text, colour, button.Style, o.GuiTextScale, &layout) : 0);
    SetHitRectangle(&button, st.Width, st.Height, button.X, button.Y, st.TextOffset, o.GuiTextScale);
}

// Only the first button under the mouse is lit: a button lit before the mouse jumped to an earlier
// one is cleared too, or one click would press both. The rectangles are laid out afresh from the
// list as it is now, so a screen rebuilt by a click is hit at once, before any frame draws it.
void HighlightButton() {
    QuorvaneGuiRecord& gui = QuorvaneGui;
    bool found = false;
    for (int i = 0; i < gui.ButtonCount; i++) {
        Button& button = gui.Buttons[i];
        // Decorations are passed over before any layout, so they can neither be lit nor hide a
        // button beneath them.
        if (gui.Styles[button.Style].Interactive == StyleDecoration) continue;
        // Done even after a hit has been found, so that later buttons get current rectangles too.
        LayOutHitRectangle(static_cast<uint8_t>(i));
        const bool under = gui.MouseX > button.HitXMin && gui.MouseX < button.HitXMax &&
                           gui.MouseY > button.HitYMin && gui.MouseY < button.HitYMax;
        // Uses found before this button updates it. If buttons 3 and 5 both lie under the mouse, 3
        // is lit and sets found, and 5 is cleared.
        button.Highlighted = under && !found;
        found = found || under;
    }
}

void SetButtonText(Button* button, const char* text) {
    // The old label is freed before the new one is copied, so text must not point into the
    // button's present label.
    free(button->Text);
    button->Text = strdup2(text ? text : "");
}

void AssignButton(QuorvaneGuiRecord* gui, uint8_t style, int languageLine, const char* text, int16_t x,
                  int16_t y, void (*callback)(int), int32_t argument) {
    // Stops at 255 buttons: index 255 means NoButton, and ButtonCount is 8 bits wide and would
    // wrap to 0 at 256.
    if (gui->ButtonCount >= ButtonCapacity - 1) {
        Warn("Too many buttons on one screen");
        return;
    }
    Button& button = gui->Buttons[gui->ButtonCount];
    // The slot may still own a label from earlier use, and the reset on the next line would lose
    // the pointer.
    free(button.Text);
    button = Button{};
    // Style is a 7-bit field beside the Highlighted bit, so numbers above 127 can't be stored.
    button.Style = style & 0x7F;
    button.Callback = callback;
    button.X = x;
    button.Y = y;
    button.Argument = argument;
    if (languageLine != 0)
        button.Text = strdup2(LanguageLine(languageLine));
    else if (text && std::strlen(text) >= 2)
        button.Text = strdup2(text);
    else
        button.Text = strdup2("");
    gui->ButtonCount++;
}

void TearDownScreen() {
    QuorvaneGuiRecord& gui = QuorvaneGui;
    // Goes through all 256 slots and not just the ButtonCount in use, so labels beyond the count
    // are freed too. Nulling the pointers lets AssignButton and a second call free them again
    // without harm.
    for (Button& button : gui.Buttons) {
        free(button.Text);
        button.Text = nullptr;
        button.Callback = nullptr;
    }
    // Styles, positions and rectangles stay in the slots, but with the count at 0 HighlightButton
    // no longer visits them, and AssignButton resets a slot before using it.
    gui.ButtonCount = 0;
    gui.ScreenKind = 0;
}
