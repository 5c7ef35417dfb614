// Thumbnails of the ship library; see thumbnails.h.
#include "picture/thumbnails.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/log.h"
#include "persistence/library.h"
#include "persistence/tightsave.h"
#include "picture/png.h"
#include "picture/shippicture.h"
#include "ship/world.h"

namespace {

// Keeps a small picture and a text summary beside each saved ship, made from the saved file.
// RequestThumbnail queues a ship, and one background thread takes the queue in order and runs
// MakeThumbnail, which loads the ship, draws it and renames both results into place.
// ThumbnailFresh and ReadShipSummary touch only the files and judge freshness by write times.
// Callers and the thread share one Worker, and after StopThumbnails it takes no more requests.
std::string SummaryPath(const std::string& savesDir, const std::string& name) {
    return savesDir + "/" + ThumbnailFolderName + "/" + name + ".txt";
}

// The time a file was last written, or -1 when it is not there.
double WrittenAt(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return -1;
    return static_cast<double>(info.st_mtim.tv_sec) + 1e-9 * static_cast<double>(info.st_mtim.tv_nsec);
}

// True when the file at path was written after the ship's file. Strictly after: file times move
// in clock ticks, and a thumbnail of the same tick as a save may show the state before it (it is
// then made once more).
bool NewerThanShip(const std::string& savesDir, const std::string& name, const std::string& path) {
    const double ship = WrittenAt(ShipFilePath(savesDir, name));
    const double made = WrittenAt(path);
    // A missing ship file gives -1 and fails the first test; a missing thumbnail gives -1 and
    // can't exceed a time of 0 or more. Equal times, such as 100.0 and 100.0, count as stale.
    return ship >= 0 && made > ship;
}

// Mutex guards Waiting, Busy and Stopping; Generation is atomic so it can be read without the
// lock. Changed wakes both the thread waiting for jobs and callers waiting for idleness, hence
// notify_all throughout.
struct Worker {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<std::pair<std::string, std::string>> Waiting; // savesDir, name
    bool Busy = false;
    bool Stopping = false;
    std::thread Thread;
    std::atomic<uint32_t> Generation{0};

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Stopping = true;
            Waiting.clear();
        }
        Changed.notify_all();
        if (Thread.joinable()) Thread.join();
    }

    void Run() {
        std::unique_lock<std::mutex> lock(Mutex);
        for (;;) {
            Changed.wait(lock, [this] { return Stopping || !Waiting.empty(); });
            // Awake with an empty queue means Stopping is set. Whoever sets it clears the queue
            // under the same lock, and no job is added afterwards.
            if (Waiting.empty()) return;
            const auto job = Waiting.front();
            Waiting.pop_front();
            // Set before the lock is released: the queue may now be empty, and WaitForThumbnails
            // would otherwise return while this job is still being drawn.
            Busy = true;
            lock.unlock();
            std::string why;
            if (!MakeThumbnail(job.first, job.second, &why))
                Info("No thumbnail for " + job.second + ": " + why);
            // Counted before Busy is cleared, so a caller returning from WaitForThumbnails sees
            // this job in the count.
            Generation.fetch_add(1);
            lock.lock();
            Busy = false;
            Changed.notify_all();
        }
    }
};

Worker& TheWorker() {
    static Worker worker;
    return worker;
}

} // namespace

std::string ThumbnailPath(const std::string& savesDir, const std::string& name) {
    return savesDir + "/" + ThumbnailFolderName + "/" + name + ".png";
}

bool ThumbnailFresh(const std::string& savesDir, const std::string& name) {
    return NewerThanShip(savesDir, name, ThumbnailPath(savesDir, name));
}

bool ReadShipSummary(const std::string& savesDir, const std::string& name, ShipSummary* summary) {
    const std::string path = SummaryPath(savesDir, name);
    if (!NewerThanShip(savesDir, name, path)) return false;
    FILE* file = fopen(path.c_str(), "r");
    if (!file) return false;
    unsigned blocks = 0;
    double mass = 0;
    int size[3] = {0, 0, 0};
    // Blanks in the format also match line breaks, so this one line reads the three lines
    // MakeThumbnail writes. All five numbers must be present.
    const bool read =
        fscanf(file, "blocks %u mass %lf size %d %d %d", &blocks, &mass, &size[0], &size[1], &size[2]) == 5;
    fclose(file);
    // Written as a negation so that a NaN mass is refused along with negative ones; the caller's
    // summary is then left untouched.
    if (!read || !(mass >= 0)) return false;
    *summary = ShipSummary{blocks, mass, {size[0], size[1], size[2]}};
    return true;
}

