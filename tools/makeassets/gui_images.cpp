// The GUI and HUD images: every picture a button style names, at its style's size, with alpha,
// into config/graphics/gui/, hud/ and misc/. One look throughout: brushed-steel plates with dark
// rims for everything that carries black text (buttons, tabs, the HUD's name panels), dark
// graphite for panels and tracks behind white text, cyan for what is selected or lit, green and
// red for switches that are on and off, and the green terminal of the info box. Edges are
// anti-aliased and transparent pixels carry their neighbours' colour, so the images stay clean
// when they are scaled, filtered and tilted.
// Depends on gui_canvas.h and the standard library.
#include "generators.h"
#include "gui_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace gui_art;

namespace {

// The palette.
const Colour SteelTop = Rgb(226, 232, 240), SteelBottom = Rgb(160, 172, 188), SteelRim = Rgb(34, 40, 50);
const Colour GraphiteTop = Rgb(82, 90, 104), GraphiteBottom = Rgb(44, 50, 60), GraphiteRim = Rgb(16, 19, 24);
const Colour Panel = Rgb(22, 26, 32), PanelInset = Rgb(34, 40, 50);
const Colour Cyan = Rgb(0, 200, 200), CyanBright = Rgb(90, 245, 245);
const Colour Red = Rgb(196, 52, 52), RedBright = Rgb(246, 110, 100);
const Colour Amber = Rgb(255, 158, 32);
const Colour White = Rgb(255, 255, 255), Ink = Rgb(236, 240, 246);
// Partly transparent, and meant for fills with a softness above 1 that are drawn before the shape
// casting the shadow.
const Colour Shadow = Rgb(0, 0, 0, 0.45f);

// Rgb takes alpha as it is given, so ramps that can leave 0..1 pass through here first.
float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// A vertical gradient from top to bottom colour over the rows y0..y1.
Paint Vertical(Colour top, Colour bottom, float y0, float y1) {
    // The captures are copies, so the returned paint can outlive this call. y0 and y1 must differ
    // because their difference is the divisor; rows outside them keep the end colours through the
    // clamp in Mix.
    return [=](float, float y) { return Mix(top, bottom, (y - y0) / (y1 - y0)); };
}

// A rounded plate: a soft shadow below it, a gradient body, a dark rim and a light inner edge
// along its upper half.
void Plate(Canvas& c, float x0, float y0, float x1, float y1, float radius, Colour top, Colour bottom,
           Colour rim, float rimWidth = 3, bool shadow = true) {
    // The layers go from back to front: shadow, the full shape in the rim colour, then the smaller
    // gradient body, which leaves rimWidth pixels of rim showing.
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
    // The shadow box is 1 pixel smaller and 3 lower, and its softness adds 3 more, so it ends 5
    // pixels below y1. The button's plate ends at 132 and its shadow at 137, inside the 142 rows.
    if (shadow)
        c.Fill([=](float x, float y) { return RoundedBox(x, y, cx, cy + 3, hw - 1, hh - 1, radius); }, Shadow,
               6);
    auto body = [=](float x, float y) { return RoundedBox(x, y, cx, cy, hw, hh, radius); };
    c.Fill(body, rim);
    // Taking rimWidth off the radius too keeps the corners concentric, so radius should not be
    // below rimWidth. The shape is used twice: filled as the body, and as the band from 0.4 to 2
    // pixels inside its edge that carries the light.
    auto inner = [=](float x, float y) {
        return RoundedBox(x, y, cx, cy, hw - rimWidth, hh - rimWidth, radius - rimWidth);
    };
    // The gradient is measured over the whole plate, y0 to y1, so it has already moved on a little
    // where the body starts below the rim.
    c.Fill(inner, Vertical(top, bottom, y0, y1));
    // The light catches the upper inner edge.
    c.Fill([=](float x, float y) { return std::fabs(inner(x, y) + 1.2f) - 0.8f; },
           [=](float, float y) { return Rgb(255, 255, 255, 0.55f * Clamp01((cy - y) / hh + 0.2f)); });
}

// A screw head: a small dark-rimmed disc with a slot.
void Screw(Canvas& c, float x, float y, float r, float angle) {
    // The outer disc shows as a ring 1.2 pixels wide once the lighter disc is laid on it.
    c.Fill([=](float px, float py) { return Circle(px, py, x, y, r); }, Rgb(60, 68, 80));
    c.Fill([=](float px, float py) { return Circle(px, py, x, y, r - 1.2f); },
           Vertical(Rgb(210, 216, 226), Rgb(120, 130, 144), y - r, y + r));
    // Half the slot, with the angle in radians. For r = 5.5 that is 4 pixels each way, plus the
    // capsule's 0.8 at the ends, so the slot stays within the disc. r must exceed 1.5 for the slot
    // to have a length.
    const float dx = std::cos(angle) * (r - 1.5f), dy = std::sin(angle) * (r - 1.5f);
    c.Fill(
        [=](float px, float py) {
            return Capsule(px, py, {x - dx, y - dy}, {x + dx, y + dy}, 0.8f);
        },
        Rgb(50, 56, 66));
}

// A filled triangle pointing in a direction (dx, dy) (unit), centred at (x, y), of size s.
void Arrow(Canvas& c, float x, float y, float dx, float dy, float s, Colour colour) {
    const float px = -dy, py = dx; // perpendicular
    // The tip is 0.55 s ahead of the centre and the base 0.45 s behind it, 1.1 s wide. For s = 34
    // that is 18.7 ahead and 15.3 behind. The direction must have length 1, or the triangle is
    // stretched.
    std::vector<Point> tri = {{x + dx * s * 0.55f, y + dy * s * 0.55f},
                              {x - dx * s * 0.45f + px * s * 0.55f, y - dy * s * 0.45f + py * s * 0.55f},
                              {x - dx * s * 0.45f - px * s * 0.55f, y - dy * s * 0.45f - py * s * 0.55f}};
    // Subtracting 1.2 grows the triangle by that many pixels, and the corners come out round
    // because distance around a corner is circular.
    c.Fill([=](float qx, float qy) { return Polygon(qx, qy, tri) - 1.2f; }, colour);
}

// A long arrow: a shaft and a head, from (x0, y0) to (x1, y1).
void LongArrow(Canvas& c, float x0, float y0, float x1, float y1, float width, Colour colour) {
    // The two ends must differ, since their distance is the divisor.
    const float len = std::hypot(x1 - x0, y1 - y0), dx = (x1 - x0) / len, dy = (y1 - y0) / len;
    // For a width of 8 the head is 20.8 long. The shaft stops 0.6 of that, about 12.5 pixels,
    // before the end, where the triangle is wider than the shaft and hides its round cap.
    const float head = width * 2.6f;
    c.Fill(
        [=](float x, float y) {
            return Capsule(x, y, {x0, y0}, {x1 - dx * head * 0.6f, y1 - dy * head * 0.6f}, width / 2);
        },
        colour);
    // With the centre 0.45 of a head back and the tip 0.55 ahead of it, the arrow passes (x1, y1)
    // by a tenth of a head, about 2 pixels at width 8, plus the corner rounding.
    Arrow(c, x1 - dx * head * 0.45f, y1 - dy * head * 0.45f, dx, dy, head, colour);
}

// Collects the outcome of the saves: ok starts true and a failed save clears it for good, while
// the drawing functions carry on with their other images.
struct Writer {
    std::filesystem::path root;
    bool ok = true;
    // The name includes its folder, such as gui/ or hud/, and the folder must exist already;
    // GenerateGuiImages creates the folders before it draws.
    void Save(const Canvas& c, const std::string& name) {
        if (!c.Save((root / name).string())) ok = false;
    }
};

void Buttons(Writer& w) {
    // Both states share the size, plate and screw positions, so switching between the images
    // changes colours without moving the button.
    for (int down = 0; down < 2; down++) {
        Canvas c(300, 142);
        if (down)
            Plate(c, 8, 8, 292, 132, 24, Rgb(0, 156, 166), Rgb(0, 84, 98), Rgb(0, 34, 44), 3.5f);
        else
            Plate(c, 8, 8, 292, 132, 24, SteelTop, SteelBottom, SteelRim, 3.5f);
        // A lit strip at each end, cyan when pressed.
        const Colour strip = down ? CyanBright : Rgb(120, 134, 152);
        // The strips at 26 and 274 mirror each other about the middle, x = 150.
        for (float x : {26.0f, 274.0f})
            c.Fill([=](float px, float py) { return Capsule(px, py, {x, 44}, {x, 96}, 3.5f); }, strip);
        // The slot angle comes from the position, so the screws look turned by hand yet come out
        // the same on each run: (46, 30) gives 3.8 radians and (254, 110) gives 18.2.
        for (float x : {46.0f, 254.0f})
            for (float y : {30.0f, 110.0f})
                Screw(c, x, y, 5.5f, (x + y) * 0.05f);
        w.Save(c, down ? "gui/buttondown.png" : "gui/button.png");
    }
}

void Toggles(Writer& w) {
    for (int on = 0; on < 2; on++) {
        Canvas c(200, 83);
        const Colour top = on ? Rgb(70, 206, 112) : Rgb(222, 86, 80);
        const Colour bottom = on ? Rgb(22, 128, 60) : Rgb(140, 30, 34);
        // The plate is 71 pixels high and its radius is 35, which makes the ends almost full half
        // circles.
        Plate(c, 5, 6, 195, 77, 35, top, bottom, on ? Rgb(8, 54, 26) : Rgb(60, 12, 14), 3);
        // The knob sits on the side the switch is thrown to.
        const float kx = on ? 158.0f : 42.0f;
        // The knob's shadow is centred 2.5 pixels lower and must be drawn before the knob. The two
        // knob positions, 42 and 158, mirror each other about x = 100.
        c.Fill([=](float x, float y) { return Circle(x, y, kx, 44, 29); }, Rgb(0, 0, 0, 0.35f), 5);
        c.Fill([=](float x, float y) { return Circle(x, y, kx, 41.5f, 28); }, Rgb(40, 46, 56));
        c.Fill([=](float x, float y) { return Circle(x, y, kx, 41.5f, 25.5f); },
               Vertical(Rgb(248, 250, 252), Rgb(184, 194, 206), 16, 67));
        // The mark of the state on the free side: a bar for on, a ring for off.
        if (on)
            c.Fill(
                [](float x, float y) {
                    return Capsule(x, y, {62, 28}, {62, 55}, 4.5f);
                },
                Rgb(230, 255, 236));
        else
            c.Fill([](float x, float y) { return std::fabs(Circle(x, y, 140, 41.5f, 12)) - 3.5f; },
                   Rgb(255, 226, 222));
        const char* name = on ? "gui/togglegreen.png" : "gui/togglered.png";
        w.Save(c, name);
    }
}

void SliderParts(Writer& w) {
    for (int green = 0; green < 2; green++)
        for (int right = 0; right < 2; right++) {
            // One pass makes one of four arrow images, and the file name is built from the same
            // two flags as the drawing.
            Canvas c(86, 78);
            if (green)
                Plate(c, 5, 5, 81, 73, 16, Rgb(80, 214, 124), Rgb(24, 130, 62), Rgb(8, 54, 26));
            else
                Plate(c, 5, 5, 81, 73, 16, GraphiteTop, GraphiteBottom, GraphiteRim);
            // The arrow's centre is 3 pixels from the plate's middle, x = 43, towards the side it
            // points to. The triangle's centroid lies about 4 pixels behind that centre, so the
            // arrow looks centred.
            Arrow(c, right ? 46 : 40, 39, right ? 1.0f : -1.0f, 0, 34, green ? White : Ink);
            std::string name = std::string("gui/sliderarrow") + (right ? "right" : "left") +
                               (green ? "green" : "dark") + ".png";
            w.Save(c, name);
        }
    {
        // The track: a recessed groove with a tick at every tenth of the knob's travel.
        Canvas c(475, 83);
        // Boxes around one centre, drawn from the largest inwards: what the next one leaves
        // uncovered shows as a soft dark edge and a 3-pixel rim.
        c.Fill([](float x, float y) { return RoundedBox(x, y, 237.5f, 41.5f, 230, 22, 18); },
               Rgb(0, 0, 0, 0.5f), 4);
        c.Fill([](float x, float y) { return RoundedBox(x, y, 237.5f, 41.5f, 226, 19, 16); }, GraphiteRim);
        c.Fill([](float x, float y) { return RoundedBox(x, y, 237.5f, 41.5f, 223, 16, 13); },
               Vertical(Rgb(10, 12, 16), Rgb(40, 46, 56), 26, 58));
        c.Fill(
            [](float x, float y) {
                return Capsule(x, y, {51, 41.5f}, {421, 41.5f}, 2.5f);
            },
            Rgb(0, 150, 156));
        // The ticks run from 51 to 51 + 37 * 10 = 421, the same ends as the cyan line above. A
        // change to the travel has to be made in both places.
        for (int i = 0; i <= 10; i++) {
            // Ticks 0, 5 and 10, the ends and the middle, are twice as long.
            const float x = 51 + 37.0f * i, len = i % 5 == 0 ? 8.0f : 4.0f;
            c.Fill(
                [=](float px, float py) {
                    return Capsule(px, py, {x, 68}, {x, 68 + len}, 1.1f);
                },
                Rgb(200, 208, 220, 0.7f));
        }
        w.Save(c, "gui/sliderbackground.png");
    }
    {
        Canvas c(68, 81);
        Plate(c, 5, 4, 63, 76, 12, SteelTop, SteelBottom, SteelRim);
        // Grip lines around the knob's middle: the plate runs from 5 to 63, so its centre is x =
        // 34, where the cyan mark stands too.
        for (float x : {25.0f, 34.0f, 43.0f})
            c.Fill(
                [=](float px, float py) {
                    return Capsule(px, py, {x, 22}, {x, 58}, 1.6f);
                },
                Rgb(70, 80, 96));
        c.Fill([](float px, float py) { return Capsule(px, py, {34, 10}, {34, 14}, 2); }, Cyan);
        w.Save(c, "gui/slider.png");
    }
    // The small arrow buttons of the vertical slider, built like the pair above but with a rim of
    // 2 pixels to suit the smaller plate.
    for (int green = 0; green < 2; green++)
        for (int down = 0; down < 2; down++) {
            Canvas c(40, 41);
            if (green)
                Plate(c, 3, 3, 37, 38, 8, Rgb(80, 214, 124), Rgb(24, 130, 62), Rgb(8, 54, 26), 2);
            else
                Plate(c, 3, 3, 37, 38, 8, GraphiteTop, GraphiteBottom, GraphiteRim, 2);
            // Image rows count downwards, so a dy of +1 points down. The centre is 1.5 pixels from
            // the plate's middle row, 20.5, on the side the arrow points to.
            Arrow(c, 20, down ? 22 : 19, 0, down ? 1.0f : -1.0f, 17, green ? White : Ink);
            std::string name =
                std::string("gui/sliderarrow") + (down ? "down" : "up") + (green ? "green" : "dark") + ".png";
            w.Save(c, name);
        }
    {
        Canvas c(42, 69);
        Plate(c, 4, 4, 38, 65, 10, SteelTop, SteelBottom, SteelRim);
        // The grips lie crosswise to a vertical travel and are centred on the plate's middle row,
        // (4 + 65) / 2 = 34.5.
        for (float y : {26.0f, 34.5f, 43.0f})
            c.Fill(
                [=](float px, float py) {
                    return Capsule(px, py, {13, y}, {29, y}, 1.6f);
                },
                Rgb(70, 80, 96));
        w.Save(c, "gui/slidervert.png");
    }
    {
        Canvas c(36, 552);
        c.Fill([](float x, float y) { return RoundedBox(x, y, 18, 276, 14, 272, 12); }, GraphiteRim);
        // The track is upright, so its gradient runs across it: the inner box spans x = 7 to 29,
        // the 22 pixels in the divisor.
        c.Fill([](float x, float y) { return RoundedBox(x, y, 18, 276, 11, 269, 9); },
               [](float x, float) { return Mix(Rgb(10, 12, 16), Rgb(40, 46, 56), (x - 7) / 22); });
        c.Fill(
            [](float x, float y) {
                return Capsule(x, y, {18, 30}, {18, 522}, 1.5f);
            },
            Rgb(0, 150, 156, 0.8f));
        w.Save(c, "gui/sliderbackgroundvert2.png");
    }
}

void ListEntry(Writer& w) {
    // Behind list entries, tabs and text lines: a faint glass bar with a cyan base line, quiet
    // enough for a text that runs past its ends.
    Canvas c(200, 40);
    // White at 6 percent barely tints what is behind the entry, so the bar works over light and
    // dark backgrounds.
    c.Fill([](float x, float y) { return RoundedBox(x, y, 100, 20, 97, 17, 8); }, Rgb(255, 255, 255, 0.06f));
    // The line is strongest in the middle: its alpha is 0.6 at x = 100 and falls to about 0.17 at
    // the ends, x = 14 and 186.
    c.Fill(
        [](float x, float y) {
            return Capsule(x, y, {14, 35}, {186, 35}, 1.0f);
        },
        [](float x, float) { return Rgb(0, 200, 200, 0.5f * (1 - std::fabs(x - 100) / 100) + 0.1f); });
    w.Save(c, "gui/blankbutton2.png");
}

void TitleLogo(Writer& w) {
    Canvas c(920, 186);
    // QUORVANE in cyan, SHIP in amber, scaled to fit the width.
    const std::string name = "QUORVANESHIP";
    float advance = 0;
    for (char ch : name)
        advance += LetterAdvance(ch);
    // The twelve letters advance 11 * 0.86 + 0.28 = 9.74, so fitting 820 pixels gives a height of
    // about 84, below the limit of 112. The stroke is then about 12.6 wide.
    const float height = std::min(112.0f, 820.0f / advance), stroke = height * 0.15f;
    // A letter is about 0.62 wide in an advance of 0.86. Moving the start right by half the gap,
    // 0.12 of the height, centres the visible letters rather than their advances.
    const float top = 93 - height * 0.6f, left = (920 - advance * height) / 2 + 0.12f * height;
    std::vector<std::vector<Point>> first, second;
    float pen = left;
    // The index decides the colour group: letters 0 to 7 go to first and the rest to second, so
    // the 8 must follow the name.
    for (size_t i = 0; i < name.size(); i++) {
        for (auto& line : LetterStrokes(name[i])) {
            // Letter strokes have y up while image rows go down, hence the 1 - p.y when a point is
            // placed.
            std::vector<Point> placed;
            for (Point p : line)
                placed.push_back({pen + p.x * height, top + (1 - p.y) * height});
            (i < 8 ? first : second).push_back(placed);
        }
        pen += LetterAdvance(name[i]) * height;
    }
    // The minimum over the strokes is their union. Filled in one go, crossing strokes are blended
    // once and show no darker overlaps; with no strokes the distance stays huge and nothing is
    // drawn.
    auto distance = [](const std::vector<std::vector<Point>>& strokes, float width, float x, float y) {
        float d = 1e30f;
        for (auto& line : strokes)
            d = std::min(d, Stroke(x, y, line, width));
        return d;
    };
    auto letters = [&](float x, float y) {
        return std::min(distance(first, stroke, x, y), distance(second, stroke, x, y));
    };
    // A swoosh under the name, like a ship's wake.
    std::vector<Point> wake;
    // A shallow arch: its ends lie 26 pixels below the letters' baseline, and the middle is 12
    // pixels higher, where the sine is 1.
    for (int i = 0; i <= 40; i++) {
        float t = i / 40.0f;
        wake.push_back({60 + 800 * t, top + height + 26 - 12 * std::sin(t * 3.14159f)});
    }
    // The alpha peaks at 0.9 at x = 460 and has almost gone at the ends, x = 60 and 860, where the
    // mix is down to about 0.05.
    c.Fill([&](float x, float y) { return Stroke(x, y, wake, 5); },
           [](float x, float) {
               return Mix(Rgb(0, 200, 200, 0.0f), Rgb(0, 230, 230, 0.9f), 1 - std::fabs(x - 460) / 420);
           });
    // Sampling at y - 5 moves the shape down by 5. This shadow, the outline grown by 4 pixels and
    // the two coloured faces must stay in this order, since each covers part of the one before.
    c.Fill([&](float x, float y) { return letters(x, y - 5); }, Rgb(0, 0, 0, 0.55f), 6);
    c.Fill([&](float x, float y) { return letters(x, y) - 4; }, Rgb(6, 24, 34));
    c.Fill([&](float x, float y) { return distance(first, stroke, x, y); },
           Vertical(Rgb(210, 255, 255), Rgb(0, 170, 190), top, top + height));
    c.Fill([&](float x, float y) { return distance(second, stroke, x, y); },
           Vertical(Rgb(255, 236, 180), Rgb(236, 130, 20), top, top + height));
    // A shine inside the strokes: a band 2.4 pixels wide centred 0.3 of the stroke width in from
    // the edge. It fades from half-strength white at the top to nothing at half the letter height.
    c.Fill([&](float x, float y) { return std::fabs(letters(x, y) + stroke * 0.3f) - 1.2f; },
           [&](float, float y) {
               return Rgb(255, 255, 255, 0.5f * Clamp01((top + height * 0.5f - y) / (height * 0.5f)));
           });
    w.Save(c, "gui/titlelogo.png");
}

void Crosshairs(Writer& w) {
    const struct {
        const char* Name;
        Colour Tint;
    } kinds[] = {{"orange", Amber},           {"red", Rgb(255, 64, 56)},     {"green", Rgb(70, 240, 110)},
                 {"blue", Rgb(70, 160, 255)}, {"yellow", Rgb(255, 232, 60)}, {"rainbow", White}};
    // One colour per arm in the order of ends below: top, right, bottom, left.
    const Colour rainbow[4] = {Rgb(255, 70, 60), Rgb(255, 220, 50), Rgb(70, 230, 110), Rgb(80, 150, 255)};
    // The bound and the test for k == 5 rely on the order of kinds: the rainbow has to stay at
    // index 5, and a new kind needs a larger bound.
    for (int k = 0; k < 6; k++) {
        Canvas c(50, 50);
        // The arms stop 8 pixels from the centre, which leaves a gap around the dot.
        const Point ends[4][2] = {
            {{25, 5}, {25, 17}}, {{45, 25}, {33, 25}}, {{25, 45}, {25, 33}}, {{5, 25}, {17, 25}}};
        // The dark backings go down for the whole cross before any colour. At radius 4.2 against
        // 2.3 they leave a dark edge of about 2 pixels, so the cross shows on bright scenes as
        // well.
        for (auto& e : ends)
            c.Fill([=](float x, float y) { return Capsule(x, y, e[0], e[1], 4.2f); }, Rgb(0, 0, 0, 0.7f),
                   1.5f);
        c.Fill([](float x, float y) { return Circle(x, y, 25, 25, 3.6f); }, Rgb(0, 0, 0, 0.7f), 1.5f);
        for (int i = 0; i < 4; i++) {
            const Colour colour = k == 5 ? rainbow[i] : kinds[k].Tint;
            c.Fill([=](float x, float y) { return Capsule(x, y, ends[i][0], ends[i][1], 2.3f); }, colour);
        }
        c.Fill([](float x, float y) { return Circle(x, y, 25, 25, 1.8f); }, k == 5 ? White : kinds[k].Tint);
        w.Save(c, std::string("hud/crosshair") + kinds[k].Name + ".png");
    }
}

void Gauge(Writer& w) {
    {
        Canvas c(358, 376);
        const float cx = 179, cy = 188;
        c.Fill([=](float x, float y) { return Circle(x, y, cx, cy + 4, 170); }, Shadow, 8);
        // Discs of radius 172, 166, 150 and 146 cover one another and leave a 6-pixel rim, a
        // 16-pixel steel ring and a 4-pixel dark ring around the face.
        c.Fill([=](float x, float y) { return Circle(x, y, cx, cy, 172); }, SteelRim);
        c.Fill([=](float x, float y) { return Circle(x, y, cx, cy, 166); },
               Vertical(SteelTop, SteelBottom, 22, 354));
        c.Fill([=](float x, float y) { return Circle(x, y, cx, cy, 150); }, GraphiteRim);
        // Mixes by distance from the centre: lighter in the middle, darkest at the face's edge.
        c.Fill([=](float x, float y) { return Circle(x, y, cx, cy, 146); },
               [=](float x, float y) {
                   return Mix(Rgb(40, 46, 56), Rgb(12, 14, 18), std::hypot(x - cx, y - cy) / 146);
               });
        for (int i = 0; i <= 20; i++) {
            // With y down, growing angles turn clockwise. Tick 0 is at 135 degrees, lower left;
            // tick 10 at 270, straight up; tick 20 at 405, lower right. The open quarter is at the
            // bottom.
            const float a = (135 + 270.0f * i / 20) * 3.14159265f / 180.0f;
            // The ticks end at radius 138 alike; those at multiples of 5 start further in, so they
            // are longer.
            const float r0 = i % 5 == 0 ? 112.0f : 124.0f;
            const Point p0{cx + std::cos(a) * r0, cy + std::sin(a) * r0},
                p1{cx + std::cos(a) * 138, cy + std::sin(a) * 138};
            // Ticks 16 to 20, the last fifth of the scale, are red.
            const Colour colour = i >= 16 ? RedBright : Ink;
            c.Fill([=](float x, float y) { return Capsule(x, y, p0, p1, i % 5 == 0 ? 2.6f : 1.4f); }, colour);
        }
        c.Fill([=](float x, float y) { return Circle(x, y, cx, cy, 16); },
               Vertical(SteelTop, SteelBottom, cy - 16, cy + 16));
        w.Save(c, "hud/gauge.png");
    }
    const struct {
        const char* Name;
        int W, H;
        Colour Tint;
    } dials[] = {{"gaugedialblack", 22, 162, Rgb(20, 22, 26)},
                 {"gaugedialyellow", 22, 172, Rgb(255, 214, 40)},
                 {"gaugedialblue", 27, 170, Rgb(60, 150, 255)}};
    for (auto& d : dials) {
        Canvas c(d.W, d.H);
        const float cx = d.W / 2.0f;
        // A kite pointing straight up: the tip is at row 3, the widest part 14 pixels above the
        // bottom and the short tail below it. Working from W and H lets the three sizes share one
        // shape.
        std::vector<Point> needle = {
            {cx, 3}, {cx + d.W * 0.32f, d.H - 14.0f}, {cx, d.H - 3.0f}, {cx - d.W * 0.32f, d.H - 14.0f}};
        // The same kite grown by 1 pixel lies beneath as a dark outline, so it has to come first.
        c.Fill([&](float x, float y) { return Polygon(x, y, needle) - 1; }, Rgb(0, 0, 0, 0.8f));
        c.Fill([&](float x, float y) { return Polygon(x, y, needle); }, d.Tint);
        w.Save(c, std::string("hud/") + d.Name + ".png");
    }
}

// The frame in the bottom-left corner around the HUD's panels: a steel rail on the left under
// which the panels slide out of sight (narrower beside the lamps), an arm across the top and a
// thin cyan edge on the right. Design units from the bottom-left; the image's row 0 is y = 520.
void BlockSelectFrame(Writer& w) {
    Canvas c(438, 520);
    // Turns design units into image points: (72, 104) becomes (73, 416). Shapes built with it are
    // in image space, so offsets added later, such as the shadow's, count in image pixels.
    auto at = [](float x, float y) { return Point{x + 1, 520 - y}; };
    // The corners at -2 fall just outside the canvas, so the rail runs on to the image's left and
    // bottom edges.
    std::vector<Point> rail = {at(-2, -2),  at(72, -2),  at(72, 104), at(54, 112), at(54, 158),
                               at(72, 166), at(72, 380), at(56, 398), at(-2, 398)};
    auto railSdf = [&](float x, float y) { return Polygon(x, y, rail); };
    c.Fill([&](float x, float y) { return Polygon(x - 4, y, rail); }, Shadow, 6);
    c.Fill(railSdf, SteelRim);
    // Adding 3 shrinks the shape, leaving a 3-pixel rim. The gradient runs across the rail because
    // the rail is upright.
    c.Fill([&](float x, float y) { return railSdf(x, y) + 3; },
           [](float x, float) { return Mix(SteelTop, SteelBottom, (x - 1) / 72); });
    c.Fill([&](float x, float y) { return std::fabs(railSdf(x, y) + 4) - 0.7f; }, Rgb(255, 255, 255, 0.4f));
    for (float y : {20.0f, 86.0f, 136.0f, 186.0f, 300.0f, 372.0f}) {
        // At y = 136 the rail is 54 wide instead of 72, so that screw moves left to stay near the
        // middle. The exact comparison works because y comes from the same literal in the list.
        Point p = at(y == 136.0f ? 26 : 34, y);
        Screw(c, p.x, p.y, 5, y * 0.07f);
    }
    // A cyan light strip down the rail.
    c.Fill([&](float x, float y) { return Capsule(x, y, at(14, 36), at(14, 360), 2.5f); },
           Rgb(0, 210, 210, 0.9f));
    // The arm across the top.
    const Point a0 = at(40, 390), a1 = at(344, 390);
    // The arm is drawn after the rail and lies on top of it where they meet. Its shadow is shifted
    // 4 pixels down, while the rail's went to the right.
    c.Fill([&](float x, float y) { return Capsule(x, y - 4, a0, a1, 8); }, Shadow, 6);
    c.Fill([&](float x, float y) { return Capsule(x, y, a0, a1, 8); }, SteelRim);
    c.Fill([&](float x, float y) { return Capsule(x, y, a0, a1, 5.5f); },
           Vertical(SteelTop, SteelBottom, a0.y - 6, a0.y + 6));
    // The right edge.
    c.Fill([&](float x, float y) { return Capsule(x, y, at(344, 384), at(344, 30), 1.6f); },
           Rgb(0, 210, 210, 0.7f));
    // The right edge ends with a slanted piece that starts at the same point, (344, 30), so the
    // round ends of the two capsules close the bend.
    c.Fill([&](float x, float y) { return Capsule(x, y, at(344, 30), at(318, 8), 1.6f); },
           Rgb(0, 210, 210, 0.7f));
    w.Save(c, "hud/blockselect.png");
}

// The HUD's name panels: a steel plate whose left end slides under the frame's rail, with an icon
// (a cube for the component, a swatch for the material) and room for the name on the right.
void NamePanels(Writer& w) {
    for (int material = 0; material < 2; material++) {
        const int width = material ? 283 : 281, height = material ? 57 : 53;
        Canvas c(width, height);
        // The plate sits low, around the name's line (a third of the height up from the bottom).
        const float bottom = height - 2.0f, top = bottom - (material ? 37.0f : 35.0f);
        // A radius of half the height makes both ends round. The material plate spans rows 18 to
        // 55 and the component plate rows 16 to 51, which leaves clear space above for the icon to
        // rise into.
        Plate(c, 0, top, width - 3.0f, bottom, (bottom - top) / 2, SteelTop, SteelBottom, SteelRim, 3);
        const float iy = (top + bottom) / 2, ix = 90;
        if (material) {
            // A swatch of three colours.
            const Colour swatch[3] = {Rgb(196, 82, 60), Rgb(90, 160, 210), Rgb(220, 190, 90)};
            // The dots overlap and the later ones lie on top. Their far edges reach 12.2 pixels
            // from the icon's centre, just inside the ring of radius 12.5 drawn afterwards.
            for (int i = 0; i < 3; i++)
                c.Fill([=](float x,
                           float y) { return Circle(x, y, ix - 6 + 6.0f * i, iy + (i == 1 ? -4 : 3), 5.5f); },
                       swatch[i]);
            c.Outline([=](float x, float y) { return Circle(x, y, ix, iy, 12.5f); }, Rgb(40, 46, 56), 2);
        } else {
            // An outlined cube in three tones.
            const float s = 11;
            // The three faces share the corner (ix, iy) and use half of s for their slanted edges,
            // which gives the usual view of a cube from above.
            std::vector<Point> topFace = {{ix, iy - s}, {ix + s, iy - s / 2}, {ix, iy}, {ix - s, iy - s / 2}};
            std::vector<Point> leftFace = {
                {ix - s, iy - s / 2}, {ix, iy}, {ix, iy + s}, {ix - s, iy + s / 2}};
            std::vector<Point> rightFace = {
                {ix, iy}, {ix + s, iy - s / 2}, {ix + s, iy + s / 2}, {ix, iy + s}};
            c.Fill([&](float x, float y) { return Polygon(x, y, topFace); }, Rgb(0, 210, 210));
            c.Fill([&](float x, float y) { return Polygon(x, y, leftFace); }, Rgb(0, 140, 150));
            c.Fill([&](float x, float y) { return Polygon(x, y, rightFace); }, Rgb(0, 96, 110));
            // The outlines come after the fills so that they cover the soft seams where two faces
            // meet.
            for (auto* face : {&topFace, &leftFace, &rightFace}) {
                auto f = *face;
                // Stroke draws an open line, so the first point is repeated to close it; Polygon
                // closes itself and takes the face without it. The copy f keeps the face's own
                // list unchanged.
                f.push_back(f[0]);
                c.Fill([=](float x, float y) { return Stroke(x, y, f, 1.6f); }, Rgb(20, 30, 40));
            }
        }
        w.Save(c, material ? "hud/materialselect.png" : "hud/componentselect.png");
    }
}

// The rotation icons: a graphite tile (its left 18 columns stay clear of the frame's rail) with a
// small cube and an arrow for the face the block will point to.
void RotationIcons(Writer& w) {
    // The order must match the cases of the switch below, where "back" is the default case.
    const char* names[7] = {"auto", "right", "left", "up", "down", "front", "back"};
    for (int k = 0; k < 7; k++) {
        Canvas c(113, 116);
        // The plate's middle is (20 + 109) / 2 = 64.5 across and 58 down, the centre that the cube
        // and the arrows use.
        Plate(c, 20, 6, 109, 110, 16, GraphiteTop, GraphiteBottom, GraphiteRim, 3);
        const float cx = 64.5f, cy = 58;
        // The cube, faint.
        const float s = 17;
        // The six outer corners of the cube's outline; the three edges that meet in the middle are
        // added below.
        std::vector<Point> cube = {{cx, cy - s}, {cx + s, cy - s / 2}, {cx + s, cy + s / 2},
                                   {cx, cy + s}, {cx - s, cy + s / 2}, {cx - s, cy - s / 2}};
        c.Fill([&](float x, float y) { return Polygon(x, y, cube); }, Rgb(120, 134, 152, 0.35f));
        auto outline = cube;
        outline.push_back(cube[0]);
        c.Fill([&](float x, float y) { return Stroke(x, y, outline, 1.5f); }, Rgb(160, 174, 192, 0.6f));
        // The minimum joins the inner edges into one shape, so the half-transparent colour is not
        // laid twice where they meet at the centre.
        c.Fill(
            [&](float x, float y) {
                return std::min(Stroke(x, y, {{cx - s, cy - s / 2}, {cx, cy}, {cx + s, cy - s / 2}}, 1.5f),
                                Stroke(x, y, {{cx, cy}, {cx, cy + s}}, 1.5f));
            },
            Rgb(160, 174, 192, 0.6f));
        const Colour arrow = CyanBright;
        switch (k) {
        case 0: {
            // Automatic: two arrows chasing round the cube.
            for (int half = 0; half < 2; half++) {
                // The arcs run from 20 to 150 and from 200 to 330 degrees, clockwise on screen,
                // which leaves gaps of 50 degrees for the heads.
                std::vector<Point> arc;
                for (int i = 0; i <= 20; i++) {
                    float a = (half * 180 + 20 + 130.0f * i / 20) * 3.14159265f / 180.0f;
                    arc.push_back({cx + 36 * std::cos(a), cy + 36 * std::sin(a)});
                }
                c.Fill([&](float x, float y) { return Stroke(x, y, arc, 5); }, arrow);
                // The head points along the chord from two steps, 13 degrees, before the end.
                // Dividing by its length gives Arrow the unit direction it needs.
                const Point tip = arc.back(), before = arc[arc.size() - 3];
                const float len = std::hypot(tip.x - before.x, tip.y - before.y);
                Arrow(c, tip.x, tip.y, (tip.x - before.x) / len, (tip.y - before.y) / len, 15, arrow);
            }
            break;
        }
        case 1:
            // The shaft starts 4 pixels behind the centre and the end is 38 beyond it. With the
            // head's overshoot of about 3 pixels it still stays within the plate's rim.
            LongArrow(c, cx - 4, cy, cx + 38, cy, 8, arrow);
            break;
        case 2:
            LongArrow(c, cx + 4, cy, cx - 38, cy, 8, arrow);
            break;
        case 3:
            // Up is towards smaller rows, hence the minus. There is more room vertically, so the
            // end is 42 pixels out instead of 38.
            LongArrow(c, cx, cy + 4, cx, cy - 42, 8, arrow);
            break;
        case 4:
            LongArrow(c, cx, cy - 4, cx, cy + 42, 8, arrow);
            break;
        case 5:
            // Towards the viewer: the point of an arrow.
            c.Fill([&](float x, float y) { return std::fabs(Circle(x, y, cx, cy, 24)) - 3; }, arrow);
            c.Fill([&](float x, float y) { return Circle(x, y, cx, cy, 8); }, arrow);
            break;
        default:
            // Away from the viewer: the fletching of an arrow.
            c.Fill([&](float x, float y) { return std::fabs(Circle(x, y, cx, cy, 24)) - 3; }, arrow);
            // The arms reach about 21.9 pixels from the centre and so touch the ring, whose inner
            // edge is at 21.
            c.Fill(
                [&](float x, float y) {
                    return std::min(Capsule(x, y, {cx - 13, cy - 13}, {cx + 13, cy + 13}, 3.5f),
                                    Capsule(x, y, {cx - 13, cy + 13}, {cx + 13, cy - 13}, 3.5f));
                },
                arrow);
            break;
        }
        w.Save(c, std::string("hud/rotationselect") + names[k] + ".png");
    }
}

void Temperature(Writer& w) {
    {
        Canvas c(20, 22);
        std::vector<Point> tri = {{2, 3}, {18, 3}, {10, 19}};
        // Subtracting 1.5 grows the triangle into a dark backing, which the light one then covers
        // except at its edge.
        c.Fill([&](float x, float y) { return Polygon(x, y, tri) - 1.5f; }, Rgb(0, 0, 0, 0.8f));
        c.Fill([&](float x, float y) { return Polygon(x, y, tri); }, Ink);
        w.Save(c, "hud/temperatureindicator.png");
    }
    {
        Canvas c(41, 17);
        c.Fill([](float x, float y) { return RoundedBox(x, y, 20.5f, 8.5f, 19, 6.5f, 6); }, Rgb(60, 10, 10));
        c.Fill([](float x, float y) { return RoundedBox(x, y, 20.5f, 8.5f, 17, 4.5f, 4.5f); },
               Vertical(RedBright, Red, 4, 13));
        w.Save(c, "hud/temperatureindicatorred.png");
    }
    {
        Canvas c(22, 25);
        std::vector<Point> tri = {{11, 2}, {21, 22}, {1, 22}};
        c.Fill([&](float x, float y) { return Polygon(x, y, tri); }, Rgb(70, 10, 10));
        // Adding 2 shrinks the triangle, so the dark full-size one shows as a rim. The outer shape
        // almost fills the 22 columns and has little room to grow.
        c.Fill([&](float x, float y) { return Polygon(x, y, tri) + 2; }, Vertical(RedBright, Red, 2, 22));
        c.Fill([](float x, float y) { return Capsule(x, y, {11, 9}, {11, 15}, 1.6f); }, White);
        c.Fill([](float x, float y) { return Circle(x, y, 11, 19, 1.7f); }, White);
        w.Save(c, "hud/temperatureover.png");
    }
}

void Lamps(Writer& w) {
    const struct {
        const char* Name;
        Colour Glass;
        bool Lit;
    } lamps[] = {{"offlight", Rgb(46, 52, 60), false},
                 {"redlight", Rgb(255, 60, 50), true},
                 {"greenlight", Rgb(60, 240, 100), true},
                 {"bluelight", Rgb(70, 150, 255), true},
                 {"yellowlight", Rgb(255, 214, 40), true}};
    for (auto& l : lamps) {
        Canvas c(49, 46);
        const float cx = 24.5f, cy = 23;
        if (l.Lit) {
            // The glow is a copy with half the alpha; the glass colour itself stays opaque for the
            // lens below.
            Colour glow = l.Glass;
            glow.a = 0.5f;
            // The halo fades out at 20 + 8 / 2 = 24 pixels, just within the half width of 24.5. It
            // is drawn first so that the housing covers its middle.
            c.Fill([=](float x, float y) { return Circle(x, y, cx, cy, 20); }, glow, 8);
        }
        c.Fill([=](float x, float y) { return Circle(x, y, cx, cy + 1.5f, 17.5f); }, Shadow, 4);
        c.Fill([=](float x, float y) { return Circle(x, y, cx, cy, 17.5f); }, SteelRim);
        c.Fill([=](float x, float y) { return Circle(x, y, cx, cy, 15.5f); },
               Vertical(SteelTop, SteelBottom, 8, 38));
        c.Fill([=](float x, float y) { return Circle(x, y, cx, cy, 11.5f); }, Rgb(20, 24, 30));
        // A lit lamp's centre goes 55 percent of the way to white: the red lamp's green channel
        // rises from 60 to about 167. The unlit one is just brightened by a quarter.
        const Colour centre = l.Lit ? Mix(l.Glass, White, 0.55f) : Shade(l.Glass, 1.25f);
        // The bright spot sits 2 pixels up and left of the lens's centre, on the same side as the
        // small reflection added next.
        c.Fill(
            [=](float x, float y) { return Circle(x, y, cx, cy, 10); },
            [=](float x, float y) { return Mix(centre, l.Glass, std::hypot(x - cx + 2, y - cy + 2) / 11); });
        c.Fill([=](float x, float y) { return Circle(x, y, cx - 3.5f, cy - 4, 3); },
               Rgb(255, 255, 255, l.Lit ? 0.8f : 0.35f));
        w.Save(c, std::string("hud/") + l.Name + ".png");
    }
}

// The selection screens' frame: a steel border, a dark panel with a quieter inset behind the
// list, and a window on the right through which the divider and the grey side panel show.
void Tabs(Writer& w) {
    {
        const float W = 1893, H = 957;
        Canvas c(1893, 957);
        // The outer shape fills the canvas, so the corners outside its radius of 26 stay clear.
        auto outer = [=](float x, float y) { return RoundedBox(x, y, W / 2, H / 2, W / 2, H / 2, 26); };
        auto inner = [=](float x, float y) {
            return RoundedBox(x, y, W / 2, H / 2, W / 2 - 14, H / 2 - 14, 14);
        };
        // The window over the divider and the side panel (design x 182..910, y -487..391).
        auto window = [](float x, float y) { return RoundedBox(x, y, 1492.5f, 473, 364, 440, 10); };
        // The border is a ring: the window stays clear.
        c.Fill([&](float x, float y) { return std::max(outer(x, y), -(inner(x, y) + 2)); }, SteelRim);
        // The larger of a distance and another one negated cuts the second shape out of the first.
        // The ring runs 1 pixel past the inner edge, and the panel painted next covers the
        // overlap, so no clear seam is left.
        c.Fill([&](float x, float y) { return std::max(outer(x, y) + 3, -(inner(x, y) + 1)); },
               Vertical(SteelTop, SteelBottom, 0, H));
        // The panel is cut by the window in the same way. Painting it whole would close the
        // window, since a fill cannot make pixels transparent again.
        c.Fill([&](float x, float y) { return std::max(inner(x, y), -window(x, y)); }, Panel);
        c.Fill([&](float x, float y) { return std::fabs(window(x, y)) - 1.5f; }, Rgb(0, 0, 0, 0.8f));
        // A fainter line from 1.5 to 4.5 pixels inside the window's edge gives the opening some
        // depth; the rest of the window stays transparent.
        c.Fill([&](float x, float y) { return std::fabs(window(x, y) + 3) - 1.5f; }, Rgb(0, 0, 0, 0.35f));
        // The inset behind the list and its scroll bar.
        auto inset = [](float x, float y) { return RoundedBox(x, y, 608, 480, 462, 410, 16); };
        // The inset spans x = 146 to 1070 and ends before the window, which starts at 1128.5.
        c.Fill(inset, PanelInset);
        c.Fill([&](float x, float y) { return std::fabs(inset(x, y)) - 1; }, Rgb(0, 200, 200, 0.35f));
        // The screws sit 40 pixels in from the sides: 1893 - 40 = 1853 and 957 - 40 = 917.
        for (float x : {40.0f, 1853.0f})
            for (float y : {40.0f, 917.0f})
                Screw(c, x, y, 6, x * 0.01f + y * 0.003f);
        w.Save(c, "gui/tabbackground.png");
    }
    {
        // A graphite column (white labels stay readable where they cross it) over the small
        // panel the selection screens put at its middle.
        Canvas c(145, 882);
        auto bar = [](float x, float y) { return RoundedBox(x, y, 72.5f, 441, 27, 436, 12); };
        // The shadow goes right and down, so the canvas is much wider than the bar, which spans
        // 45.5 to 99.5 of the 145 columns.
        c.Fill([&](float x, float y) { return bar(x - 4, y - 3); }, Shadow, 8);
        c.Fill(bar, GraphiteRim);
        c.Fill([&](float x, float y) { return bar(x, y) + 3; },
               [](float x, float) { return Mix(GraphiteTop, GraphiteBottom, (x - 46) / 53); });
        c.Fill(
            [](float x, float y) {
                return Capsule(x, y, {72.5f, 50}, {72.5f, 832}, 1.6f);
            },
            Rgb(0, 200, 200, 0.8f));
        // The marks run from row 70 to 70 + 56 * 13 = 798, in pairs that mirror each other about
        // the middle line at x = 72.5.
        for (int i = 0; i < 14; i++) {
            const float y = 70 + 56.0f * i;
            c.Fill(
                [=](float px, float py) {
                    return Capsule(px, py, {54, y}, {64, y}, 1.1f);
                },
                Rgb(110, 120, 136));
            c.Fill(
                [=](float px, float py) {
                    return Capsule(px, py, {81, y}, {91, y}, 1.1f);
                },
                Rgb(110, 120, 136));
        }
        Screw(c, 72.5f, 24, 6, 0.6f);
        Screw(c, 72.5f, 858, 6, 1.7f);
        w.Save(c, "gui/tabdivider.png");
    }
    {
        // A folder tab: its lower rows reach over the frame's top border.
        Canvas c(270, 120);
        // An inset trapezoid grown by the corner radius: rounded top corners.
        std::vector<Point> tab = {{12, 134}, {34, 18}, {236, 18}, {258, 134}};
        // Growing by 8 moves the top edge from row 18 to 10 and rounds its corners. The bottom
        // corners end up below row 120, outside the canvas, so the foot is cut straight with no
        // rim.
        auto rounded = [&](float x, float y) { return Polygon(x, y, tab) - 8; };
        c.Fill([&](float x, float y) { return rounded(x, y - 3); }, Shadow, 6);
        c.Fill(rounded, SteelRim);
        c.Fill([&](float x, float y) { return rounded(x, y) + 3; },
               Vertical(SteelTop, Rgb(196, 206, 220), 10, 120));
        // The light is at its strongest at the top edge, row 10, and has faded out by row 60.
        c.Fill([&](float x, float y) { return std::fabs(rounded(x, y) + 4.2f) - 0.8f; },
               [](float, float y) { return Rgb(255, 255, 255, 0.6f * Clamp01((60 - y) / 50)); });
        c.Fill([](float x, float y) { return Capsule(x, y, {70, 24}, {200, 24}, 2.2f); }, Cyan);
        w.Save(c, "gui/tabtab.png");
    }
    for (int cancel = 0; cancel < 2; cancel++)
        for (int bright = 0; bright < 2; bright++) {
            Canvas c(102, 106);
            // The dull versions share the graphite colours and differ in their mark alone; green
            // and red appear in the bright ones.
            const Colour top = bright ? (cancel ? Rgb(236, 96, 88) : Rgb(80, 214, 124)) : GraphiteTop;
            const Colour bottom = bright ? (cancel ? Rgb(150, 30, 34) : Rgb(24, 130, 62)) : GraphiteBottom;
            c.Fill([](float x, float y) { return Circle(x, y, 51, 56, 44); }, Shadow, 6);
            c.Fill([](float x, float y) { return Circle(x, y, 51, 53, 45); }, GraphiteRim);
            c.Fill([](float x, float y) { return Circle(x, y, 51, 53, 41.5f); },
                   Vertical(top, bottom, 11, 95));
            const Colour mark = bright ? White : Rgb(170, 180, 194);
            if (cancel)
                c.Fill(
                    [](float x, float y) {
                        return std::min(Capsule(x, y, {35, 37}, {67, 69}, 6),
                                        Capsule(x, y, {35, 69}, {67, 37}, 6));
                    },
                    mark);
            else
                c.Fill(
                    [](float x, float y) {
                        // As one polyline the tick has a round joint at its corner, (45, 69), with
                        // no overlap or notch.
                        return Stroke(x, y, {{31, 55}, {45, 69}, {72, 38}}, 12);
                    },
                    mark);
            std::string name =
                std::string("gui/tab") + (cancel ? "cancel" : "ok") + (bright ? "bright" : "dull") + ".png";
            w.Save(c, name);
        }
}

void Misc(Writer& w) {
    {
        // The tutorial's info box: a green terminal in a steel bezel.
        Canvas c(620, 384);
        Plate(c, 6, 6, 614, 378, 26, SteelTop, SteelBottom, SteelRim, 3);
        auto screen = [](float x, float y) { return RoundedBox(x, y, 310, 200, 284, 164, 16); };
        c.Fill([&](float x, float y) { return screen(x, y) - 3; }, GraphiteRim);
        // The screen colours are slightly transparent but lie over the opaque bezel, so the saved
        // pixels there are opaque.
        c.Fill(screen, [](float x, float y) {
            // Scaled by the screen's half sizes, r is 0 in the centre, 1 at the middle of a side
            // and about 1.4 towards the corners, where Mix holds it at the dark colour.
            const float r = std::hypot((x - 310) / 284, (y - 200) / 164);
            Colour base = Mix(Rgb(10, 34, 18, 0.96f), Rgb(2, 10, 5, 0.97f), r);
            // One row in three is darkened by 30 percent for the scan lines; Shade leaves the
            // alpha as it is.
            if (static_cast<int>(y) % 3 == 0) base = Shade(base, 0.7f);
            return base;
        });
        // The header: three lamps and a rule.
        const Colour lamps[3] = {Rgb(255, 90, 70), Rgb(255, 206, 60), Rgb(70, 230, 110)};
        for (int i = 0; i < 3; i++)
            c.Fill([=](float x, float y) { return Circle(x, y, 32 + 18.0f * i, 20, 5.5f); }, lamps[i]);
        c.Fill([](float x, float y) { return Capsule(x, y, {100, 20}, {588, 20}, 1.3f); }, Rgb(60, 70, 84));
        c.Fill([&](float x, float y) { return std::fabs(screen(x, y) + 2) - 1.5f; }, Rgb(0, 230, 0, 0.25f));
        w.Save(c, "misc/infowindow.png");
    }
    {
        // A CRT overlay: faint scan lines and a dark vignette, see-through in the middle.
        Canvas c(1920, 1080);
        // A constant distance of -1 means full coverage, so the whole canvas is filled and the
        // paint alone decides what shows.
        c.Fill([](float, float) { return -1.0f; },
               [](float x, float y) {
                   const float r = std::hypot((x - 960) / 960, (y - 540) / 540);
                   // The vignette starts at r = 0.75. It reaches an alpha of about 0.27 at the
                   // middle of an edge and about 0.71 in the corners.
                   float a = 0.75f * Clamp01((r - 0.75f) / 0.7f);
                   // Two rows in four get a little more alpha. Between them the middle of the
                   // screen stays fully clear.
                   if (static_cast<int>(y) % 4 < 2) a += 0.06f;
                   return Rgb(0, 8, 0, Clamp01(a));
               });
        w.Save(c, "misc/crt.png");
    }
    {
        // Nothing is drawn: a new canvas is transparent, so this saves one clear pixel.
        Canvas c(1, 1);
        w.Save(c, "misc/clear.png");
    }
}

void Expanders(Writer& w) {
    for (int minus = 0; minus < 2; minus++)
        for (int bright = 0; bright < 2; bright++) {
            Canvas c(25, 25);
            const Colour rim = bright ? CyanBright : Rgb(150, 150, 150);
            c.Fill([](float x, float y) { return RoundedBox(x, y, 12.5f, 12.5f, 11, 11, 4); }, rim);
            c.Fill([](float x, float y) { return RoundedBox(x, y, 12.5f, 12.5f, 9, 9, 2.5f); },
                   bright ? Rgb(0, 90, 100) : Rgb(36, 40, 48));
            const Colour mark = bright ? White : Rgb(170, 170, 170);
            c.Fill([](float x, float y) { return Capsule(x, y, {7.5f, 12.5f}, {17.5f, 12.5f}, 1.7f); }, mark);
            // The plus is the minus with an upright bar of the same length added, so the two marks
            // line up when one replaces the other.
            if (!minus)
                c.Fill(
                    [](float x, float y) {
                        return Capsule(x, y, {12.5f, 7.5f}, {12.5f, 17.5f}, 1.7f);
                    },
                    mark);
            std::string name = std::string("gui/expand") + (minus ? "minus" : "plus") +
                               (bright ? "bright" : "dull") + ".png";
            w.Save(c, name);
        }
}

} // namespace

// Goes on after a failed save, so one bad image does not keep the others from being written; the
// failure shows in the result. A folder that cannot be created ends the run before anything is
// drawn.
int GenerateGuiImages(const std::string& sourceDir) {
    Writer w;
    w.root = std::filesystem::path(sourceDir) / "config/graphics";
    for (const char* dir : {"gui", "hud", "misc"}) {
        std::error_code error;
        // A folder that exists already is not an error here, so the generator can be run again
        // over its earlier output.
        std::filesystem::create_directories(w.root / dir, error);
        if (error) {
            std::fprintf(stderr, "makeassets: unable to create %s\n", (w.root / dir).string().c_str());
            return 0;
        }
    }
    // The functions share nothing but w and draw on canvases of their own, so their order does not
    // matter.
    Buttons(w);
    Toggles(w);
    SliderParts(w);
    ListEntry(w);
    TitleLogo(w);
    Crosshairs(w);
    Gauge(w);
    BlockSelectFrame(w);
    NamePanels(w);
    RotationIcons(w);
    Temperature(w);
    Lamps(w);
    Tabs(w);
    Misc(w);
    Expanders(w);
    return w.ok ? 1 : 0;
}
