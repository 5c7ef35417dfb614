// Voxel test, explosions and free voxels; see voxels.h.
#include "ship/voxels.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "core/log.h"
#include "core/options.h"
#include "data/components.h"
#include "data/materials.h"
#include "ship/tables.h"

// Tests points against solid voxels and keeps a compact array of loose ones. Explosions write
// straight into the array, while the simple adds go to a mutex-guarded queue that
// MergePendingFreeVoxels, also run at the start of the ageing pass, empties into it. Both ways
// into the array reserve room before raising the count, and ageing closes the gaps left by expired
// voxels. The array may move whenever its capacity changes, so no pointer into it may be kept
// across an explosion, a merge or an ageing pass.
FreeVoxel* FreeVoxels = nullptr;
uint32_t NumberOfFreeVoxels = 0;
uint32_t FreeVoxelsAllocated = 0;

namespace {

// Voxels added without ParseMutex wait here until the next merge.
std::mutex PendingFreeVoxelMutex;
std::vector<FreeVoxel> PendingFreeVoxels;

// Reallocates FreeVoxels to the given capacity. On failure the array is left as it was.
bool ResizeFreeVoxels(uint32_t capacity) {
    // The result goes into its own pointer because a failed realloc returns null and leaves the
    // old block valid; assigning it directly would lose that block. With FreeVoxels null, realloc
    // allocates afresh, which serves the first call.
    auto* grown =
        static_cast<FreeVoxel*>(realloc(FreeVoxels, static_cast<size_t>(capacity) * sizeof(FreeVoxel)));
    if (!grown) return false;
    FreeVoxels = grown;
    FreeVoxelsAllocated = capacity;
    return true;
}

// Makes room for `extra` more voxels: the capacity grows by whole steps while the new count
// would exceed capacity - 4. False when the count would pass MaxFreeVoxels or the array cannot
// grow; then nothing changes.
bool ReserveFreeVoxels(uint64_t extra) {
    // The sum is taken in 64 bits so that it cannot wrap before it is compared with the limit.
    uint64_t count = static_cast<uint64_t>(NumberOfFreeVoxels) + extra;
    if (count > MaxFreeVoxels) return false;
    uint64_t capacity = FreeVoxelsAllocated;
    // Testing capacity < 4 first keeps the unsigned subtraction from wrapping when nothing is
    // allocated. With a capacity of 4096, a count of 4092 still fits and 4093 raises it to 8192.
    while (capacity < 4 || count > capacity - 4)
        capacity += FreeVoxelStep;
    if (capacity == FreeVoxelsAllocated) return true;
    return ResizeFreeVoxels(static_cast<uint32_t>(capacity));
}

// Appends one voxel to the pending queue; a full queue or a failed allocation drops it.
void QueueFreeVoxel(const FreeVoxel& voxel) {
    std::lock_guard<std::mutex> lock(PendingFreeVoxelMutex);
    if (PendingFreeVoxels.size() >= MaxPendingFreeVoxels) return;
    // A push_back that throws leaves the vector as it was, so only this voxel is lost and no
    // exception reaches the caller.
    try {
        PendingFreeVoxels.push_back(voxel);
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

int TestVoxelInBlock(const Block& block, const GraphicBlock* graphic, double x, double y, double z) {
    // Blocks the tables do not describe must leave here, because Component indexes ComponentsArray
    // below.
    if (block.Kind == KindEmpty || !BlockDescribed(block)) return 0;
    // The fraction of each coordinate picks one of 16 steps: 3.4 leaves 0.4, times 16 is 6.4, cut
    // to 6.
    const int8_t vx = static_cast<int8_t>(std::fmod(x, 1.0) * 16.0);
    const int8_t vy = static_cast<int8_t>(std::fmod(y, 1.0) * 16.0);
    const int8_t vz = static_cast<int8_t>(std::fmod(z, 1.0) * 16.0);
    const int16_t index = ReturnVLoc(vx, vy, vz, block.Rotation, block.Spin);
    if (index < 0) return 0;
    if (ComponentsArray[block.Component].graphic[index].alpha == 0) return 0;
    const uint8_t* damage = graphic ? DamageOf(*graphic) : nullptr;
    // The map holds one bit per voxel, set when the voxel is destroyed: index 100 is bit 4 of byte
    // 12. It is consulted for damaged blocks only, so a map on an intact block has no effect.
    if (block.Kind == KindDamaged && damage && ((damage[index / 8] >> (index % 8)) & 1))
        return 0;
    return 1;
}

int InitializeFreeVoxels() {
    NumberOfFreeVoxels = 0;
    if (!ResizeFreeVoxels(FreeVoxelStep)) return Error("Could not allocate free voxels");
    return 1;
}

void ReleaseFreeVoxels() {
    free(FreeVoxels);
    FreeVoxels = nullptr;
    // With pointer, count and capacity all cleared, a later reserve starts again from an empty
    // array.
    NumberOfFreeVoxels = 0;
    FreeVoxelsAllocated = 0;
    std::lock_guard<std::mutex> lock(PendingFreeVoxelMutex);
    // Swapping with an empty temporary gives the queue's memory back; clear() would keep the
    // capacity.
    std::vector<FreeVoxel>().swap(PendingFreeVoxels);
}

int TestVoxelFloat(const Ship* ship, float x, float y, float z) {
    // Written so that NaN falls outside too.
    if (!(x >= 0.0f && y >= 0.0f && z >= 0.0f && x < 10000.0f && y < 10000.0f && z < 10000.0f))
        return Warn("Block get attempt outside bounds");
    // The casts cut toward zero, so 12.7 lies in cell 12. They rely on the range test above, since
    // converting a float that does not fit the integer type is undefined.
    const CellPath p =
        ShipCellPath(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z));
    uint8_t code;
    const Chunk* chunk = FindChunk(p, ship, &code);
    // Any missing tree level reads as empty space, so the code is not looked at.
    if (!chunk) return 0;
    return TestVoxelInBlock(chunk->Blocks[p.Block], GraphicAt(*chunk, p.Block), x, y, z);
}

void AddExplosionNew(int count, uint8_t life, uint16_t material, float x, float y, float z, float speed,
                     float originX, float originY, float originZ, float spread) {
    // The product stays a double until it is known to fit. A count of 10 at a scale of 0.25 gives
    // 2.5, cut to 2 voxels.
    const double wanted = std::trunc(static_cast<double>(count) * QuorvaneOptions.ExplosionScale);
    // Written as a negation so that NaN ends here too.
    if (!(wanted >= 1.0)) return;
    if (wanted > MaxFreeVoxels || !ReserveFreeVoxels(static_cast<uint64_t>(wanted))) {
        Warn("Could not make room for the voxels of an explosion");
        return;
    }
    const uint32_t first = NumberOfFreeVoxels;
    // The count rises before the entries are written, and realloc does not clear new memory, so
    // the loop below has to set every field of each new voxel.
    NumberOfFreeVoxels += static_cast<uint32_t>(wanted);

    // A material the tables do not describe explodes in white.
    uint8_t red = 255, green = 255, blue = 255;
    if (MaterialDescribed(material)) {
        red = MaterialsArray[material].red;
        green = MaterialsArray[material].green;
        blue = MaterialsArray[material].blue;
    }
    srand(static_cast<unsigned>(time(nullptr)));
    const double s = spread;
    // The scale of the random offsets; without a spread it tends to 2^30.
    const double k = s != 0.0 ? (2147483648.0 / s + 1.0) * (s * 0.5) : 1073741824.0;
    const float origin[3] = {originX, originY, originZ};
    const float position[3] = {x, y, z};
    for (uint32_t i = first; i < NumberOfFreeVoxels; i++) {
        FreeVoxel& v = FreeVoxels[i];
        float pos[3], d[3];
        // The divisor k works out to 2^30 + spread / 2. Where RAND_MAX is 2^31 - 1, the offset
        // therefore runs from 0 to just under 2 blocks for ordinary spreads.
        for (int a = 0; a < 3; a++)
            pos[a] = static_cast<float>(position[a] + rand() / k);
        for (int a = 0; a < 3; a++) {
            d[a] = pos[a] - origin[a];
            // A zero difference becomes 0.5, so the sum below is never zero even when the voxel
            // starts exactly at the origin.
            if (d[a] == 0.0f) d[a] = 0.5f;
        }
        // Dividing by this sum makes the absolute velocity parts add up to speed: differences of
        // 1, 2 and 1 at speed 2 give 0.5, 1 and 0.5.
        const float sum = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]);
        v.PosX = pos[0];
        v.PosY = pos[1];
        v.PosZ = pos[2];
        v.VelX = d[0] / sum * speed;
        v.VelY = d[1] / sum * speed;
        v.VelZ = d[2] / sum * speed;
        // One factor serves all three channels, so a voxel gets darker without changing hue. The
        // clamp in shade keeps the result within a byte if rounding lifts the factor slightly
        // above 1.
        const double f = (rand() * 1.0011718e-07 + 40.0) * (1.0 / 255.0);
        auto shade = [f](uint8_t c) { return static_cast<uint8_t>(std::fmin(std::trunc(c * f), 255.0)); };
        v.Red = shade(red);
        v.Green = shade(green);
        v.Blue = shade(blue);
        v.Life = life;
    }
}

