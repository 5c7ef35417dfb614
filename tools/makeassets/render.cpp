// The contact-sheet renderer (see render.h).
#include "render.h"
#include "orientation.h"
#include "picture/png.h"
#include "picture/raymarch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// View: looking down from the +x, +y, +z side, screen right along +x -z, screen up mostly +y.
const PictureCamera kCamera = CameraLooking(-1.0, -1.05, -1.3);

// The volume as a scene of blocks of 16 x 16 x 16 voxels for the library's renderer.
class VolumeScene : public PictureScene {
  public:
    // Only a reference is kept, so the volume must outlive the scene.
    explicit VolumeScene(const Volume& vol) : vol_(vol) {}
    int EmptyBox(int, int, int) const override { return 0; }
    uint8_t VoxelAlpha(int x, int y, int z, int vx, int vy, int vz) const override {
        const int gx = 16 * x + vx, gy = 16 * y + vy, gz = 16 * z + vz;
        // The block count is rounded up, so the last block can reach past the volume: with nx = 20
        // there are two blocks, and x from 20 to 31 counts as empty.
        if (gx >= vol_.nx || gy >= vol_.ny || gz >= vol_.nz) return 0;
        return vol_.At(gx, gy, gz).a;
    }
    PictureColor VoxelColor(int x, int y, int z, int vx, int vy, int vz) const override {
        const Rgba& c = vol_.At(16 * x + vx, 16 * y + vy, 16 * z + vz);
        return {c.r, c.g, c.b, c.a};
    }
    PictureColor BlockColor(int, int, int) const override { return {}; }

  private:
    const Volume& vol_;
};

double Dot(const double a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void DrawLine(Image& img, std::vector<uint8_t>& hit, float x0, float y0, float x1, float y1, uint8_t shade) {
    // One step more than the longer side leaves no gaps in the line and keeps the division below
    // from being by zero, even when both ends coincide.
    int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
        float t = static_cast<float>(i) / steps;
        int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t)),
            y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
        // The bounds are tested first, as hit has just one entry per image pixel.
        if (x < 0 || y < 0 || x >= img.w || y >= img.h || hit[static_cast<size_t>(y) * img.w + x]) continue;
        img.Set(x, y, shade, shade, static_cast<uint8_t>(shade + 8));
    }
}
} // namespace

Image::Image(int width, int height, uint8_t r, uint8_t g, uint8_t b)
    : w(width), h(height), rgb(static_cast<size_t>(width) * height * 3) {
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
}

void Image::Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Pixels outside the image are dropped, so callers may draw across its edges.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    size_t i = (static_cast<size_t>(y) * w + x) * 3;
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
}

Rgba ResolveVoxel(Voxel v, const MaterialLine& material) {
    if (v.a == 0) return {};
    // This alpha value marks a voxel that takes the material's colour, with red as its brightness
    // and 0 standing for 0.4. For a material red of 200, v.r = 128 gives 100 and v.r = 0 gives 80.
    // Opacity is held to at least 1, since alpha 0 would make the voxel empty.
    if (v.a == kMaterialAlpha) {
        float f = v.r == 0 ? 0.4f : v.r / 255.0f;
        return {static_cast<uint8_t>(material.red * f), static_cast<uint8_t>(material.green * f),
                static_cast<uint8_t>(material.blue * f),
                static_cast<uint8_t>(std::clamp(material.opacity, 1, 255))};
    }
    return {v.r, v.g, v.b, v.a};
}

void PlaceBlock(Volume& vol, const Model& m, const MaterialLine& material, int cx, int cy, int cz,
                int rotation, int spin) {
    for (int z = 0; z < kModelSize; ++z)
        for (int y = 0; y < kModelSize; ++y)
            for (int x = 0; x < kModelSize; ++x) {
                // Walking over cell positions rather than model voxels fills the whole cell, so
                // empty model voxels also overwrite what was there before.
                int i = ReturnVLoc(x, y, z, rotation, spin);
                int wx = cx * kModelSize + x, wy = cy * kModelSize + y, wz = cz * kModelSize + z;
                if (i < 0 || wx >= vol.nx || wy >= vol.ny || wz >= vol.nz) continue;
                vol.At(wx, wy, wz) = ResolveVoxel(m.v[i], material);
            }
    // Cells are kept as a flat run of three numbers each, which RenderVolume reads back to draw
    // the outlines.
    vol.cells.insert(vol.cells.end(), {cx, cy, cz});
}

