// Component voxel models; see graphics3mp.h.
#include "data/graphics3mp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"

namespace {

// The fixed folder and extension take 31 characters and the ending zero byte one more, so a base
// name can have at most 64.
constexpr size_t PathLength = 96;
constexpr size_t HeaderSize = 32;
constexpr size_t VoxelBytes = GraphicVoxelCount * 4;

// Assembles the value byte by byte, lowest byte first, so the result depends neither on the host's
// byte order nor on alignment; the header fields start at odd offsets such as 3 and 7.
uint32_t ReadU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// True when the voxel at index i is enclosed: not on the outer shell and all six face
// neighbours opaque.
bool IsHidden(const GraphicVoxel* graphic, int i) {
    int x = i & 15, y = (i >> 4) & 15, z = i >> 8;
    // Must come before the neighbour lookups: away from the shell all six indices stay inside the
    // graphic. Index 273 is voxel (1, 1, 1), with neighbours from 17 to 529.
    if (x < 1 || x > 14 || y < 1 || y > 14 || z < 1 || z > 14) return false;
    const int neighbours[6] = {i - 1, i + 1, i - 16, i + 16, i - 256, i + 256};
    for (int n : neighbours) {
        if (graphic[n].alpha < 250) return false;
    }
    return true;
}

} // namespace

uint8_t LoadComponentGraphic(GraphicVoxel* graphic, const char* baseName, uint16_t* outOpaque,
                             uint16_t* outTranslucent) {
    char path[PathLength];
    int length = snprintf(path, sizeof path, "config/graphics/components/%s.3mp", baseName);
    // snprintf returns the length the whole path needs, so a cut path is refused here instead of
    // being opened under a wrong name.
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        return Error(std::string("config/graphics/components/") + baseName +
                     ".3mp - Component Graphic file name is too long");
    }
    FILE* file = fopen(path, "rb");
    if (!file) return Error(std::string(path) + " - Unable to open Component Graphic file");
    // Zeroed because a short file fills only part of it: missing voxels then have alpha 0 and
    // count as empty. Bytes beyond the buffer's size are never read.
    uint8_t data[HeaderSize + VoxelBytes] = {};
    size_t read = fread(data, 1, sizeof data, file);
    fclose(file);
    // The path is logged once, before the first complaint about the file.
    bool named = false;
    auto nameFile = [&] {
        if (!named) InfoS("Component Graphic file:", path);
        named = true;
    };
    // Only a wrong signature rejects the contents; the checks below warn and go on reading as 16 x
    // 16 x 16 uncompressed voxels.
    if (read < 3 || memcmp(data, "3MP", 3) != 0) {
        nameFile();
        return Error("Component Graphic file not in 3MP format!");
    }
    if (read < sizeof data) {
        nameFile();
        Warn("Component Graphic file ends early; the voxels it lacks are left empty.");
    }
    if (ReadU32(data + 3) != 2) {
        nameFile();
        Warn("Version number of Graphic File is not one that I recognize. I'll try to import anyway, but "
             "don't be "
             "surprised if it looks wrong or causes errors.");
    }
    for (int axis = 0; axis < 3; axis++) {
        if (ReadU32(data + 7 + 4 * axis) != 16) {
            nameFile();
            Warn("File is the wrong size. I'll try to import anyway, but don't be surprised if it looks "
                 "wrong or "
                 "causes errors.");
        }
    }
    if (data[31] != 0) {
        nameFile();
        Warn("File is compressed, and I don't know how to deal with that. I'll try to load anyway, in case "
             "the file "
             "is lying to me.");
    }
    int filled = 0;
    uint16_t opaque = 0, translucent = 0;
    const uint8_t* voxels = data + HeaderSize;
    for (int i = 0; i < GraphicVoxelCount; i++) {
        GraphicVoxel* voxel = &graphic[i];
        voxel->blue = voxels[4 * i];
        voxel->green = voxels[4 * i + 1];
        voxel->red = voxels[4 * i + 2];
        voxel->alpha = voxels[4 * i + 3];
        voxel->skip = 0;
        if (voxel->alpha == 0) continue;
        filled++;
        if (voxel->alpha >= 250) {
            opaque++;
        } else {
            translucent++;
        }
    }
    *outOpaque = opaque;
    *outTranslucent = translucent;
    // filled / 40.96 truncated, so that 4096 filled voxels give 100; never below 1.
    int percent = filled * 25 / 1024;
    // The lower limit keeps 0 free as the failure result: LoadGraphics gives up on 0, while 40
    // filled voxels, or none, give 1.
    return static_cast<uint8_t>(percent < 1 ? 1 : percent);
}

// Needs culled zeroed by the caller, since left-out entries keep their old contents except for a
// skip count at the start of each run.
uint16_t CullGraphicData(const GraphicVoxel* graphic, GraphicVoxel* culled, uint16_t* outOpaque,
                         uint16_t* outTranslucent) {
    uint16_t opaque = 0, translucent = 0;
    int skipped = 0;
    for (int i = 0; i < GraphicVoxelCount; i++) {
        const GraphicVoxel* voxel = &graphic[i];
        // An enclosed voxel is dropped whatever its own alpha, so its entry in culled reads as
        // empty too.
        if (voxel->alpha == 0 || IsHidden(graphic, i)) {
            skipped++;
            continue;
        }
        // The count goes into the first entry of the run: with 10 to 14 left out and 15 kept,
        // entry 10 gets 4, and a reader there moves on 5 to 15.
        if (skipped > 0) culled[i - skipped].skip = static_cast<uint16_t>(skipped - 1);
        culled[i].blue = voxel->blue;
        culled[i].green = voxel->green;
        culled[i].red = voxel->red;
        culled[i].alpha = voxel->alpha;
        if (voxel->alpha >= 250) {
            opaque++;
        } else {
            translucent++;
        }
        skipped = 0;
    }
    // A run that reaches the end has no kept voxel after it to trigger the write in the loop. A
    // wholly empty graphic gets 4095 in entry 0, which leads to 4096, just past the last entry.
    if (skipped > 0) culled[GraphicVoxelCount - skipped].skip = static_cast<uint16_t>(skipped - 1);
    if (graphic[GraphicVoxelCount - 1].alpha == 0) culled[GraphicVoxelCount - 1].skip = 1;
    *outOpaque = opaque;
    *outTranslucent = translucent;
    return static_cast<uint16_t>(opaque + translucent);
}
