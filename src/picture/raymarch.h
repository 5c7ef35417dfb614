// The picture renderer: draws a scene of blocks, each a 16 x 16 x 16 box of coloured voxels, into
// an RGBA picture by orthographic ray marching, on the processor and without GL. Rays skip the
// empty aligned boxes the scene reports (a ship's empty chunks, super and mega chunks) a box at a
// time, walk an occupied block voxel by voxel (or, at block detail, take the block's one colour),
// blend see-through voxels where a ray enters and leaves see-through matter and stop at the first
// opaque one. A hit is shaded by its face (light from above the front) and darkened at corners
// beside solid voxels. Rows are shared out among threads; every pixel depends on the scene alone,
// so a picture is the same whatever the thread count. Writes no globals.
// Depends on nothing but the standard library.
#pragma once

#include <cstdint>
#include <vector>

// Pixels row after row, top row first, 4 bytes each (red, green, blue, alpha).
struct Picture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgba;
};

struct PictureColor {
    uint8_t Red = 0, Green = 0, Blue = 0, Alpha = 0; // alpha 0 empty, 255 opaque
};

// What the renderer asks of a scene. Coordinates are block cells; voxel (vx, vy, vz) of a block
// runs 0..15 on each axis. Calls come from several threads at once and must not change anything.
class PictureScene {
  public:
    virtual ~PictureScene() = default;
    // 0 when cell (x, y, z) holds a block, else the edge (1, 10, 100 or 1000) of an empty box
    // around it whose lowest corner is a multiple of that edge on every axis.
    virtual int EmptyBox(int x, int y, int z) const = 0;
    // The alpha of voxel (vx, vy, vz) of the block at (x, y, z); 0 empty.
    virtual uint8_t VoxelAlpha(int x, int y, int z, int vx, int vy, int vz) const = 0;
    // The colour shown for that voxel (asked only where its alpha is not 0).
    virtual PictureColor VoxelColor(int x, int y, int z, int vx, int vy, int vz) const = 0;
    // Block detail: the one colour of the whole block at (x, y, z).
    virtual PictureColor BlockColor(int x, int y, int z) const = 0;
};

// The direction the camera looks along and the picture's right and up directions, in scene axes.
struct PictureCamera {
    double Look[3], Right[3], Up[3];
};

// Views in scene axes: iso from the (+x, +y, +z) diagonal, front from +z, back from -z, left
// from -x, right from +x, top from +y, bottom from -y.
enum class PictureView { Iso, Front, Back, Left, Right, Top, Bottom };

// The camera of a view; "up" is +y except for top (-z) and bottom (+z).
PictureCamera CameraOf(PictureView view);
// A camera looking along the given direction with +y as up (a direction along y takes -z).
PictureCamera CameraLooking(double x, double y, double z);

struct PictureSettings {
    int Width = 512, Height = 512;
    PictureCamera Camera = CameraOf(PictureView::Iso);
    bool BlockDetail = false; // one colour per block instead of the voxels
    // The box to fit, in blocks, [Low, High) per axis; the picture shows all of it.
    int Low[3] = {0, 0, 0}, High[3] = {1, 1, 1};
    // Pixels per block; 0 fits the box into the picture with a small margin.
    double Scale = 0;
    // Background, and whether it is left transparent (alpha 0, see-through hits partly covered).
    PictureColor Background = {10, 12, 18, 255};
    bool TransparentBackground = false;
    int Threads = 1;
};

// Draws the scene into out (resized to the settings' size). Width and height are clamped to
// 1..8192, threads to 1..64.
void DrawPicture(const PictureScene& scene, const PictureSettings& settings, Picture* out);
