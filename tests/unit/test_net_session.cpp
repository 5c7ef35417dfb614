// The game's multiplayer session against the real quorvaneship-server over loopback (each in a
// directory of its own): joining saves the player's own ship and shows the server's in its place,
// while the own one waits aside untouched; a placement and a chat line travel and come back; /save saves the
// server's ship; leaving, or a server that dies, brings the own ship back; a wrong password is
// refused in words; each player's mirror planes are its own, kept on the server (a second player
// joins as a headless client beside the game's session); blueprints stay the game's own files and
// travel as the player's clipboard on the server, whose copy the paste ghost draws. Also the pure parts: the interpolation of the other players' states, the
// commands refused while connected, the projection of a name and the suit figure's cubes.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "core/options.h"
#include "edit/blueprints.h"
#include "edit/editor.h"
#include "edit/mirror.h"
#include "net/protocol.h"
#include "persistence/tightsave.h"
#include "ship/tables.h"
#include "gui/nametags.h"
#include "net/client.h"
#include "persistence/saveworker.h"
#include "player/editing.h"
#include "player/network.h"
#include "player/player.h"
#include "player/reticle.h"
#include "render/players.h"
#include "render/window.h"
#include "ship/stats.h"
#include "ship/world.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

// Waits up to seconds for condition; true when it came.
template <typename Condition> bool WaitFor(double seconds, Condition&& condition) {
    for (double waited = 0; waited < seconds; waited += 0.02) {
        if (condition()) return true;
        SleepSeconds(0.02);
    }
    return condition();
}

MirrorPlanes OnePlane(int axis, uint16_t coord, bool even) {
    MirrorPlanes planes;
    planes.Axis[axis] = MirrorPlane{true, even, coord};
    return planes;
}

// The next network line holding text, within seconds ("" when none came).
std::string WaitForLine(const std::string& text, double seconds) {
    std::string found;
    WaitFor(seconds, [&] {
        for (std::string line; TakeNetworkLine(&line);)
            if (line.find(text) != std::string::npos) found = line;
        return !found.empty();
    });
    return found;
}

uint32_t BlockCount(Ship* ship) {
    ShipStatistics* stats = CalculateShipStatistics(ship);
    const uint32_t count = stats ? stats->BlockCount : 0;
    free(stats);
    return count;
}

// A second player beside the game's own session: a headless client driven from the test's thread,
// with a ship of its own outside the world.
struct OtherPlayer {
    NetClient Client;
    Ship ShipModel{};
    OtherPlayer(const std::string& name, int port) {
        Client.Name = name;
        Client.StreamFile = name + "-ship.sts";
        InitializeShip(&ShipModel, 1);
        ClientConnect(&Client, "127.0.0.1", static_cast<uint16_t>(port), &ShipModel);
        InitializeShipMegaChunk(&ShipModel);
    }
    ~OtherPlayer() {
        ClientClose(&Client);
        FreeShip(&ShipModel);
    }
    void Pump() { ClientService(&Client, 0); }
    void Send(MessageType type, const std::string& text = "") {
        Message m;
        m.Type = type;
        m.Text = text;
        ClientSend(&Client, m);
    }
    // The last answer holding text that came within seconds ("" when none came).
    std::string WaitForAnswer(const std::string& text, double seconds);
    bool Has(uint16_t x, uint16_t y, uint16_t z) {
        Pump();
        return ShipTest(x, y, z, &ShipModel) != 0;
    }
};

class NetSessionTest : public TempDirTest {
  protected:
    static void SetUpTestSuite() { RealCatalogue::Load(); }
    static void TearDownTestSuite() { RealCatalogue::Release(); }

    void SetUp() override {
        TempDirTest::SetUp();
        // The player's own ship: one steel block at a cell the server's asteroid never holds.
        InitializeSolarSystem(&SolarSystem);
        SolarSystem.ShipCount = 1;
        SolarSystem.Ships.resize(1);
        Ship* own = &SolarSystem.Ships[0];
        InitializeShip(own, 0);
        ASSERT_NE(InitializeShipMegaChunk(own), nullptr);
        own->FileName = "Local";
        fs::create_directories("saves");
        PutBlock(own, 100, 100, 100, 1, 1);
        own->Statistics = CalculateShipStatistics(own);
        CurrentPlayer.Being.ShipIndex = 0;
        CurrentPlayer.Being.PositionX = CurrentPlayer.Being.PositionY = CurrentPlayer.Being.PositionZ = 0;
    }

    void TearDown() override {
        StopNetworkSession();
        StopServer(SIGKILL);
        for (Ship& ship : SolarSystem.Ships)
            FreeShip(&ship);
        SolarSystem.Ships.clear();
        TempDirTest::TearDown();
    }