void RenderVolume(const Volume& vol, Image& img, int x0, int y0, int w, int h, float scale) {
    const VolumeScene scene(vol);
    PictureSettings settings;
    settings.Width = w;
    settings.Height = h;
    settings.Camera = kCamera;
    // Sizes round up to whole blocks: 20 voxels need 2, and 32 also need 2.
    settings.High[0] = (vol.nx + 15) / 16;
    settings.High[1] = (vol.ny + 15) / 16;
    settings.High[2] = (vol.nz + 15) / 16;
    // scale is in pixels per voxel, while the renderer works in blocks of 16.
    settings.Scale = 16.0 * scale;
    // Without a background the picture's alpha tells which pixels the blocks cover.
    settings.TransparentBackground = true;
    Picture picture;
    DrawPicture(scene, settings, &picture);
    // The picture over the image; what it covers is kept from the outlines.
    std::vector<uint8_t> hit(static_cast<size_t>(img.w) * img.h, 0);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const uint8_t* c = &picture.Rgba[(static_cast<size_t>(py) * w + px) * 4];
            const int ix = x0 + px, iy = y0 + py;
            // Nearly transparent pixels count as uncovered: the image stays as it was and outlines
            // may cross them.
            if (c[3] < 5 || ix < 0 || iy < 0 || ix >= img.w || iy >= img.h) continue;
            hit[static_cast<size_t>(iy) * img.w + ix] = 1;
            uint8_t* under = &img.rgb[(static_cast<size_t>(iy) * img.w + ix) * 3];
            // Ordinary blending over the old pixel: colour 200 at alpha 51 over 30 gives about 64.
            // The three results are computed before Set overwrites the bytes that under points to.
            const float a = c[3] / 255.0f;
            img.Set(ix, iy, static_cast<uint8_t>(c[0] * a + under[0] * (1 - a)),
                    static_cast<uint8_t>(c[1] * a + under[1] * (1 - a)),
                    static_cast<uint8_t>(c[2] * a + under[2] * (1 - a)));
        }
    // Cell outlines where nothing covers them, projected as the renderer projects: the box's
    // centre at the middle of the rectangle.
    const float centre[3] = {settings.High[0] * 8.0f, settings.High[1] * 8.0f, settings.High[2] * 8.0f};
    // A parallel projection, with no division by depth. Up is subtracted because image rows count
    // downwards. It must stay in step with the camera and scale given to DrawPicture, or the
    // outlines drift off the blocks.
    auto project = [&](float x, float y, float z, float& sx, float& sy) {
        const float q[3] = {x - centre[0], y - centre[1], z - centre[2]};
        sx = x0 + w * 0.5f + static_cast<float>(Dot(kCamera.Right, q)) * scale;
        sy = y0 + h * 0.5f - static_cast<float>(Dot(kCamera.Up, q)) * scale;
    };
    for (size_t i = 0; i + 2 < vol.cells.size(); i += 3) {
        float bx = vol.cells[i] * 16.0f, by = vol.cells[i + 1] * 16.0f, bz = vol.cells[i + 2] * 16.0f;
        for (int e = 0; e < 12; ++e) {
            // Four edges run along each axis, and a and b choose the corner they start from. For e
            // = 6 the axis is y, a = 0 and b = 1, so the edge stands at z = 0, x = 16.
            int axis = e / 4, a = e % 2, b = (e / 2) % 2;
            float p0[3], p1[3];
            int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            p0[axis] = 0;
            p1[axis] = 16;
            p0[ua] = p1[ua] = a * 16.0f;
            p0[va] = p1[va] = b * 16.0f;
            float sx0, sy0, sx1, sy1;
            project(bx + p0[0], by + p0[1], bz + p0[2], sx0, sy0);
            project(bx + p1[0], by + p1[1], bz + p1[2], sx1, sy1);
            // Neighbouring cells share edges; drawing one twice changes nothing, as the shade
            // replaces the pixel.
            DrawLine(img, hit, sx0, sy0, sx1, sy1, 78);
        }
    }
}

void DrawDigits(Image& img, int x, int y, const std::string& text, int size, uint8_t r, uint8_t g,
                uint8_t b) {
    // 3 x 5 glyphs, one row per 3 bits (top row first).
    static const uint16_t digits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9,
                                        0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};
    for (char ch : text) {
        // Other characters keep the empty glyph and so act as a space. Bit 14 is the top left dot;
        // row 1, column 2 is bit 9.
        uint16_t glyph = 0;
        if (ch >= '0' && ch <= '9')
            glyph = digits[ch - '0'];
        else if (ch == '-')
            glyph = 0x01C0;
        else if (ch == ':')
            glyph = 0x0410;
        else if (ch == ',')
            glyph = 0x0014;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (glyph & (1 << (14 - row * 3 - col)))
                    for (int dy = 0; dy < size; ++dy)
                        for (int dx = 0; dx < size; ++dx)
                            img.Set(x + col * size + dx, y + row * size + dy, r, g, b);
        // Three columns and one of gap: at size 3 the next character starts 12 pixels on.
        x += 4 * size;
    }
}

int WritePng(const std::string& path, const Image& img) {
    return WritePngFile(path.c_str(), img.w, img.h, 3, img.rgb.data());
}
