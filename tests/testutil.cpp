// Shared test helpers; see testutil.h.
#include "testutil.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

void TempDirTest::SetUp() {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
}

void TempDirTest::TearDown() {
    // Step out before deleting, so the process isn't left in a removed directory; a failed removal
    // is ignored.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    // A bare file name such as "dump.txt" has no parent to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::filesystem::path Fixture(const std::string& name) { return std::filesystem::path(QUORVANE_FIXTURES) / name; }

// Returns only once the new thread has locked mutex, so a try-lock made right afterwards fails.
HeldElsewhere::HeldElsewhere(std::mutex& mutex) {
    std::unique_lock<std::mutex> lock(state_);
    thread_ = std::thread([this, &mutex] {
        std::lock_guard<std::mutex> held(mutex);
        std::unique_lock<std::mutex> inner(state_);
        holding_ = true;
        changed_.notify_all();
        // Waiting gives up state_ but keeps mutex locked until the destructor sets release_.
        changed_.wait(inner, [this] { return release_; });
    });
    changed_.wait(lock, [this] { return holding_; });
}

// Joining the thread means mutex is unlocked again when the destructor returns.
HeldElsewhere::~HeldElsewhere() {
    {
        std::lock_guard<std::mutex> lock(state_);
        release_ = true;
    }
    changed_.notify_all();
    thread_.join();
}