    // Starts the server in server/ on a random high port, with a password when one is given.
    void StartServer(const std::string& password = "") {
        fs::create_directories("server/saves");
        if (!fs::exists("server/config"))
            fs::create_directory_symlink(fs::path(QUORVANE_SOURCE_DIR) / "config", "server/config");
        if (!password.empty()) WriteFile("server/password", password + "\n");
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 10; attempt++) {
            port_ = 20000 + static_cast<int>(random() % 40000);
            const std::string binary = std::string(QUORVANE_BINARY_DIR) + "/quorvaneship-server";
            const std::string portText = std::to_string(port_);
            server_ = fork();
            ASSERT_GE(server_, 0);
            if (server_ == 0) {
                if (chdir("server") != 0) _exit(127);
                freopen("console.txt", "a", stdout);
                freopen("console.txt", "a", stderr);
                if (password.empty())
                    execl(binary.c_str(), binary.c_str(), "--port", portText.c_str(), nullptr);
                else
                    execl(binary.c_str(), binary.c_str(), "--port", portText.c_str(), "--password-file",
                          "password", nullptr);
                _exit(127);
            }
            const std::string listening = "Server listening on port " + portText;
            if (WaitFor(30,
                        [&] { return ReadFile("server/server.txt").find(listening) != std::string::npos; }))
                return;
            StopServer(SIGKILL);
        }
        FAIL() << "the server did not start: " << ReadFile("server/server.txt");
    }

    void StopServer(int sig) {
        if (server_ <= 0) return;
        kill(server_, sig);
        int status = 0;
        waitpid(server_, &status, 0);
        server_ = -1;
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Starts the server, joins this game as Ada and a second player, Bee, who is returned; in
    // bee null when either could not join (the failure is recorded).
    void StartServerWithAdaAndBee(std::unique_ptr<OtherPlayer>* bee) {
        StartServer();
        std::string why;
        ASSERT_EQ(StartNetworkSession(Address(), "Ada", "", &why), 1) << why;
        ASSERT_TRUE(WaitFor(30, [] { return NetworkShowsServerShip(); })) << CurrentNetworkStatus().Text;
        auto other = std::make_unique<OtherPlayer>("Bee", port_);
        ASSERT_TRUE(WaitFor(30, [&] {
            other->Pump();
            return other->Client.Phase == ClientPhase::Playing;
        })) << other->Client.Status;
        *bee = std::move(other);
    }

    int port_ = 0;
    pid_t server_ = -1;
};

TEST_F(NetSessionTest, JoinShowsTheServersShipEditsTravelAndLeavingBringsTheOwnShipBack) {
    StartServer();
    const uint32_t ownBlocks = BlockCount(&SolarSystem.Ships[0]);
    std::string why;
    ASSERT_EQ(StartNetworkSession(Address(), "Tess", "", &why), 1) << why;
    ASSERT_TRUE(WaitFor(30, [] { return NetworkShowsServerShip(); })) << CurrentNetworkStatus().Text;
    NetworkStatus status = CurrentNetworkStatus();
    EXPECT_TRUE(status.Running);
    EXPECT_EQ(status.Phase, ClientPhase::Playing);
    EXPECT_EQ(status.Name, "Tess");
    EXPECT_EQ(status.Received, status.Total);
    EXPECT_GT(status.Total, 0u);

    Ship* shown = &SolarSystem.Ships[0];
    EXPECT_FALSE(ShipTest(100, 100, 100, shown)) << "the own ship is still shown";
    // The own ship was saved before it was put aside.
    EXPECT_EQ(WaitForSaves(), 1);
    EXPECT_TRUE(fs::exists("saves/Local.sts"));
    EXPECT_NE(shown->FileName, "Local");
    Block held{};
    ForEachOccupiedCell(shown, [&held](const Chunk& chunk, int i, int, int, int) {
        if (held.Material == 0 && chunk.Blocks[i].Kind == KindIntact) held = chunk.Blocks[i];
    });
    ASSERT_NE(held.Material, 0) << "the server's asteroid holds no block";
    held.Rotation = 0;
    held.Spin = 0;

    // A placement goes to the server and comes back as its edit.
    const uint16_t cell[3] = {200, 200, 200};
    const float position[3] = {200.5f, 200.5f, 203.5f};
    SendPlacement(held, cell, cell, position);
    EXPECT_TRUE(WaitFor(10, [&] { return ShipTest(200, 200, 200, &SolarSystem.Ships[0]); }));
    SendChatLine("hello there");
    EXPECT_EQ(WaitForLine("hello there", 10), "Tess: hello there");
    SendCommandLine("/save");
    EXPECT_EQ(WaitForLine("saved", 10), "saved the server's ship");
    EXPECT_TRUE(fs::exists("server/saves/Default.sts"));
    // A client never makes the server keep or read blueprints, whatever it sends.
    SendCommandLine("/bp save Hull");
    EXPECT_EQ(WaitForLine("/bp", 10), "/bp commands are not available on a server");
    EXPECT_FALSE(fs::exists("server/blueprints"));

    // Another thread aims at the placed block all along, as the frames do: leaving frees the
    // server's ship at once, and the aim goes on over the own ship, where nothing is in reach.
    std::atomic<bool> stop{false};
    std::atomic<int> aimsAtPlaced{0}, aimsAtNothing{0};
    std::thread aim([&] {
        Player player = CurrentPlayer;
        player.Being.ShipRelX = position[0];
        player.Being.ShipRelY = position[1];
        player.Being.ShipRelZ = position[2];
        player.Being.SinPitch = 0, player.Being.CosPitch = 1; // along -z
        player.Being.SinYaw = 0, player.Being.CosYaw = 1;
        struct Reticle reticle = player.Reticle;
        reticle.ReticleFlags = 1;
        while (!stop.load()) {
            if (UpdateReticleLocation(&reticle, player, &SolarSystem.Ships[0]) == 0)
                aimsAtNothing++;
            else if (reticle.Target[0] == 200 && reticle.Target[1] == 200 && reticle.Target[2] == 200)
                aimsAtPlaced++;
        }
    });
    EXPECT_TRUE(WaitFor(10, [&] { return aimsAtPlaced.load() > 0; }));
    StopNetworkSession();
    EXPECT_TRUE(WaitFor(10, [&] { return aimsAtNothing.load() > 0; }));
    stop = true;
    aim.join();
    EXPECT_FALSE(NetworkShowsServerShip());
    EXPECT_FALSE(CurrentNetworkStatus().Running);
    Ship* back = &SolarSystem.Ships[0];
    EXPECT_EQ(back->FileName, "Local");
    EXPECT_TRUE(ShipTest(100, 100, 100, back));
    EXPECT_FALSE(ShipTest(200, 200, 200, back));
    EXPECT_EQ(BlockCount(back), ownBlocks);
    // Nothing the session sends is kept for a session that is over.
    SendChatLine("nobody hears this");
    EXPECT_FALSE(CurrentNetworkStatus().Running);
}

