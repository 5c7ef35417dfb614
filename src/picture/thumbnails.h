// Thumbnails of the ship library: for each saved ship NAME, saves/thumbnails/NAME.png (a small
// iso picture by the ship picture renderer) and saves/thumbnails/NAME.txt (its block count and
// mass), both made from the saved file by one worker thread, so the game never waits for them.
// A thumbnail not newer than its ship's file is stale: the library shows a plain frame and asks for a
// new one. Both files are written through a temporary file and a rename.
//
// Depends on core/log, persistence/tightsave, persistence/library, picture/shippicture,
// picture/png and ship/world.
#pragma once

#include <cstdint>
#include <string>

// The side of a thumbnail in pixels.
inline constexpr int ThumbnailSize = 96;
inline constexpr const char* ThumbnailFolderName = "thumbnails";

// What the library shows of a ship besides its picture.
struct ShipSummary {
    uint32_t Blocks;
    double Mass;
    int Size[3]; // the box the blocks fill, in cells
};

std::string ThumbnailPath(const std::string& savesDir, const std::string& name);
// True when the ship's thumbnail exists and was written after its file.
bool ThumbnailFresh(const std::string& savesDir, const std::string& name);
// The summary kept beside the thumbnail; false when there is none or it is not newer than the ship.
bool ReadShipSummary(const std::string& savesDir, const std::string& name, ShipSummary* summary);

// Loads savesDir/NAME.sts into a ship of its own and writes its thumbnail and summary. 1 done;
// 0 with why filled in. Any thread (it reads only the file and the catalogues).
int MakeThumbnail(const std::string& savesDir, const std::string& name, std::string* why);
// Asks the worker for a ship's thumbnail (a name already waiting is not asked twice).
void RequestThumbnail(const std::string& savesDir, const std::string& name);
// Counts the thumbnails the worker finished (or failed); the library screen rebuilds when it moves.
uint32_t ThumbnailGeneration();
// Waits until the worker has nothing left to do.
void WaitForThumbnails();
// Ends the worker for good before the program releases what it reads (the catalogues): the
// thumbnails still waiting are dropped (the library asks again for stale ones when it opens), the
// one being drawn is finished, and later requests are ignored.
void StopThumbnails();
