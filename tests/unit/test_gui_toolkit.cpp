// The GUI toolkit without a GL context: where each anchor puts an element and its label at two
// window sizes, the stable tilt of the plain button, hit rectangles (also widened by a long
// label), the hover scan, the font chosen by colour, button texts, and the style images' checks.
#include <cmath>
#include <cstring>

#include "gui/text.h"
#include "render/frame.h"
#include "unit/gui_fixture.h"

namespace {

using GuiToolkitTest = GuiTest;

// The table spells out the arithmetic for each anchor instead of bare results, so a failing row
// shows which term is off. Anchor 2 at 1920 measures x from the right edge and y from the bottom:
// 960 - 860 - 140.5 = -40.5 and 500 - 540 + 26.5 = -13.5, where 140.5 and 26.5 are half the
// element's size. Anchor 1 pins the centre to the left edge and leaves x to the label alone.
TEST_F(GuiToolkitTest, AnchorsPlaceTheElementAndItsLabel) {
    struct Case {
        int width, height;
        uint8_t anchor;
        float x, y;
        float centreX, centreY;
        int align;
        float labelX, labelY;
    } cases[] = {
        // Style 40 (281 x 53, label offset 30) at both window sizes.
        {1920, 1080, 0, 100, 50, 100, 50, 1, 100, 50},
        {1920, 1080, 2, -860, 500, 960 - 860 - 140.5f, 500 - 540 + 26.5f, 1, -860, 500},
        {1920, 1080, 3, 27, 50, 27 - 960 + 140.5f, 50 - 540 + 26.5f, 2, 27 - 960 + 281 - 30,
         50 - 540 + 53 / 3.0f},
        {1920, 1080, 4, 0, 0, 960 - 140.5f, 540 - 26.5f, 1, 960 - 850, 540 - 90},
        {1920, 1080, 5, 10, -20, 10 - 960 + 140.5f, 540 - 20 - 26.5f, 1, 10 - 960 + 200, 540 - 20 - 90},
        {1920, 1080, 1, 10, 20, -960, 20, 1, 10, 20},
        {960, 540, 0, 100, 50, 50, 25, 1, 50, 25},
        {960, 540, 2, -860, 500, 480 - 430 - 70.25f, 250 - 270 + 13.25f, 1, -430, 250},
        {960, 540, 3, 27, 50, 13.5f - 480 + 70.25f, 25 - 270 + 13.25f, 2, 13.5f - 480 + 140.5f - 15,
         25 - 270 + 26.5f / 3},
        {960, 540, 4, 0, 0, 480 - 70.25f, 270 - 13.25f, 1, 480 - 425, 270 - 45},
        {960, 540, 5, 10, -20, 5 - 480 + 70.25f, 270 - 10 - 13.25f, 1, 5 - 480 + 100, 270 - 10 - 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " anchor " << int(c.anchor));
        // Every length in the 960 rows is half of its 1920 row, because positions, sizes and label
        // offsets are all multiplied by this factor. The 1920-wide layout is therefore the unit in
        // which x, y and the style sizes are given.
        const float s = c.width / 1920.0f;
        // The 30 is the label offset and the 0 after it the requested tilt. Passing the window
        // size and the scale as arguments lets both sizes be checked without touching the window
        // state.
        ButtonLayout l = LayoutButton(NoButton, 281, 53, 40, c.anchor, c.x, c.y, 30, 0, c.width, c.height, s);
        EXPECT_FLOAT_EQ(l.CentreX, c.centreX);
        EXPECT_FLOAT_EQ(l.CentreY, c.centreY);
        EXPECT_FLOAT_EQ(l.Width, 281 * s);
        EXPECT_FLOAT_EQ(l.Height, 53 * s);
        EXPECT_EQ(l.Tilt, 0);
        // Anchors 0, 1 and 2 place the label by the offset rule, so their rows hold only the
        // label's starting point and their align column is not read. Anchors 3, 4 and 5 have label
        // positions of their own, and their rows hold the final values.
        if (c.anchor == 0 || c.anchor == 1 || c.anchor == 2) {
            // Offset 30: the label ends left of the element.
            EXPECT_EQ(l.LabelAlign, 2);
            // Half the element's width plus a fifth of the offset is taken off: 30 / 5 = 6. For
            // anchor 2 at 1920 that gives -860 - 140.5 - 6 = -1006.5.
            EXPECT_FLOAT_EQ(l.LabelX, c.labelX - 140.5f * s - 6 * s);
        } else {
            EXPECT_EQ(l.LabelAlign, c.align);
            EXPECT_FLOAT_EQ(l.LabelX, c.labelX);
        }
        EXPECT_FLOAT_EQ(l.LabelY, c.labelY);
    }
}

// The sign of the offset picks the side and a fifth of it is the gap: 120 puts the label 24 beyond
// the left edge, -60 puts it 12 beyond the right edge. Past 1000 in either direction the label is
// centred again and the excess moves it vertically, so 1010 means y + 10. Exactly 1000 still
// follows the side rule, with a gap of 200, which makes the limit itself worth two rows.
TEST_F(GuiToolkitTest, LabelOffsetsAroundTheElement) {
    struct Case {
        float offset;
        int align;
        float labelX, labelY; // at 1920 x 1080 for an element of 200 x 40 at (10, 20)
    } cases[] = {
        {0, 1, 10, 20},
        {120, 2, 10 - 100 - 24, 20},
        {-60, 0, 10 + 100 + 12, 20},
        {1010, 1, 10, 20 + 10},
        {-1010, 1, 10, 20 - 10},
        {1000, 2, 10 - 100 - 200, 20},
        {-1000, 0, 10 + 100 + 200, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ButtonLayout l = LayoutButton(NoButton, 200, 40, 23, 0, 10, 20, c.offset, 0, 1920, 1080, 1);
        EXPECT_EQ(l.LabelAlign, c.align);
        EXPECT_FLOAT_EQ(l.LabelX, c.labelX);
        EXPECT_FLOAT_EQ(l.LabelY, c.labelY);
    }
}

// The label size does not halve with the window: 29 becomes 25 while the element goes from 300 x
// 142 to 150 x 71. The reduction to pixels is a separate step in TextPixelSize.
TEST_F(GuiToolkitTest, LabelSizeAndFontSizeFollowTheScale) {
    ButtonLayout full = LayoutButton(0, 300, 142, 1, 0, 0, 0, 0, 0, 1920, 1080, 1);
    EXPECT_EQ(full.LabelSize, 29);
    ButtonLayout half = LayoutButton(0, 300, 142, 1, 0, 0, 0, 0, 0, 960, 540, 0.5f);
    EXPECT_EQ(half.LabelSize, 25);
    EXPECT_FLOAT_EQ(half.Width, 150);
    EXPECT_FLOAT_EQ(half.Height, 71);
    // TextPixelSize takes no window size, so the window has to be set before the call; 25 then
    // comes out as 11 pixels.
    SetWindow(960, 540);
    EXPECT_EQ(TextPixelSize(25), 11);
}

// A requested tilt of 0 still tilts style 1. The angle has to be computed from the button's data
// and not drawn anew, or a button would shake from frame to frame and the loop below would fail.
TEST_F(GuiToolkitTest, PlainButtonsTiltTheSameWayEveryFrame) {
    ButtonLayout first = LayoutButton(0, 300, 142, 1, 0, 0, 0, 0, 0, 1920, 1080, 1);
    EXPECT_GE(first.Tilt, -12);
    EXPECT_LE(first.Tilt, 12);
    // A zero angle would lie within the range too, so this rules out a layout that does not tilt
    // at all. A change to the tilt rule may need another index or position here, and likewise in
    // the check that two buttons differ.
    EXPECT_NE(first.Tilt, 0);
    for (int frame = 0; frame < 3; frame++)
        EXPECT_EQ(LayoutButton(0, 300, 142, 1, 0, 0, 0, 0, 0, 1920, 1080, 1).Tilt, first.Tilt);
    // The highlighted look keeps the tilt; another place or index gets its own.
    EXPECT_EQ(LayoutButton(0, 300, 142, 2, 0, 0, 0, 0, 0, 1920, 1080, 1).Tilt, first.Tilt);
    EXPECT_NE(LayoutButton(3, 300, 142, 1, 0, 0, -400, 0, 0, 1920, 1080, 1).Tilt, first.Tilt);
    // Style 23 takes the requested tilt as it is: 0 stays 0 and 7.5 stays 7.5.
    EXPECT_EQ(LayoutButton(0, 200, 40, 23, 0, 0, 0, 0, 0, 1920, 1080, 1).Tilt, 0);
    EXPECT_EQ(LayoutButton(0, 200, 40, 23, 0, 0, 0, 0, 7.5f, 1920, 1080, 1).Tilt, 7.5f);
    // RandomTilt is a marker, not an angle: it asks for the computed tilt in a style that would
    // otherwise stay straight. The result equals that of the 300 x 142 button although size and
    // style differ, so neither may enter the computation; index and position are the same in both
    // calls.
    const float random = LayoutButton(0, 200, 40, 23, 0, 0, 0, 0, RandomTilt, 1920, 1080, 1).Tilt;
    EXPECT_EQ(random, first.Tilt) << "the same stable rule";
}

// The 1024 x 768 window is not 16:9, which is what makes this case useful. Scaling a height of
// 1080 by 1024 / 1920 would give 576, so 768 can only come from the window's own height.
TEST_F(GuiToolkitTest, WholeWindowStyleCoversTheWindow) {
    ButtonLayout l =
        LayoutButton(NoButton, 1, 1, 71, 0, 0, 0, WholeWindowOffset, 0, 1024, 768, 1024 / 1920.0f);
    EXPECT_FLOAT_EQ(l.Width, 1024);
    EXPECT_FLOAT_EQ(l.Height, 768);
    EXPECT_FLOAT_EQ(l.CentreX, 0);
}

// Mouse x runs opposite to layout x, so a button at x = 100 is expected around -100. The second
// pass at half size checks that the rectangles follow the scale; the casts cut towards zero, as
// with b[3], where -202.5 becomes -202.
TEST_F(GuiToolkitTest, HitRectanglesInTheMirroredMouseSpace) {
    for (int width : {1920, 960}) {
        SCOPED_TRACE(width);
        SetWindow(width, width * 9 / 16);
        const float s = width / 1920.0f;
        // Empties the list so that the buttons take indices 0 to 4 again in the second pass; the
        // checks below rely on those indices.
        TearDownScreen();
        AssignButton(&QuorvaneGui, 23, 0, "ab", 100, 50, nullptr, 0);
        AssignButton(&QuorvaneGui, 27, 0, "A label much wider than its little button", -300, -100, nullptr,
                     0);
        AssignButton(&QuorvaneGui, 72, 0, "Expander group name", -690, 200, nullptr, 0);
        AssignButton(&QuorvaneGui, 3, 0, "Toggle with a long label on its left", 305, 350, nullptr, 0);
        AssignButton(&QuorvaneGui, 23, 0, "A name much longer than its list button", 300, -300, nullptr, 0);
        // Text widths and rectangles are filled in while drawing, so this has to come before the
        // checks read them.
        DrawUI();
        const Button* b = QuorvaneGui.Buttons;
        // A list button's name is drawn smaller until it fits inside the button, so its rectangle
        // is the button's own.
        EXPECT_GT(b[4].TextWidth, 50 * s);
        // The name has the button's 200 less 16 to fit into: 184 pixels at full size, 92 at half.
        EXPECT_LE(b[4].TextWidth, (200 - 16) * s);
        EXPECT_EQ(b[4].HitXMin, static_cast<int>((-300 - 100) * s));
        EXPECT_EQ(b[4].HitXMax, static_cast<int>((100 - 300) * s));
        EXPECT_GT(b[0].TextWidth, 0);
        // With a centre of 100 and a width of 200 the mirrored range is -200 to 0, at half size
        // -100 to 0. The y range keeps its sign: 30 to 70, then 15 to 35.
        EXPECT_EQ(b[0].HitXMin, static_cast<int>((-100 - 100) * s));
        EXPECT_EQ(b[0].HitXMax, static_cast<int>((100 - 100) * s));
        EXPECT_EQ(b[0].HitYMin, static_cast<int>((50 - 20) * s));
        EXPECT_EQ(b[0].HitYMax, static_cast<int>((50 + 20) * s));
        // A centred label wider than the button widens the rectangle to the label.
        ASSERT_GE(b[1].TextWidth, 200);
        // The rectangle is as wide as the average of label and button width doubled up around the
        // mirrored centre of 300. A label of 400 would give (400 + 200) / 2 = 300 to each side, so
        // 0 to 600 at full size. The formula holds only for a label at least as wide as the
        // button, hence the assertion before it.
        EXPECT_EQ(b[1].HitXMin, static_cast<int>((-(b[1].TextWidth + 200) / 2.0f + 300) * s));
        EXPECT_EQ(b[1].HitXMax, static_cast<int>(((b[1].TextWidth + 200) / 2.0f + 300) * s));
        // A label right of the element reaches into it on that side (x is mirrored).
        ASSERT_GE(b[2].TextWidth, 25);
        // The element is 25 wide, so its mirrored near edge is 690 - 12.5 = 677.5. At full size
        // the label's gap takes off 4 more and then the text width: a label of 100 gives 573. The
        // other edge stays at the element, 702.5 cut to 702.
        EXPECT_EQ(b[2].HitXMin, static_cast<int>(((690 - 12.5f) + 0.2f * -20 * s) * s - b[2].TextWidth));
        EXPECT_EQ(b[2].HitXMax, static_cast<int>((12.5f + 690) * s));
        // A label left of the element keeps the element's own width.
        EXPECT_EQ(b[3].HitXMin, static_cast<int>((-305 - 100) * s));
        EXPECT_EQ(b[3].HitXMax, static_cast<int>((100 - 305) * s));
    }
}

// Buttons 1 and 2 overlap on purpose. At full scale their mirrored ranges are -100 to 100 and -110
// to 90, so a mouse at x = -5 is inside both and only the list order decides.
TEST_F(GuiToolkitTest, HighlightLightsOnlyTheFirstButtonUnderTheMouse) {
    TearDownScreen();
    AssignButton(&QuorvaneGui, 27, 0, "decoration", 0, 0, nullptr, 0); // not interactive
    AssignButton(&QuorvaneGui, 23, 0, "lower", 0, 0, nullptr, 0);
    AssignButton(&QuorvaneGui, 23, 0, "upper", 10, 0, nullptr, 0);
    AssignButton(&QuorvaneGui, 23, 0, "apart", 0, 300, nullptr, 0);
    // Gives each button its rectangle before the flags are set by hand below.
    DrawUI();
    // Flags are set in advance to tell clearing apart from leaving alone: the decoration must keep
    // its 1, while buttons 2 and 3 must lose theirs.
    QuorvaneGui.Buttons[0].Highlighted = 1;
    QuorvaneGui.Buttons[2].Highlighted = 1;
    QuorvaneGui.Buttons[3].Highlighted = 1;
    QuorvaneGui.MouseX = -5, QuorvaneGui.MouseY = 0;
    HighlightButton();
    EXPECT_EQ(QuorvaneGui.Buttons[0].Highlighted, 1) << "decorations are not touched";
    EXPECT_EQ(QuorvaneGui.Buttons[1].Highlighted, 1);
    EXPECT_EQ(QuorvaneGui.Buttons[2].Highlighted, 0) << "an overlapping later button stays dark";
    EXPECT_EQ(QuorvaneGui.Buttons[3].Highlighted, 0) << "a button lit before the mouse jumped is cleared";
    // No button reaches y = 500, so the scan has to clear the lit one even though it finds no new
    // one to light.
    QuorvaneGui.MouseX = 0, QuorvaneGui.MouseY = 500;
    HighlightButton();
    EXPECT_EQ(QuorvaneGui.Buttons[1].Highlighted, 0);
    EXPECT_EQ(QuorvaneGui.Buttons[2].Highlighted, 0);
    EXPECT_EQ(QuorvaneGui.Buttons[3].Highlighted, 0);
    // Edges are outside: the rectangle is open.
    QuorvaneGui.MouseX = QuorvaneGui.Buttons[3].HitXMin, QuorvaneGui.MouseY = 300;
    // The mouse sits exactly on the left limit, with y inside the button. A comparison that
    // included the limit would light it.
    HighlightButton();
    EXPECT_EQ(QuorvaneGui.Buttons[3].Highlighted, 0);
}

TEST_F(GuiToolkitTest, ARebuiltScreenIsHitBeforeAnyFrameDrawsIt) {
    TearDownScreen();
    AssignButton(&QuorvaneGui, 23, 0, "first", 0, 0, nullptr, 0);
    DrawUI();
    QuorvaneGui.MouseX = 0, QuorvaneGui.MouseY = 0;
    HighlightButton();
    ASSERT_EQ(QuorvaneGui.Buttons[0].Highlighted, 1);
    // A copy is needed because the teardown and the new button overwrite this slot. Only the
    // numbers are compared later; the list gives up its text at teardown, so the copied text
    // pointer must not be read.
    const Button drawn = QuorvaneGui.Buttons[0];
    // The screen is rebuilt in place, as a click does, and no frame has drawn it yet.
    TearDownScreen();
    // Same style, text and place as before, so that the new rectangle can be compared with the
    // drawn one field by field.
    AssignButton(&QuorvaneGui, 23, 0, "first", 0, 0, nullptr, 0);
    AssignButton(&QuorvaneGui, 23, 0, "elsewhere", 0, 300, nullptr, 0);
    // There is deliberately no DrawUI before this call: the scan has to lay the new buttons out
    // itself. The mouse position is not set again either, so it must survive the teardown.
    HighlightButton();
    EXPECT_EQ(QuorvaneGui.Buttons[0].Highlighted, 1) << "the button under a still mouse is lit at once";
    EXPECT_EQ(QuorvaneGui.Buttons[1].Highlighted, 0);
    // The rectangle laid out from the list is the one drawing computes.
    EXPECT_EQ(QuorvaneGui.Buttons[0].TextWidth, drawn.TextWidth);
    EXPECT_EQ(QuorvaneGui.Buttons[0].HitXMin, drawn.HitXMin);
    EXPECT_EQ(QuorvaneGui.Buttons[0].HitXMax, drawn.HitXMax);
    EXPECT_EQ(QuorvaneGui.Buttons[0].HitYMin, drawn.HitYMin);
    EXPECT_EQ(QuorvaneGui.Buttons[0].HitYMax, drawn.HitYMax);
    // The mouse jumps to the other button and presses before any frame: that button acts.
    QuorvaneGui.MouseY = 300;
    HighlightButton();
    EXPECT_EQ(QuorvaneGui.Buttons[0].Highlighted, 0);
    EXPECT_EQ(QuorvaneGui.Buttons[1].Highlighted, 1);
}

// The colour is packed with red in the low byte, green in the next and blue above it. The terminal
// font needs green of at least 200 with red and blue both 0; the cases stand on each side of that
// limit and then add 1 to red and to blue.
TEST_F(GuiToolkitTest, GreenTerminalTextUsesTheTerminalFont) {
    EXPECT_TRUE(UsesTerminalFont(0 | (230 << 8)));
    EXPECT_TRUE(UsesTerminalFont(0 | (200 << 8)));
    EXPECT_FALSE(UsesTerminalFont(0 | (199 << 8)));
    EXPECT_FALSE(UsesTerminalFont(1 | (230 << 8)));
    EXPECT_FALSE(UsesTerminalFont(0 | (230 << 8) | (1 << 16)));
    const char* text = "Mixed WIDTHS of text";
    // RenderTextNew returns the width of the text. The two calls differ only in green, 230 against
    // 199, so unequal widths show that another font was used.
    const int terminal = RenderTextNew(text, 0, 0, 230 << 8, 0, 30);
    const int main = RenderTextNew(text, 0, 0, 199 << 8, 0, 30);
    EXPECT_GT(terminal, 0);
    EXPECT_GT(main, 0);
    EXPECT_NE(terminal, main);
    EXPECT_EQ(RenderTextNew(text, 0, 0, 230 << 8, 2, 30), terminal) << "alignment does not change the width";
    EXPECT_EQ(RenderTextNew("", 0, 0, 0, 1, 30), 0);
    EXPECT_LT(RenderTextNew(text, 0, 0, 0, 0, 15), main) << "a smaller size";
}

TEST_F(GuiToolkitTest, AssignButtonTakesALanguageLineOrALongEnoughText) {
    TearDownScreen();
    AssignButton(&QuorvaneGui, 1, 14, "ignored", 1, 2, nullptr, 7);
    AssignButton(&QuorvaneGui, 1, 0, "ok", 0, 0, nullptr, 0);
    AssignButton(&QuorvaneGui, 1, 0, "x", 0, 0, nullptr, 0);
    AssignButton(&QuorvaneGui, 1, 0, nullptr, 0, 0, nullptr, 0);
    ASSERT_EQ(QuorvaneGui.ButtonCount, 4);
    EXPECT_EQ(Text(0), "Line 14");
    EXPECT_EQ(QuorvaneGui.Buttons[0].X, 1);
    EXPECT_EQ(QuorvaneGui.Buttons[0].Y, 2);
    EXPECT_EQ(QuorvaneGui.Buttons[0].Argument, 7);
    EXPECT_EQ(Text(1), "ok");
    EXPECT_EQ(Text(2), "");
    EXPECT_EQ(Text(3), "");
    TearDownScreen();
    EXPECT_EQ(QuorvaneGui.ButtonCount, 0);
    EXPECT_EQ(QuorvaneGui.ScreenKind, 0);
    // Reads a slot beyond the current count on purpose: the teardown has to clear the entries and
    // not merely reset the counter.
    EXPECT_EQ(QuorvaneGui.Buttons[0].Text, nullptr);
    // A full list refuses more buttons instead of running past it.
    for (int i = 0; i < 300; i++)
        AssignButton(&QuorvaneGui, 23, 0, "many", 0, 0, nullptr, 0);
    // Of the 300 calls the first 255 fill the list and the other 45 leave it unchanged.
    EXPECT_EQ(QuorvaneGui.ButtonCount, 255);
    EXPECT_NE(Log().find("WARN: Too many buttons on one screen"), std::string::npos);
}

TEST_F(GuiToolkitTest, StartUpBuildsEveryStyleFromTheGeneratedImages) {
    EXPECT_EQ(Log().find("*ERR"), std::string::npos) << Log();
    // Compares the whole value, so any further flag set at start-up, such as a pending resize,
    // fails here.
    EXPECT_EQ(QuorvaneGui.GuiFlags, 1 | GuiAllowToggleBit);
    EXPECT_EQ(QuorvaneGui.ScrollOffset, 1);
    EXPECT_EQ(QuorvaneGui.Screen, 0);
    EXPECT_EQ(UIMode, 0);
    const ButtonStyle& one = QuorvaneGui.Styles[1];
    EXPECT_EQ(one.Width, 300);
    EXPECT_EQ(one.Height, 142);
    EXPECT_EQ(one.Interactive, StyleButton);
    // Beyond -1000 the label is centred and shifted by the excess, here y - 10, as the label
    // offset test shows.
    EXPECT_EQ(QuorvaneGui.Styles[59].TextOffset, -1010);
    EXPECT_EQ(QuorvaneGui.Styles[72].Interactive, StyleExpander);
    const ButtonStyle& overlay = QuorvaneGui.Styles[71];
    EXPECT_EQ(overlay.TextOffset, WholeWindowOffset);
    EXPECT_EQ(overlay.TextSize, 100);
    EXPECT_EQ(overlay.Interactive, StyleDecoration);
    EXPECT_EQ(overlay.TextColor[0], 74);
    EXPECT_EQ(QuorvaneGui.Styles[70].TextSize, 39);
    EXPECT_EQ(QuorvaneGui.Styles[70].TextColor[1], 230);
    // Styles are numbered from 1, and a width of 0 would mean a number in this range was never set
    // up. A new style past 75 needs the bound raised.
    for (int i = 1; i <= 75; i++) {
        SCOPED_TRACE(i);
        EXPECT_GT(QuorvaneGui.Styles[i].Width, 0);
    }
    EXPECT_NE(Log().find("info: Successfully loaded language file!"), std::string::npos);
}

TEST_F(GuiToolkitTest, AStyleImageLargerThanItsStyleIsRefused) {
    std::filesystem::create_directories("config/graphics-test");
    // The style paths are given relative to config. Without an overwrite option copy_file throws
    // if the target exists, so the test depends on starting without this file.
    std::filesystem::copy_file(Fixture("images/rgba.png"), "config/graphics-test/rgba.png");
    InitErrorSystem();
    InitButtonStyle(200, "graphics-test/rgba.png", 3, 2, 1, 2, 3, 1, 0, 30);
    EXPECT_EQ(Log().find("Could not load button"), std::string::npos) << Log();
    // One column less than the call before, with the same image: 3 x 2 is accepted and 2 x 2 is
    // refused. The refusal is only logged and does not stop the style from being registered.
    InitButtonStyle(201, "graphics-test/rgba.png", 2, 2, 1, 2, 3, 1, 0, 30);
    EXPECT_NE(Log().find("*ERR: Could not load button \n"), std::string::npos) << Log();
    EXPECT_EQ(QuorvaneGui.Styles[201].Width, 2) << "the style is still made";
    // The log has to start afresh here, or the message left by style 201 would satisfy the search
    // for 202.
    InitErrorSystem();
    InitButtonStyle(202, "graphics-test/missing.png", 4, 4, 1, 2, 3, 1, 0, 30);
    EXPECT_NE(Log().find("*ERR: Could not load button \n"), std::string::npos);
}

// The mode and the reticle are local copies, so the player's own state stays as it is, but the
// screen opened belongs to the shared QuorvaneGui. A return of 1 means the menu was opened; 0
// stands for closing as well as for both refusals, which is why the mode is checked each time.
TEST_F(GuiToolkitTest, ToggleUIModeFourCases) {
    Reticle reticle = CurrentPlayer.Reticle;
    std::atomic<UIModeKind> mode{UIModePlay};
    EXPECT_EQ(ToggleUIMode(&mode, &reticle), 1);
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(reticle.ReticleFlags & GuiOpenBit);
    EXPECT_EQ(QuorvaneGui.Screen, ScreenEscape);
    EXPECT_EQ(QuorvaneGui.ButtonCount, 5);

    EXPECT_EQ(ToggleUIMode(&mode, &reticle), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_FALSE(reticle.ReticleFlags & GuiOpenBit);

    mode = UIModeChat;
    EXPECT_EQ(ToggleUIMode(&mode, &reticle), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_NE(Log().find("WARN: Problem setting UI Mode"), std::string::npos);

    mode = UIModePlay;
    // Only the permission bit is removed. The cast is there because the operands are promoted to
    // int and the result has to go back into 16 bits.
    QuorvaneGui.GuiFlags = static_cast<uint16_t>(QuorvaneGui.GuiFlags & ~GuiAllowToggleBit);
    EXPECT_EQ(ToggleUIMode(&mode, &reticle), 0);
    EXPECT_EQ(mode, 0) << "switching is not allowed";
}

TEST_F(GuiToolkitTest, ResizeRequestIsTakenOnce) {
    EXPECT_FALSE(TakeResizeRequest());
    QuorvaneGui.GuiFlags |= GuiResizeBit;
    // Taking the request clears its bit, so one resize is handled once however often the function
    // is polled.
    EXPECT_TRUE(TakeResizeRequest());
    EXPECT_FALSE(TakeResizeRequest());
}

} // namespace

namespace {

// Without a window the game counts as not focused: the window watch asks for the escape menu,
// which the render thread's next HUD frame opens once.
TEST_F(GuiToolkitTest, LostFocusOpensTheEscapeMenuOnTheNextFrame) {
    ASSERT_EQ(UIMode, 0);
    ServeGuiRequests();
    EXPECT_EQ(UIMode, 0) << "nothing asked yet";
    GuiWatchWindow();
    EXPECT_EQ(UIMode, 0) << "the watch only asks";
    // The watch only leaves a request behind, and drawing the HUD is what serves it. Keeping the
    // two apart means the screen is built on the drawing side and not by the watch.
    DrawHUDHook();
    EXPECT_EQ(UIMode, 1);
    EXPECT_EQ(QuorvaneGui.Screen, ScreenEscape);
    EXPECT_TRUE(CurrentPlayer.Reticle.ReticleFlags & GuiOpenBit);
    GuiWatchWindow();
    // A request left by the second watch would toggle the menu shut again here.
    ServeGuiRequests();
    EXPECT_EQ(UIMode, 1) << "in GUI mode the watch does nothing";
    // Back to play mode by hand. If the first request were still pending, the call below would
    // open the menu once more.
    ToggleUIMode(&UIMode, &CurrentPlayer.Reticle);
    ServeGuiRequests();
    EXPECT_EQ(UIMode, 0) << "the request was served once";
}

} // namespace
