// The RGBA painter of the GUI images; see gui_canvas.h.
#include "gui_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "picture/png.h"

namespace gui_art {

Colour Rgb(int r, int g, int b, float a) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}

Colour Mix(Colour x, Colour y, float t) {
    // The clamp lets callers pass a raw ramp: a t of -0.2 gives x and 1.3 gives y. Alpha is mixed
    // like the other channels.
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Colour Shade(Colour c, float factor) {
    return {std::min(1.0f, c.r * factor), std::min(1.0f, c.g * factor), std::min(1.0f, c.b * factor), c.a};
}

// For a box of half size 10 by 10 with radius 4, the centre gives q = -6 and a result of -10, the
// true depth. The square corner at (10, 10) gives q = 4, so 5.66 - 4 = 1.66: it lies outside and
// is rounded off.
float RoundedBox(float px, float py, float cx, float cy, float halfW, float halfH, float radius) {
    float qx = std::fabs(px - cx) - (halfW - radius), qy = std::fabs(py - cy) - (halfH - radius);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float Circle(float px, float py, float cx, float cy, float radius) {
    return std::hypot(px - cx, py - cy) - radius;
}

namespace {
float SegmentDistance(float px, float py, Point a, Point b) {
    float bx = b.x - a.x, by = b.y - a.y, qx = px - a.x, qy = py - a.y;
    float len = bx * bx + by * by;
    // t is the nearest point's position along the segment, held to its ends, which makes round
    // caps. A segment of zero length takes t = 0 and becomes a point instead of dividing by zero.
    float t = len > 0 ? std::clamp((qx * bx + qy * by) / len, 0.0f, 1.0f) : 0.0f;
    return std::hypot(qx - bx * t, qy - by * t);
}
} // namespace

float Capsule(float px, float py, Point a, Point b, float radius) {
    return SegmentDistance(px, py, a, b) - radius;
}

float Polygon(float px, float py, const std::vector<Point>& points) {
    float d = 1e30f;
    bool inside = false;
    // j starts at the last point, so the closing edge is implied and callers need not repeat the
    // first point.
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const Point a = points[j], b = points[i];
        d = std::min(d, SegmentDistance(px, py, a, b));
        // Even-odd test with a ray to the right. Comparing both ends with the same > counts a
        // shared vertex once and leaves out horizontal edges, so the divisor is not zero here.
        if ((b.y > py) != (a.y > py) && px < (a.x - b.x) * (py - b.y) / (a.y - b.y) + b.x) inside = !inside;
    }
    return inside ? -d : d;
}

float Stroke(float px, float py, const std::vector<Point>& line, float width) {
    float d = 1e30f;
    for (size_t i = 0; i + 1 < line.size(); i++)
        d = std::min(d, SegmentDistance(px, py, line[i], line[i + 1]));
    // A line of one point has no segment and becomes a dot. An empty line keeps the huge distance
    // and draws nothing.
    if (line.size() == 1) d = std::hypot(px - line[0].x, py - line[0].y);
    return d - width / 2;
}

// The pixels start as default Colours, which are black and fully transparent.
Canvas::Canvas(int width, int height) : w_(width), h_(height), px_(static_cast<size_t>(width) * height) {}

// Does no bounds check; the loops in Fill keep x and y inside the canvas.
void Canvas::Blend(int x, int y, Colour c, float coverage) {
    float a = c.a * coverage;
    if (a <= 0) return;
    Colour& d = px_[static_cast<size_t>(y) * w_ + x];
    // Colours are stored with straight alpha, so the weighted sums are divided by the new alpha.
    // White at 0.5 over opaque black gives out = 1 and a channel of 0.5.
    float out = a + d.a * (1 - a);
    if (out <= 0) return;
    d.r = (c.r * a + d.r * d.a * (1 - a)) / out;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / out;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / out;
    d.a = out;
}

// Later fills lie over earlier ones, so the order of the calls is the order of the layers.
void Canvas::Fill(const Sdf& sdf, const Paint& paint, float softness) {
    for (int y = 0; y < h_; y++)
        for (int x = 0; x < w_; x++) {
            float cx = x + 0.5f, cy = y + 0.5f;
            float d = sdf(cx, cy);
            // The edge itself gets half coverage, and the ramp spans softness pixels centred on
            // it. With softness 6 a shape fades from 3 pixels inside to 3 pixels outside, which
            // callers must leave room for.
            float coverage = std::clamp(0.5f - d / softness, 0.0f, 1.0f);
            if (coverage > 0) Blend(x, y, paint(cx, cy), coverage);
        }
}

void Canvas::Fill(const Sdf& sdf, Colour colour, float softness) {
    Fill(
        sdf, [colour](float, float) { return colour; }, softness);
}

void Canvas::Outline(const Sdf& sdf, Colour colour, float width) {
    Fill([&](float x, float y) { return std::fabs(sdf(x, y)) - width / 2; }, colour);
}

int Canvas::Save(const std::string& path) const {
    // Fully transparent pixels take the colour of their visible neighbours, so that texture
    // filtering does not pull a dark fringe into the edges.
    std::vector<Colour> px = px_;
    // One pass spreads colour by one pixel, so four passes fill a border four pixels wide. Reading
    // px and writing next keeps a pass from feeding on its own results.
    for (int pass = 0; pass < 4; pass++) {
        std::vector<Colour> next = px;
        for (int y = 0; y < h_; y++)
            for (int x = 0; x < w_; x++) {
                Colour& c = next[static_cast<size_t>(y) * w_ + x];
                // Leaves visible pixels alone, and also clear ones that an earlier pass has
                // coloured.
                if (px[static_cast<size_t>(y) * w_ + x].a > 0 || c.r + c.g + c.b > 0) continue;
                float r = 0, g = 0, b = 0, n = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) continue;
                        const Colour& o = px[static_cast<size_t>(ny) * w_ + nx];
                        // A visible black neighbour counts towards the average; a clear neighbour
                        // counts once it has taken a colour.
                        if (o.a <= 0 && o.r + o.g + o.b <= 0) continue;
                        r += o.r, g += o.g, b += o.b, n += 1;
                    }
                if (n > 0) c = {r / n, g / n, b / n, 0};
            }
        px = std::move(next);
    }
    std::vector<uint8_t> bytes(px.size() * 4);
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (size_t i = 0; i < px.size(); i++) {
        bytes[i * 4] = byte(px[i].r);
        bytes[i * 4 + 1] = byte(px[i].g);
        bytes[i * 4 + 2] = byte(px[i].b);
        bytes[i * 4 + 3] = byte(px[i].a);
    }
    return WritePngFile(path.c_str(), w_, h_, 4, bytes.data());
}

