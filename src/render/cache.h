// The per-block voxel cache: every block is drawn from lists of ready voxel instances built once
// from its component's 16 x 16 x 16 graphic. A build resolves the block's orientation, which of
// its voxels its neighbours leave exposed, its lights, the material colour and a per-voxel colour
// noise, so that the per-parse upload only copies the entries and offsets them by the block's
// position. One build fills four lists (opaque voxels, translucent voxels, and two reduced levels
// with 2 x 2 x 2 and 4 x 4 x 4 cells per entry), the block's single average colour, and for an
// animated component a ring of further records, one per animation frame.
//
// A cache entry is 6 bytes of position (cell x, y, z within the block as 5-bit fields, a byte of
// covered faces, and a 16-bit graphic index or group reference) and 4 bytes of colour (red,
// green, blue, alpha), kept in the two parallel arrays of a VoxelCache. Lists are allocated with
// malloc at full capacity during a build and shrunk to count + 1 entries after it.
//
// Animation frames are calloc'ed GraphicBlocks owned by the record before them; the last frame
// has FrameFlags bit 7 set and points back to the block's own record. Frames hold no light list
// of their own: the block's list may be reallocated at any time by the lighting code, so every
// light read for a frame goes to the ring's owner.
//
// The exposure of a voxel follows the voxel exposure test of ship/visibility (DoVoxChecks and
// TestVoxelQuick) exactly; a build only reads each neighbour's touching face once instead of once
// per voxel.
//
// Builds run with ParseMutex held (the scene parse, the cache-rebuild key).
// Depends on core/log, core/options, core/util, ship/world, ship/tables, ship/visibility,
// ship/voxels (ReturnVLoc), data/materials and data/components.
#pragma once

#include <cstdint>

#include "data/graphics3mp.h"
#include "data/materials.h"
#include "ship/world.h"

// List capacities during a build, in entries.
inline constexpr int CacheNormalCapacity = 4096, CacheTransCapacity = 4096, CacheEightCapacity = 512,
                     CacheQuadCapacity = 64;
// Bytes per entry in a list's position and colour arrays.
inline constexpr int CachePositionBytes = 6, CacheColorBytes = 4;
// The position byte of an entry that holds its covered faces (bit 2 axis, plus 1 for the negative
// side: +x, -x, +y, -y, +z, -z), which the draw may leave out: for an opaque voxel of CacheNormal
// built as a normal (not damaged) exposed voxel, the faces an opaque voxel of the same block
// touches; for an entry of a reduced level, the faces towards another group of the block that
// has an entry of that level; 0 in every other entry.
inline constexpr int CacheCoveredFacesByte = 3;

// FrameFlags bit 7: this record is the last frame of its ring and does not own NextFrame. Bits
// 0-6 of FrameFlags hold the frame's duration in scene parses (0: not animated), bits 0-6 of
// FrameTimer the parses it has left.
inline constexpr uint8_t FrameLastBit = 0x80, FrameCountMask = 0x7f;
// A ring never grows past this many records; a longer chain in the catalogue ends unanimated.
inline constexpr int MaxAnimationFrames = 128;

// A cell offset of an entry's position byte: its low 5 bits, sign-extended.
constexpr int CacheCellOffset(uint8_t byte) {
    return static_cast<int8_t>(static_cast<uint8_t>(byte << 3)) >> 3;
}

// The orientation of a turned block: which graphic voxel each of its cells shows, the cell that
// shows each graphic voxel, and the graphic index steps of one cell along x, y and z.
struct BlockOrientation {
    uint16_t VoxelOfCell[4096]; // cell index (x + 16 y + 256 z) -> graphic index
    uint16_t CellOfVoxel[4096]; // graphic index -> cell index
    int StepX, StepY, StepZ;
};
// The orientation for Rotation 1..6 and Spin 0..3, or null for any other pair.
const BlockOrientation* OrientationOf(int rotation, int spin);

// The lights that reach a block, resolved for a build: each source's offset from the block's
// cell in blocks and its colour, kept as separate arrays so that four lights are summed at once.
inline constexpr int MaxCacheLights = 256;
struct CacheLights {
    int Count;
    alignas(16) float X[MaxCacheLights];
    alignas(16) float Y[MaxCacheLights];
    alignas(16) float Z[MaxCacheLights];
    alignas(16) float Red[MaxCacheLights];
    alignas(16) float Green[MaxCacheLights];
    alignas(16) float Blue[MaxCacheLights];
};
// Appends one light (a light past MaxCacheLights is ignored).
inline void AddCacheLight(CacheLights* lights, float x, float y, float z, float red, float green,
                          float blue) {
    if (lights->Count >= MaxCacheLights) return;
    const int i = lights->Count++;
    lights->X[i] = x, lights->Y[i] = y, lights->Z[i] = z;
    lights->Red[i] = red, lights->Green[i] = green, lights->Blue[i] = blue;
}

