// Screenshots: a key asks for one; the render thread reads the finished frame back (HUD and all,
// unless F3 hid it) and a worker thread writes it as screenshots/YYYYMMDD-HHMMSS.png beside
// saves/, so the game does not wait for the file. The log says where it went.
// Depends on core/log, libpng and GLEW.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The folder screenshots go to, relative to the working directory.
inline constexpr const char* ScreenshotFolder = "screenshots";

// Asks for a screenshot of the next frame drawn (any thread).
void RequestScreenshot();
// Whether a screenshot is waiting for a frame (so that the next pass draws one).
bool ScreenshotWaiting();
// On the render thread once a frame is drawn: when a screenshot was asked for, reads the width x
// height frame back and hands it to the writer.
void TakeRequestedScreenshot(int width, int height);
// Waits until the screenshot being written is done (at shutdown).
void FinishScreenshots();

// The path for a screenshot taken at a local time: screenshots/YYYYMMDD-HHMMSS.png, or with -2,
// -3 ... before the extension when that file exists already.
std::string ScreenshotPath(std::time_t when);
// Writes RGBA pixels, rows from the bottom up as GL reads them, as an RGB PNG the right way up.
// 1, or 0 with a message when the file cannot be written.
int WriteScreenshot(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height);
