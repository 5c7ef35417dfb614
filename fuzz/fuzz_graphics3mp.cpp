// Fuzz target for the component models. The input is written to
// config/graphics/components/input.3mp and loaded into a graphic whose entries start out as
// garbage; a loaded model must set every voxel, with counts and fill percentage that agree with
// its voxels. It is then culled: a reader that follows the skip counts must visit exactly the
// voxels that are filled and not enclosed on all six sides, find each as it was, and stay inside
// the graphic, and the kept counts must agree with what it visits.
// Runs in the private directory of fuzz_common.h. Depends on data/graphics3mp.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/graphics3mp.h"
#include "fuzz_common.h"

namespace {

bool Enclosed(const std::vector<GraphicVoxel>& graphic, int x, int y, int z) {
    if (x < 1 || x > 14 || y < 1 || y > 14 || z < 1 || z > 14) return false;
    const int d[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (const auto& n : d)
        if (graphic[(x + n[0]) + 16 * (y + n[1]) + 256 * (z + n[2])].alpha < 250) return false;
    return true;
}

void CheckLoaded(const std::vector<GraphicVoxel>& graphic, int percent, uint16_t opaque,
                 uint16_t translucent) {
    int filled = 0, countedOpaque = 0, countedTranslucent = 0;
    for (const GraphicVoxel& v : graphic) {
        FUZZ_CHECK(v.skip == 0);
        if (v.alpha == 0) continue;
        filled++;
        (v.alpha >= 250 ? countedOpaque : countedTranslucent)++;
    }
    FUZZ_CHECK(opaque == countedOpaque && translucent == countedTranslucent);
    FUZZ_CHECK(percent >= 1 && percent <= 100);
    FUZZ_CHECK(percent == (filled * 100 / GraphicVoxelCount > 0 ? filled * 100 / GraphicVoxelCount : 1));
}

void CheckCulled(const std::vector<GraphicVoxel>& graphic, const std::vector<GraphicVoxel>& culled, int kept,
                 uint16_t opaque, uint16_t translucent) {
    std::vector<bool> visited(GraphicVoxelCount, false);
    int visitedOpaque = 0, visitedTranslucent = 0;
    for (int i = 0; i < GraphicVoxelCount;) {
        const GraphicVoxel& v = culled[i];
        if (v.alpha == 0) {
            i += v.skip + 1;
            continue;
        }
        const GraphicVoxel& original = graphic[i];
        FUZZ_CHECK(v.red == original.red && v.green == original.green && v.blue == original.blue &&
                   v.alpha == original.alpha);
        visited[i] = true;
        (v.alpha >= 250 ? visitedOpaque : visitedTranslucent)++;
        i++;
    }
    for (int i = 0; i < GraphicVoxelCount; i++) {
        bool shown = graphic[i].alpha != 0 && !Enclosed(graphic, i & 15, (i >> 4) & 15, i >> 8);
        FUZZ_CHECK(visited[i] == shown);
    }
    FUZZ_CHECK(opaque == visitedOpaque && translucent == visitedTranslucent);
    FUZZ_CHECK(kept == visitedOpaque + visitedTranslucent);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzDirectory(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile("config/graphics/components/input.3mp", data, size);
    std::vector<GraphicVoxel> graphic(GraphicVoxelCount);
    memset(graphic.data(), 0xA5, graphic.size() * sizeof(GraphicVoxel));
    uint16_t opaque = 0xFFFF, translucent = 0xFFFF;
    const int percent = LoadComponentGraphic(graphic.data(), "input", &opaque, &translucent);
    if (percent == 0) return 0;
    CheckLoaded(graphic, percent, opaque, translucent);

    std::vector<GraphicVoxel> culled(GraphicVoxelCount);
    const int kept = CullGraphicData(graphic.data(), culled.data(), &opaque, &translucent);
    CheckCulled(graphic, culled, kept, opaque, translucent);
    return 0;
}