void AddFreeVoxelSimple(float x, float y, float z) {
    AddFreeVoxelSimpleColor(255, 255, 255, x, y, z);
}

void AddFreeVoxelSimpleColor(int red, int green, int blue, float x, float y, float z) {
    // Value-initialisation leaves the velocity at zero, so the mark stands still.
    FreeVoxel v{};
    v.PosX = x;
    v.PosY = y;
    v.PosZ = z;
    // Only the low byte survives: 300 becomes 44.
    v.Red = static_cast<uint8_t>(red);
    v.Green = static_cast<uint8_t>(green);
    v.Blue = static_cast<uint8_t>(blue);
    v.Life = SimpleFreeVoxelLife;
    QueueFreeVoxel(v);
}

void MergePendingFreeVoxels() {
    std::vector<FreeVoxel> pending;
    {
        std::lock_guard<std::mutex> lock(PendingFreeVoxelMutex);
        if (PendingFreeVoxels.empty()) return;
        // Taking the whole queue by swap keeps the lock short, so threads adding voxels never wait
        // for the array to be reallocated.
        pending.swap(PendingFreeVoxels);
    }
    // The queue is already empty here, so a failure drops the whole batch.
    if (!ReserveFreeVoxels(pending.size())) {
        Warn("Could not make room for new free voxels");
        return;
    }
    for (const FreeVoxel& v : pending)
        FreeVoxels[NumberOfFreeVoxels++] = v;
}

