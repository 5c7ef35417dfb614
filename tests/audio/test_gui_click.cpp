// The click of a GUI button: a press on a highlighted button plays the switch sound (slot 3) at
// 0.9 of the sound volume, the screens set up without a GL context (see gui_fixture.h).
#include <AL/al.h>

#include "audio/audio.h"
#include "audio_harness.h"
#include "unit/gui_fixture.h"

namespace {

using GuiClickTest = GuiTest;

TEST_F(GuiClickTest, PressingAButtonClicks) {
    LinkGameAudio();
    auto v = RunAudioChild(Backend::Null, [](Report& r) {
        QuorvaneOptions.SoundVolume = 0.5f;
        r.Set("init", InitAudio());
        SetupEscapeScreen();
        r.Set("before", SourceInt(3, AL_SOURCE_STATE) == AL_PLAYING);
        r.Set("pressed", Click(2));
        r.Set("screen", QuorvaneGui.Screen);
        r.Set("clicked", SourceInt(3, AL_SOURCE_STATE) == AL_PLAYING);
        r.Set("gain", SourceFloat(3, AL_GAIN));
        r.Set("pitch", SourceFloat(3, AL_PITCH));
        ReleaseAudio();
    });
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v["init"], 1);
    EXPECT_EQ(v["before"], 0);
    EXPECT_EQ(v["pressed"], 1);
    EXPECT_EQ(v["screen"], ScreenGraphics);
    EXPECT_EQ(v["clicked"], 1);
    EXPECT_NEAR(v["gain"], 0.45, 1e-6);
    EXPECT_NEAR(v["pitch"], 1.0, 1e-6);
}

} // namespace