std::string OtherPlayer::WaitForAnswer(const std::string& text, double seconds) {
    std::string found;
    WaitFor(seconds, [&] {
        Pump();
        for (; !Client.Answers.empty(); Client.Answers.pop_front())
            if (Client.Answers.front().find(text) != std::string::npos) found = Client.Answers.front();
        return !found.empty();
    });
    return found;
}

// Two players with planes of their own: each placement is mirrored by its maker's planes alone
// (never the other's, nor those in the file beside the server's save, which stays as it was), one
// undo takes a placement back with all its copies, a paste is mirrored the same way, the game
// draws and lists its own planes, and a player who leaves and comes back has none.
TEST_F(NetSessionTest, EachPlayersPlacementsAreMirroredByItsOwnPlanesAlone) {
    fs::create_directories("server/saves");
    const std::string shipPlanes = "mirror planes 1\nz 210 odd\n";
    WriteFile("server/saves/Default.mirror", shipPlanes);
    // Ada's own ship has a plane of its own, kept beside its save.
    ASSERT_EQ(SetShipMirrorPlanes(&SolarSystem.Ships[0], OnePlane(2, 100, false)), 1);
    const std::string ownPlanes = ReadFile("saves/Local.mirror");
    std::unique_ptr<OtherPlayer> bee;
    StartServerWithAdaAndBee(&bee);
    if (!bee) return;
    Ship* ada = &SolarSystem.Ships[0];
    EXPECT_EQ(ShownMirrorPlanes(ada), MirrorPlanes{}) << "a player joins with no planes";
    EXPECT_EQ(MirrorPlanesHudText(), "");
    Block held{};
    ForEachOccupiedCell(ada, [&held](const Chunk& chunk, int i, int, int, int) {
        if (held.Material == 0 && chunk.Blocks[i].Kind == KindIntact) held = chunk.Blocks[i];
    });
    ASSERT_NE(held.Material, 0) << "the server's asteroid holds no block";
    held.Rotation = 0;
    held.Spin = 0;

    // Ada's x plane through 210, Bee's y plane between 210 and 211; each client holds its own.
    SendCommandLine("/mirror x 210");
    EXPECT_NE(WaitForLine("mirror planes: x 210", 10), "");
    EXPECT_TRUE(WaitFor(10, [&] { return ShownMirrorPlanes(ada) == OnePlane(0, 210, false); }));
    EXPECT_EQ(MirrorPlanesHudText(), "Mirror: x 210");
    bee->Send(MessageType::Command, "/mirror y 210 even");
    EXPECT_NE(bee->WaitForAnswer("mirror planes: y 210|211", 10), "");
    EXPECT_EQ(bee->Client.Planes, OnePlane(1, 210, true));
    EXPECT_EQ(ShownMirrorPlanes(&bee->ShipModel), OnePlane(1, 210, true));
    EXPECT_EQ(ShownMirrorPlanes(ada), OnePlane(0, 210, false)) << "Bee's plane is not Ada's";

    // Ada's block at (205, 200, 200) and its x image at 215; no y image (221), no z image (220).
    const uint16_t adaCell[3] = {205, 200, 200};
    const float adaAt[3] = {205.5f, 200.5f, 203.5f};
    SendPlacement(held, adaCell, adaCell, adaAt);
    EXPECT_TRUE(WaitFor(10, [&] { return bee->Has(215, 200, 200) && ShipTest(215, 200, 200, ada); }));
    // Bee's block at (205, 205, 200) and its y image at 216; no x image (215, 205, 200).
    Message place;
    place.Type = MessageType::Place;
    place.Held = NetBlock{held.Material, held.Component, 0, 0};
    place.Cell[0] = place.Target[0] = 205;
    place.Cell[1] = place.Target[1] = 205;
    place.Cell[2] = place.Target[2] = 200;
    place.Position[0] = 205.5f, place.Position[1] = 205.5f, place.Position[2] = 203.5f;
    ClientSend(&bee->Client, place);
    EXPECT_TRUE(WaitFor(10, [&] { return bee->Has(205, 216, 200) && ShipTest(205, 216, 200, ada); }));
    for (Ship* seen : {ada, &bee->ShipModel}) {
        EXPECT_TRUE(ShipTest(205, 200, 200, seen));
        EXPECT_TRUE(ShipTest(205, 205, 200, seen));
        EXPECT_FALSE(ShipTest(205, 221, 200, seen)) << "Ada's block mirrored by Bee's plane";
        EXPECT_FALSE(ShipTest(215, 205, 200, seen)) << "Bee's block mirrored by Ada's plane";
        EXPECT_FALSE(ShipTest(205, 200, 220, seen)) << "mirrored by the plane in the server's file";
        EXPECT_FALSE(ShipTest(205, 205, 220, seen)) << "mirrored by the plane in the server's file";
    }

    // One undo of Ada's takes her block and its copy back, and leaves Bee's alone.
    SendCommandLine("/undo");
    EXPECT_NE(WaitForLine("undid", 10), "");
    EXPECT_TRUE(WaitFor(10, [&] { return !bee->Has(215, 200, 200) && !ShipTest(215, 200, 200, ada); }));
    for (Ship* seen : {ada, &bee->ShipModel}) {
        EXPECT_FALSE(ShipTest(205, 200, 200, seen));
        EXPECT_TRUE(ShipTest(205, 205, 200, seen));
        EXPECT_TRUE(ShipTest(205, 216, 200, seen));
    }
    // Ada pastes Bee's block at (200, 230, 200): her x plane adds its image at (220, 230, 200).
    for (const char* line : {"/pos1 205 205 200", "/pos2 205 205 200", "/copy", "/paste 200 230 200"})
        SendCommandLine(line);
    EXPECT_NE(WaitForLine("mirrored copy", 10), "");
    EXPECT_TRUE(WaitFor(10, [&] { return bee->Has(220, 230, 200); }));
    EXPECT_TRUE(ShipTest(200, 230, 200, &bee->ShipModel));
    EXPECT_FALSE(ShipTest(200, 191, 200, &bee->ShipModel)) << "not by Bee's plane";

    // Bee leaves and comes back: no planes, and a placement is not mirrored.
    bee.reset();
    ASSERT_TRUE(WaitFor(10, [] { return CurrentNetworkStatus().Players == 0; }));
    bee = std::make_unique<OtherPlayer>("Bee", port_);
    ASSERT_TRUE(WaitFor(30, [&] {
        bee->Pump();
        return bee->Client.Phase == ClientPhase::Playing;
    })) << bee->Client.Status;
    bee->Send(MessageType::Command, "/mirror");
    EXPECT_EQ(bee->WaitForAnswer("irror planes", 10), "No mirror planes");
    place.Cell[0] = place.Target[0] = 230;
    place.Position[0] = 230.5f;
    ClientSend(&bee->Client, place);
    EXPECT_TRUE(WaitFor(10, [&] { return bee->Has(230, 205, 200); }));
    EXPECT_FALSE(bee->Has(230, 216, 200));
    EXPECT_EQ(ShownMirrorPlanes(&bee->ShipModel), MirrorPlanes{});

    // The file beside the server's save is as it was, also once the server has saved and stopped.
    EXPECT_EQ(ReadFile("server/saves/Default.mirror"), shipPlanes);
    bee.reset();
    StopNetworkSession();
    // Ada's own ship is back with its own plane, its file as it was.
    EXPECT_EQ(ShownMirrorPlanes(&SolarSystem.Ships[0]), OnePlane(2, 100, false));
    EXPECT_EQ(MirrorPlanesHudText(), "Mirror: z 100");
    EXPECT_EQ(ReadFile("saves/Local.mirror"), ownPlanes);
    StopServer(SIGTERM);
    EXPECT_TRUE(fs::exists("server/saves/Default.sts"));
    EXPECT_EQ(ReadFile("server/saves/Default.mirror"), shipPlanes);
}

