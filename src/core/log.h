// Logging: every diagnostic line goes to "errors.txt" (opened, appended and closed per line) and
// then to standard output, with the prefixes "*ERR: ", "WARN: " and "info: ". Callers return the
// result of Error() as their own failure result (0) and of Alert() as success (1).
// Depends on nothing but the C library.
#pragma once

#include <string>

// Makes the log go to another file than "errors.txt" (the server has its own); called at start,
// before InitErrorSystem and before any other thread runs. The name must outlive the program.
void SetLogFileName(const char* name);

// Truncates the log file and writes the first line of the log.
void InitErrorSystem();

int Error(const char* message);
int Warn(const char* message);
int Alert(const char* message);
int Info(const char* message);
int InfoI(const char* message, int value);
int InfoIXYZ(const char* message, int x, int y, int z);
int InfoS(const char* message, const char* text);
int LogI(const char* label, int value);

inline int Error(const std::string& message) { return Error(message.c_str()); }
inline int Warn(const std::string& message) { return Warn(message.c_str()); }
inline int Alert(const std::string& message) { return Alert(message.c_str()); }
inline int Info(const std::string& message) { return Info(message.c_str()); }

// Writes the platform line and returns the number of online processors (clamped to 255).
unsigned char ReportOS();
