// Asteroid generation; see asteroid.h.
#include "world/asteroid.h"

#include <cmath>
#include <cstdlib>

#include "core/log.h"
#include "core/options.h"
#include "core/util.h"
#include "data/components.h"
#include "data/materials.h"
#include "ship/put.h"
#include "ship/raycast.h"
#include "ship/stats.h"
#include "ship/visibility.h"

namespace {

// The six orders in which a blob visits its neighbours: three axes (0 x, 1 y, 2 z), each + then -.
const uint8_t NeighbourAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// True when the catalogues describe rock: material index 5 and five components from id 215.
bool RockDescribed() {
    // Index 0 stands for "none" in the components table, so the first rock index must be at least
    // 1, and the last of the five (first + 4) must lie below ComponentCount. The id is compared
    // for the first one; the other four are taken to follow it.
    if (!MaterialsArray || AsteroidMaterialIndex >= QuorvaneOptions.MaterialCount) return false;
    int first = QuorvaneOptions.RockComponentIndex;
    return ComponentsArray && first >= 1 &&
           first + AsteroidRockComponents - 1 < QuorvaneOptions.ComponentCount &&
           ComponentsArray[first].id == RockComponentId;
}

// The index of the component with the given id, or 0 when the table has none.
uint16_t FindComponent(uint16_t id) {
    if (!ComponentsArray) return 0;
    // The scan starts at 1 because 0 is the answer for "not found", and an entry with id 0 ends
    // the table before ComponentCount.
    for (int i = 1; i < QuorvaneOptions.ComponentCount && ComponentsArray[i].id != 0; i++)
        if (ComponentsArray[i].id == id) return static_cast<uint16_t>(i);
    return 0;
}

// Casts a block ray from the centre towards the target and returns the cell where it ends: the
// first cell holding a block, the target, or where its step budget ran out. False without a ray.
bool CastLump(const uint16_t target[3], const Ship* ship, uint16_t cell[3]) {
    const uint16_t centre[3] = {AsteroidCentre, AsteroidCentre, AsteroidCentre};
    // A ray from a cell to itself would have no direction, so the centre is answered without one.
    if (target[0] == centre[0] && target[1] == centre[1] && target[2] == centre[2]) {
        for (int a = 0; a < 3; a++)
            cell[a] = target[a];
        return true;
    }
    Ray* ray =
        BlockRaycastPointToPointSetup(centre[0], centre[1], centre[2], target[0], target[1], target[2]);
    if (!ray) return false;
    while (BlockRaycast(ray, ship) == 0) {
    }
    // The end point is cut down to whole cell indices and must be read before the free, since this
    // function owns the ray.
    for (int a = 0; a < 3; a++)
        cell[a] = static_cast<uint16_t>(static_cast<int32_t>(ray->Point[a]));
    free(ray);
    return true;
}

// The lumps: eight passes of 1 to 10 lumps each, grown where rays from the centre towards random
// points on the sphere of radius 2 * size first meet the asteroid.
void GrowLumps(dsfmt_t* rng, Block* rock, Ship* ship, int size) {
    float radius = 2.0f * static_cast<float>(size);
    float minimum = 0.2f * static_cast<float>(size) >= 1.0f ? 0.2f * static_cast<float>(size) : 1.0f;
    // Dividing the radius by d makes later passes grow smaller lumps. For size 10 the radius is 20
    // and the minimum 2, so depths run from 2 to 8 at d = 3 but only from 2 to 3 at d = 10.
    for (int d = 3; d <= 10; d++) {
        int count = static_cast<int>(10.0 * FastRand(rng) + 1.0);
        for (int lump = 0; lump < count; lump++) {
            // All three numbers are drawn before the cast, in a fixed order; reordering them would
            // change the asteroid a given seed produces.
            double u = FastRand(rng);
            double a = FastRand(rng);
            double b = FastRand(rng);
            float theta = static_cast<float>(2.0 * M_PI * a);
            // A height t uniform in -1..1 with a uniform angle theta spreads the points evenly
            // over the sphere. s is the radius of the circle at that height: b = 0.5 gives t = 0
            // and s = 1, the equator.
            float t = static_cast<float>(2.0 * b - 1.0);
            float s = std::sqrt(1.0f - t * t);
            const double offsets[3] = {std::cos(static_cast<double>(theta)) * s * radius,
                                       std::sin(static_cast<double>(theta)) * s * radius,
                                       static_cast<double>(t) * radius};
            uint16_t target[3];
            for (int axis = 0; axis < 3; axis++)
                target[axis] = static_cast<uint16_t>(static_cast<int32_t>(offsets[axis] + AsteroidCentre));
            uint16_t cell[3];
            if (!CastLump(target, ship, cell)) continue;
            int depth = static_cast<int>(u * static_cast<double>(radius / static_cast<float>(d)) + minimum);
            PlaceAsteroidBlob(rng, rock, ship, depth, cell[0], cell[1], cell[2]);
        }
    }
}

} // namespace

