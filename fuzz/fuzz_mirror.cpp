// Fuzz target for the mirror planes file. The input is written to saves/ship.mirror and read: a
// file that is read gives planes whose coordinates lie inside the ship (an even plane below the
// last cell), written again it reads back the same, and every cell then has at most eight
// distinct images, all inside the ship, the cell itself first.
// Runs in the private directory of fuzz_common.h. Depends on edit/mirror and core/log.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "edit/mirror.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzDirectory(argc, argv);
    std::filesystem::create_directories("saves");
    InitErrorSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile("saves/ship.mirror", data, size);
    bool broken = false;
    const MirrorPlanes planes = LoadMirrorFile("saves/ship.mirror", &broken);
    if (broken) FUZZ_CHECK(ActiveMirrorPlanes(planes) == 0);
    for (const MirrorPlane& p : planes.Axis)
        if (p.Active) FUZZ_CHECK(p.Coord < ShipCellLimit - (p.Even ? 1 : 0));
    FUZZ_CHECK(SaveMirrorFile("saves/again.mirror", planes));
    FUZZ_CHECK(LoadMirrorFile("saves/again.mirror", &broken) == planes && !broken);
    // The images of a cell named by the input's first bytes.
    uint16_t cell[3] = {0, 0, 0};
    for (size_t k = 0; k < 6 && k < size; k++)
        cell[k / 2] = static_cast<uint16_t>((cell[k / 2] << 8 | data[k]) % ShipCellLimit);
    MirrorImage images[MirrorImageLimit];
    const int n = MirrorImagesOf(planes, cell, images);
    FUZZ_CHECK(n >= 1 && n <= MirrorImageLimit);
    FUZZ_CHECK(images[0].Axes == 0 && images[0].Cell[0] == cell[0] && images[0].Cell[1] == cell[1] &&
               images[0].Cell[2] == cell[2]);
    for (int i = 0; i < n; i++)
        for (int a = 0; a < 3; a++)
            FUZZ_CHECK(images[i].Cell[a] < ShipCellLimit);
    return 0;
}
