// Player collision; see collision.h.
#include "player/collision.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/options.h"
#include "core/util.h"
#include "player/keys.h"
#include "player/movement.h"
#include "ship/raycast.h"
#include "ship/voxels.h"

std::atomic<uint8_t> CurrentlyInWall{0};

namespace {

// Distance of the probes ahead of the player, and of the side probes of a slow swept test.
constexpr float ProbeDistance = PlayerBodyReach;
constexpr float SlowProbeDistance = 0.1875f;
// A swept ray with more calls than this covers more than about a third of a block.
constexpr int32_t FastRayBudget = 16;

int32_t SaturateInt32(double value) {
    if (value != value) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

struct Collision {
    Player* player;
    const Ship* ship;
    int32_t* velocity[3];
    int32_t shipVelocity[3];
    float factor[3];
};

float Relative(const Collision& c, int axis) {
    return static_cast<float>(static_cast<int64_t>(*c.velocity[axis]) - c.shipVelocity[axis]);
}

// Stops the player on one axis: the impact is reported, the velocity becomes the ship's and the
// player does not move on that axis this tick.
void StopAxis(Collision* c, int axis) {
    StopRightThere(c->player, Relative(*c, axis));
    *c->velocity[axis] = c->shipVelocity[axis];
    c->factor[axis] = 0.0f;
}

bool SolidMoved(const Collision& c, const float p[3], const float offset[3]) {
    return PlayerPointSolid(c.ship, p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]) != 0;
}

// The probes 1/16 block ahead: single axes, then the pairs XY, YZ and XZ. True on a hit.
bool ProbeAhead(Collision* c, const float p[3]) {
    float q[3];
    for (int axis = 0; axis < 3; axis++)
        q[axis] = c->shipVelocity[axis] > *c->velocity[axis] ? ProbeDistance : -ProbeDistance;
    bool hit = false;
    for (int axis = 0; axis < 3; axis++) {
        if (*c->velocity[axis] == c->shipVelocity[axis]) continue;
        float offset[3] = {0.0f, 0.0f, 0.0f};
        offset[axis] = q[axis];
        if (SolidMoved(*c, p, offset)) {
            StopAxis(c, axis);
            hit = true;
        }
    }
    constexpr int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto& pair : pairs) {
        const int a = pair[0], b = pair[1];
        if (*c->velocity[a] == c->shipVelocity[a] || *c->velocity[b] == c->shipVelocity[b]) continue;
        float offset[3] = {0.0f, 0.0f, 0.0f};
        offset[a] = q[a];
        offset[b] = q[b];
        if (SolidMoved(*c, p, offset)) {
            StopAxis(c, a);
            StopAxis(c, b);
            hit = true;
            if (a == 0 && b == 2) break;
        }
    }
    return hit;
}

void TraceRayStep(const Ray* ray) {
    AddFreeVoxelSimple(ray->Point[0], ray->Point[1], ray->Point[2]);
    printf("Count: %i : %f %f %f \n", ray->Budget, ray->Point[0], ray->Point[1], ray->Point[2]);
}

// The swept test along the displacement. On a hit, stop is where the player may go this tick and
// axis the ray's main axis; false without a hit (or without a ray).
bool SweptTest(const Collision& c, const float p[3], const float d[3], float stop[3], int* axis) {
    const bool trace = PlayerKeyHeld(KeyF4);
    if (trace) {
        printf("RayLength: %f %f %f \n", d[0], d[1], d[2]);
        printf("Points: %f %f %f : %f %f %f \n", p[0], p[1], p[2], p[0] + d[0], p[1] + d[1], p[2] + d[2]);
    }
    Ray* ray = VoxelRaycastPointToPointSetup(p[0], p[1], p[2], p[0] + d[0], p[1] + d[1], p[2] + d[2]);
    if (!ray) return false;
    const bool fast = ray->Budget > FastRayBudget;
    float r[3];
    for (int k = 0; k < 3; k++)
        r[k] = d[k] < 0.0f ? SlowProbeDistance : -SlowProbeDistance;
    // The last point of the walk before its current one: free of solid voxels.
    float clear[3] = {p[0], p[1], p[2]};
    bool hit = false;
    for (;;) {
        const float before[3] = {ray->Point[0], ray->Point[1], ray->Point[2]};
        const int result = VoxelRaycast(ray, c.ship);
        if (trace) TraceRayStep(ray);
        if (ray->Point[0] != before[0] || ray->Point[1] != before[1] || ray->Point[2] != before[2])
            for (int k = 0; k < 3; k++)
                clear[k] = before[k];
        if (result == RayBudgetUsed) break;
        if (result == RaySolid) {
            hit = true;
            break;
        }
        if (fast || result != RayEmpty) continue;
        for (int k = 0; k < 3 && !hit; k++) {
            float offset[3] = {0.0f, 0.0f, 0.0f};
            offset[k] = r[k];
            hit = SolidMoved(c, ray->Point, offset);
        }
        if (hit) {
            // A side probe found the wall: the ray's own point is still free.
            for (int k = 0; k < 3; k++)
                clear[k] = ray->Point[k];
            break;
        }
    }
    *axis = 0;
    for (int k = 0; k < 3; k++)
        if (ray->AxisPhase[k] == 1) *axis = k;
    for (int k = 0; k < 3; k++)
        stop[k] = clear[k];
    free(ray);
    return hit;
}