// The cells of a ship in a box, as EditBlocks (empty cells too), for comparing two ships.
std::vector<EditBlock> BoxBlocks(const Ship* ship, const uint16_t low[3], const uint16_t high[3]) {
    std::vector<EditBlock> blocks;
    for (uint16_t x = low[0]; x <= high[0]; x++)
        for (uint16_t y = low[1]; y <= high[1]; y++)
            for (uint16_t z = low[2]; z <= high[2]; z++)
                blocks.push_back(ReadEditBlock(x, y, z, ship));
    return blocks;
}

// Blueprints stay the game's own files while connected: one loaded is sent as the player's
// clipboard on the server and pasted there (the other player sees it, the server's save holds it,
// one undo takes it back); a copy made on the server comes back and is saved here as the same file
// a copy alone writes; list and delete act here; the paste ghost shows the server's clipboard and
// follows its turns; spoiled clipboards are refused with an answer and the server goes on; the
// server never writes a blueprint.
TEST_F(NetSessionTest, BlueprintsAreTheGamesOwnAndTravelAsTheServersClipboard) {
    ASSERT_TRUE(MaterialDescribed(1) && MaterialDescribed(2) && ComponentDescribed(1));
    Ship* own = &SolarSystem.Ships[0];
    PutBlock(own, 101, 100, 100, 2, 1, 3, 0);
    PutBlock(own, 102, 100, 101, 1, 1, 5, 2);
    const uint16_t ownLow[3] = {100, 100, 100}, ownHigh[3] = {102, 100, 101};
    const std::vector<EditBlock> pattern = BoxBlocks(own, ownLow, ownHigh);
    // Alone: the copy saved as blueprint Hull is the file expected later.
    for (const char* line : {"/pos1 100 100 100", "/pos2 102 100 101", "/copy", "/bp save Hull"})
        ASSERT_EQ(RunPlayerCommand(line, 0.0), 1) << line;
    const std::string alone = ReadFile("blueprints/Hull.sts");
    ASSERT_FALSE(alone.empty());

    std::unique_ptr<OtherPlayer> bee;
    StartServerWithAdaAndBee(&bee);
    if (!bee) return;
    Ship* shown = &SolarSystem.Ships[0];
    // The server's clipboard is empty: paste mode stays off, and so does /bp save.
    EXPECT_EQ(EnterPasteMode(0.0), 0);
    std::string answer;
    EXPECT_EQ(RunPlayerCommand("/bp save Empty", 0.0, &answer), 0);
    EXPECT_EQ(answer, "The clipboard is empty: copy blocks first");

    // /bp load reads the file here and sends its cells; /paste places them on the server.
    EXPECT_EQ(RunPlayerCommand("/bp load Hull", 0.0, &answer), 1) << answer;
    EXPECT_EQ(answer.rfind("Loaded blueprint Hull into the clipboard: 3 blocks, 3 x 1 x 2", 0), 0u) << answer;
    ASSERT_TRUE(WaitFor(10, [] {
        const ServerClipboard c = ServerClipboardCopy();
        return c.Copied && c.Copied->Cells.size() == 3;
    }));
    EXPECT_EQ(RunPlayerCommand("/paste 210 240 210", 0.0), 1);
    const uint16_t low[3] = {210, 240, 210}, high[3] = {212, 240, 211};
    EXPECT_TRUE(WaitFor(10, [&] {
        bee->Pump();
        return BoxBlocks(&bee->ShipModel, low, high) == pattern;
    })) << "the other player does not see the paste";
    EXPECT_TRUE(WaitFor(10, [&] { return BoxBlocks(shown, low, high) == pattern; }));
    SendCommandLine("/save");
    EXPECT_EQ(WaitForLine("saved", 10), "saved the server's ship");
    {
        Ship saved{};
        InitializeShip(&saved, 1);
        ASSERT_NE(InitializeShipMegaChunk(&saved), nullptr);
        TightLoadReport report{};
        ASSERT_EQ(QuorvaneShipLoadTight(&saved, "server/saves/Default.sts", TightLoadBlocks, 0, &report), 1);
        EXPECT_EQ(BoxBlocks(&saved, low, high), pattern) << "the server's save does not hold the paste";
        FreeShip(&saved);
    }
    // One undo takes the whole paste back.
    SendCommandLine("/undo");
    EXPECT_NE(WaitForLine("undid", 10), "");
    const std::vector<EditBlock> empty(pattern.size(), EditBlock{});
    EXPECT_TRUE(WaitFor(10, [&] {
        bee->Pump();
        return BoxBlocks(&bee->ShipModel, low, high) == empty;
    }));

    // A copy on the server comes back; /bp save writes what a copy alone writes, where the old
    // file was deleted here first. The clipboard holds one block before the copy, and the save
    // is typed straight after it: it waits for the copy's answer instead of keeping that block.
    SendCommandLine("/redo");
    EXPECT_NE(WaitForLine("redid", 10), "");
    for (const char* line : {"/pos1 210 240 210", "/pos2 210 240 210", "/copy"})
        SendCommandLine(line);
    ASSERT_TRUE(WaitFor(10, [] {
        const ServerClipboard c = ServerClipboardCopy();
        return !CommandsAwaitingAnswer() && c.Copied && c.Copied->Cells.size() == 1;
    }));
    EXPECT_EQ(RunPlayerCommand("/bp delete Hull", 0.0, &answer), 1) << answer;
    EXPECT_FALSE(fs::exists("blueprints/Hull.sts"));
    for (const char* line : {"/pos2 212 240 211", "/copy"})
        SendCommandLine(line);
    EXPECT_EQ(RunPlayerCommand("/bp save Hull", 0.0, &answer), 1) << answer;
    ASSERT_TRUE(WaitFor(10, [] {
        RunWaitingBlueprintSave(0.0);
        return fs::exists("blueprints/Hull.sts");
    })) << answer;
    EXPECT_EQ(ReadFile("blueprints/Hull.sts"), alone) << "the save kept the clipboard from before the copy";
    EXPECT_EQ(RunPlayerCommand("/bp list", 0.0, &answer), 1);
    EXPECT_NE(answer.find("Hull"), std::string::npos) << answer;

    // A blueprint the server would refuse (its box holds more cells than a copy takes) is not sent.
    Clipboard wide;
    wide.Filled = true;
    wide.Cells = {ClipboardCell{0, 0, 0, pattern[0]}, ClipboardCell{200, 200, 200, pattern[0]}};
    std::string name, why;
    ASSERT_EQ(SaveBlueprint("blueprints", "Wide", wide, &name, &why), 1) << why;
    const uint64_t changes = ServerClipboardCopy().Changes;
    EXPECT_EQ(RunPlayerCommand("/bp load Wide", 0.0, &answer), 0);
    EXPECT_EQ(answer, "The blueprint is too large for the server's clipboard: clipboard box of more than 1000000 cells");
    EXPECT_EQ(ServerClipboardCopy().Changes, changes);

    // Paste mode draws the server's clipboard and follows a turn made there.
    ASSERT_EQ(EnterPasteMode(0.0), 1);
    EXPECT_EQ(PasteModeHudText(), "PASTE 3 x 1 x 2, 3 blocks");
    auto ghost = ShownPasteCells(&PlayerEditor);
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->size(), 3u);
    EXPECT_EQ(TurnPasteClipboard(true, false, false, 0.0), 1);
    EXPECT_TRUE(WaitFor(10, [&] {
        std::string text;
        CurrentEditMessage(0.0, &text);
        return PasteModeHudText() == "PASTE 2 x 1 x 3, 3 blocks";
    })) << PasteModeHudText();
    LeavePasteMode(0.0);

    // Spoiled clipboards from Bee: each refused in words, nothing set, and the server goes on.
    Message good;
    good.Type = MessageType::SetClipboard;
    good.Copied.Filled = true;
    good.Copied.Cells = {ClipboardCell{0, 0, 0, EditBlock{1, 1, 0, 0, 1}}};
    std::vector<uint8_t> cut = EncodeMessage(good);
    cut.pop_back();
    std::vector<uint8_t> oversized = EncodeMessage(good);
    oversized.resize(ClipboardMessageLimit + 1, 0);
    Message unknown = good;
    unknown.Copied.Cells[0].Block.Material = 60000;
    for (const auto& bytes : {cut, oversized, EncodeMessage(unknown)}) {
        bee->Client.Answers.clear();
        ASSERT_EQ(ClientSendRaw(&bee->Client, bytes), 1);
        EXPECT_NE(bee->WaitForAnswer("The clipboard was refused", 20), "");
    }
    // Each refusal sends the clipboard as it still is: none.
    EXPECT_TRUE(WaitFor(10, [&] {
        bee->Pump();
        return bee->Client.ClipboardsReceived == 3;
    }));
    EXPECT_FALSE(bee->Client.Copied.Filled);
    bee->Send(MessageType::Command, "/paste 220 240 220");
    EXPECT_EQ(bee->WaitForAnswer("clipboard", 10), "The clipboard is empty: /copy or /cut first");
    // A sound one is taken and comes back.
    ASSERT_EQ(ClientSend(&bee->Client, good), 1);
    EXPECT_TRUE(WaitFor(10, [&] {
        bee->Pump();
        return bee->Client.ClipboardsReceived == 4;
    }));
    ASSERT_EQ(bee->Client.Copied.Cells.size(), 1u);
    EXPECT_EQ(bee->Client.Copied.Cells[0].Block, good.Copied.Cells[0].Block);
    EXPECT_EQ(bee->Client.Phase, ClientPhase::Playing);
    EXPECT_TRUE(CurrentNetworkStatus().Running);

    bee.reset();
    StopNetworkSession();
    StopServer(SIGTERM);
    EXPECT_FALSE(fs::exists("server/blueprints")) << "the server wrote a blueprint";
}

