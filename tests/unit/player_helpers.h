// Helpers for the player-rule tests: a held-key table that stands in for the window layer's key
// state, a recorder of the sound calls the rules make, standard output captured around a call, and
// a world of one empty ship with a fresh player.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/movement.h"
#include "player/player.h"
#include "ship/world.h"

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

// Makes the solar system one empty ship (its mega chunk allocated) and the current player a fresh
// one; the ship, or null when the mega chunk could not be allocated.
inline Ship* StartOneShipWorld() {
    InitializeSolarSystem(&SolarSystem);
    SolarSystem.ShipCount = 1;
    SolarSystem.Ships.resize(1);
    Ship* ship = &SolarSystem.Ships[0];
    InitializeShip(ship, 0);
    if (!InitializeShipMegaChunk(ship)) return nullptr;
    InitializePlayer(&CurrentPlayer);
    return ship;
}

} // namespace player_test
