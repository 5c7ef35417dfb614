// The save worker; see saveworker.h.
#include "persistence/saveworker.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/locks.h"
#include "persistence/tightsave.h"

namespace {

struct SaveWorker {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::map<std::string, std::vector<uint8_t>> Pending; // by path, one copy each: the newest
    std::map<std::string, uint64_t> HandedOver;          // the serial of the newest copy taken per path
    bool Writing = false;
    bool Failed = false;
    bool Stopping = false;
    SaveStatus Status{0, false, "", 0, 0};
    void (*Written)(const std::string& path) = nullptr;
    std::thread Thread;

    // Copies still waiting are written before the join returns, because Run leaves only once
    // Pending is empty.
    ~SaveWorker() {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Stopping = true;
        }
        Changed.notify_all();
        if (Thread.joinable()) Thread.join();
    }

    // Writes the waiting copies one at a time until asked to stop with nothing left.
    void Run() {
        std::unique_lock<std::mutex> lock(Mutex);
        for (;;) {
            Changed.wait(lock, [this] { return Stopping || !Pending.empty(); });
            if (Pending.empty()) return;
            auto first = Pending.begin();
            std::string path = first->first;
            std::vector<uint8_t> bytes = std::move(first->second);
            Pending.erase(first);
            Writing = true;
            lock.unlock();
            const int written = TightWriteFile(path.c_str(), bytes);
            const std::string reason = written ? "" : TightLastWriteFailure();
            std::vector<uint8_t>().swap(bytes);
            void (*hook)(const std::string&) = nullptr;
            lock.lock();
            Writing = false;
            if (!written) {
                Failed = true;
                Status.Failed = true;
                Status.Reason = reason;
                Status.Failures++;
            } else {
                Status.LastGood = time(nullptr);
                Status.Failed = false;
                Status.Reason.clear();
                hook = Written;
            }
            if (hook) {
                lock.unlock();
                hook(path);
                lock.lock();
            }
            // Counted once the copy is freed and the hook has returned: whoever sees the new count
            // finds the memory of both free again.
            Status.Finished++;
            Changed.notify_all();
        }
    }

    void Hand(const std::string& path, uint64_t serial, std::vector<uint8_t>&& bytes) {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            uint64_t& newest = HandedOver[path];
            // Two callers can arrive here in the opposite order to their copies: if serial 8 came
            // first, serial 7 is dropped. A new path starts at 0, below the first serial, 1.
            if (serial < newest) return;
            newest = serial;
            Pending[path] = std::move(bytes);
            // The thread starts with the first save; holding the mutex ensures that only one is
            // started.
            if (!Thread.joinable()) Thread = std::thread([this] { Run(); });
        }
        Changed.notify_all();
    }
};

SaveWorker& Worker() {
    static SaveWorker worker;
    return worker;
}

// Counts the copies in the order they were taken; advanced only under ParseMutex.
uint64_t CopySerial = 0;

// Copies the ship while the caller holds both locks, releases them and hands the copy over.
int CopyAndHand(const std::string& path, Ship* ship, std::unique_lock<std::mutex>& parse,
                std::unique_lock<std::mutex>& heat) {
    std::vector<uint8_t> bytes;
    const bool copied = TightSerialize(ship, &bytes);
    // Numbered before the locks are released, so serial order matches the order of the ship states
    // copied. A failed copy just leaves a gap.
    const uint64_t serial = ++CopySerial;
    heat.unlock();
    parse.unlock();
    if (!copied) return 0;
    Worker().Hand(path, serial, std::move(bytes));
    return 1;
}

} // namespace

int QueueShipSave(Ship* ship) {
    return QueueShipSaveAt(TightSavePath(ship->FileName).c_str(), ship);
}

int QueueShipSaveTry(Ship* ship) {
    std::unique_lock<std::mutex> parse(ParseMutex, std::try_to_lock);
    if (!parse.owns_lock()) return TightSaveBusy;
    // If this lock is taken, returning also releases ParseMutex.
    std::unique_lock<std::mutex> heat(HeatMutex, std::try_to_lock);
    if (!heat.owns_lock()) return TightSaveBusy;
    return CopyAndHand(TightSavePath(ship->FileName), ship, parse, heat);
}

int QueueShipSaveAt(const char* path, Ship* ship) {
    // ParseMutex comes before HeatMutex, as in the other save paths; the reverse order could
    // deadlock against them.
    std::unique_lock<std::mutex> parse(ParseMutex);
    std::unique_lock<std::mutex> heat(HeatMutex);
    return CopyAndHand(path, ship, parse, heat);
}

SaveStatus CurrentSaveStatus() {
    SaveWorker& worker = Worker();
    std::lock_guard<std::mutex> lock(worker.Mutex);
    return worker.Status;
}

void SetSaveWrittenHook(void (*hook)(const std::string& path)) {
    SaveWorker& worker = Worker();
    std::lock_guard<std::mutex> lock(worker.Mutex);
    worker.Written = hook;
}

int WaitForSaves() {
    SaveWorker& worker = Worker();
    std::unique_lock<std::mutex> lock(worker.Mutex);
    worker.Changed.wait(lock, [&worker] { return worker.Pending.empty() && !worker.Writing; });
    const bool failed = worker.Failed;
    // Cleared so that the next wait reports only later failures.
    worker.Failed = false;
    return failed ? 0 : 1;
}