TEST_F(NetSessionTest, AWrongPasswordIsRefusedInWordsAndTheRightOneJoins) {
    StartServer("open sesame");
    std::string why;
    ASSERT_EQ(StartNetworkSession(Address(), "Tess", "guess", &why), 1) << why;
    ASSERT_TRUE(WaitFor(20, [] { return !CurrentNetworkStatus().Running; }));
    EXPECT_EQ(CurrentNetworkStatus().Text, "Wrong password");
    EXPECT_EQ(CurrentNetworkStatus().Phase, ClientPhase::Refused);
    EXPECT_FALSE(NetworkShowsServerShip());
    EXPECT_TRUE(ShipTest(100, 100, 100, &SolarSystem.Ships[0]));
    EXPECT_EQ(WaitForLine("Wrong password", 1), "Wrong password");
    ASSERT_EQ(StartNetworkSession(Address(), "Tess", "open sesame", &why), 1) << why;
    EXPECT_TRUE(WaitFor(30, [] { return NetworkShowsServerShip(); })) << CurrentNetworkStatus().Text;
}

TEST_F(NetSessionTest, AServerThatDiesBringsTheOwnShipBackWithLostConnection) {
    StartServer();
    std::string why;
    ASSERT_EQ(StartNetworkSession(Address(), "Tess", "", &why), 1) << why;
    ASSERT_TRUE(WaitFor(30, [] { return NetworkShowsServerShip(); })) << CurrentNetworkStatus().Text;
    StopServer(SIGKILL);
    // A /bp save behind a command that is never answered waits, at most BlueprintSaveWaitSeconds,
    // and never while the connection is gone: then it is dropped in words, and nothing is written.
    std::string answer, shown;
    CurrentEditMessage(0.0, &shown); // the lines of the join
    SendCommandLine("/copy");
    EXPECT_EQ(RunPlayerCommand("/bp save Gone", 0.0, &answer), 1);
    EXPECT_EQ(answer, "The blueprint is saved once the server has answered the commands sent before it");
    RunWaitingBlueprintSave(BlueprintSaveWaitSeconds - 1.0);
    ASSERT_TRUE(CurrentEditMessage(0.0, &shown));
    EXPECT_EQ(shown, answer) << "the save stopped waiting too soon";
    RunWaitingBlueprintSave(BlueprintSaveWaitSeconds + 1.0);
    ASSERT_TRUE(CurrentEditMessage(BlueprintSaveWaitSeconds + 1.0, &shown));
    EXPECT_EQ(shown, "The blueprint was not saved: the server did not answer the commands sent before it");
    EXPECT_EQ(RunPlayerCommand("/bp save Gone", 20.0, &answer), 1);
    ASSERT_TRUE(WaitFor(60, [] { return !CurrentNetworkStatus().Running; }));
    RunWaitingBlueprintSave(21.0);
    ASSERT_TRUE(CurrentEditMessage(21.0, &shown));
    EXPECT_EQ(shown, "The blueprint was not saved: the connection ended before the server answered");
    EXPECT_FALSE(fs::exists("blueprints/Gone.sts"));
    EXPECT_EQ(CurrentNetworkStatus().Text, "Lost connection");
    EXPECT_FALSE(NetworkShowsServerShip());
    EXPECT_EQ(SolarSystem.Ships[0].FileName, "Local");
    EXPECT_TRUE(ShipTest(100, 100, 100, &SolarSystem.Ships[0]));
}

