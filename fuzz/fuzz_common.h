// What every fuzz target shares: a private working directory (in memory where /dev/shm exists)
// that the loaders' fixed relative paths resolve in, removed again when the target exits; the log
// and the game's console output thrown away; the input written to a file; and abort() as the
// one way to report a broken property, which libFuzzer records as a crash.
// Depends on nothing but the C and C++ libraries.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

// Removes the private directories of targets that are no longer running (a target that stops on
// a crash leaves its directory behind).
inline void RemoveStaleFuzzDirectories(const char* base) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        std::string name = entry.path().filename().string();
        long pid = 0;
        if (sscanf(name.c_str(), "quorvane-fuzz-%ld-", &pid) != 1 || pid <= 0) continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(entry.path(), error);
    }
}

// Makes the relative paths on the command line absolute (the target leaves the directory it was
// started in) and, unless one is given, has crashes written to that directory; creates and
// enters the private directory, points errors.txt at /dev/null and sends standard output there
// too. Called first by every LLVMFuzzerInitialize.
inline void EnterFuzzDirectory(int* argc, char*** argv) {
    char* here = getcwd(nullptr, 0);
    if (!here) abort();
    bool prefixGiven = false;
    for (int i = 1; i < *argc; i++) {
        const char* arg = (*argv)[i];
        if (strncmp(arg, "-artifact_prefix=", 17) == 0) prefixGiven = true;
        if (arg[0] == '-' || arg[0] == '/') continue;
        (*argv)[i] = strdup((std::string(here) + "/" + arg).c_str());
    }
    if (!prefixGiven) {
        // libFuzzer reads its options after this call, so an added one counts.
        char** args = static_cast<char**>(calloc(static_cast<size_t>(*argc) + 2, sizeof(char*)));
        if (!args) abort();
        memcpy(args, *argv, static_cast<size_t>(*argc) * sizeof(char*));
        args[(*argc)++] = strdup(("-artifact_prefix=" + std::string(here) + "/").c_str());
        *argv = args;
    }
    free(here);
    static std::string directory;
    for (const char* base : {"/dev/shm", "/tmp"}) {
        RemoveStaleFuzzDirectories(base);
        std::string pattern = std::string(base) + "/quorvane-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
        if (mkdtemp(pattern.data()) && chdir(pattern.c_str()) == 0) {
            directory = pattern;
            break;
        }
    }
    if (directory.empty()) abort();
    atexit([] { std::filesystem::remove_all(directory); });
    if (symlink("/dev/null", "errors.txt") != 0) abort();
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) abort();
    close(null);
}

// Writes bytes to path (relative to the private directory), creating its folders.
inline void WriteFuzzFile(const std::string& path, const void* data, size_t size) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    if (fclose(file) != 0) abort();
}

// Reports a broken property: libFuzzer saves the input that caused it.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                    \
            abort();                                                                                         \
        }                                                                                                    \
    } while (0)

// True when a fixed-width text field ends with a zero byte inside its size.
inline bool Terminated(const char* field, size_t size) {
    return memchr(field, '\0', size) != nullptr;
}
