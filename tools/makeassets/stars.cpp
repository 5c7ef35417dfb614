// The star backdrop: six 1024 x 1024 images config/graphics/stars/stars1.png ... stars6.png, the
// faces of one sky cube in the usual cube-map order (+x, -x, +y, -y, +z, -z). Stars are placed on
// the sphere and nebulae come from 3D noise of the view direction, so the faces meet without seams.
// The sky holds a faint dust band with denser stars along it, thin coloured nebulae, tens of
// thousands of faint stars of every colour temperature and a few bright ones with a halo and
// diffraction spikes. Deterministic: the same images on every run.
// Depends on the standard library and libpng.
#include "generators.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

namespace {

constexpr int Side = 1024;

struct Vec3 {
    double x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator*(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Normalised(Vec3 a) {
    return a * (1.0 / std::sqrt(Dot(a, a)));
}

// A small fixed generator (splitmix64), so the sky does not depend on the platform's library.
struct Random {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    Vec3 Direction() {
        double z = 2 * Uniform() - 1, a = 6.283185307179586 * Uniform(), r = std::sqrt(1 - z * z);
        return {r * std::cos(a), r * std::sin(a), z};
    }
};

// Value noise on an integer lattice, smoothly interpolated, in [0, 1].
double Lattice(int x, int y, int z, uint32_t seed) {
    uint32_t h = seed ^ static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
                 static_cast<uint32_t>(z) * 0xCB1AB31Fu;
    h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
    h = (h ^ (h >> 12)) * 0x297A2D39u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / 16777215.0;
}

double Noise(Vec3 p, uint32_t seed) {
    double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
    int x = static_cast<int>(fx), y = static_cast<int>(fy), z = static_cast<int>(fz);
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    double u = fade(p.x - fx), v = fade(p.y - fy), w = fade(p.z - fz);
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    double c00 = lerp(Lattice(x, y, z, seed), Lattice(x + 1, y, z, seed), u);
    double c10 = lerp(Lattice(x, y + 1, z, seed), Lattice(x + 1, y + 1, z, seed), u);
    double c01 = lerp(Lattice(x, y, z + 1, seed), Lattice(x + 1, y, z + 1, seed), u);
    double c11 = lerp(Lattice(x, y + 1, z + 1, seed), Lattice(x + 1, y + 1, z + 1, seed), u);
    return lerp(lerp(c00, c10, v), lerp(c01, c11, v), w);
}

// Fractal sum of octaves, in [0, 1].
double Fractal(Vec3 p, int octaves, uint32_t seed) {
    double sum = 0, weight = 0.5, total = 0;
    for (int i = 0; i < octaves; i++) {
        sum += Noise(p, seed + i * 7919u) * weight;
        total += weight;
        weight *= 0.5;
        p = p * 2.03;
    }
    return sum / total;
}

// The direction through pixel (px, py) of a face, and back: the usual cube-map face axes.
Vec3 FaceDirection(int face, double s, double t) {
    switch (face) {
    case 0:
        return {1, -t, -s};
    case 1:
        return {-1, -t, s};
    case 2:
        return {s, 1, t};
    case 3:
        return {s, -1, -t};
    case 4:
        return {s, -t, 1};
    default:
        return {-s, -t, -1};
    }
}

// Where a direction meets a face, in pixels; false when it points away from that face.
bool FacePixel(int face, Vec3 d, double* px, double* py) {
    double major, s, t;
    switch (face) {
    case 0:
        major = d.x, s = -d.z, t = -d.y;
        break;
    case 1:
        major = -d.x, s = d.z, t = -d.y;
        break;
    case 2:
        major = d.y, s = d.x, t = d.z;
        break;
    case 3:
        major = -d.y, s = d.x, t = -d.z;
        break;
    case 4:
        major = d.z, s = d.x, t = -d.y;
        break;
    default:
        major = -d.z, s = -d.x, t = -d.y;
        break;
    }
    if (major <= 0.2) return false;
    *px = (s / major + 1) * 0.5 * Side - 0.5;
    *py = (t / major + 1) * 0.5 * Side - 0.5;
    return true;
}

struct Colour {
    float r, g, b;
};

struct Star {
    Vec3 direction;
    float brightness; // peak, before the tone curve
    float radius;     // of the core, pixels
    Colour colour;
    bool halo; // bright star: glow and spikes
};

// Colour temperatures from hot blue to cool red, with how common each is.
Colour StarColour(Random& random) {
    struct Kind {
        Colour colour;
        double share;
    } static const kinds[] = {
        {{0.62f, 0.74f, 1.00f}, 0.12}, {{0.80f, 0.87f, 1.00f}, 0.22}, {{1.00f, 1.00f, 1.00f}, 0.26},
        {{1.00f, 0.95f, 0.82f}, 0.20}, {{1.00f, 0.84f, 0.62f}, 0.14}, {{1.00f, 0.68f, 0.50f}, 0.06},
    };
    double pick = random.Uniform();
    for (const Kind& kind : kinds) {
        if (pick < kind.share) return kind.colour;
        pick -= kind.share;
    }
    return kinds[2].colour;
}

// The great circle the dust band follows.
const Vec3 BandAxis = Normalised({0.35, 0.85, -0.4});

std::vector<Star> MakeStars() {
    Random random{20240611};
    std::vector<Star> stars;
    auto add = [&](Vec3 direction, double u) {
        Star star{};
        star.direction = direction;
        // Most stars are faint; a power law makes a few stand out.
        star.brightness = static_cast<float>(0.012 + 0.22 * std::pow(u, 3.0) + 2.0 * std::pow(u, 14.0));
        star.radius = static_cast<float>(0.45 + 0.5 * std::pow(u, 6.0));
        star.colour = StarColour(random);
        stars.push_back(star);
    };
    for (int i = 0; i < 90000; i++)
        add(random.Direction(), random.Uniform());
    // Denser faint stars near the band.
    for (int i = 0; i < 160000; i++) {
        Vec3 d = random.Direction();
        double off = Dot(d, BandAxis);
        if (random.Uniform() < std::exp(-off * off / 0.012)) add(d, random.Uniform() * 0.8);
    }
    // The few bright ones.
    for (int i = 0; i < 42; i++) {
        Star star{};
        star.direction = random.Direction();
        star.brightness = static_cast<float>(1.6 + 2.5 * random.Uniform());
        star.radius = static_cast<float>(1.0 + 0.7 * random.Uniform());
        star.colour = StarColour(random);
        star.halo = true;
        stars.push_back(star);
    }
    return stars;
}

// The light of the dust band and the nebulae in one direction.
Colour Sky(Vec3 d) {
    double off = Dot(d, BandAxis);
    double band = std::exp(-off * off / 0.018) * (0.25 + 1.1 * Fractal(d * 6.0, 5, 11));
    // Dark lanes of dust across the band.
    double lanes = std::clamp((Fractal(d * 9.0 + Vec3{3, 1, 7}, 4, 23) - 0.42) * 3.0, 0.0, 1.0);
    band *= 0.35 + 0.65 * lanes;

    Vec3 warp{Fractal(d * 2.5, 3, 31), Fractal(d * 2.5 + Vec3{5, 2, 9}, 3, 37),
              Fractal(d * 2.5 + Vec3{8, 4, 1}, 3, 41)};
    double cloud = Fractal(d * 3.0 + warp * 1.6, 6, 43);
    double nebula = std::pow(std::clamp((cloud - 0.47) * 2.4, 0.0, 1.0), 1.8);
    double hue = Fractal(d * 1.4 + Vec3{2, 9, 4}, 3, 47);

    Colour violet{0.50f, 0.22f, 0.70f}, teal{0.10f, 0.45f, 0.60f}, rose{0.75f, 0.25f, 0.35f};
    Colour tint = hue < 0.5 ? Colour{violet.r + (teal.r - violet.r) * float(hue * 2),
                                     violet.g + (teal.g - violet.g) * float(hue * 2),
                                     violet.b + (teal.b - violet.b) * float(hue * 2)}
                            : Colour{teal.r + (rose.r - teal.r) * float(hue * 2 - 1),
                                     teal.g + (rose.g - teal.g) * float(hue * 2 - 1),
                                     teal.b + (rose.b - teal.b) * float(hue * 2 - 1)};
    float n = static_cast<float>(nebula * 0.2), b = static_cast<float>(band * 0.07);
    // The band's light is warm at its core, bluish at its edges.
    float warm = static_cast<float>(std::exp(-off * off / 0.004));
    return {0.003f + tint.r * n + b * (0.80f + 0.25f * warm),
            0.004f + tint.g * n + b * (0.82f + 0.10f * warm),
            0.008f + tint.b * n + b * (0.95f - 0.25f * warm)};
}

void Splat(std::vector<Colour>& image, double cx, double cy, const Star& star) {
    auto add = [&](int x, int y, float amount) {
        if (x < 0 || y < 0 || x >= Side || y >= Side || amount < 1e-4f) return;
        Colour& c = image[static_cast<size_t>(y) * Side + x];
        c.r += star.colour.r * amount;
        c.g += star.colour.g * amount;
        c.b += star.colour.b * amount;
    };
    double sigma = star.radius;
    int reach = static_cast<int>(std::ceil(sigma * 3));
    for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach + 1; y++)
        for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach + 1; x++) {
            double dx = x - cx, dy = y - cy;
            add(x, y,
                static_cast<float>(star.brightness * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma))));
        }
    if (!star.halo) return;
    // A soft glow and four thin spikes.
    int glow = 26;
    for (int y = static_cast<int>(cy) - glow; y <= static_cast<int>(cy) + glow; y++)
        for (int x = static_cast<int>(cx) - glow; x <= static_cast<int>(cx) + glow; x++) {
            double r = std::hypot(x - cx, y - cy);
            add(x, y, static_cast<float>(0.05 * star.brightness * std::exp(-r / 5.0)));
        }
    int spike = static_cast<int>(18 + 14 * star.brightness);
    for (int i = -spike; i <= spike; i++) {
        float fade =
            static_cast<float>(0.22 * star.brightness * std::pow(1.0 - std::abs(i) / double(spike + 1), 2.5));
        for (int w = -1; w <= 1; w++) {
            float across = w == 0 ? 1.0f : 0.25f;
            add(static_cast<int>(std::lround(cx)) + i, static_cast<int>(std::lround(cy)) + w, fade * across);
            add(static_cast<int>(std::lround(cx)) + w, static_cast<int>(std::lround(cy)) + i, fade * across);
        }
    }
}

