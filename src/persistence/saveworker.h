// Saves off the calling thread: a save request copies the ship's entries under ParseMutex and
// HeatMutex (milliseconds for a million blocks) and hands the copy to one worker thread, which
// compresses and writes it through TightWriteFile. With one worker no two writes ever overlap; a
// request for a save whose earlier copy still waits replaces that copy, and a copy older than
// one already handed over for the same file is dropped, so the newest state of a ship wins.
// WaitForSaves lets the exit (and tests) wait until everything asked for is on disk.
// Depends on core/locks, core/log and persistence/tightsave.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "ship/world.h"

// Copies the ship (waiting for its locks) and hands the copy over for its save,
// saves/<FileName>.sts. 1 handed over; 0 when the ship cannot be saved (a name of 65 bytes or
// more, logged as by QuorvaneShipSaveTight).
int QueueShipSave(Ship* ship);
// The same for the periodic task, which never waits: TightSaveBusy when ParseMutex or HeatMutex
// is held elsewhere (nothing is copied; the task retries on its next pass), else 1 or 0.
int QueueShipSaveTry(Ship* ship);
// The same as QueueShipSave for the file at path.
int QueueShipSaveAt(const char* path, Ship* ship);
// What the worker's writes came to: when the last one that succeeded ended (0: none yet), and
// whether the newest write failed, with why; Failures counts the failed writes so far, Finished
// every write that ended either way.
struct SaveStatus {
    time_t LastGood;
    bool Failed;
    std::string Reason;
    uint64_t Failures;
    uint64_t Finished;
};
SaveStatus CurrentSaveStatus();
// Called on the worker's thread after each write that succeeded, with the path written (the ship
// library draws the ship's thumbnail from it); null for none. Set once at start-up.
void SetSaveWrittenHook(void (*hook)(const std::string& path));

// Waits until every copy handed over so far is written or has failed. 1 when every write since
// the last wait succeeded, 0 when one failed (each failure was logged by the writer).
int WaitForSaves();
