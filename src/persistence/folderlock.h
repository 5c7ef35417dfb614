// The lock that keeps two games (or a game and a tool writing its saves) out of one folder: an
// advisory flock on savesDir/.lock, taken at start and held until the process ends. The kernel
// drops it when the process ends in any way, so a killed game never leaves the folder locked.
// The holder writes its process id into the file, so that a refusal can name it.
//
// Depends on the C library only.
#pragma once

#include <string>

// Takes the lock of the saves folder for the rest of this process's run (again in the same
// process: 1 at once). 1 when this process holds it; 0 when another process holds it, with why
// filled in; -1 when the lock file cannot be made or locked (a missing or read-only folder), with
// why filled in: nothing can be saved there either, so callers go on.
int LockGameFolder(const std::string& savesDir, std::string* why);
