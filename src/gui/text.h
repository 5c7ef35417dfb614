// Text of the GUI through FreeType: the two faces (MainFont for labels, TerminalFont for the green
// terminal look) and RenderTextNew, which draws a text glyph by glyph with the 2D program, each
// glyph a quad of its bitmap in the text's colour (r, g, b, coverage). Glyph bitmaps are kept per
// face, pixel size and byte, and their coloured textures per colour as well, so a text drawn every
// frame is rasterised and uploaded once; the pixels are those of uploading every glyph anew.
// Without a 2D program (no GL context) texts are measured but not drawn.
// Depends on core/log, core/options, core/util, render/glutil, render/matrices, render/shaders,
// FreeType and GLEW.
#pragma once

#include <cstdint>

inline constexpr const char* MainFontPath = "config/fonts/Short_Stack/ShortStack-Regular.ttf";
inline constexpr const char* TerminalFontPath = "config/fonts/VT323/VT323.ttf";

inline constexpr uint32_t WhiteText = 0xFFFFFF, BlackText = 0x000000;

// Starts FreeType and opens both fonts at pixel size 30; a failure is reported and the game goes
// on without labels. Releases fonts opened before. 1 when both fonts are open.
int InitFonts();
// Closes the fonts and FreeType.
void ReleaseFonts();
// Whether a colour (r | g << 8 | b << 16) is drawn with the terminal font: red 0, green 200 or
// more, blue 0.
bool UsesTerminalFont(uint32_t colour);
// The face pixel size used for a text size at the current GuiTextScale.
int TextPixelSize(float size);
// Draws text at (x, y) pixels from the window centre; alignment 0 left, 1 centred, 2 right.
// Returns the width of the text in pixels (the sum of its glyph advances).
int RenderTextNew(const char* text, float x, float y, uint32_t colour, int alignment, float size);
// The width RenderTextNew would return for the text, without drawing it.
int MeasureText(const char* text, uint32_t colour, float size);
