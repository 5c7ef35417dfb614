// The program's entry: brings the subsystems up in their fixed order, builds the world with the
// player's one ship, runs the task loops and shuts down. Every path ends with status 0; a failed
// step is reported through the log.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/audio.h"
#include "core/log.h"
#include "core/options.h"
#include "core/tasks.h"
#include "core/util.h"
#include "data/components.h"
#include "data/language.h"
#include "data/materials.h"
#include "heat/heat.h"
#include "persistence/tightsave.h"
#include "player/movement.h"
#include "player/player.h"
#include "render/parse.h"
#include "render/scene.h"
#include "render/window.h"
#include "ship/world.h"
#include "world/asteroid.h"

namespace {

// Records the command line in the options: the server address (where "0" and the "single" words
// mean none) and the player's name.
void ApplyCommandLine(int argc, char** argv) {
    if (argc > 1) {
        const char* server = argv[1];
        QuorvaneOptions.ServerURL = server;
        bool single = strcmp(server, "0") == 0 || strcmp(server, "single") == 0 ||
                      strcmp(server, "Single") == 0 || strcmp(server, "SINGLE") == 0;
        if (!single) QuorvaneOptions.SinglePlayer = 0;
    }
    if (argc > 2) QuorvaneOptions.PlayerName = argv[2];
}

// Start-up; 1 when the game ran, 0 when a step failed (already reported).
int Run(int argc, char** argv) {
    PauseRender = 1;
    InitErrorSystem();
    if (char* version = stradd("Version ", "Bleeding Edge")) {
        Alert(version);
        free(version);
    }
    NumberOfCores = ReportOS();
    InfoI("Number of Cores:", NumberOfCores);
    if (NumberOfCores == 0) NumberOfCores = 4;
    ExitQuorvaneShip = 0;
    CurrentlyBraking = 0;
    OptionsInit();
    if (!InitGraphics()) return Error("Unable to initialize graphics system");
    // The four mutexes (ParseMutex, HeatMutex, PlayerSpeedMutex, ScreenDataSwapMutex) are plain
    // std::mutex globals, constructed before main runs.
    if (!InitAudio()) Warn("Unable to initialize sound system");
    // The player rules sound through these hooks; with effects off they stay unset and silent.
    if (!NoSound && !NoEffects) PlayerSounds = {PlaySoundInternal, PlaySoundSimple, AdjustVolume, StopSound};
    if (!InitializeMaterialsArray()) return 0;
    if (!InitializeComponentsArray()) return 0;
    JetSoundStatus = 0;
    JetSoundTimer = 0;
    // The language file names the catalogues before they are grouped; the GUI's set-up will read
    // it in this place once there is a GUI.
    TextLoad();
    GroupComponents();
    GroupMaterials();
    InitializePlayer(&CurrentPlayer);
    if (!InitializeHeatEngine()) return Error("Could not locate Melting or Solidifying blocks");
    ApplyCommandLine(argc, argv);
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
        ParseScene(&Scene, CurrentPlayer);
    }

    // The player's ship from its save, placed in front of the player; without a save, a new
    // asteroid six blocks in front.
    Being& being = CurrentPlayer.Being;
    if (QuorvaneShipLoadTightWrapper(ship, ship->FileName.c_str(), 1, 0)) {
        PlaceShipAheadOf(being.PositionX, being.PositionY, being.PositionZ, ship);
    } else {
        Info("Generating asteroid for player");
        GenerateAsteroidInner(1, ship, being.PositionX, being.PositionY, being.PositionZ - 60000);
    }
    being.VelocityX = 1;
    being.ShipRelX = static_cast<float>(being.PositionX - ship->PositionX) * 0.0001f;
    being.ShipRelY = static_cast<float>(being.PositionY - ship->PositionY) * 0.0001f;
    being.ShipRelZ = static_cast<float>(being.PositionZ - ship->PositionZ) * 0.0001f;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (Run(argc, argv)) {
        ReleaseAudio();
        ReleaseGraphics();
    }
    return 0;
}
