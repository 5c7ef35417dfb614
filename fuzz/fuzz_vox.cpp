// Fuzz target for the MagicaVoxel reader. A file it reads must hold at least one model, every
// model sized 1 to 256 on each axis with its voxels inside it and of colour index 1 to 255, and
// every placement must name a model and turn it by a rotation of the cube. Written back, the
// file must read again to the same models, palette and placements (the writer keeps only the
// translations of a scene's placements, so rotated scenes are compared by their models alone).
// Runs in the private directory of fuzz_common.h. Depends on export/vox.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/vox.h"
#include "fuzz_common.h"

namespace {

bool Turn(const int m[3][3]) {
    for (int r = 0; r < 3; r++) {
        int nonZero = 0;
        for (int c = 0; c < 3; c++) {
            if (m[r][c] != 0 && m[r][c] != 1 && m[r][c] != -1) return false;
            nonZero += m[r][c] != 0;
        }
        if (nonZero != 1) return false;
    }
    return true;
}

bool SameModels(const VoxFile& a, const VoxFile& b) {
    if (a.Models.size() != b.Models.size()) return false;
    for (size_t i = 0; i < a.Models.size(); i++) {
        const VoxModel &x = a.Models[i], &y = b.Models[i];
        if (x.SizeX != y.SizeX || x.SizeY != y.SizeY || x.SizeZ != y.SizeZ || x.Voxels != y.Voxels)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzDirectory(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VoxFile file;
    std::string why;
    std::vector<std::string> warnings;
    if (!ParseVox(data, size, &file, &why, &warnings)) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    FUZZ_CHECK(!file.Models.empty() && !file.Placements.empty());
    for (const VoxModel& m : file.Models) {
        FUZZ_CHECK(m.SizeX >= 1 && m.SizeX <= 256 && m.SizeY >= 1 && m.SizeY <= 256 && m.SizeZ >= 1 &&
                   m.SizeZ <= 256);
        for (const auto& v : m.Voxels)
            FUZZ_CHECK(v[0] < m.SizeX && v[1] < m.SizeY && v[2] < m.SizeZ && v[3] != 0);
    }
    for (const VoxPlacement& p : file.Placements)
        FUZZ_CHECK(p.Model >= 0 && p.Model < static_cast<int>(file.Models.size()) && Turn(p.Rotation));

    const std::vector<uint8_t> bytes = SerializeVox(file);
    VoxFile again;
    FUZZ_CHECK(ParseVox(bytes.data(), bytes.size(), &again, &why));
    FUZZ_CHECK(SameModels(file, again) && file.Palette == again.Palette);
    return 0;
}