void PlaceAsteroidBlob(dsfmt_t* rng, Block* rock, Ship* ship, int n, uint16_t x, uint16_t y, uint16_t z) {
    // Depth 0 ends the recursion, so a blob of depth n reaches at most n - 1 steps from its start.
    if (n < 1 || x >= ShipCellLimit || y >= ShipCellLimit || z >= ShipCellLimit) return;
    // The template is shared by the whole recursion and redrawn for each block. A draw of 0.99
    // gives component offset 4, Rotation 6 and Spin 3, the highest of each.
    rock->Component =
        static_cast<uint16_t>(QuorvaneOptions.RockComponentIndex + static_cast<int>(5.0 * FastRand(rng)));
    rock->Rotation = static_cast<uint8_t>(static_cast<int>(6.0 * FastRand(rng) + 1.0));
    rock->Spin = static_cast<uint8_t>(static_cast<int>(4.0 * FastRand(rng)));
    // The block goes in before the neighbours are visited, so that their own growth finds this
    // cell taken.
    ShipPutInDarkness(*rock, x, y, z, ship);
    int k = static_cast<int>(6.0 * FastRand(rng));
    // Growth is depth first: the first direction is followed to its full depth before the second
    // starts. Cells it fills with little depth left are not grown again from a shorter path, which
    // makes the blob uneven.
    for (uint8_t axis : NeighbourAxes[k]) {
        for (int step : {1, -1}) {
            int cell[3] = {x, y, z};
            cell[axis] += step;
            // The cell is held as int so that a step below 0 shows as -1 instead of wrapping to
            // 65535. The other two axes were checked on entry.
            if (cell[axis] < 0 || cell[axis] >= ShipCellLimit) continue;
            uint16_t nx = static_cast<uint16_t>(cell[0]), ny = static_cast<uint16_t>(cell[1]),
                     nz = static_cast<uint16_t>(cell[2]);
            // Emptiness is tested just before each visit because the growth of an earlier
            // neighbour may have filled this cell.
            if (!ShipTest(nx, ny, nz, ship)) PlaceAsteroidBlob(rng, rock, ship, n - 1, nx, ny, nz);
        }
    }
}

namespace {

// Generation with a seeded generator: everything but the seeding.
ShipStatistics* Generate(dsfmt_t* rng, int size, Ship* ship, int64_t x, int64_t y, int64_t z) {
    // The size is refused before the ship or the options are touched.
    if (size < 1) {
        Error("Asteroid size must be at least 1");
        return nullptr;
    }
    QuorvaneOptions.AsteroidFlag = 1;
    ship->PositionX = static_cast<int64_t>(static_cast<float>(x) - 50000000.0f);
    ship->PositionY = static_cast<int64_t>(static_cast<float>(y) - 50000000.0f);
    ship->PositionZ = static_cast<int64_t>(static_cast<float>(z) - 50000000.0f);
    free(ship->ExtraData);
    ship->ExtraData = static_cast<uint8_t*>(calloc(1, 1));

    Block rock{};
    rock.Kind = KindIntact;
    rock.Material = AsteroidMaterialIndex;
    rock.Temperature = 800;
    if (RockDescribed()) {
        // This draw is thrown away, but it advances the generator: without it each later draw
        // would shift and seeds would give other asteroids.
        FastRand(rng);
        // The core comes first, since the rays of GrowLumps need a surface to meet.
        PlaceAsteroidBlob(rng, &rock, ship, size, AsteroidCentre, AsteroidCentre, AsteroidCentre);
        GrowLumps(rng, &rock, ship, size);
    } else {
        Error("Unable to generate asteroid rock: the catalogues lack material 5 or the five rock components "
              "from id 215");
    }

    uint16_t light = FindComponent(AsteroidLightComponentId);
    // This runs after the growth, so the lamp is the last block put in the centre cell. It is also
    // reached when the rock was not described, hence its own material check.
    if (size == 1 && light && AsteroidMaterialIndex < QuorvaneOptions.MaterialCount) {
        Block lamp{};
        lamp.Kind = KindIntact;
        lamp.Material = AsteroidMaterialIndex;
        lamp.Component = light;
        lamp.Temperature = 800;
        lamp.Rotation = 2;
        lamp.Spin = 1;
        ShipPutNoNetwork(lamp, AsteroidCentre, AsteroidCentre, AsteroidCentre, ship);
    }

    // These passes work on the whole ship, so they wait until the last block is in place.
    FillShipPositions(ship);
    FillAllVisibility(ship);
    ShipStatistics* statistics = CalculateShipStatistics(ship);
    // The old statistics are released only once new ones exist. The returned pointer is the one
    // the ship keeps, so the caller must not free it.
    if (statistics) {
        free(ship->Statistics);
        ship->Statistics = statistics;
    }
    return statistics;
}

} // namespace

ShipStatistics* GenerateAsteroidInner(int size, Ship* ship, int64_t x, int64_t y, int64_t z) {
    dsfmt_t rng;
    FastRandInit(&rng);
    return Generate(&rng, size, ship, x, y, z);
}

ShipStatistics* GenerateAsteroidSeeded(uint32_t seed, int size, Ship* ship, int64_t x, int64_t y, int64_t z) {
    dsfmt_t rng;
    // The position uses no random draws, so one seed and size place the same rock at any x, y, z.
    dsfmt_init_gen_rand(&rng, seed);
    return Generate(&rng, size, ship, x, y, z);
}
