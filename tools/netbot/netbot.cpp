// netbot: a headless player for the multiplayer server. Run from a game directory (it reads the
// config/ catalogues to load the ship stream and to know what it holds):
//
//   netbot HOST[:PORT] [--name NAME] [--seconds S] [--edits-per-second N] [--seed N]
//          [--password-file FILE] [--out FILE.sts] [--round-trips N] [--protocol N]
//          [--malformed N] [--commands "LINE;LINE..."] [--settle S]
//
// It joins, loads the server's ship, then for S seconds (default 10) moves about near the ship's
// centre, sends its state fifteen times a second, places and removes blocks at random at N edits
// a second (default 5; blocks of the kinds the ship already holds), now and then undoes, redoes
// and chats. Then it says "finished playing" on the chat and waits until every player on the
// server has said so and no edit came for --settle seconds (default 3; at most a minute more),
// writes its copy of the ship to --out when given, and prints "edits: N" (edits applied),
// "sequence: N" (the server's number of the last), "blocks: N" and the bytes it sent and
// received per second. With --round-trips N it instead times N edits one after the other, each from sending until the server's broadcast of it
// came back, and prints the median and 99th percentile in milliseconds. --protocol sends another
// protocol version, and --malformed N sends N cut messages after joining (both for tests of the
// server's refusals). --commands replaces the random play with command lines sent one after the
// other, each answer printed as "answer: ..." before the next is sent; "sleep S" waits S seconds.
// Exit status: 0 done, 2 bad arguments, 3 refused by the server
// (the reason printed), 4 connection lost or the ship never came.
// Depends on core/log, core/options, data, ship, persistence/tightsave, net/client.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "net/client.h"
#include "persistence/tightsave.h"
#include "ship/cells.h"
#include "ship/stats.h"
#include "ship/tables.h"

