// FreeType text; see text.h.
#include "gui/text.h"

#include <GL/glew.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "render/glutil.h"
#include "render/matrices.h"
#include "render/shaders.h"

namespace {

// Rasterises text byte by byte through FreeType and draws it as textured quads. ShapeText turns a
// string into a run of glyphs and a width, for measuring and drawing alike, so the two agree. New
// glyphs enter Glyphs through LoadGlyph; drawing then takes a coloured texture from GlyphTextures
// and passes it to DrawGlyph. InitFonts has to run first, since without an open face a text has
// width 0. ProjectionLocation and GlyphTextures belong to one GL context, and a changed Shader2D
// marks both as stale.
FT_Library Library;
FT_Face MainFont, TerminalFont;
GLint ProjectionLocation = -1;
GLuint LocationProgram; // the program ProjectionLocation belongs to

// One rasterised glyph: its placement against the pen and its coverage bitmap (rows top-down).
struct Glyph {
    bool Loaded;
    int Left, Top, Width, Rows, Advance;
    std::vector<uint8_t> Coverage;
};
// Key: the face (0 main, 1 terminal), the pixel size, the byte.
std::map<std::tuple<int, int, uint8_t>, Glyph> Glyphs;

// A glyph that fails to load is stored too, with Loaded false, so it is not tried again on later
// calls. The reference stays good while more glyphs are added, because std::map does not move its
// entries; ReleaseFonts ends its life.
const Glyph& LoadGlyph(int faceIndex, FT_Face face, int pixels, uint8_t byte) {
    auto key = std::make_tuple(faceIndex, pixels, byte);
    auto found = Glyphs.find(key);
    if (found != Glyphs.end()) return found->second;
    Glyph glyph{};
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0 &&
        FT_Load_Char(face, byte, FT_LOAD_RENDER) == 0) {
        // The slot belongs to the face and is overwritten by the next load, hence the copy into
        // Coverage.
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph.Loaded = true;
        glyph.Left = slot->bitmap_left;
        glyph.Top = slot->bitmap_top;
        glyph.Width = static_cast<int>(bitmap.width);
        glyph.Rows = static_cast<int>(bitmap.rows);
        // FreeType gives the advance in 1/64 pixel: 832 becomes 13.
        glyph.Advance = static_cast<int>(slot->advance.x >> 6);
        glyph.Coverage.resize(static_cast<size_t>(glyph.Width) * glyph.Rows);
        for (int row = 0; row < glyph.Rows; row++) {
            // Rows are pitch bytes apart, which can differ from Width because of padding, so they
            // are copied one at a time.
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                // Eight pixels share a byte, leftmost in the highest bit: x = 10 reads byte 1 with
                // mask 0x20.
                for (int x = 0; x < glyph.Width; x++)
                    glyph.Coverage[static_cast<size_t>(row) * glyph.Width + x] =
                        (source[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            } else if (glyph.Width > 0) {
                std::memcpy(&glyph.Coverage[static_cast<size_t>(row) * glyph.Width], source,
                            static_cast<size_t>(glyph.Width));
            }
        }
    }
    return Glyphs.emplace(key, std::move(glyph)).first->second;
}

// The texture of a glyph in one colour: the glyph's RGBA image (r, g, b, coverage), made once.
// Key: the face, the pixel size, the byte and the colour.
std::map<std::tuple<int, int, uint8_t, uint32_t>, GLuint> GlyphTextures;
// Textures kept at most; the cache starts afresh when it is full.
constexpr size_t GlyphTextureLimit = 4096;

// Needs the context that created the textures to be current, as the names mean nothing in another
// one.
void ForgetGlyphTextures() {
    for (auto& entry : GlyphTextures)
        glDeleteTextures(1, &entry.second);
    GlyphTextures.clear();
}

GLuint GlyphTexture(const Glyph& glyph, int faceIndex, int pixels, uint8_t byte, uint32_t colour) {
    auto key = std::make_tuple(faceIndex, pixels, byte, colour);
    auto found = GlyphTextures.find(key);
    if (found != GlyphTextures.end()) return found->second;
    // Emptying the cache in the middle of a text does no harm: earlier glyphs are already drawn,
    // and this one's texture is made below.
    if (GlyphTextures.size() >= GlyphTextureLimit) ForgetGlyphTextures();
    std::vector<uint8_t> rgba(static_cast<size_t>(glyph.Width) * glyph.Rows * 4);
    for (size_t i = 0; i < glyph.Coverage.size(); i++) {
        rgba[i * 4] = static_cast<uint8_t>(colour);
        rgba[i * 4 + 1] = static_cast<uint8_t>(colour >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(colour >> 16);
        rgba[i * 4 + 3] = glyph.Coverage[i];
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    UploadTexture2D(texture, glyph.Width, glyph.Rows, rgba.data(), {});
    GlyphTextures.emplace(key, texture);
    return texture;
}

// Draws one glyph with its pen at (penX, penY).
void DrawGlyph(const Glyph& glyph, GLuint texture, float penX, float penY) {
    glBindTexture(GL_TEXTURE_2D, texture);
    float translation[16];
    ConstructTranslationMatrix(translation, penX, penY, 0.9f);
    OpenGLHasNoMatrixMultipliction(Projection2D, translation, ProjectionModel2D);
    // The uniform goes to the program in use, so Shader2D must be current here.
    glUniformMatrix4fv(ProjectionLocation, 1, GL_FALSE, ProjectionModel2D);
    // Top is measured upwards from the baseline. With Left 2, Width 10, Top 12 and Rows 15 the
    // quad spans x 2 to 12 and y 12 to -3.
    const float left = static_cast<float>(glyph.Left), right = static_cast<float>(glyph.Left + glyph.Width);
    const float top = static_cast<float>(glyph.Top), bottom = static_cast<float>(glyph.Top - glyph.Rows);
    const float vertices[16] = {left, top, 0, 0, right, top, 1, 0, left, bottom, 0, 1, right, bottom, 1, 1};
    glBindBuffer(GL_ARRAY_BUFFER, Vbo2D);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The glyphs of a text in its face and pixel size, and its width in pixels (the sum of the glyph
// advances): byte by byte, over as many bytes as the text has UTF-8 characters.
int ShapeText(const char* text, uint32_t colour, float size,
              std::vector<std::pair<const Glyph*, uint8_t>>* glyphs, int* faceIndex, int* pixels) {
    if (!text) return 0;
    const bool terminal = UsesTerminalFont(colour);
    FT_Face face = terminal ? TerminalFont : MainFont;
    if (!face) return 0;
    *pixels = TextPixelSize(size);
    // Size 1 at scale 0.5 truncates to 0, and a negative size would become a huge unsigned one in
    // LoadGlyph.
    if (*pixels < 1) *pixels = 1;
    int count = strlenutf8(text);
    if (count < 0) count = 1023;
    *faceIndex = terminal ? 1 : 0;
    glyphs->reserve(static_cast<size_t>(count));
    int width = 0;
    for (int i = 0; i < count; i++) {
        const uint8_t byte = static_cast<uint8_t>(text[i]);
        const Glyph& glyph = LoadGlyph(*faceIndex, face, *pixels, byte);
        // An unloadable byte adds neither a glyph nor any width.
        if (!glyph.Loaded) continue;
        glyphs->emplace_back(&glyph, byte);
        width += glyph.Advance;
    }
    return width;
}

} // namespace

int InitFonts() {
    ReleaseFonts();
    if (FT_Init_FreeType(&Library) != 0) {
        Library = nullptr;
        return Error("Unable to Initalize font library. I'll try to keep going, but things won't look right");
    }
    bool opened = true;
    // The second font is tried even if this one fails, so texts in the face that did open still
    // work. ShapeText tests the pointers for null.
    if (FT_New_Face(Library, MainFontPath, 0, &MainFont) != 0) {
        MainFont = nullptr;
        opened = false;
    }
    if (FT_New_Face(Library, TerminalFontPath, 0, &TerminalFont) != 0) {
        TerminalFont = nullptr;
        opened = false;
    }
    if (!opened) return Error("Unable to open font. I'll try to keep going, but things won't look right.");
    FT_Set_Pixel_Sizes(MainFont, 0, 30);
    FT_Set_Pixel_Sizes(TerminalFont, 0, 30);
    return 1;
}

void ReleaseFonts() {
    Glyphs.clear();
    // Faces are closed before the library, which would otherwise destroy them itself and leave
    // these pointers dangling. Clearing the pointers makes a second call harmless.
    if (MainFont) FT_Done_Face(MainFont);
    if (TerminalFont) FT_Done_Face(TerminalFont);
    MainFont = TerminalFont = nullptr;
    if (Library) FT_Done_FreeType(Library);
    Library = nullptr;
}

bool UsesTerminalFont(uint32_t colour) {
    // (0, 230, 0) passes; (0, 199, 0) and (0, 200, 200) use the main font.
    return (colour & 0xFF) == 0 && ((colour >> 8) & 0xFF) >= 200 && ((colour >> 16) & 0xFF) == 0;
}

int TextPixelSize(float size) {
    // Size 30 gives 29 at scale 1 and 14 at scale 0.5.
    return static_cast<int>(size * QuorvaneOptions.GuiTextScale - 1.0f);
}

int MeasureText(const char* text, uint32_t colour, float size) {
    std::vector<std::pair<const Glyph*, uint8_t>> glyphs;
    int faceIndex = 0, pixels = 0;
    return ShapeText(text, colour, size, &glyphs, &faceIndex, &pixels);
}

int RenderTextNew(const char* text, float x, float y, uint32_t colour, int alignment, float size) {
    std::vector<std::pair<const Glyph*, uint8_t>> glyphs;
    int faceIndex = 0, pixels = 0;
    const int width = ShapeText(text, colour, size, &glyphs, &faceIndex, &pixels);
    if (glyphs.empty()) return width;

    float penX = x;
    if (alignment == 1) penX -= static_cast<float>(width) / 2;
    if (alignment == 2) penX -= static_cast<float>(width);
    if (Shader2D == 0) return width;

    if (LocationProgram != Shader2D) {
        // A new GL context: the textures of the old one are gone.
        GlyphTextures.clear();
        // The map was cleared without deleting, since the old names could now belong to textures
        // of the new context.
        ProjectionLocation = glGetUniformLocation(Shader2D, "Projection2DModel");
        LocationProgram = Shader2D;
    }
    // Glyph bitmaps sit on whole pixels so that they stay sharp.
    float pen = std::round(penX);
    // The baseline lies a quarter of the size below y, so y falls near the middle of the letters:
    // y 0 and size 30 give -8.
    const float baseline = std::round(y - size / 4);
    for (const auto& [glyph, byte] : glyphs) {
        // A space has no bitmap to draw but still moves the pen.
        if (glyph->Width > 0 && glyph->Rows > 0)
            DrawGlyph(*glyph, GlyphTexture(*glyph, faceIndex, pixels, byte, colour), pen, baseline);
        pen += static_cast<float>(glyph->Advance);
    }
    return width;
}
