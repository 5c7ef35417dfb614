// The picture renderer's ray marching; see raymarch.h.
#include "picture/raymarch.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// A nudge along the ray that carries a point lying on a boundary into the cell being entered. It
// is also the smallest step of both marching loops, and is tiny beside a voxel's edge of 0.0625.
constexpr double Epsilon = 1e-7;

void Normalise(double v[3]) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of turning into NaN.
    if (l > 0)
        for (int a = 0; a < 3; a++)
            v[a] /= l;
}

void CrossProduct(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double DotProduct(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Brightness of a face by its normal axis (0..2) and direction, for a light from above the front.
double FaceLight(int axis, int sign) {
    static const double positive[3] = {0.80, 1.0, 0.70};
    static const double negative[3] = {0.55, 0.45, 0.60};
    return sign > 0 ? positive[axis] : negative[axis];
}

// Rounds down to a multiple of edge and returns that multiple, not the quotient: 37 with edge 10
// gives 30, and -1 gives -10, where plain integer division would round towards zero.
int FloorDiv(int value, int edge) {
    return value >= 0 ? value / edge * edge : -((-value + edge - 1) / edge) * edge;
}

// The parameter at which the ray o + t d leaves the box [low, high), and the axis it leaves by.
double BoxExit(const double o[3], const double d[3], const double low[3], const double high[3], int* axis) {
    double best = 1e300;
    *axis = 0;
    for (int a = 0; a < 3; a++) {
        // A ray parallel to this axis never crosses its two planes, and dividing by 0 would give
        // infinity or NaN. On a tie the lower axis wins.
        if (d[a] == 0) continue;
        const double t = ((d[a] > 0 ? high[a] : low[a]) - o[a]) / d[a];
        if (t < best) {
            best = t;
            *axis = a;
        }
    }
    return best;
}

class Marcher {
  public:
    // Keeps references to the scene and settings, so both must outlive the marcher. After
    // construction only const methods run, which lets all threads share one marcher without a
    // lock.
    Marcher(const PictureScene& scene, const PictureSettings& s) : scene_(scene), s_(s) {
        for (int a = 0; a < 3; a++) {
            look_[a] = s.Camera.Look[a];
            right_[a] = s.Camera.Right[a];
            up_[a] = s.Camera.Up[a];
            low_[a] = s.Low[a];
            // A box that is empty or inverted on an axis is made one block thick there, so the
            // outline and the scale stay usable.
            high_[a] = std::max(s.High[a], s.Low[a] + 1);
            centre_[a] = 0.5 * (low_[a] + high_[a]);
        }
        // The box's outline on the picture plane, around its centre.
        double minR = 1e300, maxR = -1e300, minU = 1e300, maxU = -1e300, reach = 0;
        // Bits 0 to 2 of corner choose the high or low side of x, y and z: corner 5 (binary 101)
        // takes high x, low y and high z.
        for (int corner = 0; corner < 8; corner++) {
            double p[3];
            for (int a = 0; a < 3; a++)
                p[a] = ((corner >> a) & 1 ? high_[a] : low_[a]) - centre_[a];
            const double r = DotProduct(p, right_), u = DotProduct(p, up_);
            minR = std::min(minR, r), maxR = std::max(maxR, r);
            minU = std::min(minU, u), maxU = std::max(maxU, u);
            reach = std::max(reach, std::sqrt(DotProduct(p, p)));
        }
        // The farthest corner's distance from the centre plus one block: ray origins set this far
        // back along a unit look direction lie in front of the whole box.
        reach_ = reach + 1;
        shiftR_ = 0.5 * (minR + maxR);
        shiftU_ = 0.5 * (minU + maxU);
        scale_ = s.Scale;
        if (scale_ <= 0) {
            const double w = std::max(maxR - minR, 1e-3), h = std::max(maxU - minU, 1e-3);
            // The tighter direction decides and keeps a margin of 8 percent. An outline of 10 by 5
            // blocks in a 512 x 512 picture gives 0.92 * min(51.2, 102.4), about 47 pixels per
            // block.
            scale_ = 0.92 * std::min(s.Width / w, s.Height / h);
        }
    }

    // Draws the rows first, first + step, ... of the picture.
    void Rows(int first, int step, Picture* out) const {
        // Calls with the same step and different first values below it touch disjoint rows, so
        // threads write into the same picture without a lock. The pixel buffer must already have
        // its full size.
        for (int py = first; py < s_.Height; py += step)
            for (int px = 0; px < s_.Width; px++) {
                uint8_t* pixel = &out->Rgba[(static_cast<size_t>(py) * s_.Width + px) * 4];
                Pixel(px, py, pixel);
            }
    }

  private:
    struct Ray {
        double o[3], d[3];
        // Colour gathered so far, already weighted by coverage, on the 0 to 255 scale.
        double acc[3] = {0, 0, 0};
        // Share of the light from behind that still gets through: 1 before the first hit, 0 after
        // an opaque one.
        double transmit = 1;
        // Kept in the ray rather than in the block walk, so see-through blocks that touch count as
        // one body with one front and one back.
        bool inTranslucent = false;
        double lastTranslucent[4] = {0, 0, 0, 0}; // shaded colour and alpha of the last see-through hit
    };

    void Pixel(int px, int py, uint8_t* pixel) const {
        Ray ray;
        // The half pixel samples pixel centres: at width 512, columns 255 and 256 lie half a pixel
        // to either side of the middle. Row 0 is the top, so t falls as py grows.
        const double s = (px + 0.5 - 0.5 * s_.Width) / scale_ + shiftR_;
        const double t = (0.5 * s_.Height - (py + 0.5)) / scale_ + shiftU_;
        for (int a = 0; a < 3; a++) {
            ray.o[a] = centre_[a] + right_[a] * s + up_[a] * t - look_[a] * reach_;
            ray.d[a] = look_[a];
        }
        March(ray);
        const PictureColor& bg = s_.Background;
        const double covered = 1 - ray.transmit;
        if (s_.TransparentBackground) {
            // The gathered colour is weighted by coverage while the picture stores plain colour,
            // so it is divided back: acc 100 at transmit 0.5 becomes colour 200 with alpha 128.
            // Nearly uncovered pixels skip the division and become black with almost no alpha.
            for (int k = 0; k < 3; k++)
                pixel[k] = covered > 0.001 ? Byte(ray.acc[k] / covered) : 0;
            pixel[3] = Byte(covered * 255);
            return;
        }
        const double background[3] = {static_cast<double>(bg.Red), static_cast<double>(bg.Green),
                                      static_cast<double>(bg.Blue)};
        for (int k = 0; k < 3; k++)
            pixel[k] = Byte(ray.acc[k] + ray.transmit * background[k]);
        pixel[3] = 255;
    }

    static uint8_t Byte(double v) {
        // Written as a negated test so that NaN also yields 0.
        if (!(v > 0)) return 0;
        if (v >= 255) return 255;
        return static_cast<uint8_t>(std::lround(v));
    }

    void Blend(Ray& ray, const double colour[3], double alpha) const {
        // Layers arrive front to back, and each is dimmed by those before it. Two layers of alpha
        // 0.5 take transmit from 1 to 0.5 to 0.25, the second adding a quarter of its colour.
        for (int k = 0; k < 3; k++)
            ray.acc[k] += ray.transmit * alpha * colour[k];
        ray.transmit *= 1 - alpha;
    }

    // The ray leaves see-through matter: its back surface shows once more.
    void LeaveTranslucent(Ray& ray) const {
        // The flag makes repeated calls harmless, so the walkers can call this at every empty
        // step.
        if (!ray.inTranslucent) return;
        ray.inTranslucent = false;
        Blend(ray, ray.lastTranslucent, ray.lastTranslucent[3]);
    }

    // True when the voxel at global voxel position (gx, gy, gz) (16 per block) is opaque; at block
    // detail the cell (gx, gy, gz) itself.
    bool Solid(int gx, int gy, int gz) const {
        if (s_.BlockDetail) {
            // Cells outside the drawn box count as empty, so a face on its border is not darkened
            // by anything beyond it.
            if (gx < s_.Low[0] || gy < s_.Low[1] || gz < s_.Low[2] || gx >= s_.High[0] || gy >= s_.High[1] ||
                gz >= s_.High[2])
                return false;
            return scene_.EmptyBox(gx, gy, gz) == 0 && scene_.BlockColor(gx, gy, gz).Alpha >= 250;
        }
        // FloorDiv returns an exact multiple of 16, so the second division is exact for negative
        // positions too: gx -1 gives block -1 and, below, voxel 15.
        const int x = FloorDiv(gx, 16) / 16, y = FloorDiv(gy, 16) / 16, z = FloorDiv(gz, 16) / 16;
        if (x < s_.Low[0] || y < s_.Low[1] || z < s_.Low[2] || x >= s_.High[0] || y >= s_.High[1] ||
            z >= s_.High[2])
            return false;
        if (scene_.EmptyBox(x, y, z) != 0) return false;
        return scene_.VoxelAlpha(x, y, z, gx - 16 * x, gy - 16 * y, gz - 16 * z) >= 250;
    }

    // Darkening of a face corner by the solid voxels beside the one in front of the face.
    double Occlusion(const int g[3], int axis, int sign, double fu, double fv) const {
        // f becomes the cell in front of the face; its four neighbours in the face's plane are
        // tested.
        int f[3] = {g[0], g[1], g[2]};
        f[axis] += sign;
        const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
        auto solidAt = [&](int du, int dv) {
            int p[3] = {f[0], f[1], f[2]};
            p[ua] += du;
            p[va] += dv;
            return Solid(p[0], p[1], p[2]);
        };
        // Each solid neighbour darkens most at its own edge and fades to nothing at the opposite
        // one. In a corner between two of them, 0.22 + 0.22 leaves a brightness of 0.56.
        double occ = 0;
        if (solidAt(-1, 0)) occ += 0.22 * (1 - fu);
        if (solidAt(1, 0)) occ += 0.22 * fu;
        if (solidAt(0, -1)) occ += 0.22 * (1 - fv);
        if (solidAt(0, 1)) occ += 0.22 * fv;
        return 1 - std::min(occ, 0.45);
    }

    // One hit: colour c on the face of the unit (voxel or block) g entered through axis at t; unit
    // is the unit's edge in blocks. True when the ray is done.
    bool Hit(Ray& ray, PictureColor c, const int g[3], int axis, double t, double unit) const {
        // The face hit looks against the ray: travelling towards +x meets a face whose normal
        // points to -x.
        const int sign = ray.d[axis] > 0 ? -1 : 1;
        const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
        // Position on the face from 0 to 1, with g counted in units. For voxels, a hit at 2.53
        // blocks is 40.48 voxels, which is 0.48 into voxel 40. Rounding can leave that range
        // slightly, hence the clamps below.
        const double fu = (ray.o[ua] + ray.d[ua] * t) / unit - g[ua];
        const double fv = (ray.o[va] + ray.d[va] * t) / unit - g[va];
        const double light = FaceLight(axis, sign) *
                             Occlusion(g, axis, sign, std::clamp(fu, 0.0, 1.0), std::clamp(fv, 0.0, 1.0));
        const double colour[3] = {c.Red * light, c.Green * light, c.Blue * light};
        if (c.Alpha >= 250) {
            // The back of see-through matter lies in front of this surface, so it must be blended
            // first.
            LeaveTranslucent(ray);
            Blend(ray, colour, 1);
            return true;
        }
        const double alpha = c.Alpha / 255.0;
        // Only the first voxel of a see-through run is blended here; later ones are just
        // remembered for LeaveTranslucent. Ten voxels of alpha 0.3 therefore let 0.7 * 0.7 = 0.49
        // through, not 0.7 to the tenth power, about 0.03.
        if (!ray.inTranslucent) Blend(ray, colour, alpha);
        ray.inTranslucent = true;
        for (int k = 0; k < 3; k++)
            ray.lastTranslucent[k] = colour[k];
        ray.lastTranslucent[3] = alpha;
        // Once less than 2 percent gets through, whatever lies behind is not worth marching for.
        return ray.transmit < 0.02;
    }

    // Walks the voxels of the occupied block at cell from t to tEnd. True when the ray is done.
    bool MarchBlock(Ray& ray, const int cell[3], double t, double tEnd, int axis) const {
        while (t < tEnd) {
            int v[3];
            double lowV[3], highV[3];
            for (int a = 0; a < 3; a++) {
                // Position inside the block in voxels, taken just past the boundary at t. Rounding
                // may still give -1 or 16, which the clamp brings back into the block.
                const double q = (ray.o[a] + ray.d[a] * (t + Epsilon) - cell[a]) * 16;
                v[a] = std::clamp(static_cast<int>(std::floor(q)), 0, 15);
                lowV[a] = cell[a] + v[a] / 16.0;
                highV[a] = cell[a] + (v[a] + 1) / 16.0;
            }
            int exitAxis;
            // Moves on by at least Epsilon, so rounding at an edge or corner cannot stall the
            // loop.
            const double exit = std::max(BoxExit(ray.o, ray.d, lowV, highV, &exitAxis), t + Epsilon);
            // The alpha is asked first because the colour may be requested only where it is not 0.
            if (scene_.VoxelAlpha(cell[0], cell[1], cell[2], v[0], v[1], v[2]) != 0) {
                const PictureColor c = scene_.VoxelColor(cell[0], cell[1], cell[2], v[0], v[1], v[2]);
                const int g[3] = {16 * cell[0] + v[0], 16 * cell[1] + v[1], 16 * cell[2] + v[2]};
                if (c.Alpha != 0 && Hit(ray, c, g, axis, t, 1.0 / 16)) return true;
            } else {
                LeaveTranslucent(ray);
            }
            t = exit;
            // The axis by which the ray leaves this voxel is the one by which it enters the next,
            // and it picks the face that Hit shades.
            axis = exitAxis;
        }
        return false;
    }

    // Clips the ray to the box, then goes from cell to cell. One step crosses either an occupied
    // block or a whole empty box, so an empty box of edge 1000 costs a single step.
    void March(Ray& ray) const {
        // Into the box.
        double tEnter = -1e300, tLeave = 1e300;
        int axis = 0;
        for (int a = 0; a < 3; a++) {
            if (ray.d[a] == 0) {
                // A ray parallel to this axis and outside its range can never enter the box.
                if (ray.o[a] < low_[a] || ray.o[a] >= high_[a]) return;
                continue;
            }
            double t0 = (low_[a] - ray.o[a]) / ray.d[a], t1 = (high_[a] - ray.o[a]) / ray.d[a];
            if (t0 > t1) std::swap(t0, t1);
            // The ray is inside once it has passed the entry plane of every axis, so the latest
            // entry counts, and its axis is that of the face first hit. Likewise the earliest exit
            // ends the ray.
            if (t0 > tEnter) {
                tEnter = t0;
                axis = a;
            }
            tLeave = std::min(tLeave, t1);
        }
        if (tEnter >= tLeave) return;
        double t = tEnter;
        while (t < tLeave) {
            int cell[3];
            for (int a = 0; a < 3; a++) {
                cell[a] = static_cast<int>(std::floor(ray.o[a] + ray.d[a] * (t + Epsilon)));
                // The upper limit matches the one-block minimum set in the constructor; the scene
                // is not asked about cells outside it.
                if (cell[a] < s_.Low[a] || cell[a] >= std::max(s_.High[a], s_.Low[a] + 1)) return;
            }
            const int empty = scene_.EmptyBox(cell[0], cell[1], cell[2]);
            const int edge = empty > 0 ? empty : 1;
            double low[3], high[3];
            for (int a = 0; a < 3; a++) {
                // Aligned boxes need only the cell and the edge: cell 37 in an empty box of edge
                // 10 spans 30 to 40. Such a box may reach past the picture's box, and the loop
                // condition then ends the walk.
                low[a] = FloorDiv(cell[a], edge);
                high[a] = low[a] + edge;
            }
            int exitAxis;
            const double exit = std::max(BoxExit(ray.o, ray.d, low, high, &exitAxis), t + Epsilon);
            if (empty > 0) {
                LeaveTranslucent(ray);
            } else if (s_.BlockDetail) {
                const PictureColor c = scene_.BlockColor(cell[0], cell[1], cell[2]);
                if (c.Alpha != 0 && Hit(ray, c, cell, axis, t, 1.0)) return;
            } else if (MarchBlock(ray, cell, t, exit, axis)) {
                return;
            }
            t = exit;
            axis = exitAxis;
        }
        LeaveTranslucent(ray);
    }

    const PictureScene& scene_;
    const PictureSettings& s_;
    double look_[3], right_[3], up_[3], low_[3], high_[3], centre_[3];
    double reach_, shiftR_, shiftU_, scale_;
};

} // namespace

PictureCamera CameraLooking(double x, double y, double z) {
    PictureCamera c{};
    c.Look[0] = x, c.Look[1] = y, c.Look[2] = z;
    Normalise(c.Look);
    double up[3] = {0, 1, 0};
    // Along y the cross product with +y would be close to zero and give no usable right direction,
    // so within about 2.6 degrees of vertical z serves as up.
    if (std::fabs(c.Look[1]) > 0.999) up[1] = 0, up[2] = c.Look[1] > 0 ? 1 : -1;
    // The order of the factors fixes the handedness: looking along -z with +y up gives right = +x.
    // Up needs no normalising, since its factors are perpendicular unit vectors.
    CrossProduct(c.Look, up, c.Right);
    Normalise(c.Right);
    CrossProduct(c.Right, c.Look, c.Up);
    return c;
}

PictureCamera CameraOf(PictureView view) {
    switch (view) {
    case PictureView::Front:
        return CameraLooking(0, 0, -1);
    case PictureView::Back:
        return CameraLooking(0, 0, 1);
    case PictureView::Left:
        return CameraLooking(1, 0, 0);
    case PictureView::Right:
        return CameraLooking(-1, 0, 0);
    case PictureView::Top:
        return CameraLooking(0, -1, 0);
    case PictureView::Bottom:
        return CameraLooking(0, 1, 0);
    // Iso leaves the switch and takes the diagonal camera below.
    case PictureView::Iso:
        break;
    }
    return CameraLooking(-1, -1, -1);
}

void DrawPicture(const PictureScene& scene, const PictureSettings& settings, Picture* out) {
    // A copy, because the limits are applied to it and the marcher refers to it while drawing.
    PictureSettings s = settings;
    s.Width = std::clamp(s.Width, 1, 8192);
    s.Height = std::clamp(s.Height, 1, 8192);
    s.Threads = std::clamp(s.Threads, 1, 64);
    out->Width = s.Width;
    out->Height = s.Height;
    // The product is formed in size_t; the largest picture takes 8192 * 8192 * 4 = 268435456
    // bytes. Sizing happens before any thread starts, since the workers write through pointers
    // into this buffer.
    out->Rgba.assign(static_cast<size_t>(s.Width) * s.Height * 4, 0);
    const Marcher marcher(scene, s);
    if (s.Threads == 1) {
        marcher.Rows(0, 1, out);
        return;
    }
    std::vector<std::thread> workers;
    // i is captured by value because the loop goes on changing it while the workers run.
    for (int i = 0; i < s.Threads; i++)
        workers.emplace_back([&marcher, i, &s, out] { marcher.Rows(i, s.Threads, out); });
    // The workers use marcher and s, both local, so all must finish before this function returns.
    for (std::thread& w : workers)
        w.join();
}
