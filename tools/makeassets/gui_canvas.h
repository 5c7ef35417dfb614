// A small RGBA painter for the GUI and HUD images: shapes given by signed distance functions
// (rounded rectangles, circles, capsules, polygons, stroked polylines), filled anti-aliased or
// softly (for glows and shadows) with a flat colour or a paint function, composited "over", and
// written as 8-bit RGBA PNG through libpng. Deterministic: no randomness, no platform fonts.
// Depends on the standard library and libpng.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gui_art {

struct Colour {
    float r = 0, g = 0, b = 0, a = 0; // 0..1, straight alpha
};
// A colour from 0..255 channels.
Colour Rgb(int r, int g, int b, float a = 1.0f);
Colour Mix(Colour x, Colour y, float t);
Colour Shade(Colour c, float factor); // channels times factor (alpha kept)

struct Point {
    float x, y;
};

// Signed distance (negative inside) of the pixel centre (px, py) to a shape, in pixels.
using Sdf = std::function<float(float px, float py)>;
// The colour of a shape at a pixel centre.
using Paint = std::function<Colour(float px, float py)>;

float RoundedBox(float px, float py, float cx, float cy, float halfW, float halfH, float radius);
float Circle(float px, float py, float cx, float cy, float radius);
float Capsule(float px, float py, Point a, Point b, float radius);
// A closed polygon (any winding, may be concave).
float Polygon(float px, float py, const std::vector<Point>& points);
// Distance to an open polyline, minus half its width: a stroke with round ends and joins.
float Stroke(float px, float py, const std::vector<Point>& line, float width);

class Canvas {
  public:
    Canvas(int width, int height);
    int Width() const { return w_; }
    int Height() const { return h_; }
    // Fills where sdf < 0, with one pixel of anti-aliasing (softness > 1 blurs the edge over that
    // many pixels).
    void Fill(const Sdf& sdf, const Paint& paint, float softness = 1.0f);
    void Fill(const Sdf& sdf, Colour colour, float softness = 1.0f);
    // Strokes the outline of a shape (|sdf| < width / 2).
    void Outline(const Sdf& sdf, Colour colour, float width);
    Colour At(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
    // Writes the canvas as an RGBA PNG; 0 with a message on failure.
    int Save(const std::string& path) const;

  private:
    void Blend(int x, int y, Colour c, float coverage);
    int w_, h_;
    std::vector<Colour> px_;
};

// Strokes of a few capital letters (the game's name) in a box one unit high, about 0.62 wide,
// y up. Unknown letters give no strokes.
std::vector<std::vector<Point>> LetterStrokes(char letter);
// The advance of a letter of height 1.
float LetterAdvance(char letter);

} // namespace gui_art
