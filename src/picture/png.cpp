// PNG files for pictures; see png.h.
#include "picture/png.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include <png.h>

#include "core/log.h"

namespace {

// Writes the PNG stream into an open file; false on a libpng error.
bool WriteStream(FILE* f, int width, int height, int channels, const uint8_t* pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a failure by jumping back to this setjmp, which then returns non-zero, so
    // every later libpng error in this function ends in this one clean-up. The jump target has to
    // be set before the first call that can fail. The destroy call also copes with the null
    // pointers left by a failed creation.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding, and the offset is computed in size_t so that a large
    // picture cannot overflow an int.
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    for (int y = 0; y < height; y++)
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

int WritePngFile(const char* path, int width, int height, int channels, const uint8_t* pixels) {
    if (width < 1 || height < 1 || (channels != 3 && channels != 4))
        return Error(std::string("Cannot write the picture ") + path + ": bad size");
    // Being in the target's folder keeps the rename within one file system; the process id keeps
    // two processes from sharing a temporary file.
    const std::string temporary = std::string(path) + ".tmp-" + std::to_string(getpid());
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return Error(std::string("Cannot write the picture ") + path);
    const bool written = WriteStream(f, width, height, channels, pixels);
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show here and the
    // result counts as much as libpng's.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        return Error(std::string("Cannot write the picture ") + path);
    }
    return 1;
}

int WritePicturePng(const char* path, const Picture& picture) {
    return WritePngFile(path, picture.Width, picture.Height, 4, picture.Rgba.data());
}
