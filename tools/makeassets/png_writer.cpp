// PNG files through libpng's write structures; see png_writer.h.
#include "png_writer.h"

#include <cstdio>

#include <png.h>

int WritePngPixels(const std::string& path, int width, int height, int channels, const uint8_t* pixels) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "makeassets: unable to write %s\n", path.c_str());
        return 0;
    }
    // With null handlers libpng uses its own, which print the message and jump to the setjmp
    // point.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Any libpng error further down lands here again, so this one branch cleans up for both failed
    // creation and failed writing. png and info are not changed after setjmp, so their values
    // survive the jump.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "makeassets: PNG error writing %s\n", path.c_str());
        return 0;
    }
    png_init_io(png, f);
    // Any channel count other than 4 is declared as RGB.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding; size_t keeps large offsets from overflowing int.
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int y = 0; y < height; y++)
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "makeassets: unable to finish %s\n", path.c_str());
        return 0;
    }
    return 1;
}
