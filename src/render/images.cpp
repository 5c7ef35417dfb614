// PNG and TGA loading; see images.h.
#include "render/images.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <png.h>

#include "core/log.h"

namespace {

enum PngResult { PngOk, PngFailed, PngTooLarge };

// One PNG being read. Everything allocated while reading is kept here so that the caller frees it
// also after a libpng error.
struct PngJob {
    png_structp Png;
    png_infop Info;
    FILE* File;
    size_t Capacity;
    png_uint_32 Width, Height;
    int ColorType;
    png_bytep RowData;
    png_bytepp RowPointers;
};

// libpng reports errors by calling this, which returns to the setjmp of ReadPngRows.
// Metadata chunks read whole into memory: the texts, the suggested palette and the Exif data.
const png_byte IgnoredPngChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0eXIf";
constexpr int IgnoredPngChunkCount = 5;

[[noreturn]] void PngErrorHandler(png_structp png, png_const_charp) {
    longjmp(png_jmpbuf(png), 1);
}
void PngWarningHandler(png_structp, png_const_charp) {}

// Reads the rows of the image after its signature, every sample as one byte. No object with a
// destructor may live here: a libpng error leaves this function through longjmp.
PngResult ReadPngRows(PngJob* job) {
    if (setjmp(png_jmpbuf(job->Png))) return PngFailed;
    png_init_io(job->Png, job->File);
    png_set_sig_bytes(job->Png, 8);
    png_read_info(job->Png, job->Info);
    job->Width = png_get_image_width(job->Png, job->Info);
    job->Height = png_get_image_height(job->Png, job->Info);
    if (static_cast<uint64_t>(job->Width) * job->Height * 4 > job->Capacity) return PngTooLarge;

    // Low bit depths become 8 bits, palettes and transparency chunks become channels, and
    // 16-bit channels are cut to their high byte.
    png_set_packing(job->Png);
    png_set_expand(job->Png);
    png_set_strip_16(job->Png);
    png_set_interlace_handling(job->Png);
    png_read_update_info(job->Png, job->Info);
    size_t rowBytes = png_get_rowbytes(job->Png, job->Info);
    job->ColorType = png_get_color_type(job->Png, job->Info);

    job->RowData = static_cast<png_bytep>(malloc(rowBytes * job->Height + 1));
    job->RowPointers = static_cast<png_bytepp>(malloc(sizeof(png_bytep) * job->Height + 1));
    if (!job->RowData || !job->RowPointers) return PngFailed;
    for (png_uint_32 y = 0; y < job->Height; y++)
        job->RowPointers[y] = job->RowData + y * rowBytes;
    png_read_image(job->Png, job->RowPointers);
    png_read_end(job->Png, nullptr);
    return PngOk;
}

// Writes the rows read into buffer as RGBA.
void ConvertPngRows(const PngJob& job, uint8_t* buffer) {
    uint8_t* out = buffer;
    for (png_uint_32 y = 0; y < job.Height; y++) {
        const png_byte* in = job.RowPointers[y];
        for (png_uint_32 x = 0; x < job.Width; x++, out += 4) {
            switch (job.ColorType) {
            case PNG_COLOR_TYPE_GRAY:
                out[0] = out[1] = out[2] = in[x];
                out[3] = 255;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                out[0] = out[1] = out[2] = in[2 * x];
                out[3] = in[2 * x + 1];
                break;
            case PNG_COLOR_TYPE_RGB:
                out[0] = in[3 * x];
                out[1] = in[3 * x + 1];
                out[2] = in[3 * x + 2];
                out[3] = 255;
                break;
            default: // RGBA
                out[0] = in[4 * x];
                out[1] = in[4 * x + 1];
                out[2] = in[4 * x + 2];
                out[3] = in[4 * x + 3];
                break;
            }
        }
    }
}

} // namespace

int LoadPNG(uint8_t* buffer, size_t capacity, const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        Error("Unable to open png file");
        InfoS("Image file:", path);
        return 0;
    }
    png_byte signature[8];
    if (fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        fclose(file);
        return 0;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
    if (!png) {
        fclose(file);
        return Error("Cannot create png Read Struct. PNG Library error?");
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        fclose(file);
        return Error("Cannot create png Info Struct. PNG Library error?");
    }
    // libpng holds each of these chunks whole in memory at the length the file claims, and only
    // warns when that length is absurd: a damaged length made it ask for 1.5 GiB for one text
    // chunk before finding the file too short. The game uses none of them, so they are skipped
    // unread.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IgnoredPngChunks, IgnoredPngChunkCount);
    PngJob job{png, info, file, capacity, 0, 0, 0, nullptr, nullptr};
    PngResult result = ReadPngRows(&job);
    if (result == PngOk) ConvertPngRows(job, buffer);
    free(job.RowPointers);
    free(job.RowData);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    if (result == PngTooLarge) return Error("PNG image is larger than its buffer");
    if (result == PngFailed) return Error("PNG IO error");
    return 1;
}

int LoadTGA(uint8_t* buffer, size_t capacity, const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        Error("Unable to open tga file");
        InfoS("Image file:", path);
        return 0;
    }
    uint8_t header[12], size[6];
    if (fread(header, 1, sizeof header, file) != sizeof header) {
        fclose(file);
        return Error("Unable to read tga header");
    }
    if (fread(size, 1, sizeof size, file) != sizeof size) {
        fclose(file);
        return Error("Unable to read more of tga header");
    }
    uint32_t width = size[0] | size[1] << 8, height = size[2] | size[3] << 8, bits = size[4];
    if (bits != 24 && bits != 32) {
        fclose(file);
        return Error("Wrong TGA bits per pixel. I need 24 or 32.");
    }
    uint32_t pixelBytes = bits / 8;
    size_t bytes = static_cast<size_t>(width) * height * pixelBytes;
    if (bytes > capacity) {
        fclose(file);
        return Error("TGA image is larger than its buffer");
    }
    if (fread(buffer, 1, bytes, file) != bytes) {
        fclose(file);
        return Error("Cannot read in image data");
    }
    for (size_t i = 0; i < bytes; i += pixelBytes) {
        uint8_t blue = buffer[i];
        buffer[i] = buffer[i + 2];
        buffer[i + 2] = blue;
    }
    fclose(file);
    return 1;
}