namespace {

struct BotOptions {
    std::string Host;
    uint16_t Port = DefaultServerPort;
    std::string Name = "netbot";
    double Seconds = 10;
    double EditsPerSecond = 5;
    uint32_t Seed = 1;
    std::string Password;
    std::string Out;
    int RoundTrips = 0;
    int Malformed = 0;
    double Settle = 3;
    std::vector<std::string> Commands;
    uint16_t Protocol = ProtocolVersion;
};

const char* const UsageText =
    "usage: netbot HOST[:PORT] [--name NAME] [--seconds S] [--edits-per-second N] [--seed N]\n"
    "              [--password-file FILE] [--out FILE.sts] [--round-trips N] [--protocol N]\n"
    "              [--malformed N] [--commands \"LINE;LINE...\"] [--settle S]\n";

int Usage(const std::string& problem) {
    fprintf(stderr, "netbot: %s\n%s", problem.c_str(), UsageText);
    return 2;
}

bool ParseDouble(const char* text, double low, double high, double* out) {
    const char* end = text + strlen(text);
    auto [rest, error] = std::from_chars(text, end, *out);
    return error == std::errc() && rest == end && end != text && *out >= low && *out <= high;
}

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// What a bot says on the chat once it has sent its last edit. The server keeps every player's
// messages in order and sends everything in one order, so a bot that has heard this from a player
// has every edit that player made.
const char* const FinishedText = "finished playing";

struct Bot {
    BotOptions Options;
    NetClient Client;
    std::set<std::string> Finished; // the players heard saying FinishedText
    std::mt19937 Random;
    std::vector<NetBlock> Palette; // the kinds of block the ship held when it arrived
    uint16_t Centre[3] = {0, 0, 0};
    float Position[3] = {0, 0, 0};
};

double Uniform(Bot* bot, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(bot->Random);
}

// Sends and receives for up to timeoutMs, and notes who said they finished (the chat lines are
// read here as they come, before the client's short list of lines drops any).
void Service(Bot* bot, int timeoutMs) {
    ClientService(&bot->Client, timeoutMs);
    for (const std::string& line : bot->Client.Lines)
        for (const auto& [id, player] : bot->Client.Players)
            if (line == player.Name + ": " + FinishedText) bot->Finished.insert(player.Name);
    bot->Client.Lines.clear();
}

// Every player on the server, the bot itself included, has said it finished.
bool EveryoneFinished(const Bot* bot) {
    for (const auto& [id, player] : bot->Client.Players)
        if (!bot->Finished.count(player.Name)) return false;
    return !bot->Client.Players.empty();
}

// Services the connection until the ship is in (1) or the server refused or was lost (0).
int WaitForShip(Bot* bot, double limitSeconds) {
    const double start = Now();
    while (Now() - start < limitSeconds) {
        Service(bot, 20);
        if (bot->Client.Phase == ClientPhase::Playing) return 1;
        if (bot->Client.Phase == ClientPhase::Refused || bot->Client.Phase == ClientPhase::Lost) return 0;
    }
    bot->Client.Status = "The ship never came";
    return 0;
}

void LearnShip(Bot* bot) {
    Ship* ship = bot->Client.ShipModel;
    std::set<std::pair<uint16_t, uint16_t>> kinds;
    ForEachOccupiedCell(ship, [&kinds](const Chunk& chunk, int i, int, int, int) {
        const Block& b = chunk.Blocks[i];
        if (kinds.size() < 16 && b.Kind == KindIntact && BlockDescribed(b))
            kinds.insert({b.Material, b.Component});
    });
    for (const auto& [material, component] : kinds)
        bot->Palette.push_back(NetBlock{material, component, 0, 0});
    const ShipStatistics* stats = CalculateShipStatistics(ship);
    const uint16_t middle = ShipCellLimit / 2;
    bot->Centre[0] = stats && stats->BlockCount ? stats->CenterX : middle;
    bot->Centre[1] = stats && stats->BlockCount ? stats->CenterY : middle;
    bot->Centre[2] = stats && stats->BlockCount ? stats->CenterZ : middle;
    for (int a = 0; a < 3; a++)
        bot->Position[a] = static_cast<float>(bot->Centre[a]) + 12.0f;
}

void SendState(Bot* bot) {
    for (float& p : bot->Position)
        p += static_cast<float>(Uniform(bot, -0.2, 0.2));
    Message m;
    m.Type = MessageType::State;
    std::copy(bot->Position, bot->Position + 3, m.State.Position);
    m.State.Yaw = static_cast<float>(Uniform(bot, -3, 3));
    m.State.Pitch = static_cast<float>(Uniform(bot, -1.5, 1.5));
    if (!bot->Palette.empty()) {
        m.State.Material = bot->Palette[0].Material;
        m.State.Component = bot->Palette[0].Component;
    }
    ClientSend(&bot->Client, m);
}

// A cell near the ship's centre, a placement there when it is empty in the bot's copy of the
// ship, else a removal.
Message RandomEdit(Bot* bot) {
    Message m;
    uint16_t cell[3];
    for (int a = 0; a < 3; a++)
        cell[a] = static_cast<uint16_t>(bot->Centre[a] + static_cast<int>(Uniform(bot, -10, 10)));
    std::copy(cell, cell + 3, m.Cell);
    std::copy(cell, cell + 3, m.Target);
    Block existing{};
    const bool empty = ShipGet(&existing, cell[0], cell[1], cell[2], bot->Client.ShipModel) != ShipGetFound ||
                       existing.Kind == KindEmpty;
    if (empty && !bot->Palette.empty()) {
        m.Type = MessageType::Place;
        m.Held = bot->Palette[static_cast<size_t>(Uniform(bot, 0, static_cast<double>(bot->Palette.size()))) %
                              bot->Palette.size()];
        std::copy(bot->Position, bot->Position + 3, m.Position);
    } else {
        m.Type = MessageType::Remove;
    }
    return m;
}

void Play(Bot* bot) {
    const double start = Now();
    double nextEdit = start, nextState = start, nextChat = start + Uniform(bot, 1, 3);
    int chats = 0;
    while (Now() - start < bot->Options.Seconds && bot->Client.Phase == ClientPhase::Playing) {
        const double now = Now();
        if (now >= nextState) {
            SendState(bot);
            nextState += 1.0 / 15.0;
        }
        if (bot->Options.EditsPerSecond > 0 && now >= nextEdit) {
            nextEdit += 1.0 / bot->Options.EditsPerSecond;
            const double roll = Uniform(bot, 0, 1);
            Message m;
            if (roll < 0.05)
                m.Type = MessageType::Undo;
            else if (roll < 0.07)
                m.Type = MessageType::Redo;
            else
                m = RandomEdit(bot);
            ClientSend(&bot->Client, m);
        }
        if (now >= nextChat) {
            nextChat += Uniform(bot, 2, 4);
            Message m;
            m.Type = MessageType::Chat;
            m.Text = "hello " + std::to_string(++chats) + " from " + bot->Client.Name;
            ClientSend(&bot->Client, m);
        }
        const double wake = std::min({nextEdit, nextState, nextChat});
        Service(bot, std::clamp(static_cast<int>((wake - Now()) * 1000), 0, 20));
    }
}

// Says it finished, then services the connection until every player on the server has said so
// (so every edit has come: a quiet spell alone proves nothing on a loaded machine, where a server
// or a bot may stall for seconds while others still play) and no edit has come for quietSeconds;
// at most limitSeconds (a player that is no bot never says it).
void Settle(Bot* bot, double quietSeconds, double limitSeconds) {
    Message finished;
    finished.Type = MessageType::Chat;
    finished.Text = FinishedText;
    ClientSend(&bot->Client, finished);
    const double start = Now();
    double lastChange = start;
    uint32_t sequence = bot->Client.Sequence;
    while (Now() - start < limitSeconds && bot->Client.Phase == ClientPhase::Playing &&
           !(EveryoneFinished(bot) && Now() - lastChange >= quietSeconds)) {
        Service(bot, 50);
        if (bot->Client.Sequence != sequence) {
            sequence = bot->Client.Sequence;
            lastChange = Now();
        }
    }
    if (!EveryoneFinished(bot) && bot->Client.Phase == ClientPhase::Playing)
        printf("settle: not every player said it finished\n");
}

// Times edits one after the other: a placement into an empty cell, then its removal.
void MeasureRoundTrips(Bot* bot) {
    std::vector<double> times;
    for (int i = 0; i < bot->Options.RoundTrips && bot->Client.Phase == ClientPhase::Playing; i++) {
        Message m = RandomEdit(bot);
        const uint64_t before = bot->Client.EditsApplied;
        const double sent = Now();
        ClientSend(&bot->Client, m);
        while (bot->Client.EditsApplied == before && Now() - sent < 5 &&
               bot->Client.Phase == ClientPhase::Playing)
            Service(bot, 1);
        if (bot->Client.EditsApplied != before) times.push_back((Now() - sent) * 1000.0);
    }
    std::sort(times.begin(), times.end());
    if (times.empty()) return;
    printf("round trips: %zu\n", times.size());
    printf("round trip median ms: %.3f\n", times[times.size() / 2]);
    printf("round trip p99 ms: %.3f\n", times[std::min(times.size() - 1, times.size() * 99 / 100)]);
}

// Sends the command lines one after the other, each once the answer to the one before came.
void RunCommands(Bot* bot) {
    for (const std::string& line : bot->Options.Commands) {
        double wait = 10;
        if (line.rfind("sleep ", 0) == 0) {
            const double start = Now();
            wait = std::strtod(line.c_str() + 6, nullptr);
            while (Now() - start < wait && bot->Client.Phase == ClientPhase::Playing)
                Service(bot, 20);
            continue;
        }
        const size_t before = bot->Client.Answers.size();
        Message m;
        m.Type = MessageType::Command;
        m.Text = line;
        ClientSend(&bot->Client, m);
        const double sent = Now();
        while (Now() - sent < wait && bot->Client.Phase == ClientPhase::Playing &&
               bot->Client.Answers.size() == before)
            Service(bot, 20);
        printf("answer: %s\n", bot->Client.Answers.size() > before ? bot->Client.Answers.back().c_str() : "");
        fflush(stdout);
    }
}

// Sends placements cut short by a byte, one every 50 ms, listening in between.
void SendMalformed(Bot* bot) {
    Message place;
    place.Type = MessageType::Place;
    std::vector<uint8_t> bytes = EncodeMessage(place);
    bytes.pop_back();
    for (int i = 0; i < bot->Options.Malformed && bot->Client.Phase == ClientPhase::Playing; i++) {
        ClientSendRaw(&bot->Client, bytes);
        Service(bot, 50);
    }
}

int ParseArguments(int argc, char** argv, BotOptions* o) {
    if (argc < 2 || argv[1][0] == '-') return Usage("missing HOST[:PORT]");
    if (!ParseServerAddress(argv[1], &o->Host, &o->Port))
        return Usage("HOST[:PORT] with a port from 1 to 65535");
    for (int i = 2; i < argc; i++) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) return Usage(flag + " needs a value");
        const char* value = argv[++i];
        double number = 0;
        if (flag == "--name") {
            o->Name = value;
        } else if (flag == "--seconds") {
            if (!ParseDouble(value, 0, 86400, &o->Seconds)) return Usage("--seconds from 0 to 86400");
        } else if (flag == "--edits-per-second") {
            if (!ParseDouble(value, 0, 1000, &o->EditsPerSecond))
                return Usage("--edits-per-second from 0 to 1000");
        } else if (flag == "--seed") {
            if (!ParseDouble(value, 0, 4294967295.0, &number)) return Usage("--seed is a number");
            o->Seed = static_cast<uint32_t>(number);
        } else if (flag == "--password-file") {
            std::ifstream file(value, std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            if (!file) return Usage(std::string("cannot read ") + value);
            o->Password = PasswordFromFileText(text.str());
        } else if (flag == "--out") {
            o->Out = value;
        } else if (flag == "--round-trips") {
            if (!ParseDouble(value, 1, 1000000, &number)) return Usage("--round-trips from 1 to 1000000");
            o->RoundTrips = static_cast<int>(number);
        } else if (flag == "--commands") {
            std::stringstream lines(value);
            for (std::string line; std::getline(lines, line, ';');)
                if (!line.empty()) o->Commands.push_back(line);
        } else if (flag == "--settle") {
            if (!ParseDouble(value, 0.1, 600, &o->Settle)) return Usage("--settle from 0.1 to 600");
        } else if (flag == "--malformed") {
            if (!ParseDouble(value, 1, 1000, &number)) return Usage("--malformed from 1 to 1000");
            o->Malformed = static_cast<int>(number);
        } else if (flag == "--protocol") {
            if (!ParseDouble(value, 1, 65535, &number)) return Usage("--protocol from 1 to 65535");
            o->Protocol = static_cast<uint16_t>(number);
        } else {
            return Usage("unknown option " + flag);
        }
    }
    return 0;
}

