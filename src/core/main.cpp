// The program's entry: brings the subsystems up in their fixed order, builds the world with the
// player's one ship, runs the task loops and shuts down. Every path ends with status 0; a failed
// step is reported through the log.
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "audio/audio.h"
#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "core/tasks.h"
#include "core/util.h"
#include "data/components.h"
#include "data/materials.h"
#include "edit/mirror.h"
#include "gui/tutorial.h"
#include "gui/ui.h"
#include "heat/heat.h"
#include "net/protocol.h"
#include "persistence/backups.h"
#include "persistence/folderlock.h"
#include "persistence/saveworker.h"
#include "persistence/tightsave.h"
#include "picture/thumbnails.h"
#include "player/hotbar.h"
#include "player/input.h"
#include "player/movement.h"
#include "player/network.h"
#include "player/player.h"
#include "player/shiplibrary.h"
#include "render/parse.h"
#include "render/scene.h"
#include "render/redraw.h"
#include "render/screenshot.h"
#include "render/window.h"
#include "ship/world.h"
#include "world/asteroid.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// SIGINT and SIGTERM only ask the task loops to stop; the normal shutdown then saves the ship.
extern "C" void RequestExit(int) { ExitQuorvaneShip.store(1, std::memory_order_relaxed); }

// The core count that picks the thread schedule; QUORVANE_CORES overrides it for tests.
uint8_t PlannedCores() {
    uint8_t cores = ReportOS();
    if (const char* forced = getenv("QUORVANE_CORES")) {
        int value = atoi(forced);
        if (value >= 0 && value <= 255) cores = static_cast<uint8_t>(value);
    }
    return cores;
}

// True for a value the options file can hold: one non-empty word (it is written as "key value"
// and read back a word at a time, so a blank or an empty value would shift every later entry).
bool OneWord(const char* text) {
    if (!text || !*text) return false;
    for (const char* c = text; *c; c++) {
        if (isspace(static_cast<unsigned char>(*c))) return false;
    }
    return true;
}

// The whole content of a file; false when it cannot be read.
bool ReadWholeFile(const char* path, std::string* out) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) return false;
    *out = text.str();
    return true;
}

// What the command line's option form asks for: a server to join at start and its password.
struct StartRequest {
    bool Connect = false;
    std::string Password;
};

// The option form, when any argument begins with "--": --connect HOST[:PORT] (recorded as the
// server address and joined at start), --name NAME and --password-file FILE (its content, never
// logged). A value that is not one word, or an option that is not known, is refused with a warning.
void ApplyCommandLineOptions(int argc, char** argv, StartRequest* request) {
    for (int i = 1; i < argc; i++) {
        const std::string flag = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (flag != "--connect" && flag != "--name" && flag != "--password-file") {
            Warn("Unknown command-line option " + flag +
                 "; the options are --connect HOST[:PORT], --name NAME "
                 "and --password-file FILE");
            continue;
        }
        i++;
        if (!OneWord(value)) {
            Warn(flag + " needs one word after it; it is ignored");
            continue;
        }
        if (flag == "--connect") {
            QuorvaneOptions.ServerURL = value;
            request->Connect = true;
        } else if (flag == "--name") {
            QuorvaneOptions.PlayerName = value;
        } else {
            std::string text;
            if (!ReadWholeFile(value, &text))
                Warn(std::string("Cannot read the password file ") + value + "; joining without a password");
            else
                request->Password = PasswordFromFileText(text);
        }
    }
}

// Records the command line in the options: the server address (where "0" and the "single" words
// mean none) and the player's name, or the option form (above). A value that is not one word is
// refused with a warning.
void ApplyCommandLine(int argc, char** argv, StartRequest* request) {
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], "--", 2) == 0) return ApplyCommandLineOptions(argc, argv, request);
    if (argc > 1) {
        const char* server = argv[1];
        if (!OneWord(server)) {
            Warn("The server address on the command line must be one word; it is ignored");
        } else {
            QuorvaneOptions.ServerURL = server;
            bool single = strcmp(server, "0") == 0 || strcmp(server, "single") == 0 ||
                          strcmp(server, "Single") == 0 || strcmp(server, "SINGLE") == 0;
            if (!single) QuorvaneOptions.SinglePlayer = 0;
        }
    }
    if (argc > 2) {
        if (OneWord(argv[2])) QuorvaneOptions.PlayerName = argv[2];
        else Warn("The player name on the command line must be one word; it is ignored");
    }
}