// What all voxels of one build share.
struct VoxelColorContext {
    uint16_t X, Y, Z; // the block's cell
    uint32_t Seed;    // x + 125 y z, wrapping
    const Material* BlockMaterial;
    float ComScruffiness;      // colour noise of component-coloured voxels (the ship's)
    float MatScruffiness;      // colour noise of material-coloured voxels
    const CacheLights* Lights; // null: no light
    uint8_t PreviewAlpha;      // the alpha limit of ghost voxels
};

// The colour context of the block in cell (x, y, z) of a ship, in its material, lit by lights
// (null: no light); the seed of the colour noise is x + 125 y z, wrapping.
inline VoxelColorContext BlockColorContext(const Ship& ship, uint16_t x, uint16_t y, uint16_t z,
                                           const Material* material, const CacheLights* lights,
                                           uint8_t previewAlpha = 0) {
    return {x,
            y,
            z,
            static_cast<uint32_t>(x + 125u * y * z),
            material,
            ship.ComScruffiness,
            ship.MatScruffiness,
            lights,
            previewAlpha};
}

// Whether a graphic voxel is drawn as a see-through voxel: any alpha below 250, and the
// material-coloured alpha 254 in a material that is not opaque.
inline bool TranslucentVoxel(uint8_t alpha, const Material& material) {
    return !(alpha >= 250 && !(alpha == 254 && material.opacity != 255));
}

// Brightness of a light at a distance in blocks: 1 up to 1, falling linearly to 0 at 16.
inline float LightFalloff(float distance) {
    if (distance <= 1.0f) return 1.0f;
    if (distance <= 16.0f) return 1.0f - distance / 16.0f;
    return 0.0f;
}

// The light factor per channel (0 to 1) at the centre of cell (cx, cy, cz) of the block: the
// lights' colours by their falloff, summed, over 255 and at most 1. No light leaves it black.
void VoxelLightFactor(const VoxelColorContext& context, int cx, int cy, int cz, float out[3]);

// The colour bytes (red, green, blue, alpha) a normal build gives the exposed voxel (graphic
// voxel voxel, graphic index index, shown at cell cx, cy, cz): those of CacheTransVoxel when
// translucent is true, else those of CacheNormalVoxel. For readers outside the cache (pictures,
// exports) that colour voxels as the game does.
void ExposedVoxelColor(const GraphicVoxel& voxel, uint16_t index, int cx, int cy, int cz,
                       const VoxelColorContext& context, bool translucent, uint8_t out[4]);

// Append one exposed voxel (graphic voxel voxel, graphic index index, shown at cell cx, cy, cz)
// to the block's lists with the colour rules of its kind: an opaque voxel to CacheNormal; a
// translucent one to CacheTrans; a ghost voxel of the block preview (not lit, alpha at most the
// preview alpha) to CacheTrans; a voxel seen through a destroyed voxel of a damaged neighbour
// (darker) to CacheNormal. Each returns the entry's number in its list, or -1 when the list is
// full or missing.
int CacheNormalVoxel(const GraphicVoxel& voxel, uint16_t index, int cx, int cy, int cz,
                     const VoxelColorContext& context, GraphicBlock* graphic);
int CacheTransVoxel(const GraphicVoxel& voxel, uint16_t index, int cx, int cy, int cz,
                    const VoxelColorContext& context, GraphicBlock* graphic);
int CacheGhostVoxel(const GraphicVoxel& voxel, uint16_t index, int cx, int cy, int cz,
                    const VoxelColorContext& context, GraphicBlock* graphic);
int CacheDamagedVoxel(const GraphicVoxel& voxel, uint16_t index, int cx, int cy, int cz,
                      const VoxelColorContext& context, GraphicBlock* graphic);
// Append one reduced-level entry of the given colour (alpha 255) at its group's lowest cell.
int CacheVoxelEight(uint16_t index, int cx, int cy, int cz, const uint8_t color[3], GraphicBlock* graphic);
int CacheVoxelQuad(uint16_t group, int cx, int cy, int cz, const uint8_t color[3], GraphicBlock* graphic);

// Builds the cache of the block at (x, y, z) into graphic, replacing the cache it had (and the
// animation frames it owned). firstFrame is null for a block's own record; the build of each
// further animation frame passes the ring's owner. When CacheStale is clear and CacheNormal holds
// a positive count, that count's low byte is a preview alpha and the block is built as a ghost of
// the block preview (every exposed voxel translucent, no reduced levels). A block of Kind 2 that
// the tables describe gets voxels; any other block gets empty lists. 1 when built; 0 when a
// coordinate is 0 (nothing is built and the old cache stays), when the lists cannot be allocated
// ("Could not allocate block cache.") or when an animation frame cannot be allocated ("Could not
// allocate animation cache.", the lists of the frames built so far are kept).
int CreateBlockCache(Block block, Ship* ship, uint16_t x, uint16_t y, uint16_t z, GraphicBlock* graphic,
                     GraphicBlock* firstFrame);

// Builds the cache of every occupied cell of the ship, in tree order, as normal caches. 1.
int FillShipCache(Ship* ship);
