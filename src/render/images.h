// Image loading for textures: PNG through libpng (every colour type, always written as RGBA) and
// uncompressed true-colour TGA (24-bit as RGB, 32-bit as RGBA). Pixels go row after row, in the
// order the file stores them, into a buffer the caller owns; an image that does not fit in the
// buffer's capacity is refused before anything is written. Failures are reported through the log.
// Depends on core/log and libpng.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads a PNG into buffer as 4 bytes per pixel. 1 on success, 0 on failure.
int LoadPNG(uint8_t* buffer, size_t capacity, const char* path);
// Reads an uncompressed 24- or 32-bit TGA into buffer at its own pixel size, channels turned from
// BGR(A) into RGB(A). 1 on success, 0 on failure.
int LoadTGA(uint8_t* buffer, size_t capacity, const char* path);