// The share of the displacement d that takes the player from p to stop, within 0 to 1.
float FactorTowards(float p, float d, float stop) {
    if (d == 0.0f) return 1.0f;
    const float f = (p - stop) / d;
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

void Bounce(Collision* c, int axis) {
    const float rel = Relative(*c, axis);
    const float magnitude = std::fabs(rel);
    const float k = magnitude < 101.0f ? 0.5f : magnitude <= 3000.0f ? 0.1f : 0.05f;
    *c->velocity[axis] = SaturateInt32(static_cast<double>(c->shipVelocity[axis]) - std::trunc(rel * k));
}

void FinalMove(Collision* c, const float d[3]) {
    Being& b = c->player->Being;
    b.ShipRelX -= c->factor[0] * d[0];
    b.ShipRelY -= c->factor[1] * d[1];
    b.ShipRelZ -= c->factor[2] * d[2];
    b.PositionX = c->ship->PositionX + static_cast<int64_t>(static_cast<double>(b.ShipRelX) * 10000.0);
    b.PositionY = c->ship->PositionY + static_cast<int64_t>(static_cast<double>(b.ShipRelY) * 10000.0);
    b.PositionZ = c->ship->PositionZ + static_cast<int64_t>(static_cast<double>(b.ShipRelZ) * 10000.0);
    const int64_t speed = std::llabs(b.VelocityX) + std::llabs(b.VelocityY) + std::llabs(b.VelocityZ);
    b.Speed = speed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(speed);
}

// Inside a wall: the first tick throws the player back out with at least 100 per axis, every
// further tick speeds that up by a tenth.
void ThrowOutOfWall(Collision* c) {
    if (CurrentlyInWall == 0) {
        CurrentlyInWall = 1;
        for (int32_t* v : c->velocity) {
            if (*v >= 0 && *v <= 99) *v = 100;
            if (*v >= -99 && *v <= -1) *v = -100;
            *v = *v == INT32_MIN ? INT32_MAX : -*v;
        }
    } else {
        for (int32_t* v : c->velocity)
            *v = SaturateInt32(static_cast<double>(*v) * 1.1);
    }
}

} // namespace

bool PlayerBodyInCell(const float p[3], const int32_t cell[3]) {
    for (int axis = 0; axis < 3; axis++) {
        const double low = static_cast<double>(cell[axis]);
        if (!(p[axis] + PlayerBodyReach > low && p[axis] - PlayerBodyReach < low + 1.0)) return false;
    }
    return true;
}

int PlayerPointSolid(const Ship* ship, float x, float y, float z) {
    if (!ship || !(x >= 0.0f) || !(y >= 0.0f) || !(z >= 0.0f)) return 0;
    if (x >= static_cast<float>(ShipCellLimit) || y >= static_cast<float>(ShipCellLimit) ||
        z >= static_cast<float>(ShipCellLimit))
        return 0;
    return TestVoxelFloat(ship, x, y, z);
}

void DoFastPlayerCollisionDetectionNew(Player* player, const Ship* ship, float dx, float dy, float dz) {
    if (FreezePlayer) return;
    Being& b = player->Being;
    Collision c{player,
                ship,
                {&b.VelocityX, &b.VelocityY, &b.VelocityZ},
                {ship->VelocityX, ship->VelocityY, ship->VelocityZ},
                {1.0f, 1.0f, 1.0f}};
    const float d[3] = {dx, dy, dz};
    const float p[3] = {b.ShipRelX, b.ShipRelY, b.ShipRelZ};
    if (!QuorvaneOptions.Clip) return FinalMove(&c, d);
    if (PlayerPointSolid(ship, p[0], p[1], p[2])) {
        ThrowOutOfWall(&c);
        return FinalMove(&c, d);
    }
    CurrentlyInWall = 0;
    if (b.BeingFlags & HoldingOnBit) {
        for (int axis = 0; axis < 3; axis++)
            *c.velocity[axis] = c.shipVelocity[axis];
        return FinalMove(&c, d);
    }
    if (dx == 0.0f && dy == 0.0f && dz == 0.0f) return FinalMove(&c, d);
    if (ProbeAhead(&c, p)) return FinalMove(&c, d);
    float stop[3];
    int axis = 0;
    if (SweptTest(c, p, d, stop, &axis)) {
        StopRightThere(player, Relative(c, axis));
        for (int k = 0; k < 3; k++)
            c.factor[k] = FactorTowards(p[k], d[k], stop[k]);
        Bounce(&c, axis);
    }
    FinalMove(&c, d);
}
