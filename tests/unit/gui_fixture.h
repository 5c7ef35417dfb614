// The GUI tests' fixture: a temporary game directory with the fonts and the generated images of
// the source tree, a small language file (GUI line k reads "Line k"; the tiny catalogue's names;
// a tutorial script given by the test), the tiny catalogue, and the GUI set up without a GL
// context, so that layout, label widths and hit rectangles are real and nothing is drawn.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/log.h"
#include "core/options.h"
#include "gui/screens.h"
#include "gui/toolkit.h"
#include "gui/tutorial.h"
#include "gui/ui.h"
#include "player/player.h"
#include "testutil.h"

class GuiTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::filesystem::path source(QUORVANE_SOURCE_DIR);
        ASSERT_TRUE(std::filesystem::exists(source / "config/fonts/VT323/VT323.ttf"))
            << "scripts/setup makes the fonts";
        ASSERT_TRUE(std::filesystem::exists(source / "config/graphics/gui/button.png"))
            << "the build makes the images";
        std::filesystem::create_directories("config");
        std::filesystem::create_directory_symlink(source / "config/fonts", "config/fonts");
        std::filesystem::create_directory_symlink(source / "config/graphics", "config/graphics");
        WriteLanguage("");
        InitErrorSystem();
        SetDefaultOptions(&QuorvaneOptions);
        SetWindow(1920, 1080);
        catalogue_ = std::make_unique<tiny::Catalogue>();
        QuorvaneGuiInit();
        InitializePlayer(&CurrentPlayer);
    }
    void TearDown() override {
        if (QuorvaneOptions.Tutorial && TutorialData.File) EndTutorial();
        TearDownScreen();
        catalogue_.reset();
        TempDirTest::TearDown();
    }
    // The language file with the given tutorial script after its "0 #DemoTutorialStart" line.
    static void WriteLanguage(const std::string& tutorial) {
        std::string text;
        for (int k = 1; k <= 89; k++)
            text += "Line " + std::to_string(k) + "\n";
        text +=
            "0 #MatStart\n1 Heavy\n2 Weightless\n3 Foam\n0 #ComStart\n1 Full\n2 Half\n3 Empty\n0 #CatStart\n";
        text += "0 #DemoTutorialStart\n" + tutorial;
        WriteFile("config/language/english", text);
    }
    static void SetWindow(int width, int height) {
        Options& o = QuorvaneOptions;
        o.ScreenWidth = o.WindowWidth = static_cast<uint16_t>(width);
        o.ScreenHeight = o.WindowHeight = static_cast<uint16_t>(height);
        o.GuiScaleX = width / 1920.0f;
        o.GuiScaleY = height / 1080.0f;
        o.GuiTextScale = o.GuiScaleX < o.GuiScaleY ? o.GuiScaleX : o.GuiScaleY;
    }
    // Draws the current screen (computing every hit rectangle) and puts the mouse on a button.
    static void Hover(int index) {
        DrawUI();
        const Button& b = QuorvaneGui.Buttons[index];
        QuorvaneGui.MouseX = static_cast<int16_t>((b.HitXMin + b.HitXMax) / 2);
        QuorvaneGui.MouseY = static_cast<int16_t>((b.HitYMin + b.HitYMax) / 2);
        HighlightButton();
    }
    // A click on a button: hover, then the press handler.
    static uint8_t Click(int index) {
        Hover(index);
        return GuiDealWithMouse(1, &CurrentPlayer);
    }
    static std::string Text(int index) { return QuorvaneGui.Buttons[index].Text; }
    std::string Log() const { return ReadFile("errors.txt"); }

    std::unique_ptr<tiny::Catalogue> catalogue_;
};