uint32_t PendingFreeVoxelCount() {
    // The number may be out of date as soon as the lock is released.
    std::lock_guard<std::mutex> lock(PendingFreeVoxelMutex);
    return static_cast<uint32_t>(PendingFreeVoxels.size());
}

void UpdateFreeVoxelTime() {
    // Merging first means that voxels queued since the last pass age in this one, from 120 to 119.
    MergePendingFreeVoxels();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < NumberOfFreeVoxels; i++) {
        // A voxel entering with Life 1 is kept with 0 and leaves on the next pass.
        if (FreeVoxels[i].Life == 0) continue;
        // kept never exceeds i, so the copy overwrites no unread entry and the order is preserved.
        FreeVoxels[kept] = FreeVoxels[i];
        FreeVoxels[kept].Life--;
        kept++;
    }
    NumberOfFreeVoxels = kept;
    uint64_t capacity = FreeVoxelsAllocated;
    // More than one step must be spare before a step is given back, so small changes in the count
    // do not cause repeated reallocation. With 100 kept, 12288 shrinks to 8192 and then 4096,
    // where it stops; the capacity stays above kept and never reaches zero.
    while (capacity >= FreeVoxelStep && kept + static_cast<uint64_t>(FreeVoxelStep) < capacity)
        capacity -= FreeVoxelStep;
    // A failed shrink keeps the larger array, which is still correct.
    if (capacity != FreeVoxelsAllocated) ResizeFreeVoxels(static_cast<uint32_t>(capacity));
}
