// Shared test helpers: every test that touches files runs in a fresh temporary working directory,
// the way the game runs in its own directory with config/ and saves/ beside it.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// Creates a fresh temporary directory, makes it the working directory and removes it afterwards.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

// The whole contents of a file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);
// Writes text to a file, creating its parent directories.
void WriteFile(const std::filesystem::path& path, const std::string& text);
// The path of a file under tests/fixtures/.
std::filesystem::path Fixture(const std::string& name);
