// Fuzz target for the options file. The input is written to config/text/options and read over
// the defaults; every narrow field must then hold only the bits the file keeps of it. What was
// read is saved and read again over fresh defaults and must come back the same: integers,
// controls and words exactly, floats as the six decimals the file writes of them.
// Runs in the private directory of fuzz_common.h. Depends on core/options.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/options.h"
#include "fuzz_common.h"

namespace {

// A float as the options file writes it.
std::string Decimals(float value) {
    char text[64];
    snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

// The first persistent field in which a and b differ (floats compared as the file writes them),
// or null when they agree.
const char* FirstDifference(const Options& a, const Options& b) {
#define SAME(field)                                                                                          \
    if (!(a.field == b.field)) return #field;
#define SAME_FLOAT(field)                                                                                    \
    if (Decimals(a.field) != Decimals(b.field)) return #field;
    SAME(AntiAliasing)
    SAME(FullScreen)
    SAME(ScreenWidth)
    SAME(ScreenHeight)
    SAME(InvertMouse)
    SAME(FOV)
    SAME(FrustumCull)
    SAME(Tutorial)
    SAME(ShowReticle)
    SAME(ThreadedInput)
    SAME(ExplosionBounce)
    SAME(ExplosionFade)
    SAME(HighResDiameter)
    SAME(MidResDiameter)
    SAME(LowResDiameter)
    SAME(HighResBlocks)
    SAME(MidResBlocks)
    SAME(LowResBlocks)
    SAME(ExperimentalLight)
    SAME(Flashlight)
    SAME(Crosshair)
    SAME(HighQualityTransparency)
    SAME(HighQualityFlashlight)
    SAME(TargetFPS)
    SAME(MesaGPU)
    SAME(DisableSound)
    SAME(DistanceScale)
    SAME(MaxSpeed)
    SAME(SinglePlayer)
    SAME(EightCache)
    SAME(QuadCache)
    SAME(MaxVoxels)
    SAME(LevelOfDetail)
    SAME(CachePerFrame)
    SAME(StealCpu)
    SAME(Language)
    SAME(PlayerName)
    SAME(ServerURL)
    SAME(Use)
    SAME(BlockSelect)
    SAME(MoveForward)
    SAME(MoveBackward)
    SAME(MoveLeft)
    SAME(MoveRight)
    SAME(MoveUp)
    SAME(MoveDown)
    SAME(Stop)
    SAME(MainMouse)
    SAME(SecondaryMouse)
    SAME(ThirdMouse)
    SAME_FLOAT(MouseSensitivity)
    SAME_FLOAT(GuiScaleX)
    SAME_FLOAT(GuiScaleY)
    SAME_FLOAT(SoundVolume)
    SAME_FLOAT(MusicVolume)
    SAME_FLOAT(InertialDampening)
    SAME_FLOAT(ExplosionScale)
#undef SAME
#undef SAME_FLOAT
    return nullptr;
}

// The flags hold 0 or 1 and the narrow fields no more than their bits.
bool WithinTheirBits(const Options& o) {
    const uint8_t flags[] = {o.FullScreen,
                             o.InvertMouse,
                             o.FrustumCull,
                             o.Tutorial,
                             o.ShowReticle,
                             o.ThreadedInput,
                             o.ExplosionBounce,
                             o.ExperimentalLight,
                             o.Flashlight,
                             o.Crosshair,
                             o.HighQualityTransparency,
                             o.HighQualityFlashlight,
                             o.MesaGPU,
                             o.DisableSound,
                             o.SinglePlayer,
                             o.EightCache,
                             o.QuadCache,
                             o.LevelOfDetail,
                             o.StealCpu};
    for (uint8_t flag : flags)
        if (flag > 1) return false;
    return o.AntiAliasing < 32 && o.DistanceScale < 16;
}

// A word of the string section: no white space, at most 63 characters.
bool IsWord(const std::string& text) {
    if (text.size() > 63) return false;
    for (char c : text)
        if (c == '\0' || isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzDirectory(argc, argv);
    std::filesystem::create_directories("config/text");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile(OptionsFileName, data, size);
    SetDefaultOptions(&QuorvaneOptions);
    FUZZ_CHECK(LoadOptions());
    const Options first = QuorvaneOptions;
    FUZZ_CHECK(WithinTheirBits(first));
    FUZZ_CHECK(IsWord(first.Language) && IsWord(first.PlayerName) && IsWord(first.ServerURL));

    FUZZ_CHECK(SaveOptions());
    SetDefaultOptions(&QuorvaneOptions);
    FUZZ_CHECK(LoadOptions());
    if (const char* field = FirstDifference(first, QuorvaneOptions)) {
        fprintf(stderr, "%s differs after the options were saved and read again\n", field);
        abort();
    }
    return 0;
}
