// The game's own catalogues and models for the benchmarks that build real blocks, and look-ups of
// a catalogue's index by id. Depends on core/log, core/options and data.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"

// Loads the game's catalogues and models from the source tree's config/ (read in place through
// a link from a scratch directory, so the log goes there), once; false when they did not load.
// inScratch, when given, runs next in the scratch directory, still the current one, for more of
// the game that reads config/ or logs as it starts (the graphics); false from it fails the load.
// Only the first call loads (and runs its hook).
inline bool LoadGameCatalogues(const std::function<bool()>& inScratch = {}) {
    namespace fs = std::filesystem;
    static bool loaded = [&inScratch] {
        std::string dir = (fs::temp_directory_path() / "quorvane-bench-XXXXXX").string();
        if (!mkdtemp(dir.data())) return false;
        const fs::path previous = fs::current_path();
        fs::current_path(dir);
        fs::create_directory_symlink(fs::path(QUORVANE_SOURCE_DIR) / "config", "config");
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        const bool ok =
            InitializeMaterialsArray() && InitializeComponentsArray() && (!inScratch || inScratch());
        fs::current_path(previous);
        fs::remove_all(dir);
        return ok;
    }();
    return loaded;
}

// The index of the component or material with this id in the loaded catalogue; 0 when none has it.
inline uint16_t ComponentIndex(uint16_t id) {
    for (int i = 1; i < QuorvaneOptions.ComponentCount; i++)
        if (ComponentsArray[i].id == id) return static_cast<uint16_t>(i);
    return 0;
}
inline uint16_t MaterialIndex(uint16_t id) {
    for (int i = 1; i < QuorvaneOptions.MaterialCount; i++)
        if (MaterialsArray[i].id == id) return static_cast<uint16_t>(i);
    return 0;
}
