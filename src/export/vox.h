// MagicaVoxel files (.vox): the published chunk format read into a plain record and written from
// one. Little-endian throughout: "VOX ", a version (150 or 200), then the MAIN chunk whose
// children are SIZE/XYZI pairs (one per model, at most 256 voxels on each axis), an RGBA palette
// (colour index i shows entry i - 1; without one the default palette applies) and, for scenes of
// several models, the scene graph: nTRN transforms (translation "_t", packed rotation "_r"),
// nGRP groups and nSHP shapes. Other chunks are skipped by their sizes.
//
// The reader checks every length before it reads: a chunk running past its parent or the file,
// a model size of 0 or over 256, or a voxel count past its chunk is an error; voxels outside their
// model, voxels of colour index 0, broken scene nodes and unknown chunks are left out with a
// warning. Writing goes through a temporary file renamed over the target.
// Depends on core/log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VoxModel {
    int SizeX = 0, SizeY = 0, SizeZ = 0;        // 1..256 each
    std::vector<std::array<uint8_t, 4>> Voxels; // x, y, z, colour index (1..255)
};

// A model placed in the scene: its voxel (x, y, z) lies at Translation + Rotation (v - pivot),
// pivot being the model's size halved (rounded down), as MagicaVoxel places models.
struct VoxPlacement {
    int Model = 0;
    int Translation[3] = {0, 0, 0};
    int Rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

struct VoxFile {
    int Version = 150;
    std::vector<VoxModel> Models;
    std::array<std::array<uint8_t, 4>, 256> Palette{}; // entry i: red, green, blue, alpha of index i + 1
    // Every model's place; filled by the reader (each model at the origin without a scene graph)
    // and used by the writer for the scene graph of more than one model.
    std::vector<VoxPlacement> Placements;
};

// The largest number of voxels the reader accepts in one file, and of voxels its scene places
// (a model may be placed many times); the most scene nodes it visits.
inline constexpr size_t VoxMaxVoxels = 64u << 20;
inline constexpr size_t VoxMaxVisits = 1u << 20;

// MagicaVoxel's default palette (the one a file without RGBA uses).
std::array<std::array<uint8_t, 4>, 256> VoxDefaultPalette();

// Decodes a rotation byte of "_r" into a matrix; false for a byte that names no rotation.
bool VoxDecodeRotation(uint8_t packed, int out[3][3]);
// Where voxel (x, y, z) of the placed model lies in the scene.
void VoxScenePosition(const VoxPlacement& place, const VoxModel& model, int x, int y, int z, int out[3]);

// Reads a .vox from bytes. 1 read (warnings, when given, name what was left out); 0 with the
// reason in why.
int ParseVox(const uint8_t* data, size_t size, VoxFile* out, std::string* why,
             std::vector<std::string>* warnings = nullptr);
// The same for a file.
int ReadVoxFile(const char* path, VoxFile* out, std::string* why,
                std::vector<std::string>* warnings = nullptr);
// The bytes of a .vox (version 150) holding the models, the palette and, for more than one model,
// a scene graph placing each by its placement's translation.
std::vector<uint8_t> SerializeVox(const VoxFile& file);
// Writes SerializeVox's bytes to path through a temporary file. 1 written; 0 after an error.
int WriteVoxFile(const char* path, const VoxFile& file);