int MakeThumbnail(const std::string& savesDir, const std::string& name, std::string* why) {
    const std::string path = ShipFilePath(savesDir, name);
    const std::string folder = savesDir + "/" + ThumbnailFolderName;
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return *why = "cannot make " + folder, 0;
    Ship ship{};
    InitializeShip(&ship, 0);
    if (!InitializeShipMegaChunk(&ship)) return *why = "out of memory", 0;
    TightLoadReport report{};
    int done = 0;
    if (!QuorvaneShipLoadTight(&ship, path.c_str(), TightLoadFull, 0, &report)) {
        *why = TightLoadDescribe(report);
    } else {
        ShipPictureSettings settings;
        settings.Width = settings.Height = ThumbnailSize;
        Picture picture;
        DrawShipPicture(&ship, settings, &picture);
        const std::string png = ThumbnailPath(savesDir, name);
        const std::string text = SummaryPath(savesDir, name);
        // The process id keeps two running programs from writing the same temporary file. It lies
        // in the same folder as the final file, so the rename needs no copying.
        const std::string pngTemporary = png + ".tmp-" + std::to_string(getpid());
        const std::string textTemporary = text + ".tmp-" + std::to_string(getpid());
        const ShipStatistics* s = ship.Statistics;
        bool written = WritePicturePng(pngTemporary.c_str(), picture) != 0;
        // When the picture failed, no text file is opened and the else branch keeps the result
        // false.
        if (FILE* file = written ? fopen(textTemporary.c_str(), "w") : nullptr) {
            fprintf(file, "blocks %u\nmass %.1f\nsize %d %d %d\n", s ? s->BlockCount : 0u, s ? s->Mass : 0.0,
                    s ? s->SizeX : 0, s ? s->SizeY : 0, s ? s->SizeZ : 0);
            // Buffered text may reach the disk only on closing, so a write error can first show
            // here.
            written = fclose(file) == 0;
        } else {
            written = false;
        }
        // The summary first: a fresh picture then always has its summary beside it.
        written = written && rename(textTemporary.c_str(), text.c_str()) == 0 &&
                  rename(pngTemporary.c_str(), png.c_str()) == 0;
        if (!written) {
            unlink(pngTemporary.c_str());
            unlink(textTemporary.c_str());
            *why = "cannot write " + png;
        }
        done = written;
    }
    FreeShip(&ship);
    return done;
}

void RequestThumbnail(const std::string& savesDir, const std::string& name) {
    Worker& worker = TheWorker();
    {
        std::lock_guard<std::mutex> lock(worker.Mutex);
        if (worker.Stopping) return;
        // A job being drawn has already left the queue, so a ship saved again meanwhile can be
        // queued once more.
        for (const auto& job : worker.Waiting)
            if (job.first == savesDir && job.second == name) return;
        worker.Waiting.emplace_back(savesDir, name);
        // Started at the first request, under the lock, so two callers can't both start it.
        if (!worker.Thread.joinable()) worker.Thread = std::thread([&worker] { worker.Run(); });
    }
    worker.Changed.notify_all();
}

uint32_t ThumbnailGeneration() {
    return TheWorker().Generation.load();
}

void WaitForThumbnails() {
    Worker& worker = TheWorker();
    std::unique_lock<std::mutex> lock(worker.Mutex);
    worker.Changed.wait(lock, [&worker] { return worker.Waiting.empty() && !worker.Busy; });
}

void StopThumbnails() {
    Worker& worker = TheWorker();
    {
        std::lock_guard<std::mutex> lock(worker.Mutex);
        worker.Stopping = true;
        worker.Waiting.clear();
    }
    worker.Changed.notify_all();
    // Joined without holding the lock, which Run needs to finish its job and see Stopping. The
    // destructor then finds no thread to join.
    if (worker.Thread.joinable()) worker.Thread.join();
}
