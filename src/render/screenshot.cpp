// Screenshots; see screenshot.h.
#include "render/screenshot.h"

#include <GL/glew.h>
#include <png.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "core/util.h"

namespace {

// Requests made before the next take collapse into one picture, since the exchange in
// TakeRequestedScreenshot clears the flag. Relaxed order is enough because the flag publishes no
// other data.
std::atomic<bool> Requested{false};
// The writer of the last screenshot; joined before the next one starts and at shutdown.
std::thread Writer;
std::mutex WriterMutex;

// Call with WriterMutex held. Before the first screenshot, or after a join, the thread is not
// joinable and this does nothing.
void JoinWriterLocked() {
    if (Writer.joinable()) Writer.join();
}

void WriteInBackground(std::vector<uint8_t> pixels, int width, int height) {
    std::error_code error;
    std::filesystem::create_directories(ScreenshotFolder, error);
    if (error) {
        Error(std::string("Unable to make the screenshots folder: ") + error.message());
        return;
    }
    const std::string path = ScreenshotPath(std::time(nullptr));
    if (WriteScreenshot(path, pixels, width, height)) Info("Screenshot saved as " + path);
}

} // namespace

void RequestScreenshot() {
    Requested.store(true, std::memory_order_relaxed);
}

bool ScreenshotWaiting() {
    return Requested.load(std::memory_order_relaxed);
}

// Call on the thread whose GL context is current. The flag is cleared before the size is tested,
// so a request met at zero size is dropped, not kept.
void TakeRequestedScreenshot(int width, int height) {
    if (!Requested.exchange(false, std::memory_order_relaxed) || width <= 0 || height <= 0) return;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::lock_guard<std::mutex> lock(WriterMutex);
    // Assigning over a joinable std::thread would terminate the program. Waiting also means the
    // earlier file is finished before ScreenshotPath looks for a free name.
    JoinWriterLocked();
    Writer = std::thread(WriteInBackground, std::move(pixels), width, height);
}

void FinishScreenshots() {
    std::lock_guard<std::mutex> lock(WriterMutex);
    JoinWriterLocked();
}

std::string ScreenshotPath(std::time_t when) {
    const std::string base = std::string(ScreenshotFolder) + "/" + LocalTimeText(when, "%Y%m%d-%H%M%S");
    std::string path = base + ".png";
    // Pictures within one second get base.png, then base-2.png, base-3.png.
    for (int n = 2; std::filesystem::exists(path); n++)
        path = base + "-" + std::to_string(n) + ".png";
    return path;
}

int WriteScreenshot(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height) {
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return Error("A screenshot without pixels was not written");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return Error("Unable to write the screenshot " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp with a nonzero value, so a failure in
    // the calls below also lands here and the partial file is removed.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::filesystem::remove(path);
        return Error("Unable to write the screenshot " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    // The alpha of a frame says nothing a person sees: each row goes out as RGB.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    // glReadPixels stores the bottom row first and PNG wants the top one first, so a height of
    // 1080 starts at row 1079.
    for (int y = height - 1; y >= 0; y--)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may show only here.
    if (std::fclose(file) != 0) return Error("Unable to write the screenshot " + path);
    return 1;
}
