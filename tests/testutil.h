// Shared test helpers: every test that touches files runs in a fresh temporary working directory,
// the way the game runs in its own directory with config/ and saves/ beside it.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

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

// Holds a mutex on another thread for as long as it lives (a std::mutex must be unlocked by the
// thread that locked it), so that a try-lock of the code under test fails meanwhile.
class HeldElsewhere {
  public:
    explicit HeldElsewhere(std::mutex& mutex);
    ~HeldElsewhere();
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  private:
    std::mutex state_;
    std::condition_variable changed_;
    bool holding_ = false, release_ = false;
    std::thread thread_;
};