TEST(NetSession, AnAddressThatIsNoHostAndPortIsRefusedAtOnce) {
    for (const char* address : {"", ":30500", "host:0", "host:65536", "host:port"}) {
        std::string why;
        EXPECT_EQ(StartNetworkSession(address, "Tess", "", &why), 0) << address;
        EXPECT_NE(why.find("host:port"), std::string::npos) << why;
        EXPECT_FALSE(CurrentNetworkStatus().Running);
    }
}

TEST(NetSession, StatesAreInterpolatedBetweenTheTwoAroundTheTimeAndYawTurnsTheShortWay) {
    PlayerState a{1, {0, 10, 20}, 3.0f, 0.2f, 0, 0}, b{1, {4, 10, 0}, -3.0f, 0.4f, 0, 0};
    struct Case {
        double t;
        float x, z, pitch;
    } cases[] = {
        {1.0, 0, 20, 0.2f}, // at the first state
        {1.5, 2, 10, 0.3f}, // half way
        {2.0, 4, 0, 0.4f},  // at the second
        {0.5, 0, 20, 0.2f}, // before both: held at the first
        {9.0, 4, 0, 0.4f},  // after both: held at the second
    };
    for (const Case& c : cases) {
        const ShownPlayer p = InterpolateStates(a, 1.0, b, 2.0, c.t);
        EXPECT_FLOAT_EQ(p.Position[0], c.x) << c.t;
        EXPECT_FLOAT_EQ(p.Position[1], 10) << c.t;
        EXPECT_FLOAT_EQ(p.Position[2], c.z) << c.t;
        EXPECT_NEAR(p.Pitch, c.pitch, 1e-6) << c.t;
    }
    // From 3 to -3 radians the short way passes through pi, not through 0.
    const ShownPlayer half = InterpolateStates(a, 1.0, b, 2.0, 1.5);
    EXPECT_NEAR(std::cos(half.Yaw), -1.0, 1e-3);
    // Two states at the same time: the newer.
    EXPECT_FLOAT_EQ(InterpolateStates(a, 1.0, b, 1.0, 1.0).Position[0], 4);
}

