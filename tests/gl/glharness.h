// Shared pieces of the GL tests: each test runs in its own process under its own X server (see
// scripts/xvfb-run-private), in a fresh temporary directory that holds the game's shaders and
// six small star images, with default options and a 640 x 480 window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testutil.h"

struct Rgba {
    uint8_t R, G, B, A;
    bool operator==(const Rgba& other) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& pixel);

// Writes an RGBA image (rows top-down) as a PNG.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

class GLTest : public TempDirTest {
  protected:
    void SetUp() override;
    // Writes a square star image of one colour into config/graphics/stars/stars<n>.png (16 pixels
    // a side unless told).
    void WriteStarImage(int n, Rgba colour, int side = 16);
    // Reads the whole viewport back and saves it under the build tree as <suite>.<test>[-tag].png
    // (rows top-down and opaque, as a person sees the window).
    void ReadFrame(const std::string& tag = "");
    // A pixel of the last frame read, in window coordinates with y going down from the top row.
    Rgba Pixel(int x, int y) const;
    // Uploads voxel instances straight into the GPU buffers: 4 floats and 4 bytes each, with the
    // face records of voxels that have nothing covered.
    void UploadInstances(const std::vector<float>& locations, const std::vector<uint8_t>& colours);
    // The log written so far.
    std::string Log() const;

    int frameWidth_ = 0, frameHeight_ = 0;
    std::vector<uint8_t> frame_; // bottom-up rows, as GL gives them
};
