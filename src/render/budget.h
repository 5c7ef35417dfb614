// The automatic voxel budget: with the Automatic Budget option on, the number of voxels the scene
// parse may send is moved once a second so that the measured frame rate holds TargetFPS, between
// 20,000 voxels and MaxVoxels (the ceiling, and the budget itself with the option off). A frame's
// cost grows about in proportion to the voxels drawn, so the budget that meets the target is about
// the current one times measured / target: the budget goes half that way (by the square root of
// the ratio), at most halving and rising by 15 % a second. It falls whenever the rate is below the
// target and rises only while the rate is over 1.2 times the target, more than one rise can take
// away, so it settles instead of swinging. The parse spends the budget nearest blocks first, so
// the detail of near blocks goes last. Depends on core/options.
#pragma once

#include <cstdint>

#include "core/options.h"

// The lowest budget the automatic one goes to (MaxVoxels when that is lower).
inline constexpr uint32_t LowestVoxelBudget = 20000;

// The budget after a second at measuredFps frames per second with budget current.
uint32_t NextVoxelBudget(uint32_t current, double measuredFps, double targetFps, uint32_t maxVoxels);
// The budget the parse uses now: MaxVoxels with Automatic Budget off, else the automatic budget
// (MaxVoxels until the first measurement).
uint32_t VoxelBudget(const Options& o);
// One measurement: the frames rendered in the last second and the render passes that skipped
// theirs (the picture unchanged). Moves the automatic budget when Automatic Budget is on and no
// frame was skipped: a second of skipped frames shows a still picture, not a slow one, so the
// budget holds.
void UpdateVoxelBudget(const Options& o, uint32_t frames, uint32_t skipped = 0);
// Forgets the automatic budget: the next parse uses MaxVoxels again.
void ResetVoxelBudget();
