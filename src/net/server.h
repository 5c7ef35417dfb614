// The dedicated server: the one authority over a shared ship. It loads the ship with the game's
// loader (or generates an asteroid), accepts players over ENet (version, password compared in
// constant time and never logged, room, a unique sanitised name), streams them the ship as the
// compressed save in pieces, applies their placements, removals, commands, undos and redos
// through the edit layer and the oriented-placement rules exactly as the game does, and
// broadcasts every resulting edit, numbered, in the order it applied them. Each player keeps its
// own editing state (selection, clipboard, undo history) here — the clipboard set from cells the
// game sends (a blueprint it loaded) and sent back whenever it changed — and its own mirror planes: its
// /mirror sets them (the server tells the player in a Mirror message), its hand placements and
// removals, /place, /remove and /paste are mirrored by them as the game mirrors alone, and they
// go when the player leaves; the ship's own planes and their file beside the save are never used.
// Malformed or flooding clients are refused and, after repeated offences, disconnected with a
// logged reason. The ship is saved crash-safely every five minutes, when the last player leaves
// and when the server stops.
// One thread runs everything: it owns the ENet host and is the only one to touch the ship.
// Depends on core/log, core/locks, data, ship, persistence/tightsave, world/asteroid, edit,
// player/placement, player/mirrorput, player/collision (the body's reach), net/protocol and ENet.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "edit/edit.h"
#include "edit/history.h"
#include "ship/world.h"

struct ServerOptions {
    uint16_t Port = 30500;
    std::string ShipName = "Default";
    int MaxPlayers = 32;
    std::string Password; // empty: no password asked
    double SaveSeconds = 300;
};

// Runs the server until *stop becomes true (the signal handlers set it), then saves and returns
// 0; 1 when the ship cannot be loaded or made, or the port cannot be opened. The catalogues must
// be loaded; the ship is the world's first.
int RunServer(const ServerOptions& options, std::atomic<bool>* stop);

// Undoes (redo false) or redoes the player's newest edit of that list, skipping every cell whose
// block is no longer what that edit left there (someone else changed it since). The part applied
// goes to the other list. *applied is what happened as an edit to apply forwards (what clients
// replay); *skipped the cells left alone. 0 when the list is empty or the change failed.
int UndoOwnEdit(EditHistory* history, Ship* ship, bool redo, Edit* applied, size_t* skipped);