constexpr int ToneSteps = 65536;
int ToneIndex(float light) {
    return std::clamp(static_cast<int>(light * ((ToneSteps - 1) / 4.0f)), 0, ToneSteps - 1);
}

bool WriteRgbPng(const std::string& path, const std::vector<uint8_t>& rgb) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    // Star fields hardly compress; a light level writes them several times faster.
    png_set_compression_level(png, 2);
    png_set_IHDR(png, info, Side, Side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < Side; y++)
        png_write_row(png, rgb.data() + static_cast<size_t>(y) * Side * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0;
}

} // namespace

int GenerateStarImages(const std::string& sourceDir) {
    std::filesystem::path dir = std::filesystem::path(sourceDir) / "config/graphics/stars";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::vector<Star> stars = MakeStars();

    // The sky light changes slowly: take it on a coarse grid and interpolate.
    constexpr int Coarse = 129, Step = Side / (Coarse - 1);
    std::vector<Colour> coarse(Coarse * Coarse), image(static_cast<size_t>(Side) * Side);
    std::vector<uint8_t> rgb(static_cast<size_t>(Side) * Side * 3);
    // A soft shoulder keeps bright stars from clipping to flat discs; a gentle gamma lifts the
    // faint ones. Tabulated over the light values 0 .. 4 (everything above is white).
    std::vector<uint8_t> tone(ToneSteps);
    for (int i = 0; i < ToneSteps; i++) {
        float mapped = 1.0f - std::exp(-1.6f * (i * 4.0f / (ToneSteps - 1)));
        tone[i] = static_cast<uint8_t>(std::clamp(std::pow(mapped, 1 / 1.6f) * 255.0f + 0.5f, 0.0f, 255.0f));
    }
    for (int face = 0; face < 6; face++) {
        for (int j = 0; j < Coarse; j++)
            for (int i = 0; i < Coarse; i++) {
                double s = 2.0 * i / (Coarse - 1) - 1, t = 2.0 * j / (Coarse - 1) - 1;
                coarse[j * Coarse + i] = Sky(Normalised(FaceDirection(face, s, t)));
            }
        for (int y = 0; y < Side; y++)
            for (int x = 0; x < Side; x++) {
                double gx = (x + 0.5) / Step, gy = (y + 0.5) / Step;
                int i = std::min(static_cast<int>(gx), Coarse - 2),
                    j = std::min(static_cast<int>(gy), Coarse - 2);
                float u = static_cast<float>(gx - i), v = static_cast<float>(gy - j);
                const Colour &a = coarse[j * Coarse + i], &b = coarse[j * Coarse + i + 1],
                             &c = coarse[(j + 1) * Coarse + i], &d = coarse[(j + 1) * Coarse + i + 1];
                image[static_cast<size_t>(y) * Side + x] = {
                    (a.r * (1 - u) + b.r * u) * (1 - v) + (c.r * (1 - u) + d.r * u) * v,
                    (a.g * (1 - u) + b.g * u) * (1 - v) + (c.g * (1 - u) + d.g * u) * v,
                    (a.b * (1 - u) + b.b * u) * (1 - v) + (c.b * (1 - u) + d.b * u) * v};
            }
        for (const Star& star : stars) {
            double px, py;
            if (FacePixel(face, star.direction, &px, &py) && px > -60 && py > -60 && px < Side + 60 &&
                py < Side + 60)
                Splat(image, px, py, star);
        }
        for (size_t p = 0; p < image.size(); p++) {
            const Colour& c = image[p];
            rgb[p * 3] = tone[ToneIndex(c.r)];
            rgb[p * 3 + 1] = tone[ToneIndex(c.g)];
            rgb[p * 3 + 2] = tone[ToneIndex(c.b)];
        }
        std::string path = (dir / ("stars" + std::to_string(face + 1) + ".png")).string();
        if (!WriteRgbPng(path, rgb)) {
            fprintf(stderr, "makeassets: cannot write %s\n", path.c_str());
            return 0;
        }
    }
    return 1;
}
