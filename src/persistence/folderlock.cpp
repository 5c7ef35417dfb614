// The game folder's lock; see folderlock.h.
#include "persistence/folderlock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The lock files this process holds (device and inode), whose descriptors stay open until it ends.
std::mutex HeldMutex;
std::vector<std::pair<dev_t, ino_t>> Held;

// The process id the holder wrote into the lock file ("" when none can be read).
std::string HolderOf(int fd) {
    char text[32] = {};
    ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return "";
    std::string pid(text, static_cast<size_t>(got));
    pid.erase(pid.find_last_not_of("\n ") + 1);
    return pid.find_first_not_of("0123456789") == std::string::npos ? pid : "";
}

} // namespace

int LockGameFolder(const std::string& savesDir, std::string* why) {
    std::lock_guard<std::mutex> lock(HeldMutex);
    const std::string path = (savesDir.empty() ? std::string(".") : savesDir) + "/.lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (why) *why = "cannot make " + path + ": " + strerror(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0) {
        for (const auto& [device, inode] : Held) {
            if (device == info.st_dev && inode == info.st_ino) {
                close(fd);
                return 1;
            }
        }
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        std::string holder = error == EWOULDBLOCK ? HolderOf(fd) : "";
        close(fd);
        if (error != EWOULDBLOCK) {
            if (why) *why = "cannot lock " + path + ": " + strerror(error);
            return -1;
        }
        if (why)
            *why = "another game is running in this folder (" + path + " is held" +
                   (holder.empty() ? std::string() : " by process " + holder) + ")";
        return 0;
    }
    // The process id only makes a refusal clearer; failing to write it changes nothing else.
    std::string pid = std::to_string(getpid()) + "\n";
    [[maybe_unused]] bool written =
        ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
    Held.push_back({info.st_dev, info.st_ino});
    return 1;
}