// Start-up, then the task loops on this thread; 1 when the game ran, 0 when a start-up step
// failed (already reported).
int Run(int argc, char** argv) {
    // A second game in this folder would save over the first one's ship: it ends before touching
    // anything, the log included (its line is appended; the running game's log stays whole).
    std::string why;
    if (LockGameFolder("saves", &why) == 0) {
        Error("Not starting: " + why + ". Quit the other game first, or run this one from another folder");
        return 0;
    }
    PauseRender = 1;
    // From here on a signal only asks the game to end: start-up goes on, the loops end at once and
    // the ship is saved.
    std::signal(SIGINT, RequestExit);
    std::signal(SIGTERM, RequestExit);
    // Past a file size limit (ulimit -f) a write then fails with an error, and the save that
    // failed leaves the previous one whole, instead of the signal ending the game mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    InitErrorSystem();
    if (char* version = stradd("Version ", "Bleeding Edge")) {
        Alert(version);
        free(version);
    }
    NumberOfCores = PlannedCores();
    InfoI("Number of Cores:", NumberOfCores);
    if (NumberOfCores == 0) NumberOfCores = 4;
    CurrentlyBraking = 0;
    OptionsInit();
    if (!InitGraphics()) return Error("Unable to initialize graphics system");
    InitInput();
    // The shared mutexes (ParseMutex, HeatMutex, PlayerSpeedMutex, ScreenDataSwapMutex,
    // ShipSwapMutex) are plain globals, constructed before main runs.
    if (!InitAudio()) Warn("Unable to initialize sound system");
    // The player rules sound through these hooks; with effects off they stay unset and silent.
    if (!NoSound && !NoEffects) PlayerSounds = {PlaySoundInternal, PlaySoundSimple, AdjustVolume, StopSound};
    if (!InitializeMaterialsArray()) return 0;
    if (!InitializeComponentsArray()) return 0;
    JetSoundStatus = 0;
    JetSoundTimer = 0;
    // The GUI's set-up reads the language file, which names the catalogues before they are grouped.
    QuorvaneGuiInit();
    GroupComponents();
    GroupMaterials();
    InitializePlayer(&CurrentPlayer);
    // The hotbar's current slot is the block in hand, and the selection screens open the groups
    // that were open at the last quit.
    StartHotbar(&CurrentPlayer.HeldBlock);
    if (QuorvaneOptions.Tutorial) {
        StartTutorial();
        AdvanceTutorial(&CurrentPlayer);
    }
    if (!InitializeHeatEngine()) return Error("Could not locate Melting or Solidifying blocks");
    StartRequest request;
    ApplyCommandLine(argc, argv, &request);
    SaveOptions();
    FreezePlayer = 0;
    QuorvaneOptions.SinglePlayer = 1;
    if (!InitializeScene(&Scene)) return 0;

    InitializeSolarSystem(&SolarSystem);
    SolarSystem.ShipCount = 1;
    SolarSystem.Ships.resize(1);
    Ship* ship = &SolarSystem.Ships[CurrentPlayer.Being.ShipIndex];
    InitializeShip(ship, CurrentPlayer.Being.ShipIndex);
    if (!InitializeShipMegaChunk(ship)) return 0;
    {
        // No other thread runs yet; the lock keeps the parse's contract all the same.
        std::lock_guard<std::mutex> lock(ParseMutex);
        ParseScene(&Scene, TakeRenderView());
    }
    // Play mode with the mouse captured: when the switch entered the GUI, switch back.
    if (ToggleUIMode(&UIMode, &CurrentPlayer.Reticle) == 1) ToggleUIMode(&UIMode, &CurrentPlayer.Reticle);

    // The player's ship from its save, placed in front of the player; without a save, a new
    // asteroid six blocks in front.
    Being& being = CurrentPlayer.Being;
    ship->FileName = StartShipName();
    if (QuorvaneShipLoadTightWrapper(ship, ship->FileName.c_str(), 1, 0)) {
        PlaceShipAheadOf(being.PositionX, being.PositionY, being.PositionZ, ship);
    } else {
        Info("Generating asteroid for player");
        GenerateAsteroidInner(1, ship, being.PositionX, being.PositionY, being.PositionZ - 60000);
    }
    // The ship's mirror planes from the file beside its save (a broken file is warned about).
    ShipMirrorPlanes(ship);
    RememberPlayedShip(ship->FileName);
    being.VelocityX = 1;
    being.ShipRelX = WorldToShipCells(being.PositionX - ship->PositionX);
    being.ShipRelY = WorldToShipCells(being.PositionY - ship->PositionY);
    being.ShipRelZ = WorldToShipCells(being.PositionZ - ship->PositionZ);

    // --connect: the session starts now; the server's ship replaces this one once it has come.
    if (request.Connect) {
        std::string problem;
        if (!StartNetworkSession(QuorvaneOptions.ServerURL, QuorvaneOptions.PlayerName, request.Password,
                                 &problem))
            Warn(problem);
    }

    // Every save of a ship in the library redraws its thumbnail, off the game's threads.
    SetSaveWrittenHook([](const std::string& path) {
        if (!IsShipFilePath(path)) return;
        const size_t slash = path.rfind('/');
        const std::string file = path.substr(slash + 1);
        RequestThumbnail(path.substr(0, slash), file.substr(0, file.size() - 4));
    });
    // Test runs watch the frame total through this file; unset, nothing is written.
    SetHeartbeatFile(getenv("QUORVANE_HEARTBEAT"));
    // A still picture is drawn again at least this often (seconds; tests lengthen it).
    SetRedrawSeconds(getenv("QUORVANE_REDRAW_SECONDS"));
    PauseRender = 0;
    // The flashlight is off at every start, whatever the options file says.
    QuorvaneOptions.Flashlight = 0;
    if (NumberOfCores > 3) QuadCoreThread1();
    else DualCoreThread1();
    return 1;
}

// Saves the player's ship once more after the loops ended and waits for that save and any still
// being written, so closing the game loses nothing.
void SaveOnExit() {
    KeepHotbar(CurrentPlayer.HeldBlock);
    // A session ends first, so that the player's own ship is back in the world.
    StopNetworkSession();
    if (Ship* ship = PlayerShip()) QueueShipSave(ship);
    WaitForSaves();
}

// Frees every ship's block tree once no task runs on it any more.
void FreeShips() {
    for (Ship& ship : SolarSystem.Ships)
        FreeShip(&ship);
}

// In a build with AddressSanitizer the leak check runs before the window closes: closing it
// unloads Mesa's driver, whose own remaining allocations would then be reported as lost.
void CheckLeaksBeforeTheDriverUnloads() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (Run(argc, argv)) {
        SaveOnExit();
        StopThumbnails();
        FreeShips();
        CheckLeaksBeforeTheDriverUnloads();
        ReleaseAudio();
        FinishScreenshots();
        ReleaseGraphics();
    }
    return 0;
}