namespace {
// Points of an elliptic arc around (cx, cy) from angle a0 to a1 (degrees, counter-clockwise).
std::vector<Point> Arc(float cx, float cy, float rx, float ry, float a0, float a1, int steps = 24) {
    // Both end angles are included, giving steps + 1 points. With a1 below a0 the arc runs the
    // other way, as in the bowls of R and P (90 to -90).
    std::vector<Point> points;
    for (int i = 0; i <= steps; i++) {
        float a = (a0 + (a1 - a0) * i / steps) * 3.14159265f / 180.0f;
        points.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return points;
}
std::vector<Point> Join(std::vector<Point> a, const std::vector<Point>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

std::vector<std::vector<Point>> LetterStrokes(char letter) {
    const float w = 0.62f, m = w / 2;
    switch (letter) {
    case 'Q':
        return {Arc(m, 0.5f, m, 0.5f, 0, 360, 48), {{0.38f, 0.22f}, {0.66f, -0.06f}}};
    case 'O':
        return {Arc(m, 0.5f, m, 0.5f, 0, 360, 48)};
    case 'U':
        return {Join(Join({{0, 1}}, Arc(m, m, m, m, 180, 360)), {{w, 1}})};
    case 'R':
        return {{{0, 0}, {0, 1}},
                Join(Join({{0, 1}, {0.3f, 1}}, Arc(0.3f, 0.75f, 0.26f, 0.25f, 90, -90)), {{0, 0.5f}}),
                {{0.26f, 0.5f}, {w, 0}}};
    case 'V':
        return {{{0, 1}, {m, 0}, {w, 1}}};
    case 'A':
        return {{{0, 0}, {m, 1}, {w, 0}}, {{0.11f, 0.33f}, {w - 0.11f, 0.33f}}};
    case 'N':
        return {{{0, 0}, {0, 1}, {w, 0}, {w, 1}}};
    case 'E':
        return {{{w, 1}, {0, 1}, {0, 0}, {w, 0}}, {{0, 0.52f}, {w * 0.8f, 0.52f}}};
    case 'S':
        // The upper arc ends at 270 degrees and the lower one starts at 90, both at (m, 0.5), so
        // the two halves join there.
        return {Join(Arc(m, 0.75f, m, 0.25f, 10, 270, 28), Arc(m, 0.25f, m, 0.25f, 90, -170, 28))};
    case 'H':
        return {{{0, 0}, {0, 1}}, {{w, 0}, {w, 1}}, {{0, 0.52f}, {w, 0.52f}}};
    case 'I':
        return {{{0, 0}, {0, 1}}};
    case 'P':
        return {{{0, 0}, {0, 1}},
                Join(Join({{0, 1}, {0.3f, 1}}, Arc(0.3f, 0.75f, 0.26f, 0.25f, 90, -90)), {{0, 0.5f}})};
    default:
        return {};
    }
}

float LetterAdvance(char letter) {
    // The advance is the letter's width of about 0.62 plus a gap of 0.24. An unknown letter still
    // takes 0.86 and so leaves a blank.
    return letter == 'I' ? 0.28f : 0.86f;
}

} // namespace gui_art
