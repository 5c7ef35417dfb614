// PNG files for the generated images and the contact sheets. Depends on libpng.
#pragma once

#include <cstdint>
#include <string>

// Writes width × height pixels of `channels` bytes each (3: RGB, 4: RGBA), rows top first.
// Returns 1 on success, 0 on failure (with a message on stderr).
int WritePngPixels(const std::string& path, int width, int height, int channels, const uint8_t* pixels);