int RunBot(Bot* bot) {
    SetLogFileName("netbot.txt");
    SetDefaultOptions(&QuorvaneOptions);
    if (!InitializeMaterialsArray() || !InitializeComponentsArray()) {
        fprintf(stderr,
                "netbot: cannot load the catalogues from config/ (run it from the game's directory)\n");
        return 4;
    }
    InitializeSolarSystem(&SolarSystem);
    SolarSystem.ShipCount = 1;
    SolarSystem.Ships.resize(1);
    Ship* ship = &SolarSystem.Ships[0];
    InitializeShip(ship, 0);
    if (!InitializeShipMegaChunk(ship)) return 4;
    bot->Random.seed(bot->Options.Seed);
    bot->Client.Name = bot->Options.Name;
    bot->Client.Password = bot->Options.Password;
    bot->Client.Version = bot->Options.Protocol;
    const double start = Now();
    if (!ClientConnect(&bot->Client, bot->Options.Host, bot->Options.Port, ship) || !WaitForShip(bot, 120)) {
        printf("not joined: %s\n", bot->Client.Status.c_str());
        const bool refused = bot->Client.Phase == ClientPhase::Refused;
        ClientClose(&bot->Client);
        return refused ? 3 : 4;
    }
    printf("joined as: %s\n", bot->Client.Name.c_str());
    printf("join seconds: %.3f\n", Now() - start);
    fflush(stdout);
    LearnShip(bot);
    const double playStart = Now();
    const uint64_t sentBefore = bot->Client.BytesSent, receivedBefore = bot->Client.BytesReceived;
    if (bot->Options.Malformed > 0) SendMalformed(bot);
    if (!bot->Options.Commands.empty())
        RunCommands(bot);
    else if (bot->Options.RoundTrips > 0)
        MeasureRoundTrips(bot);
    else
        Play(bot);
    const double played = std::max(Now() - playStart, 1e-3);
    printf("bytes sent per second: %.1f\n", static_cast<double>(bot->Client.BytesSent - sentBefore) / played);
    printf("bytes received per second: %.1f\n",
           static_cast<double>(bot->Client.BytesReceived - receivedBefore) / played);
    Settle(bot, bot->Options.Settle, 60 + bot->Options.Settle);
    const bool lost = bot->Client.Phase != ClientPhase::Playing;
    printf("edits: %llu\n", static_cast<unsigned long long>(bot->Client.EditsApplied));
    printf("sequence: %u\n", bot->Client.Sequence);
    const ShipStatistics* stats = CalculateShipStatistics(ship);
    printf("blocks: %u\n", stats ? stats->BlockCount : 0);
    if (lost) printf("lost: %s\n", bot->Client.Status.c_str());
    fflush(stdout);
    int status = lost ? 4 : 0;
    if (!bot->Options.Out.empty() && !QuorvaneShipSaveTightInternal(bot->Options.Out.c_str(), ship))
        status = 4;
    ClientClose(&bot->Client);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Bot bot;
    if (int bad = ParseArguments(argc, argv, &bot.Options)) return bad;
    const int status = RunBot(&bot);
    for (Ship& ship : SolarSystem.Ships)
        FreeShip(&ship);
    ReleaseComponents();
    ReleaseMaterials();
    return status;
}
