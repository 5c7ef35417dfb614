// shiptool: the ship save from the command line, through the game's own loader, generator and
// statistics. Run it from the game's directory: it reads the same config/ catalogues, since a
// save holds table indices that only those catalogues give a meaning.
//
//   shiptool stats FILE.sts            key: value lines of the ship's statistics
//   shiptool dump FILE.sts X Y Z       the block dump of one cell
//   shiptool asteroid FILE.sts [SIZE]  generates an asteroid ship (size 1 to 1000, default 1), saves
//                                      it and prints its statistics
//   shiptool check FILE.sts            exit status 0 when the file loads cleanly, else 1 and why
//   shiptool recover DAMAGED OUT.sts   writes every block that can be read from a damaged save
//                                      into a new save, with the count and what was left out
//   shiptool render FILE.sts OUT.png [--size W H] [--view VIEW] [--detail voxel|block]
//                                      draws the ship into a PNG (picture/shippicture)
//   shiptool export FILE.sts OUT.vox|OUT.glb|OUT.gltf [--detail block|voxel]
//                                      writes the ship as MagicaVoxel or glTF (export/)
//   shiptool import IN.vox OUT.sts [--name NAME] [--component COMPONENT]
//                                      turns a MagicaVoxel file into a ship save
//   shiptool edit FILE.sts [-o OUT.sts] [COMMAND ...]
//                                      runs building commands on the ship (one per argument, or one
//                                      per line of standard input) and writes the result to OUT or
//                                      back to FILE; exit status 1, with nothing written, at the
//                                      first command that fails; the ship's mirror planes
//                                      (/mirror) are read from beside FILE and kept beside OUT
//
// Bad arguments print the usage and exit with status 2. The game's log lines go to standard
// error (and, as in the game, to errors.txt), so standard output holds only the tool's results.
// The writing commands refuse a folder where a game is running (persistence/folderlock).
// Depends on core, data/materials, data/components, data/language, ship, persistence/tightsave,
// persistence/folderlock, world/asteroid, picture/, export/, edit/commands, edit/mirror and
// player/mirrorput.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/language.h"
#include "data/materials.h"
#include "edit/commands.h"
#include "edit/mirror.h"
#include "export/shipfiles.h"
#include "persistence/folderlock.h"
#include "persistence/tightsave.h"
#include "picture/png.h"
#include "picture/shippicture.h"
#include "player/mirrorput.h"
#include "ship/stats.h"
#include "ship/tables.h"
#include "ship/world.h"
#include "world/asteroid.h"

