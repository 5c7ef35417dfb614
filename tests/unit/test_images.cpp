// PNG and TGA loading: every PNG colour type comes out as RGBA, TGA keeps its pixel size with the
// channels turned to RGB(A), images larger than the buffer and broken files are refused with
// their messages, and nothing is written past the buffer.
#include <vector>

#include <gtest/gtest.h>

#include "core/log.h"
#include "render/images.h"
#include "testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The fixtures' pixels, rows top-down (see tests/fixtures/images/README).
const Bytes Rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 10, 20, 30};
// Entry i belongs to the pixel whose colour starts at Rgb[3 * i], so these arrays must keep six
// entries and the same order as Rgb.
const uint8_t Alpha[6] = {255, 128, 0, 64, 255, 200};
const uint8_t Grey[6] = {0, 85, 170, 255, 30, 200};

// Takes six alpha values and returns 24 bytes. Pixel 3, for instance, joins Rgb[9] to Rgb[11] with
// alpha[3], which gives 255, 255, 255, 64 for Alpha.
Bytes WithAlpha(const uint8_t* alpha) {
    Bytes out;
    for (int i = 0; i < 6; i++)
        out.insert(out.end(), {Rgb[3 * i], Rgb[3 * i + 1], Rgb[3 * i + 2], alpha[i]});
    return out;
}

// A null alpha means opaque. The cast on 255 keeps the conditional a uint8_t; a plain 255 would
// make it an int, which the braces refuse as a narrowing conversion.
Bytes Greys(const uint8_t* grey, const uint8_t* alpha) {
    Bytes out;
    for (int i = 0; i < 6; i++)
        out.insert(out.end(), {grey[i], grey[i], grey[i], alpha ? alpha[i] : uint8_t(255)});
    return out;
}

class ImagesTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        InitErrorSystem();
    }
    // Loads a file into a buffer of the given capacity with a guard area behind it, which must stay
    // untouched. Returns the loader's result; the loaded bytes are in out.
    int Load(int (*loader)(uint8_t*, size_t, const char*), const std::string& path, size_t capacity,
             Bytes* out) {
        // The part the loader may use is filled with 0xEE too, so a test can tell that a refused
        // image left it untouched and a short write shows up in a comparison.
        Bytes buffer(capacity + 64, 0xEE);
        int result = loader(buffer.data(), capacity, path.c_str());
        for (size_t i = capacity; i < buffer.size(); i++)
            EXPECT_EQ(buffer[i], 0xEE) << "written past the buffer";
        // Dropping the guard leaves exactly capacity bytes, so callers can compare the whole
        // vector with the expected pixels.
        buffer.resize(capacity);
        *out = buffer;
        return result;
    }
};

