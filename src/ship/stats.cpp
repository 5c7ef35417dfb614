// Ship statistics and the block dump; see stats.h.
#include "ship/stats.h"

#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "data/components.h"
#include "data/materials.h"
#include "ship/checks.h"
#include "ship/put.h"
#include "ship/tables.h"

namespace {

// BlockCount restarts at 0 when it reaches this, and Billions grows by one.
constexpr uint32_t BlockCountWrap = 1000000001u;

// Mass of one block: density x fill percentage / 100 (the fraction in single precision);
// nothing for a block the tables do not describe.
double BlockMass(const Block& block) {
    if (!BlockDescribed(block)) return 0.0;
    const float fill = static_cast<float>(ComponentsArray[block.Component].fillPercent) * 0.01f;
    return static_cast<double>(fill) * MaterialsArray[block.Material].density;
}

// The walk shared by both entry points, after the removal at (0, 0, 0). The sums live in locals
// (not in the record, which the compiler must assume the block bytes may alias) so that the
// running centre stays in registers.
ShipStatistics* WalkShipStatistics(const Ship* ship) {
    auto* stats = static_cast<ShipStatistics*>(calloc(1, sizeof(ShipStatistics)));
    if (!stats) {
        Error("Could not allocate Stats. Commencing crasherization.");
        return nullptr;
    }
    stats->SizeX = stats->SizeY = stats->SizeZ = 1;
    uint32_t count = 0, billions = 0;
    double mass = 0.0;
    uint16_t center[3] = {0, 0, 0}, min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    bool first = true;
    uint16_t lastMaterial = 0, lastComponent = 0;
    uint8_t lastRotation = 0;
    double lastMass = 0.0; // the mass of a block of material 0 and component 0: none
    ForEachOccupiedCell(ship, [&](const Chunk& chunk, int i, int x, int y, int z) {
        const Block& block = chunk.Blocks[i];
        const uint16_t cell[3] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                  static_cast<uint16_t>(z)};
        for (int a = 0; a < 3; a++) {
            if (first || cell[a] < min[a]) min[a] = cell[a];
            if (first || cell[a] > max[a]) max[a] = cell[a];
        }
        first = false;
        if (++count == BlockCountWrap) {
            count = 0;
            billions++;
        }
        // Neighbouring blocks mostly share material and component.
        if (block.Material != lastMaterial || block.Component != lastComponent ||
            block.Rotation != lastRotation) {
            lastMaterial = block.Material;
            lastComponent = block.Component;
            lastRotation = block.Rotation;
            lastMass = BlockMass(block);
        }
        // A weightless block moves no centre (and a ship of weightless blocks keeps its centre at
        // 0 instead of dividing by zero).
        if (lastMass == 0.0) return;
        const double total = mass + lastMass;
        for (int a = 0; a < 3; a++)
            center[a] = static_cast<uint16_t>((center[a] * mass + cell[a] * lastMass) / total);
        mass = total;
    });
    stats->BlockCount = count;
    stats->Billions = billions;
    stats->Mass = mass;
    stats->CenterX = center[0], stats->CenterY = center[1], stats->CenterZ = center[2];
    stats->MinX = min[0], stats->MinY = min[1], stats->MinZ = min[2];
    stats->MaxX = max[0], stats->MaxY = max[1], stats->MaxZ = max[2];
    // An axis with a single coordinate keeps size 1.
    if (max[0] > min[0]) stats->SizeX = static_cast<uint16_t>(max[0] - min[0] + 1);
    if (max[1] > min[1]) stats->SizeY = static_cast<uint16_t>(max[1] - min[1] + 1);
    if (max[2] > min[2]) stats->SizeZ = static_cast<uint16_t>(max[2] - min[2] + 1);
    return stats;
}

} // namespace

ShipStatistics* CalculateShipStatistics(Ship* ship) {
    if (ShipTest(0, 0, 0, ship)) ShipDelNoNetwork(0, 0, 0, ship);
    return WalkShipStatistics(ship);
}

ShipStatistics* CalculateShipStatisticsLocked(Ship* ship) {
    if (ShipTest(0, 0, 0, ship)) ShipDelNoNetworkLocked(0, 0, 0, ship);
    return WalkShipStatistics(ship);
}

int WhatIsWrongWithYouBlock(uint16_t x, uint16_t y, uint16_t z, const Ship* ship) {
    if (x > 9999 || y > 9999 || z > 9999)
        return ReportOutOfBounds(x, y, z, "Out of bounds. That's not good. What did you do?");
    const CellPath p = ShipCellPath(x, y, z);
    uint8_t code;
    const Chunk* chunk = FindChunk(p, ship, &code);
    if (code == ShipGetNoSuperChunks) return Error("No MegaChunk");
    if (code == ShipGetNoChunks) return Error("No SuperChunk");
    if (!chunk) return Error("No Chunk");
    // The lookup found the levels above the chunk; their counters are printed too.
    const MegaChunk& mega = TreeLoad(ship->MegaChunks)[p.Mega];
    const SuperChunk& super = TreeLoad(mega.SuperChunks)[p.Super];
    const Block& block = chunk->Blocks[p.Block];
    if (block.Kind == KindEmpty) return Error("Damage wrong");
    const GraphicBlock* record = GraphicAt(*chunk, p.Block);
    if (!record) return Error("Graphic block unallocated");
    const GraphicBlock& graphic = *record;

    printf("%ix, %iy, %iz : ", x, y, z);
    printf("%i %i %i %i \n", p.Mega, p.Super, p.Chunk, p.Block);
    puts("M  C  D  R ");
    printf("%i %i %i %i \n", block.Material, block.Component, block.Kind, block.Rotation);
    if (!BlockDescribed(block)) Warn("Block not described by the loaded tables");
    if (DamageOf(graphic)) Alert("Block has Damage Array");
    puts("#  ID ");
    if (HasCache(graphic))
        printf("Cache: %i %i \n", graphic.Caches->CacheNormal.Count, graphic.Caches->CacheSerial);
    if (graphic.Lights) {
        printf("Light: %i \n", graphic.LightCount);
        puts("X  Y  Z : R  G  B ");
        for (int i = 0; i < graphic.LightCount; i++) {
            const Light& l = graphic.Lights[i];
            printf("%i %i %i : %i %i %i \n", l.X, l.Y, l.Z, l.Red, l.Green, l.Blue);
        }
    }
    printf("Temp: %f \n", block.Temperature * 0.25);
    puts("*Checks*");
    printf("TempUnStable: %i \n", block.TempUnstable);
    puts("     Ship Mega Super Chunk ");
    const uint16_t mask = CheckCountMask;
    printf("Temp: %i   %i   %i    %i \n", ship->TempChecks & mask, mega.TempChecks & mask,
           super.TempChecks & mask, chunk->TempChecks & mask);
    printf("Anim: %i   %i   %i    %i \n", ship->AnimChecks & mask, mega.AnimChecks & mask,
           super.AnimChecks & mask, chunk->AnimChecks & mask);
    printf("Dmg:  %i   %i   %i    %i \n", ship->DmgChecks & mask, mega.DmgChecks & mask,
           super.DmgChecks & mask, chunk->DmgChecks & mask);
    printf("Rmv:  %i   %i   %i    %i \n", ship->RmvChecks & mask, mega.RmvChecks & mask,
           super.RmvChecks & mask, chunk->RmvChecks & mask);
    static const char* const visibility[4] = {"ErrorVisible ", "Visible", "NotVisible", "MaybeVisible"};
    puts(visibility[graphic.VisFlags & VisMask]);
    fflush(stdout);
    return 1;
}
