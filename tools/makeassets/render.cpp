// The contact-sheet renderer (see render.h).
#include "render.h"
#include "orientation.h"
#include "png_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// View: looking down from the +x, +y, +z side, screen right along +x -z, screen up mostly +y.
const Vec3 kView = Normalize({-1.0f, -1.05f, -1.3f});
const Vec3 kRight = Normalize(Cross(kView, {0, 1, 0}));
const Vec3 kUp = Cross(kRight, kView);

struct Background {
    uint8_t r = 38, g = 42, b = 50;
};

bool Solid(const Volume& vol, int x, int y, int z) {
    if (x < 0 || y < 0 || z < 0 || x >= vol.nx || y >= vol.ny || z >= vol.nz) return false;
    return vol.At(x, y, z).a >= 250;
}

// Brightness of a face by its normal axis (0..2) and direction, for a light from above front.
float FaceLight(int axis, int sign) {
    static const float pos[3] = {0.80f, 1.0f, 0.64f};
    static const float neg[3] = {0.50f, 0.42f, 0.56f};
    return sign > 0 ? pos[axis] : neg[axis];
}

// Darkening of a face corner by the solid voxels beside the cell in front of it.
float Occlusion(const Volume& vol, int x, int y, int z, int axis, int sign, float fu, float fv) {
    int f[3] = {x, y, z};
    f[axis] += sign;
    int ua = (axis + 1) % 3, va = (axis + 2) % 3;
    auto solidAt = [&](int du, int dv) {
        int p[3] = {f[0], f[1], f[2]};
        p[ua] += du;
        p[va] += dv;
        return Solid(vol, p[0], p[1], p[2]);
    };
    float occ = 0;
    if (solidAt(-1, 0)) occ += 0.22f * (1.0f - fu);
    if (solidAt(1, 0)) occ += 0.22f * fu;
    if (solidAt(0, -1)) occ += 0.22f * (1.0f - fv);
    if (solidAt(0, 1)) occ += 0.22f * fv;
    return 1.0f - std::min(occ, 0.45f);
}

void DrawLine(Image& img, std::vector<uint8_t>& hit, float x0, float y0, float x1, float y1, uint8_t shade) {
    int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
        float t = static_cast<float>(i) / steps;
        int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t)),
            y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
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
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    size_t i = (static_cast<size_t>(y) * w + x) * 3;
    rgb[i] = r;
    rgb[i + 1] = g;
    rgb[i + 2] = b;
}

Rgba ResolveVoxel(Voxel v, const MaterialLine& material) {
    if (v.a == 0) return {};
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
                int i = ReturnVLoc(x, y, z, rotation, spin);
                int wx = cx * kModelSize + x, wy = cy * kModelSize + y, wz = cz * kModelSize + z;
                if (i < 0 || wx >= vol.nx || wy >= vol.ny || wz >= vol.nz) continue;
                vol.At(wx, wy, wz) = ResolveVoxel(m.v[i], material);
            }
    vol.cells.insert(vol.cells.end(), {cx, cy, cz});
}

