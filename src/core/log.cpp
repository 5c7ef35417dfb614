// Logging to "errors.txt" (or the file a program names) and the console; see log.h.
#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// Set once at start, before any other thread logs.
const char* LogFileName = "errors.txt";

// Formats one line, appends it to the log file (when it can be opened) and prints it on the
// console. Returns the number of characters printed.
[[gnu::format(printf, 1, 2)]] int LogLine(const char* format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) return 0;
    if (length >= static_cast<int>(sizeof line)) length = static_cast<int>(sizeof line) - 1;
    if (FILE* file = fopen(LogFileName, "a")) {
        fwrite(line, 1, static_cast<size_t>(length), file);
        fclose(file);
    }
    fwrite(line, 1, static_cast<size_t>(length), stdout);
    fflush(stdout);
    return length;
}

} // namespace

void SetLogFileName(const char* name) {
    LogFileName = name;
}

void InitErrorSystem() {
    const char* line = "info: Error System Initialized \n";
    if (FILE* file = fopen(LogFileName, "w")) {
        fputs(line, file);
        fclose(file);
    }
    fputs(line, stdout);
    fflush(stdout);
}

int Error(const char* message) {
    LogLine("*ERR: %s \n", message);
    return 0;
}

int Warn(const char* message) {
    LogLine("WARN: %s \n", message);
    return 0;
}

int Alert(const char* message) {
    LogLine("info: %s \n", message);
    return 1;
}

int Info(const char* message) { return LogLine("info: %s \n", message); }

int InfoI(const char* message, int value) { return LogLine("info: %s %i \n", message, value); }

int InfoIXYZ(const char* message, int x, int y, int z) {
    return LogLine("info: %s %ix %iy %iz\n", message, x, y, z);
}

int InfoS(const char* message, const char* text) { return LogLine("info: %s %s \n", message, text); }

int LogI(const char* label, int value) { return LogLine(":%s %i \n", label, value); }

unsigned char ReportOS() {
    LogLine("info: %s \n", "OS: Linux");
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online <= 0) online = static_cast<long>(std::thread::hardware_concurrency());
    if (online > 255) online = 255;
    return static_cast<unsigned char>(online < 0 ? 0 : online);
}