namespace {

// The largest asteroid the tool generates: its blocks stay inside the ship (they reach at most
// about three times the size from the centre) and it fits in memory (about 2.5 GiB).
constexpr long MaxAsteroidSize = 1000;

const char* const UsageText = "usage: shiptool stats FILE.sts\n"
                              "       shiptool dump FILE.sts X Y Z\n"
                              "       shiptool asteroid FILE.sts [SIZE]\n"
                              "       shiptool check FILE.sts\n"
                              "       shiptool recover DAMAGED.sts OUT.sts\n"
                              "       shiptool render FILE.sts OUT.png [--size W H] [--view V] [--detail D]\n"
                              "       shiptool export FILE.sts OUT.vox|OUT.glb|OUT.gltf [--detail D]\n"
                              "       shiptool import IN.vox OUT.sts [--name NAME] [--component ID]\n"
                              "       shiptool edit FILE.sts [-o OUT.sts] [COMMAND ...]\n"
                              "Run it from the game's directory: it reads config/text/materials and\n"
                              "config/text/components (with their models), as the game does.\n"
                              "SIZE is 1 to 1000 (default 1; size 1000 makes about eleven million blocks).\n"
                              "X, Y and Z are cell coordinates (0 to 9999 inside the ship).\n"
                              "V is iso (default), front, back, left, right, top or bottom; W and H are\n"
                              "1 to 8192 (default 512 512); D is voxel or block; ID is a component id\n"
                              "(default 2, hull plating).\n"
                              "edit runs building commands (\"/set Steel HullPlating\"; \"/help\" lists them), one\n"
                              "per argument, or one per line of standard input when none is given.\n";

int Usage(const char* problem) {
    if (problem) fprintf(stderr, "shiptool: %s\n", problem);
    fputs(UsageText, stderr);
    return 2;
}

// While it lives, everything the game's code prints on standard output goes to standard error.
class ConsoleToStandardError {
  public:
    ConsoleToStandardError() {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~ConsoleToStandardError() { Restore(); }
    void Restore() {
        if (saved_ < 0) return;
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    ConsoleToStandardError(const ConsoleToStandardError&) = delete;
    ConsoleToStandardError& operator=(const ConsoleToStandardError&) = delete;

  private:
    int saved_ = -1;
};

// Parses a whole decimal integer in [low, high].
bool ParseNumber(const char* text, long low, long high, long* out) {
    const char* end = text + strlen(text);
    auto [rest, error] = std::from_chars(text, end, *out);
    return error == std::errc() && rest == end && end != text && *out >= low && *out <= high;
}

// Loads the catalogues; a command that never draws passes ComponentModels::GraphicOnly.
bool LoadCatalogues(ComponentModels models = ComponentModels::ForDrawing) {
    SetDefaultOptions(&QuorvaneOptions);
    if (!InitializeMaterialsArray() || !InitializeComponentsArray(models)) {
        fprintf(stderr,
                "shiptool: cannot load the catalogues from config/ (run it from the game's directory)\n");
        return false;
    }
    return true;
}

// The world's one ship, initialised and empty.
Ship* NewShip() {
    InitializeSolarSystem(&SolarSystem);
    SolarSystem.ShipCount = 1;
    SolarSystem.Ships.resize(1);
    Ship* ship = &SolarSystem.Ships[0];
    InitializeShip(ship, 0);
    return InitializeShipMegaChunk(ship) ? ship : nullptr;
}

// Loads a save into a new ship with the finishing steps of mode (TightLoadFull, ...); null after a
// message when it cannot be read.
Ship* LoadShip(const char* path, TightLoadReport* report, int mode = TightLoadFull) {
    Ship* ship = NewShip();
    if (!ship) return nullptr;
    if (!QuorvaneShipLoadTight(ship, path, mode, 0, report)) {
        fprintf(stderr, "shiptool: cannot read %s: %s\n", path, TightLoadDescribe(*report).c_str());
        return nullptr;
    }
    return ship;
}

std::string Number(double value) {
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("nan");
}

void PrintStatistics(const Ship* ship) {
    ShipStatistics empty{};
    const ShipStatistics& s = ship->Statistics ? *ship->Statistics : empty;
    printf("name: %s\n", ship->Name.c_str());
    printf("blocks: %u\n", s.BlockCount);
    printf("billions: %u\n", s.Billions);
    printf("mass: %s\n", Number(s.Mass).c_str());
    printf("min: %u %u %u\n", s.MinX, s.MinY, s.MinZ);
    printf("max: %u %u %u\n", s.MaxX, s.MaxY, s.MaxZ);
    printf("size: %u %u %u\n", s.SizeX, s.SizeY, s.SizeZ);
    printf("center: %u %u %u\n", s.CenterX, s.CenterY, s.CenterZ);
}

// The number of present blocks that the loaded catalogues do not describe.
uint64_t CountUndescribed(const Ship* ship) {
    uint64_t count = 0;
    ForEachOccupiedCell(ship, [&count](const Chunk& chunk, int i, int, int, int) {
        if (!BlockDescribed(chunk.Blocks[i])) count++;
    });
    return count;
}

int Stats(const char* path) {
    ConsoleToStandardError console;
    TightLoadReport report{};
    Ship* ship = LoadCatalogues(ComponentModels::GraphicOnly)
                     ? LoadShip(path, &report, TightLoadStatistics | TightLoadNoGraphics)
                     : nullptr;
    console.Restore();
    if (!ship) return 1;
    PrintStatistics(ship);
    return 0;
}

int Dump(const char* path, uint16_t x, uint16_t y, uint16_t z) {
    ConsoleToStandardError console;
    TightLoadReport report{};
    Ship* ship = LoadCatalogues() ? LoadShip(path, &report) : nullptr;
    console.Restore();
    if (!ship) return 1;
    int printed = WhatIsWrongWithYouBlock(x, y, z, ship);
    fflush(stdout);
    return printed ? 0 : 1;
}

// True when the file may be written: its folder is no running game's saves folder. A folder
// that holds a game's lock file is locked for the tool's run, so no game starts there meanwhile.
bool FolderFree(const char* path) {
    std::string file = path;
    size_t slash = file.rfind('/');
    std::string folder = slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
    struct stat info {};
    if (stat((folder + "/.lock").c_str(), &info) != 0) return true;
    std::string why;
    if (LockGameFolder(folder, &why) != 0) return true;
    fprintf(stderr, "shiptool: not writing %s: %s\n", path, why.c_str());
    return false;
}

int Asteroid(const char* path, int size) {
    if (!FolderFree(path)) return 1;
    ConsoleToStandardError console;
    Ship* ship = LoadCatalogues() ? NewShip() : nullptr;
    bool saved =
        ship && GenerateAsteroidInner(size, ship, 0, 0, 0) && QuorvaneShipSaveTightInternal(path, ship);
    console.Restore();
    if (!saved) {
        fprintf(stderr, "shiptool: cannot generate and save an asteroid to %s\n", path);
        return 1;
    }
    PrintStatistics(ship);
    return 0;
}

int Check(const char* path) {
    ConsoleToStandardError console;
    TightLoadReport report{};
    if (!LoadCatalogues(ComponentModels::GraphicOnly)) return 1;
    Ship* ship = NewShip();
    // Every record is read and checked; lighting, visibility and statistics are not reported, and
    // the ship is never drawn.
    int loaded =
        ship ? QuorvaneShipLoadTight(ship, path, TightLoadBlocks | TightLoadNoGraphics, 0, &report) : 0;
    uint64_t undescribed = loaded ? CountUndescribed(ship) : 0;
    console.Restore();
    if (!loaded) {
        printf("unreadable: %s\n", TightLoadDescribe(report).c_str());
        return 1;
    }
    if (TightLoadDamaged(report)) {
        printf("damaged: %s\n", TightLoadDescribe(report).c_str());
        return 1;
    }
    printf("ok: %u blocks", report.BlocksLoaded);
    if (undescribed)
        printf(" (%llu not described by the catalogues)", static_cast<unsigned long long>(undescribed));
    printf("\n");
    return 0;
}

// True when both paths name the same existing file.
bool SameFile(const char* a, const char* b) {
    struct stat first {
    }, second{};
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

int Recover(const char* damaged, const char* out) {
    if (SameFile(damaged, out)) {
        fprintf(stderr, "shiptool: %s is the damaged file itself; name a new file to write\n", out);
        return 1;
    }
    if (!FolderFree(out)) return 1;
    ConsoleToStandardError console;
    TightLoadReport report{};
    Ship* ship = LoadCatalogues() ? LoadShip(damaged, &report) : nullptr;
    bool saved = ship && QuorvaneShipSaveTightInternal(out, ship);
    console.Restore();
    if (!ship) return 1;
    if (!saved) {
        fprintf(stderr, "shiptool: cannot write %s\n", out);
        return 1;
    }
    printf("recovered: %u blocks\n", report.BlocksLoaded);
    if (TightLoadDamaged(report)) printf("left out: %s\n", TightLoadDescribe(report).c_str());
    return 0;
}

// The detail word of render and export: voxel, block, or absent (auto).
bool ParseDetail(const std::string& word, PictureDetail* out) {
    if (word == "voxel") return *out = PictureDetail::Voxel, true;
    if (word == "block") return *out = PictureDetail::Block, true;
    return false;
}

bool EndsWith(const std::string& text, const char* end) {
    const size_t n = strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// The processors a picture is drawn with: a few.
int PictureThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 4 : static_cast<int>(n < 8 ? n : 8);
}

int Render(const char* path, const char* out, const ShipPictureSettings& settings) {
    ConsoleToStandardError console;
    TightLoadReport report{};
    Ship* ship = LoadCatalogues() ? LoadShip(path, &report) : nullptr;
    if (!ship) return 1;
    Picture picture;
    ShipPictureReport drawn{};
    DrawShipPicture(ship, settings, &picture, &drawn);
    const int written = WritePicturePng(out, picture);
    console.Restore();
    if (!written) {
        fprintf(stderr, "shiptool: cannot write %s\n", out);
        return 1;
    }
    printf("picture: %s\nsize: %d %d\nblocks: %u\nvisible: %u\ndetail: %s\n", out, picture.Width,
           picture.Height, drawn.Blocks, drawn.VisibleBlocks, drawn.BlockDetail ? "block" : "voxel");
    return 0;
}

int Export(const char* path, const char* out, PictureDetail detail) {
    const std::string target = out;
    const bool vox = EndsWith(target, ".vox"), glb = EndsWith(target, ".glb"),
               gltf = EndsWith(target, ".gltf");
    if (!vox && !glb && !gltf) return Usage("the export file ends in .vox, .glb or .gltf");
    const ExportDetail d = detail == PictureDetail::Voxel   ? ExportDetail::Voxel
                           : detail == PictureDetail::Block ? ExportDetail::Block
                                                            : ExportDetail::Auto;
    ConsoleToStandardError console;
    TightLoadReport report{};
    Ship* ship = LoadCatalogues() ? LoadShip(path, &report) : nullptr;
    if (!ship) return 1;
    ExportReport written{};
    const int ok = vox ? ExportShipVox(ship, out, d, &written) : ExportShipGltf(ship, out, glb, d, &written);
    console.Restore();
    if (!ok) {
        fprintf(stderr, "shiptool: cannot export %s to %s\n", path, out);
        return 1;
    }
    printf("file: %s\nblocks: %u\ndetail: %s\n", out, written.Blocks,
           written.BlockDetail ? "block" : "voxel");
    if (vox)
        printf("models: %u\nvoxels: %llu\ncolours: %u\n", written.Models,
               static_cast<unsigned long long>(written.Voxels), written.Colours);
    else
        printf("vertices: %llu\ntriangles: %llu\n", static_cast<unsigned long long>(written.Vertices),
               static_cast<unsigned long long>(written.Triangles));
    return 0;
}

int Import(const char* in, const char* out, const std::string& name, long componentId) {
    if (!FolderFree(out)) return 1;
    ConsoleToStandardError console;
    if (!LoadCatalogues()) return 1;
    uint16_t component = 0;
    for (int i = 1; i < QuorvaneOptions.ComponentCount; i++)
        if (ComponentsArray[i].id == componentId && ComponentDescribed(static_cast<uint16_t>(i))) {
            component = static_cast<uint16_t>(i);
            break;
        }
    Ship* ship = component ? NewShip() : nullptr;
    std::string why;
    ImportReport imported{};
    const int read = ship && ImportShipVox(in, component, ship, &why, &imported);
    if (read) ship->Name = name;
    const bool saved = read && QuorvaneShipSaveTightInternal(out, ship);
    console.Restore();
    if (!component) {
        fprintf(stderr, "shiptool: no component with id %ld\n", componentId);
        return 1;
    }
    if (!read) {
        fprintf(stderr, "shiptool: cannot import %s: %s\n", in, why.c_str());
        return 1;
    }
    if (!saved) {
        fprintf(stderr, "shiptool: cannot write %s\n", out);
        return 1;
    }
    printf("file: %s\nname: %s\nblocks: %u\nleft out: %u\n", out, ship->Name.c_str(), imported.Blocks,
           imported.Outside);
    return 0;
}

// The name a ship imported from path gets: the file's name without its folder and extension.
std::string NameOfFile(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    if (base.size() > TightNameLimit) base.resize(TightNameLimit);
    return base;
}

// The options of render, export and import after their two file names.
int FileCommand(const std::string& command, int argc, char** argv) {
    if (argc < 4) return Usage((command + " needs two file names").c_str());
    ShipPictureSettings picture;
    picture.Threads = PictureThreads();
    // Pictures get the starlight of the game's default options (the settings' own default),
    // whatever one player's file says.
    std::string name = NameOfFile(argv[2]);
    long component = 2;
    for (int i = 4; i < argc; i++) {
        const std::string option = argv[i];
        const bool more = i + 1 < argc;
        if (option == "--size" && command == "render" && i + 2 < argc) {
            long w, h;
            if (!ParseNumber(argv[i + 1], 1, 8192, &w) || !ParseNumber(argv[i + 2], 1, 8192, &h))
                return Usage("W and H are numbers from 1 to 8192");
            picture.Width = static_cast<int>(w), picture.Height = static_cast<int>(h);
            i += 2;
        } else if (option == "--view" && command == "render" && more) {
            static const std::pair<const char*, PictureView> views[] = {
                {"iso", PictureView::Iso},      {"front", PictureView::Front}, {"back", PictureView::Back},
                {"left", PictureView::Left},    {"right", PictureView::Right}, {"top", PictureView::Top},
                {"bottom", PictureView::Bottom}};
            bool known = false;
            for (const auto& [word, view] : views)
                if (argv[i + 1] == std::string(word)) picture.View = view, known = true;
            if (!known) return Usage("VIEW is iso, front, back, left, right, top or bottom");
            i++;
        } else if (option == "--detail" && (command == "render" || command == "export") && more) {
            if (!ParseDetail(argv[++i], &picture.Detail)) return Usage("the detail is voxel or block");
        } else if (option == "--name" && command == "import" && more) {
            name = argv[++i];
            if (name.size() > TightNameLimit) return Usage("NAME is at most 64 bytes");
        } else if (option == "--component" && command == "import" && more) {
            if (!ParseNumber(argv[++i], 1, 65535, &component)) return Usage("COMPONENT is a component id");
        } else {
            return Usage(("unknown option " + option + " for " + command).c_str());
        }
    }
    if (command == "render") return Render(argv[2], argv[3], picture);
    if (command == "export") return Export(argv[2], argv[3], picture.Detail);
    return Import(argv[2], argv[3], name, component);
}

// The command lines of shiptool edit: the arguments, or else the lines of standard input that
// are neither blank nor comments.
std::vector<std::string> EditLines(int count, char** words) {
    std::vector<std::string> lines(words, words + count);
    if (count > 0) return lines;
    for (std::string line; std::getline(std::cin, line);) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        lines.push_back(line.substr(first));
    }
    return lines;
}

// Runs building commands on a save and writes the result crash-safely to out; each answer on
// standard output. Nothing is written when a command fails, nor in a running game's folder.
int EditSave(const char* path, const char* out, const std::vector<std::string>& lines) {
    if (!FolderFree(out)) return 1;
    FILE* answers = fdopen(dup(STDOUT_FILENO), "w");
    if (!answers) return 1;
    ConsoleToStandardError console;
    TightLoadReport report{};
    Ship* ship = LoadCatalogues() ? LoadShip(path, &report) : nullptr;
    if (ship && !TextLoad()) fprintf(stderr, "shiptool: no language file: name blocks as id:N\n");
    int status = ship ? 0 : 1;
    CommandContext context;
    context.ship = ship;
    context.editor = &PlayerEditor;
    context.Hand = HandActionWithSymmetry;
    // The ship's mirror planes, from beside the save read; written beside the one written.
    MirrorPlanes planes;
    if (ship) {
        BindShipMirror(ship, path, false);
        planes = ShipMirrorPlanes(ship);
    }
    for (size_t i = 0; ship && i < lines.size() && status == 0; i++) {
        std::string answer;
        if (!RunCommand(lines[i], &context, &answer)) status = 1;
        fprintf(answers, "%s\n", answer.c_str());
        fflush(answers);
    }
    if (status == 0 && !QuorvaneShipSaveTightInternal(out, ship)) {
        fprintf(stderr, "shiptool: cannot write %s\n", out);
        status = 1;
    }
    if (status == 0 && (std::strcmp(out, path) != 0 || !(ShipMirrorPlanes(ship) == planes)) &&
        !SaveShipMirror(ship, MirrorFileBeside(out))) {
        fprintf(stderr, "shiptool: cannot write the mirror planes beside %s\n", out);
        status = 1;
    }
    fclose(answers);
    return status;
}

// Runs one command; its exit status.
int Command(int argc, char** argv) {
    if (argc < 3) return Usage(argc < 2 ? nullptr : "missing FILE.sts");
    std::string command = argv[1];
    const char* path = argv[2];
    if (command == "stats" || command == "check") {
        if (argc != 3) return Usage("too many arguments");
        return command == "stats" ? Stats(path) : Check(path);
    }
    if (command == "dump") {
        if (argc != 6) return Usage("dump needs FILE.sts X Y Z");
        long cell[3];
        for (int a = 0; a < 3; a++)
            if (!ParseNumber(argv[3 + a], 0, 65535, &cell[a]))
                return Usage("X, Y and Z are numbers from 0 to 65535");
        return Dump(path, static_cast<uint16_t>(cell[0]), static_cast<uint16_t>(cell[1]),
                    static_cast<uint16_t>(cell[2]));
    }
    if (command == "render" || command == "export" || command == "import")
        return FileCommand(command, argc, argv);
    if (command == "recover") {
        if (argc != 4) return Usage("recover needs DAMAGED.sts OUT.sts");
        return Recover(path, argv[3]);
    }
    if (command == "asteroid") {
        if (argc > 4) return Usage("too many arguments");
        long size = 1;
        if (argc == 4 && !ParseNumber(argv[3], 1, MaxAsteroidSize, &size))
            return Usage("SIZE is a number from 1 to 1000");
        return Asteroid(path, static_cast<int>(size));
    }
    if (command == "edit") {
        const char* out = path;
        int first = 3;
        if (argc > 3 && std::strcmp(argv[3], "-o") == 0) {
            if (argc < 5) return Usage("-o needs OUT.sts");
            out = argv[4];
            first = 5;
        }
        return EditSave(path, out, EditLines(argc - first, argv + first));
    }
    return Usage(("unknown command " + command).c_str());
}

} // namespace

int main(int argc, char** argv) {
    // Past a file size limit a save fails with an error and the previous file stays whole.
    std::signal(SIGXFSZ, SIG_IGN);
    int status = Command(argc, argv);
    // The ship is not freed block by block (a tenth of a large load's time): the exit returns
    // its memory at once. The catalogues go, as the game releases them.
    ReleaseComponents();
    ReleaseMaterials();
#if defined(__SANITIZE_ADDRESS__)
    // The leak check runs here, while the ship is still reachable from the world; at exit the
    // world's destructor would have dropped the only pointers to its tree first.
    __lsan_do_leak_check();
#endif
    return status;
}
