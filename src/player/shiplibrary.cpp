// The player's ship library; see shiplibrary.h.
#include "player/shiplibrary.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "core/locks.h"
#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "edit/editor.h"
#include "persistence/backups.h"
#include "persistence/library.h"
#include "persistence/saveworker.h"
#include "persistence/tightsave.h"
#include "player/player.h"
#include "world/asteroid.h"

namespace {

// Saves the current ship and waits for the file; false when the save failed.
bool SaveCurrentAndWait(Ship* ship) {
    // When queueing fails, the && returns at once without waiting for the worker.
    return QueueShipSave(ship) && WaitForSaves();
}

// Swaps the ship record of the player's ship with loaded, whose blocks then belong to no one and
// are freed; placeAhead puts the new ship ahead of the player as after a start. The old ship's
// undo history and selection box go with it.
void InstallShip(Ship* loaded, bool placeAhead) {
    Ship* current = PlayerShip();
    Being& being = CurrentPlayer.Being;
    {
        std::lock_guard<std::mutex> editor(PlayerEditor.Mutex);
        std::lock_guard<std::mutex> parse(ParseMutex);
        std::lock_guard<std::mutex> heat(HeatMutex);
        std::lock_guard<std::mutex> speed(PlayerSpeedMutex);
        loaded->Index = current->Index;
        SwapShipRecords(current, loaded);
        if (placeAhead) PlaceShipAheadOf(being.PositionX, being.PositionY, being.PositionZ, current);
        being.ShipRelX = WorldToShipCells(being.PositionX - current->PositionX);
        being.ShipRelY = WorldToShipCells(being.PositionY - current->PositionY);
        being.ShipRelZ = WorldToShipCells(being.PositionZ - current->PositionZ);
        PlayerEditor.History = EditHistory{};
        PlayerEditor.Box = SelectionBox{};
        std::lock_guard<std::mutex> shown(PlayerEditor.ShownMutex);
        PlayerEditor.Shown = SelectionBox{};
    }
    FreeShip(loaded);
}

// A ship record of the player's ship's index with an empty tree; false when memory ran out.
bool FreshShip(Ship* ship) {
    InitializeShip(ship, CurrentPlayer.Being.ShipIndex);
    return InitializeShipMegaChunk(ship) != nullptr;
}

std::string CurrentName() {
    const Ship* ship = PlayerShip();
    return ship ? ship->FileName : "";
}

std::string LocalTime(time_t when) {
    return LocalTimeText(when, "%Y-%m-%d %H:%M");
}

// Switches to another ship from a file or an asteroid, after saving the current one.
template <typename Fill>
int SwitchShip(const std::string& name, bool placeAhead, Fill&& fill, std::string* answer) {
    Ship* current = PlayerShip();
    // The comma form used throughout assigns the answer first and then returns the number after
    // the comma, so the text and the result are set in one statement.
    if (!current) return *answer = "there is no ship to leave", 0;
    // Saving comes before anything is built, so a failure here leaves the ship, the options and
    // the player's position as they were.
    if (!SaveCurrentAndWait(current))
        return *answer = "could not save " + current->FileName + ", so it stays loaded (the log says why)", 0;
    Ship loaded{};
    if (!FreshShip(&loaded)) return *answer = "out of memory", 0;
    loaded.FileName = name;
    loaded.Name = name;
    // fill writes its own answer when it fails. Only the unfinished record is freed, as the
    // current ship has not been touched yet.
    if (!fill(&loaded)) {
        FreeShip(&loaded);
        return 0;
    }
    InstallShip(&loaded, placeAhead);
    // Looked up again after the swap, so it is the new ship's file name that goes into the
    // options.
    RememberPlayedShip(PlayerShip()->FileName);
    return 1;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    // Any run of white space separates words, so "  load   Tug " gives "load" and "Tug", and blank
    // text gives an empty list.
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The words from the first on, joined by blanks (a typed name may have blanks; sanitising turns
// them into "_").
std::string Rest(const std::vector<std::string>& words, size_t first) {
    // With the words "new", "Big", "Tug" and first = 1 the result is "Big Tug"; several blanks
    // typed in a row have already become one.
    std::string text;
    for (size_t i = first; i < words.size(); i++)
        text += (i > first ? " " : "") + words[i];
    return text;
}

std::string ListAnswer() {
    const std::vector<ShipFileEntry> ships = ListShipFiles(SavesFolder);
    if (ships.empty()) return "no ships in saves/";
    std::string text = std::to_string(ships.size()) + (ships.size() == 1 ? " ship:" : " ships:");
    // Fetched once before the loop; the entry whose name equals it is marked as the one being
    // played.
    const std::string current = CurrentName();
    for (const ShipFileEntry& ship : ships)
        text += " " + ship.Name + (ship.Name == current ? " (playing)" : "") + " [" +
                LocalTime(ship.SavedAt) + "]";
    return text;
}

std::string BackupsAnswer(const std::string& name) {
    const std::vector<BackupEntry> backups = ListBackups(SavesFolder, name);
    if (backups.empty()) return "no backups of " + name;
    std::string text = std::to_string(backups.size()) + " backups of " + name + ":";
    for (const BackupEntry& backup : backups)
        text += " " + backup.FileName;
    return text;
}

} // namespace

int LoadLibraryShip(const std::string& name, std::string* answer) {
    if (name == CurrentName()) return *answer = name + " is the ship you are playing", 0;
    std::string clean, why;
    // The name must pass through sanitising unchanged. One that would be altered, such as "Big
    // Tug" becoming "Big_Tug", is refused instead of quietly loading a different ship, and nothing
    // unsanitised is used as a file name.
    if (!SanitiseShipName(name, &clean, &why) || clean != name || !ShipFileExists(SavesFolder, name))
        return *answer = "there is no ship named " + name, 0;
    const int done = SwitchShip(
        name, true,
        [&](Ship* ship) {
            // CurrentName still gives the old ship in the failure text, because InstallShip runs
            // only after this function has returned true.
            if (QuorvaneShipLoadTightWrapper(ship, name.c_str(), TightLoadFull, 0)) return true;
            *answer = "could not read " + name + " (the log says why); " + CurrentName() + " stays loaded";
            return false;
        },
        answer);
    // On failure the answer is already there, from SwitchShip or from the function passed to it.
    if (done) *answer = "loaded " + name;
    return done;
}

int NewLibraryShip(const std::string& typed, std::string* answer) {
    std::string name, why;
    // Unlike loading, a typed name may be changed by sanitising; from here on only the sanitised
    // name is used.
    if (!SanitiseShipName(typed, &name, &why)) return *answer = why, 0;
    // Tested before the switch, because the save further down would otherwise write over the other
    // ship's file.
    if (ShipFileExists(SavesFolder, name)) return *answer = "a ship named " + name + " already exists", 0;
    const Being& being = CurrentPlayer.Being;
    // placeAhead is false because the asteroid is generated at a chosen spot, the player's
    // position with 60000 world units taken off Z, and should stay there.
    const int done = SwitchShip(
        name, false,
        [&](Ship* ship) {
            if (GenerateAsteroidInner(1, ship, being.PositionX, being.PositionY, being.PositionZ - 60000))
                return true;
            *answer = "could not make an asteroid";
            return false;
        },
        answer);
    if (!done) return 0;
    // On disk at once, so that the library lists it.
    if (!SaveCurrentAndWait(PlayerShip()))
        return *answer = "made " + name + ", but it could not be saved yet", 1;
    *answer = "made the new ship " + name;
    return 1;
}

int RenameLibraryShip(const std::string& from, const std::string& typed, std::string* answer) {
    std::string why;
    Ship* ship = PlayerShip();
    // A ship that is not being played exists only as a file, so renaming the file is enough. The
    // played ship also has its names in memory, which the later steps must keep in line with the
    // disk.
    if (!ship || from != ship->FileName) {
        if (!RenameShipFile(SavesFolder, from, typed, &why)) return *answer = why, 0;
        std::string name;
        // RenameShipFile does not hand back the name it used, so it is worked out again for the
        // answer; any text left in why is added in brackets.
        SanitiseShipName(typed, &name, &why);
        *answer = "renamed " + from + " to " + name + (why.empty() ? "" : " (" + why + ")");
        return 1;
    }
    std::string name;
    if (!SanitiseShipName(typed, &name, &why)) return *answer = why, 0;
    // This also refuses the ship's own present name once it has a file.
    if (ShipFileExists(SavesFolder, name)) return *answer = "a ship named " + name + " already exists", 0;
    // Brings the old file up to date first, so the backup made of it below holds the ship as it is
    // now.
    if (!SaveCurrentAndWait(ship)) return *answer = "could not save " + from + " first (the log says why)", 0;
    // Name is kept apart because it may differ from FileName; the latter needs no copy, being
    // equal to from.
    const std::string oldName = ship->Name;
    {
        // Both names change under one lock, which is released before the save is queued and waited
        // for.
        std::lock_guard<std::mutex> parse(ParseMutex);
        ship->Name = name;
        ship->FileName = name;
    }
    // The old file has not been touched by the rename yet, so putting both names back undoes it
    // completely in memory.
    if (!SaveCurrentAndWait(ship)) {
        std::lock_guard<std::mutex> parse(ParseMutex);
        ship->Name = oldName;
        ship->FileName = from;
        return *answer = "could not write " + name + " (the log says why); the ship keeps its name", 0;
    }
    const std::string old = ShipFilePath(SavesFolder, from);
    // The old file is removed only once a backup of it has been kept. When KeepBackup returns a
    // negative number the file stays, and the ship is then in the library under both names.
    if (KeepBackup(SavesFolder, old, time(nullptr)) >= 0) remove(old.c_str());
    RememberPlayedShip(name);
    *answer = "renamed " + from + " to " + name;
    return 1;
}

int DuplicateLibraryShip(const std::string& from, const std::string& typed, std::string* answer) {
    Ship* ship = PlayerShip();
    // The copy is made from the file, so the played ship is saved first to include its latest
    // changes; for another ship the && skips the save.
    if (ship && from == ship->FileName && !SaveCurrentAndWait(ship))
        return *answer = "could not save " + from + " first (the log says why)", 0;
    std::string why;
    if (!DuplicateShipFile(SavesFolder, from, typed, &why)) return *answer = why, 0;
    std::string name;
    SanitiseShipName(typed, &name, &why);
    *answer = "copied " + from + " to " + name;
    return 1;
}

int DeleteLibraryShip(const std::string& name, std::string* answer) {
    if (name == CurrentName())
        return *answer = "you are playing " + name + "; load another ship to delete it", 0;
    std::string where, why;
    // TrashShipFile fills where with the place the file went, which the answer passes on to the
    // player.
    if (!TrashShipFile(SavesFolder, name, &where, &why)) return *answer = why, 0;
    *answer = "moved " + name + " to " + where;
    return 1;
}

int RestoreLibraryBackup(const std::string& backup, std::string* answer) {
    std::string ship, why;
    time_t when = 0;
    // The backup's file name tells which ship it belongs to; when is only there because the call
    // asks for it.
    if (!ParseBackupFileName(backup, &ship, &when)) return *answer = "not the name of a backup: " + backup, 0;
    Ship* current = PlayerShip();
    // For a ship that is not being played, putting the file back is the whole job.
    if (!current || ship != current->FileName) {
        if (!RestoreBackup(SavesFolder, backup, &why)) return *answer = why, 0;
        *answer = "restored " + ship + " from " + backup;
        return 1;
    }
    // The ship being played: its state now is saved (and so becomes a backup), the backup is put
    // back, and the game plays it.
    if (!SaveCurrentAndWait(current))
        return *answer = "could not save " + ship + " first (the log says why)", 0;
    // Must follow the save above, which writes the same ship's file: the other way round, the save
    // would replace the restored contents.
    if (!RestoreBackup(SavesFolder, backup, &why)) return *answer = why, 0;
    Ship loaded{};
    if (!FreshShip(&loaded)) return *answer = "out of memory", 0;
    loaded.FileName = ship;
    if (!QuorvaneShipLoadTightWrapper(&loaded, ship.c_str(), TightLoadFull, 0)) {
        FreeShip(&loaded);
        return *answer = "restored the file, but it cannot be read (the log says why)", 0;
    }
    // The ship keeps its file name, so LastShip is not set here as it is in SwitchShip.
    InstallShip(&loaded, true);
    *answer = "restored " + ship + " from " + backup;
    return 1;
}

int RunShipCommand(const std::string& arguments, std::string* answer) {
    const std::vector<std::string> words = Words(arguments);
    const std::string usage = "usage: /ship list|load NAME|new NAME|rename [FROM] NAME|copy [FROM] NAME|"
                              "delete NAME|backups [NAME]|restore BACKUP";
    if (words.empty()) return *answer = usage, 0;
    const std::string& verb = words[0];
    // Counts the words after the verb; the empty case has returned above, so the subtraction
    // cannot wrap.
    const size_t given = words.size() - 1;
    if (verb == "list" && given == 0) return *answer = ListAnswer(), 1;
    if (verb == "load" && given == 1) return LoadLibraryShip(words[1], answer);
    // Only this verb joins the remaining words, so "/ship new Big Tug" works; the other verbs take
    // each name as a single word.
    if (verb == "new" && given >= 1) return NewLibraryShip(Rest(words, 1), answer);
    if ((verb == "rename" || verb == "copy") && (given == 1 || given == 2)) {
        // "rename Barge" has given = 1, so the current ship becomes Barge; "rename Tug Barge" has
        // given = 2, so Tug does. The new name is the last word either way, hence words[given].
        const std::string from = given == 2 ? words[1] : CurrentName();
        const std::string& to = words[given];
        return verb == "rename" ? RenameLibraryShip(from, to, answer)
                                : DuplicateLibraryShip(from, to, answer);
    }
    if (verb == "delete" && given == 1) return DeleteLibraryShip(words[1], answer);
    // Like "list", this returns 1 even when there is nothing to show, as an empty result is still
    // an answer.
    if (verb == "backups" && given <= 1) return *answer = BackupsAnswer(given ? words[1] : CurrentName()), 1;
    if (verb == "restore" && given == 1) return RestoreLibraryBackup(words[1], answer);
    // Reached by an unknown verb and by a known one with the wrong number of words.
    return *answer = usage, 0;
}

std::string StartShipName() {
    const std::string& last = QuorvaneOptions.LastShip;
    std::string clean, why;
    // The same test as in LoadLibraryShip: the option is used only if sanitising leaves it
    // unchanged and its file exists.
    if (!last.empty() && SanitiseShipName(last, &clean, &why) && clean == last &&
        ShipFileExists(SavesFolder, last))
        return last;
    // No warning when the option is empty or already "Default", since loading Default is then what
    // is expected.
    if (!last.empty() && last != "Default")
        Warn("The ship played last, " + last + ", is not in saves/; loading Default");
    return "Default";
}

void RememberPlayedShip(const std::string& name) {
    // Playing the same ship again returns here, without writing the options file.
    if (QuorvaneOptions.LastShip == name) return;
    QuorvaneOptions.LastShip = name;
    SaveOptions();
}
