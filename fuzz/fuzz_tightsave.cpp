// Fuzz target for the tight ship save loader. The input is the decompressed content of a save,
// which is gzip-compressed into a file, or (when it starts with the gzip magic byte 0x1f) a whole
// file, written as it is so that the gzip layer is fuzzed too. The file is loaded into a fresh ship with the
// finishing steps (positions, lighting, visibility, statistics) against a small catalogue held in memory.
// What loaded is then saved and loaded again, and must come back the same: the loader keeps only what it can
// write back unchanged.
//
// Runs in a temporary directory (in memory where /dev/shm exists) whose errors.txt is /dev/null, with the
// game's console output discarded. Depends on persistence/tightsave, ship/world, the catalogues and zlib.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <zlib.h>

#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "persistence/tightsave.h"
#include "ship/world.h"

namespace {

// Materials 1-6 and components 1-9 with empty graphics; component 2 emits light and 4-8 are the
// rocks, as in the game's own catalogue layout.
void InstallCatalogues() {
    MaterialsArray = static_cast<Material*>(calloc(8, sizeof(Material)));
    for (int i = 1; i <= 6; i++) {
        MaterialsArray[i].id = static_cast<uint16_t>(i);
        MaterialsArray[i].density = static_cast<uint16_t>(100 * i);
        MaterialsArray[i].opacity = i == 6 ? 100 : 255;
    }
    ComponentsArray = static_cast<Component*>(calloc(11, sizeof(Component)));
    const uint16_t ids[] = {1, 10, 30, 215, 216, 217, 218, 219, 300};
    for (int i = 1; i <= 9; i++) {
        Component& c = ComponentsArray[i];
        c.id = ids[i - 1];
        c.fillPercent = static_cast<uint8_t>(10 * i);
        c.graphic = static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
        c.culledGraphic = static_cast<GraphicVoxel*>(calloc(GraphicVoxelCount, sizeof(GraphicVoxel)));
        for (int v = 0; v < GraphicVoxelCount; v += i)
            c.graphic[v].alpha = 255;
    }
    ComponentsArray[2].lightRed = ComponentsArray[2].lightGreen = ComponentsArray[2].lightBlue = 255;
    QuorvaneOptions.MaterialCount = 7;
    QuorvaneOptions.ComponentCount = 10;
    QuorvaneOptions.RockComponentIndex = 4;
}

// The decompressed contents of a gzip file.
std::vector<uint8_t> Gunzip(const char* path) {
    std::vector<uint8_t> out;
    gzFile file = gzopen(path, "rb");
    if (!file) return out;
    uint8_t buffer[65536];
    int got;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    gzclose(file);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The target leaves the directory it was started in: relative corpus and input paths given
    // on the command line are made absolute first.
    char* here = getcwd(nullptr, 0);
    if (!here) abort();
    for (int i = 1; i < *argc; i++) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-' || arg[0] == '/') continue;
        (*argv)[i] = strdup((std::string(here) + "/" + arg).c_str());
    }
    free(here);
    // In memory when possible: every save is synced. Removed again when the target exits.
    static std::string directory;
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(base) + "/quorvane-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) && chdir(pattern.c_str()) == 0) {
            directory = pattern;
            break;
        }
    }
    if (directory.empty()) abort();
    atexit([] { std::filesystem::remove_all(directory); });
    if (symlink("/dev/null", "errors.txt") != 0) abort();
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) abort();
    close(null);
    SetDefaultOptions(&QuorvaneOptions);
    InstallCatalogues();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 0x1f) {
        FILE* raw = fopen("input.sts", "wb");
        if (!raw || fwrite(data, 1, size, raw) != size) abort();
        fclose(raw);
    } else {
        gzFile input = gzopen("input.sts", "wb1");
        if (!input) abort();
        if (size > 0 && gzwrite(input, data, static_cast<unsigned>(size)) != static_cast<int>(size)) abort();
        gzclose(input);
    }

    Ship ship{};
    InitializeShip(&ship, 0);
    InitializeShipMegaChunk(&ship);
    TightLoadReport report{};
    if (QuorvaneShipLoadTight(&ship, "input.sts", 1, 0, &report)) {
        // A block at (0, 0, 0) is removed by the statistics pass, so the first load may differ
        // from its file in that one cell; the second load must equal the first exactly.
        if (ship.Name.size() > TightNameLimit) abort();
        if (!QuorvaneShipSaveTightInternal("first.sts", &ship)) abort();
        Ship again{};
        InitializeShip(&again, 0);
        InitializeShipMegaChunk(&again);
        TightLoadReport second{};
        if (!QuorvaneShipLoadTight(&again, "first.sts", 1, 0, &second) || TightLoadDamaged(second)) abort();
        if (!QuorvaneShipSaveTightInternal("second.sts", &again)) abort();
        if (Gunzip("first.sts") != Gunzip("second.sts")) abort();
        if (again.Statistics && ship.Statistics &&
            again.Statistics->BlockCount != ship.Statistics->BlockCount)
            abort();
        FreeShip(&again);
    }
    FreeShip(&ship);
    return 0;
}