void RenderVolume(const Volume& vol, Image& img, int x0, int y0, int w, int h, float scale) {
    Vec3 centre{vol.nx * 0.5f, vol.ny * 0.5f, vol.nz * 0.5f};
    float reach =
        Length({static_cast<float>(vol.nx), static_cast<float>(vol.ny), static_cast<float>(vol.nz)});
    std::vector<uint8_t> hit(static_cast<size_t>(img.w) * img.h, 0);
    Background bg;
    float edgeWidth = scale >= 5 ? 0.7f / scale : 0.0f;
    for (int py = y0; py < y0 + h; ++py)
        for (int px = x0; px < x0 + w; ++px) {
            float s = (px + 0.5f - (x0 + w * 0.5f)) / scale, t = ((y0 + h * 0.5f) - (py + 0.5f)) / scale;
            Vec3 o = centre + kRight * s + kUp * t - kView * reach;
            float d[3] = {kView.x, kView.y, kView.z}, p[3] = {o.x, o.y, o.z};
            int n[3] = {vol.nx, vol.ny, vol.nz};
            // Enter the volume's box.
            float tmin = 0, tmax = 1e30f;
            int enterAxis = 0;
            bool miss = false;
            for (int a = 0; a < 3; ++a) {
                float t0 = (0 - p[a]) / d[a], t1 = (n[a] - p[a]) / d[a];
                if (t0 > t1) std::swap(t0, t1);
                if (t0 > tmin) {
                    tmin = t0;
                    enterAxis = a;
                }
                tmax = std::min(tmax, t1);
                if (tmin > tmax) miss = true;
            }
            float acc[3] = {0, 0, 0}, transmit = 1.0f;
            if (!miss) {
                float q[3];
                int cell[3], step[3];
                float next[3], delta[3];
                for (int a = 0; a < 3; ++a) {
                    q[a] = p[a] + d[a] * (tmin + 1e-4f);
                    cell[a] = std::clamp(static_cast<int>(std::floor(q[a])), 0, n[a] - 1);
                    step[a] = d[a] > 0 ? 1 : -1;
                    float boundary = d[a] > 0 ? cell[a] + 1.0f : static_cast<float>(cell[a]);
                    next[a] = tmin + (boundary - q[a]) / d[a];
                    delta[a] = std::fabs(1.0f / d[a]);
                }
                int axis = enterAxis;
                float tcur = tmin;
                while (transmit > 0.02f) {
                    const Rgba& c = vol.At(cell[0], cell[1], cell[2]);
                    if (c.a) {
                        int sign = -step[axis];
                        float hp[3];
                        for (int a = 0; a < 3; ++a)
                            hp[a] = p[a] + d[a] * tcur;
                        int ua = (axis + 1) % 3, va = (axis + 2) % 3;
                        float fu = hp[ua] - cell[ua], fv = hp[va] - cell[va];
                        float light = FaceLight(axis, sign) *
                                      Occlusion(vol, cell[0], cell[1], cell[2], axis, sign, fu, fv);
                        if (edgeWidth > 0 &&
                            (fu < edgeWidth || fv < edgeWidth || fu > 1 - edgeWidth || fv > 1 - edgeWidth))
                            light *= 0.9f;
                        float alpha = c.a >= 250 ? 1.0f : c.a / 255.0f;
                        acc[0] += transmit * alpha * c.r * light;
                        acc[1] += transmit * alpha * c.g * light;
                        acc[2] += transmit * alpha * c.b * light;
                        transmit *= 1.0f - alpha;
                    }
                    int a = (next[0] < next[1]) ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
                    cell[a] += step[a];
                    if (cell[a] < 0 || cell[a] >= n[a]) break;
                    tcur = next[a];
                    next[a] += delta[a];
                    axis = a;
                }
            }
            if (transmit > 0.98f) continue;
            hit[static_cast<size_t>(py) * img.w + px] = 1;
            img.Set(px, py, static_cast<uint8_t>(std::min(255.0f, acc[0] + transmit * bg.r)),
                    static_cast<uint8_t>(std::min(255.0f, acc[1] + transmit * bg.g)),
                    static_cast<uint8_t>(std::min(255.0f, acc[2] + transmit * bg.b)));
        }
    // Cell outlines where nothing covers them.
    auto project = [&](float x, float y, float z, float& sx, float& sy) {
        Vec3 q = Vec3{x, y, z} - centre;
        sx = x0 + w * 0.5f + Dot(q, kRight) * scale;
        sy = y0 + h * 0.5f - Dot(q, kUp) * scale;
    };
    for (size_t i = 0; i + 2 < vol.cells.size(); i += 3) {
        float bx = vol.cells[i] * 16.0f, by = vol.cells[i + 1] * 16.0f, bz = vol.cells[i + 2] * 16.0f;
        for (int e = 0; e < 12; ++e) {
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
        x += 4 * size;
    }
}

int WritePng(const std::string& path, const Image& img) {
    return WritePngPixels(path, img.w, img.h, 3, img.rgb.data());
}
