// quorvaneship-server: the dedicated multiplayer server, run from a game directory like the game
// and shiptool (it reads the same config/ catalogues and keeps its ship under saves/):
//
//   quorvaneship-server [--port N] [--ship NAME] [--max-players N] [--password-file FILE]
//
// --port is the UDP port (default 30500), --ship the save's name (default Default; a missing
// save becomes a new asteroid), --max-players the room (1 to 64, default 32), --password-file a
// file whose content (without trailing line breaks) players must give. The log goes to
// server.txt and standard output. Like the game, it takes the lock of the saves folder and does
// not start where a game or another server holds it. SIGINT and SIGTERM save the ship and stop the server.
// Bad arguments print the usage and exit with status 2.
// Depends on core/log, core/options, data/materials, data/components, data/language,
// persistence/folderlock and net/server.
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/language.h"
#include "data/materials.h"
#include "net/protocol.h"
#include "net/server.h"
#include "persistence/folderlock.h"
#include "persistence/tightsave.h"

namespace {

std::atomic<bool> StopRequested{false};

void OnStopSignal(int) {
    StopRequested.store(true);
}

const char* const UsageText =
    "usage: quorvaneship-server [--port N] [--ship NAME] [--max-players N] [--password-file FILE]\n"
    "Run it from the game's directory. --port 1 to 65535 (default 30500), --ship a save name\n"
    "(default Default), --max-players 1 to 64 (default 32).\n";

int Usage(const std::string& problem) {
    fprintf(stderr, "quorvaneship-server: %s\n%s", problem.c_str(), UsageText);
    return 2;
}

bool ParseNumber(const char* text, long low, long high, long* out) {
    const char* end = text + strlen(text);
    auto [rest, error] = std::from_chars(text, end, *out);
    return error == std::errc() && rest == end && end != text && *out >= low && *out <= high;
}

// A save name: letters, digits, '-', '_' and '.', not starting with '.', up to 64 bytes.
bool ValidShipName(const std::string& name) {
    if (name.empty() || name.size() > TightNameLimit || name[0] == '.') return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    ServerOptions options;
    for (int i = 1; i < argc; i++) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) return Usage(flag + " needs a value");
        const char* value = argv[++i];
        long number = 0;
        if (flag == "--port") {
            if (!ParseNumber(value, 1, 65535, &number)) return Usage("--port is a number from 1 to 65535");
            options.Port = static_cast<uint16_t>(number);
        } else if (flag == "--ship") {
            if (!ValidShipName(value)) return Usage("--ship takes letters, digits, '-', '_' and '.'");
            options.ShipName = value;
        } else if (flag == "--max-players") {
            if (!ParseNumber(value, 1, 64, &number)) return Usage("--max-players is a number from 1 to 64");
            options.MaxPlayers = static_cast<int>(number);
        } else if (flag == "--password-file") {
            std::ifstream file(value, std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            if (!file) return Usage(std::string("cannot read the password file ") + value);
            options.Password = PasswordFromFileText(text.str());
            if (options.Password.size() > PasswordLimit)
                return Usage("the password is longer than " + std::to_string(PasswordLimit) + " bytes");
        } else {
            return Usage("unknown option " + flag);
        }
    }
    SetLogFileName("server.txt");
    // The same single-folder lock as the game: a game or another server running here keeps this
    // one from starting (and from touching the log).
    std::string why;
    const int locked = LockGameFolder("saves", &why);
    if (locked == 0) {
        fprintf(stderr, "quorvaneship-server: not starting: %s\n", why.c_str());
        return 1;
    }
    InitErrorSystem();
    if (locked < 0) Warn("No folder lock: " + why);
    SetDefaultOptions(&QuorvaneOptions);
    if (!InitializeMaterialsArray() || !InitializeComponentsArray()) {
        Error("Cannot load the catalogues from config/ (run the server from the game's directory)");
        return 1;
    }
    if (!TextLoad()) Warn("No language file: commands name blocks as id:N");
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGPIPE, SIG_IGN);
    const int status = RunServer(options, &StopRequested);
    for (Ship& ship : SolarSystem.Ships)
        FreeShip(&ship);
    ReleaseComponents();
    ReleaseMaterials();
    return status;
}
