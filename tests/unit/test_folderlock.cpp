// The game folder's lock: one holder at a time across processes, a refusal that names the
// holder, a killed holder's lock gone with it, and a folder where no lock can be made.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "persistence/folderlock.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

using FolderLockTest = TempDirTest;

// A child process that takes the lock of a folder and holds it until it is killed.
pid_t HoldInChild(const std::string& folder) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        int held = LockGameFolder(folder, nullptr);
        char result = static_cast<char>('0' + held);
        if (write(ready[1], &result, 1) != 1 || held != 1) _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char result = 0;
    bool told = read(ready[0], &result, 1) == 1 && result == '1';
    close(ready[0]);
    return told ? child : -1;
}

void Kill(pid_t child) {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

TEST_F(FolderLockTest, OneHolderAtATimeAndAKilledHolderLeavesItFree) {
    fs::create_directories("saves");
    pid_t holder = HoldInChild("saves");
    ASSERT_GT(holder, 0);
    std::string why;
    EXPECT_EQ(LockGameFolder("saves", &why), 0);
    EXPECT_EQ(why, "another game is running in this folder (saves/.lock is held by process " +
                       std::to_string(holder) + ")");
    // Another folder is not affected.
    fs::create_directories("other");
    EXPECT_EQ(LockGameFolder("other", &why), 1);
    // The lock dies with its holder, also when it is killed; the lock file stays.
    Kill(holder);
    EXPECT_TRUE(fs::exists("saves/.lock"));
    EXPECT_EQ(LockGameFolder("saves", &why), 1);
    EXPECT_EQ(ReadFile("saves/.lock"), std::to_string(getpid()) + "\n");
    // Held now by this process: taking it again is fine here, and refused to another program.
    EXPECT_EQ(LockGameFolder("saves", &why), 1);
    EXPECT_NE(std::system("flock --nonblock saves/.lock true"), 0);
    // The same lock file under another name is the same lock.
    EXPECT_EQ(LockGameFolder("./saves/", &why), 1);
}

TEST_F(FolderLockTest, AFolderWithoutRoomForTheLockIsReportedNotRefused) {
    std::string why;
    EXPECT_EQ(LockGameFolder("missing", &why), -1);
    EXPECT_EQ(why, "cannot make missing/.lock: No such file or directory");
    EXPECT_FALSE(fs::exists("missing"));
}

} // namespace
