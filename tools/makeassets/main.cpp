// makeassets: writes the game's generated data into the source tree's config/ folder (run by
// the build), and on request renders contact sheets of the component models for a person to
// look at. Usage:
//   makeassets [--source DIR] [--contact-sheet FILE.png] [--orientation-sheet FILE.png]
#include "generators.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
struct Generator {
    const char* what;
    int (*run)(const std::string& sourceDir);
};

// Every kind of generated data, in the order they are written.
constexpr Generator kGenerators[] = {
    {"component models", GenerateComponentModels},
    {"star images", GenerateStarImages},
    {"GUI images", GenerateGuiImages},
    {"sound effects", GenerateSounds},
    {"music", GenerateMusic},
};

int Usage() {
    std::fprintf(
        stderr,
        "usage: makeassets [--source DIR] [--contact-sheet FILE.png] [--orientation-sheet FILE.png]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    std::string source = ".", contactSheet, orientationSheet;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        if (arg == "--source")
            source = argv[++i];
        else if (arg == "--contact-sheet")
            contactSheet = argv[++i];
        else if (arg == "--orientation-sheet")
            orientationSheet = argv[++i];
        else
            return Usage();
    }
    for (const Generator& g : kGenerators)
        if (!g.run(source)) {
            std::fprintf(stderr, "makeassets: failed to generate the %s\n", g.what);
            return 1;
        }
    if (!contactSheet.empty() && !WriteContactSheet(source, contactSheet)) return 1;
    if (!orientationSheet.empty() && !WriteOrientationSheet(source, orientationSheet)) return 1;
    return 0;
}