TEST_F(ImagesTest, PngOfEveryColourTypeBecomesRgba) {
    const uint8_t opaque[6] = {255, 255, 255, 255, 255, 255};
    const uint8_t paletteAlpha[6] = {255, 255, 0, 255, 255, 0};
    const uint8_t bits[6] = {0, 255, 0, 255, 255, 0};
    // The colour map keeps no colour for its fully transparent entries: they are white.
    Bytes palette = WithAlpha(paletteAlpha);
    // Pixels 2 and 5 have alpha 0 above. Only three bytes are filled, so pixel 2 goes from 0, 0,
    // 255, 0 to 255, 255, 255, 0.
    for (int i : {2, 5})
        std::fill_n(&palette[4 * i], 3, 255);
    // One byte is expected for each 16-bit sample. The three channels are equal in each pixel, so
    // Greys can build the result.
    const uint8_t highBytes[6] = {0x12, 0xAB, 0xFF, 0x00, 0x7F, 0x00};
    struct Case {
        const char* file;
        Bytes expected;
    } cases[] = {
        {"rgb.png", WithAlpha(opaque)},
        {"rgba.png", WithAlpha(Alpha)},
        {"palette.png", palette},
        {"grey.png", Greys(Grey, nullptr)},
        {"greyalpha.png", Greys(Grey, Alpha)},
        {"grey1bit.png", Greys(bits, nullptr)},
        {"rgb16bit.png", Greys(highBytes, nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes pixels;
        // The capacity of 24 is exactly 6 pixels of 4 bytes; together with the refusal at 23 bytes
        // further down, this pins the limit from both sides.
        ASSERT_EQ(Load(LoadPNG, Fixture(std::string("images/") + c.file).string(), 24, &pixels), 1)
            << ReadFile("errors.txt");
        EXPECT_EQ(pixels, c.expected);
    }
    EXPECT_EQ(ReadFile("errors.txt").find("*ERR"), std::string::npos);
}

TEST_F(ImagesTest, InterlacedPngIsReadInRowOrder) {
    Bytes pixels;
    ASSERT_EQ(Load(LoadPNG, Fixture("images/interlaced.png").string(), 100, &pixels), 1);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 5; x++) {
            // The 5 x 5 image takes 100 bytes. Pixel (3, 2) starts at (2 * 5 + 3) * 4 = 52 and
            // must be 150, 100, 100, 255, so a misplaced row or column changes the values.
            const uint8_t* p = &pixels[(y * 5 + x) * 4];
            EXPECT_EQ(Bytes(p, p + 4), (Bytes{uint8_t(50 * x), uint8_t(50 * y), uint8_t(20 * (x + y)), 255}))
                << x << "," << y;
        }
}

TEST_F(ImagesTest, TgaKeepsItsPixelSizeInRgbOrder) {
    Bytes pixels;
    // 18 bytes are 6 pixels of 3: unlike the PNG loader, this one adds no alpha to a 24-bit image.
    ASSERT_EQ(Load(LoadTGA, Fixture("images/rgb24.tga").string(), 18, &pixels), 1);
    EXPECT_EQ(pixels, Rgb);
    ASSERT_EQ(Load(LoadTGA, Fixture("images/rgba32.tga").string(), 24, &pixels), 1);
    EXPECT_EQ(pixels, WithAlpha(Alpha));

    // A 2 x 2 24-bit image fills exactly 12 bytes, in the order the file stores its rows.
    std::string tga(18, '\0');
    // In the TGA header byte 2 is the image type, 2 being uncompressed true colour. Bytes 12 and
    // 14 are the low bytes of width and height, and byte 16 is the bits per pixel.
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 24;
    const uint8_t bgr[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    tga.append(reinterpret_cast<const char*>(bgr), sizeof bgr);
    WriteFile("small.tga", tga);
    ASSERT_EQ(Load(LoadTGA, "small.tga", 12, &pixels), 1);
    EXPECT_EQ(pixels, (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
}

TEST_F(ImagesTest, ImageLargerThanTheBufferIsRefused) {
    struct Case {
        int (*loader)(uint8_t*, size_t, const char*);
        const char* file;
        size_t capacity; // one byte short
        const char* message;
    } cases[] = {
        {LoadPNG, "rgba.png", 23, "*ERR: PNG image is larger than its buffer \n"},
        {LoadPNG, "rgb.png", 18,
         "*ERR: PNG image is larger than its buffer \n"}, // RGB still takes 4 bytes a pixel
        {LoadTGA, "rgb24.tga", 17, "*ERR: TGA image is larger than its buffer \n"},
        {LoadTGA, "rgba32.tga", 23, "*ERR: TGA image is larger than its buffer \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh log for each case keeps a message from an earlier case from satisfying this one.
        InitErrorSystem();
        Bytes pixels;
        EXPECT_EQ(Load(c.loader, Fixture(std::string("images/") + c.file).string(), c.capacity, &pixels), 0);
        // The size must be checked before the first pixel is stored, since even a partly filled
        // buffer fails here.
        EXPECT_EQ(pixels, Bytes(c.capacity, 0xEE)) << "nothing is written";
        EXPECT_NE(ReadFile("errors.txt").find(c.message), std::string::npos) << ReadFile("errors.txt");
    }
}

TEST_F(ImagesTest, BrokenFilesAreRefusedWithTheirMessages) {
    std::string png = ReadFile(Fixture("images/rgb.png"));
    // The closing IEND chunk takes 12 bytes, so cutting 30 also removes 18 bytes of what stands
    // before it.
    WriteFile("cut.png", png.substr(0, png.size() - 30));
    WriteFile("text.png", "this is not an image at all");
    std::string tga = ReadFile(Fixture("images/rgb24.tga"));
    WriteFile("cut.tga", tga.substr(0, tga.size() - 1));
    // The loader reports the header in two stages: 5 bytes fail the first, while 14 pass it and
    // fail the second.
    WriteFile("short.tga", tga.substr(0, 5));
    WriteFile("header.tga", tga.substr(0, 14));
    std::string sixteen = tga.substr(0, 18);
    // The twelve bytes added below are 6 pixels of 2 bytes, so the image data is complete and the
    // depth alone causes the refusal.
    sixteen[16] = 16;
    WriteFile("sixteen.tga", sixteen + std::string(12, '\x7f'));

    struct Case {
        int (*loader)(uint8_t*, size_t, const char*);
        const char* file;
        const char* message; // null: refused without a message
    } cases[] = {
        {LoadPNG, "missing.png", "*ERR: Unable to open png file \ninfo: Image file: missing.png \n"},
        {LoadPNG, "text.png", nullptr},
        {LoadPNG, "cut.png", "*ERR: PNG IO error \n"},
        {LoadTGA, "missing.tga", "*ERR: Unable to open tga file \ninfo: Image file: missing.tga \n"},
        {LoadTGA, "short.tga", "*ERR: Unable to read tga header \n"},
        {LoadTGA, "header.tga", "*ERR: Unable to read more of tga header \n"},
        {LoadTGA, "sixteen.tga", "*ERR: Wrong TGA bits per pixel. I need 24 or 32. \n"},
        {LoadTGA, "cut.tga", "*ERR: Cannot read in image data \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        InitErrorSystem();
        Bytes pixels;
        // 64 bytes are more than the 24 these six-pixel images could need, so the buffer size is
        // not what refuses them.
        EXPECT_EQ(Load(c.loader, c.file, 64, &pixels), 0);
        std::string log = ReadFile("errors.txt");
        if (c.message) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        } else {
            // Comparing the whole log, not searching it, proves that the refusal added no line
            // after the start-up one.
            EXPECT_EQ(log, "info: Error System Initialized \n");
        }
    }
}

} // namespace
