// The numbers of the GUI's screens (QuorvaneGui.Screen), all in one list so that no two screens
// can share one: a number picks the screen's own press and key rules.
#pragma once

#include <cstdint>

inline constexpr uint8_t ScreenEscape = 0, ScreenGraphics = 7, ScreenGameplay = 8, ScreenInput = 9,
                         ScreenAudio = 10, ScreenOther = 11, ScreenMaterials = 12, ScreenComponents = 13,
                         ScreenLibrary = 20, ScreenBlueprints = 21, ScreenMultiplayer = 22;
