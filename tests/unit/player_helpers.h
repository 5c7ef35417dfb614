// Helpers for the player-rule tests: a held-key table that stands in for the window layer's key
// state, a recorder of the sound calls the rules make, standard output captured around a call, and
// the game's own catalogues and models loaded for a whole test suite.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "player/movement.h"
#include "testutil.h"

namespace player_test {

// The keys (GLFW 2 codes) a test holds down.
inline std::set<int32_t> HeldKeys;
inline bool FakeKeyHeld(int32_t key) {
    return HeldKeys.count(key) != 0;
}

// Holds the given keys through the rules' key query for the life of the object.
class KeyboardOverride {
  public:
    KeyboardOverride() {
        HeldKeys.clear();
        SetPlayerKeyQuery(FakeKeyHeld);
    }
    ~KeyboardOverride() {
        SetPlayerKeyQuery(nullptr);
        HeldKeys.clear();
    }
    KeyboardOverride(const KeyboardOverride&) = delete;
    KeyboardOverride& operator=(const KeyboardOverride&) = delete;
};

// One sound call the rules made: the function, the slot and its arguments.
struct SoundCall {
    std::string function;
    int slot;
    float pitch, volume;
    bool operator==(const SoundCall&) const = default;
};
inline std::vector<SoundCall> SoundCalls;

inline std::ostream& operator<<(std::ostream& out, const SoundCall& c) {
    return out << c.function << "(" << c.slot << ", " << c.pitch << ", " << c.volume << ")";
}

// Records every sound call into SoundCalls for the life of the object.
class SoundRecorder {
  public:
    SoundRecorder() {
        SoundCalls.clear();
        PlayerSounds.PlaySoundInternal = [](int slot, float pitch, float volume) {
            SoundCalls.push_back({"PlaySoundInternal", slot, pitch, volume});
            return 1;
        };
        PlayerSounds.PlaySoundSimple = [](int slot) {
            SoundCalls.push_back({"PlaySoundSimple", slot, 0.0f, 0.0f});
            return 1;
        };
        PlayerSounds.AdjustVolume = [](int slot, float volume) {
            SoundCalls.push_back({"AdjustVolume", slot, 0.0f, volume});
            return 1;
        };
        PlayerSounds.StopSound = [](int slot) {
            SoundCalls.push_back({"StopSound", slot, 0.0f, 0.0f});
            return 1;
        };
    }
    ~SoundRecorder() {
        PlayerSounds = PlayerSoundHooks{};
        SoundCalls.clear();
    }
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;
};

// What a call printed on standard output.
template <typename Call> std::string Printed(Call call) {
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    call();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// Loads the game's own catalogues and component models (config/ of the source tree, whose models
// the build generates) into the catalogue globals and their counts in QuorvaneOptions, and
// releases them again.
class RealCatalogue {
  public:
    static void Load() {
        namespace fs = std::filesystem;
        const fs::path config = fs::path(QUORVANE_SOURCE_DIR) / "config";
        ASSERT_TRUE(fs::exists(config / "text/components")) << "no components catalogue in the source tree";
        ASSERT_TRUE(fs::is_directory(config / "graphics/components"))
            << "the component models were not generated";
        const fs::path previous = fs::current_path();
        std::string dir = (fs::temp_directory_path() / "quorvane-catalogue-XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        fs::current_path(dir);
        // The loaders only read, so the source tree's config/ is used in place.
        fs::create_directory_symlink(config, "config");
        InitErrorSystem();
        const bool loaded = InitializeMaterialsArray() && InitializeComponentsArray();
        fs::current_path(previous);
        fs::remove_all(dir);
        ASSERT_TRUE(loaded) << "the game's catalogues did not load";
    }
    static void Release() {
        ReleaseMaterials();
        ReleaseComponents();
        QuorvaneOptions.MaterialCount = 0;
        QuorvaneOptions.ComponentCount = 0;
    }
    // The table index of the component with this id (0 when there is none).
    static uint16_t Component(uint16_t id) {
        for (int i = 1; i < QuorvaneOptions.ComponentCount; i++)
            if (ComponentsArray[i].id == id) return static_cast<uint16_t>(i);
        ADD_FAILURE() << "no component with id " << id;
        return 0;
    }
    static uint16_t Material(uint16_t id) {
        for (int i = 1; i < QuorvaneOptions.MaterialCount; i++)
            if (MaterialsArray[i].id == id) return static_cast<uint16_t>(i);
        ADD_FAILURE() << "no material with id " << id;
        return 0;
    }
    // The id of the component at a table index.
    static uint16_t IdOf(uint16_t index) { return ComponentsArray[index].id; }
};

} // namespace player_test
