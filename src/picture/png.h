// PNG files for pictures: 8-bit RGB or RGBA through libpng's write structures, written to a
// temporary file beside the target and renamed over it, so a failed write leaves an old file
// whole. Depends on core/log and libpng.
#pragma once

#include <cstdint>

#include "picture/raymarch.h"

// Writes width x height pixels of channels bytes each (3 RGB, 4 RGBA), rows top first. 1 written;
// 0 after an error naming the path.
int WritePngFile(const char* path, int width, int height, int channels, const uint8_t* pixels);
// The same for a picture (RGBA).
int WritePicturePng(const char* path, const Picture& picture);
