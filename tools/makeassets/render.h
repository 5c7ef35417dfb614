// The contact sheets' pictures of the generated models: a volume of coloured voxels (one or more
// placed blocks) drawn from above the +x, +y, +z corner by the game library's picture renderer
// (picture/raymarch, the renderer of shiptool render) into an RGB image, with the outlines of
// the placed blocks' cells where nothing covers them, and written as PNG by the library's
// writer. A tiny digit font labels the pictures.
// Depends on voxel.h, orientation.h, catalogue.h and the library's picture/ folder.
#pragma once

#include "catalogue.h"
#include "voxel.h"

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A box of resolved voxel colours, nx x ny x nz, with the block cells it holds (for frames).
struct Volume {
    int nx = 0, ny = 0, nz = 0;
    std::vector<Rgba> c;
    std::vector<int> cells; // x, y, z of every placed block's cell, in block units
    Volume(int x, int y, int z) : nx(x), ny(y), nz(z), c(static_cast<size_t>(x) * y * z) {}
    Rgba& At(int x, int y, int z) { return c[(static_cast<size_t>(z) * ny + y) * nx + x]; }
    const Rgba& At(int x, int y, int z) const { return c[(static_cast<size_t>(z) * ny + y) * nx + x]; }
};

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    Image(int width, int height, uint8_t r, uint8_t g, uint8_t b);
    void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b);
};

// The colour a model voxel shows with the given material: material voxels (alpha 254) take the
// material's colour times their brightness and its opacity; others keep their own.
Rgba ResolveVoxel(Voxel v, const MaterialLine& material);
// Places a model as the block at cell (cx, cy, cz) of the volume, turned by Rotation and Spin.
void PlaceBlock(Volume& vol, const Model& m, const MaterialLine& material, int cx, int cy, int cz,
                int rotation, int spin);
// Draws the volume centred in the rectangle (x0, y0, w, h) of the image, scale pixels per voxel.
// Pixels where no voxel is seen show the faint outlines of the placed blocks' cells.
void RenderVolume(const Volume& vol, Image& img, int x0, int y0, int w, int h, float scale);
// Draws digits (and '-', ':', ',', ' ') with a 3 x 5 font, each font pixel size x size.
void DrawDigits(Image& img, int x, int y, const std::string& text, int size, uint8_t r, uint8_t g, uint8_t b);
// Writes the image as an 8-bit RGB PNG; 0 with a message on failure.
int WritePng(const std::string& path, const Image& img);