TEST(NetSession, OnlyTheCommandsThatChangeWhichShipIsShownAreRefused) {
    struct Case {
        const char* line;
        bool refused;
    } cases[] = {
        {"/ship load Other", true},
        {"/ship new", true},
        {"/SHIP Rename x", true},
        {"/ship copy y", true},
        {"  /ship   load", true},
        {"/ship list", false},
        {"/save", false},
        {"/undo", false},
        {"/set Steel HullPlating", false},
        {"/shipload", false},
        {"/bp list", false},
        {"/BP save Hull", false},
        {"/bpx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!NetworkCommandRefusal(c.line).empty(), c.refused) << c.line;
    EXPECT_EQ(NetworkCommandRefusal("/ship load Other"),
              "/ship load is not available while connected to a server; leave it first");
}

TEST(NetSession, NamesAreProjectedWhereTheViewSeesThemAndNotFromBehind) {
    // The view straight down -z with a simple perspective: x' = x, y' = y, w = -z.
    float m[16] = {};
    m[0] = 1;
    m[5] = 1;
    m[10] = -1;
    m[11] = -1;
    const float eye[3] = {10, 10, 10};
    float x = 0, y = 0;
    const float ahead[3] = {10, 10, 5};
    ASSERT_TRUE(ProjectToWindow(m, eye, ahead, 800, 600, &x, &y));
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    const float upRight[3] = {11, 12, 6}; // w 4: (0.25, 0.5)
    ASSERT_TRUE(ProjectToWindow(m, eye, upRight, 800, 600, &x, &y));
    EXPECT_FLOAT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, 150);
    const float behind[3] = {10, 10, 12};
    EXPECT_FALSE(ProjectToWindow(m, eye, behind, 800, 600, &x, &y));
    EXPECT_FALSE(ProjectToWindow(m, eye, eye, 800, 600, &x, &y));
}

// A name shows only when no block that hides what is behind it stands between the eye and the
// head: opaque closed blocks on the line hide it, glass, a thin rod, a damaged block, a wall
// beside, behind the head or behind the eye do not; a line across chunk and mega-chunk borders is
// walked the same way.
TEST(NetSession, ANameIsHiddenExactlyWhenAnOpaqueBlockStandsOnTheSightLine) {
    using namespace ship_test;
    SetDefaultOptions(&QuorvaneOptions);
    Catalogue catalogue; // after the options, which reset the table counts
    struct Wall {
        int X, Y, Z;
        uint16_t Material = MatSteel, Component = CompPlating;
        uint8_t Kind = KindIntact;
    };
    struct Case {
        const char* name;
        float eye[3], head[3];
        std::vector<Wall> walls;
        bool clear;
        int clearBack = -1; // seen from the head, when not the same
    } cases[] = {
        {"nothing between", {5000.5f, 5000.5f, 5000.5f}, {5000.5f, 5000.5f, 4990.5f}, {}, true},
        {"steel plating between", {5000.5f, 5000.5f, 5000.5f}, {5000.5f, 5000.5f, 4990.5f}, {{5000, 5000, 4995}}, false},
        {"glass plating between", {5000.5f, 5000.5f, 5000.5f}, {5000.5f, 5000.5f, 4990.5f},
         {{5000, 5000, 4995, MatGlass}}, true},
        {"a thin rod between", {5000.5f, 5000.5f, 5000.5f}, {5000.5f, 5000.5f, 4990.5f},
         {{5000, 5000, 4995, MatSteel, CompRod}}, true},
        {"a damaged block between", {5000.5f, 5000.5f, 5000.5f}, {5000.5f, 5000.5f, 4990.5f},
         {{5000, 5000, 4995, MatSteel, CompPlating, KindDamaged}}, true},
        {"a block beside the line", {5000.5f, 5000.5f, 5000.5f}, {5000.5f, 5000.5f, 4990.5f}, {{5001, 5000, 4995}}, true},
        {"a block behind the head", {5000.5f, 5000.5f, 5000.5f}, {5000.5f, 5000.5f, 4990.5f}, {{5000, 5000, 4989}}, true},
        {"a block behind the eye", {5000.5f, 5000.5f, 5000.5f}, {5000.5f, 5000.5f, 4990.5f}, {{5000, 5000, 5001}}, true},
        {"the eye's own cell", {5000.5f, 5000.5f, 5000.5f}, {5000.5f, 5000.5f, 4990.5f}, {{5000, 5000, 5000}}, true, 0},
        {"head in the eye's cell", {5000.2f, 5000.5f, 5000.5f}, {5000.8f, 5000.9f, 5000.1f}, {}, true},
        {"a diagonal line through one block", {5000.5f, 5000.5f, 5000.5f}, {5010.5f, 5003.5f, 4992.5f},
         {{5005, 5001, 4996}}, false},
        {"across chunk and mega-chunk borders", {995.5f, 999.5f, 999.5f}, {1005.5f, 999.5f, 999.5f},
         {{1000, 999, 999}}, false},
        {"an eye outside the ship's cells", {-3.5f, 2.5f, 2.5f}, {2.5f, 2.5f, 2.5f}, {{0, 2, 2}}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tiny::FixtureShip ship;
        for (const Wall& w : c.walls)
            PutBlock(&ship.ship, static_cast<uint16_t>(w.X), static_cast<uint16_t>(w.Y), static_cast<uint16_t>(w.Z),
                     w.Material, w.Component, 2, 0, w.Kind);
        EXPECT_EQ(SightLineClear(&ship.ship, c.eye, c.head), c.clear);
        // The line is the same seen from the other end, but for the cell the eye stands in.
        EXPECT_EQ(SightLineClear(&ship.ship, c.head, c.eye), c.clearBack < 0 ? c.clear : c.clearBack == 1);
    }
}

TEST(NetSession, TheSuitFigureIsHalfABlockTallWithItsVisorInFront) {
    const std::vector<SuitCube>& figure = SuitFigure();
    ASSERT_GT(figure.size(), 100u);
    float low = 1, high = -1;
    bool visor = false;
    for (size_t i = 0; i < figure.size(); i++) {
        low = std::min(low, figure[i].Y);
        high = std::max(high, figure[i].Y);
        for (size_t j = i + 1; j < figure.size(); j++)
            ASSERT_FALSE(figure[i].X == figure[j].X && figure[i].Y == figure[j].Y &&
                         figure[i].Z == figure[j].Z)
                << "two cubes in one place";
        // Forward is -z: the visor's blue is the frontmost part of the head.
        if (figure[i].Color[2] > 200 && figure[i].Z < -2 * SuitCubeEdge && figure[i].Y > -SuitCubeEdge * 1.5f)
            visor = true;
    }
    EXPECT_NEAR(high - low, 0.5f, 0.05f);
    EXPECT_GE(high, 0.0f); // the eye is inside the helmet
    EXPECT_TRUE(visor);
}

} // namespace
