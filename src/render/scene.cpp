// The scene record, its upload checksum and the block preview's GraphicBlock; see scene.h.
#include "render/scene.h"

#include <algorithm>

#include <zlib.h>

SceneRecord Scene;
GraphicBlock SpecialObjectGraphicBlock;
GraphicBlock HeldPreviewGraphicBlock;

uint32_t SceneChecksum(const SceneRecord& scene) {
    const int64_t count = std::max<int64_t>(scene.DrawCount, 0);
    uLong crc = crc32_z(0L, nullptr, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(&count), sizeof count);
    if (count == 0) return static_cast<uint32_t>(crc);
    if (scene.ReadyLocations)
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(scene.ReadyLocations),
                      static_cast<size_t>(count) * sizeof(float));
    if (scene.ReadyColors) crc = crc32_z(crc, scene.ReadyColors, static_cast<size_t>(count));
    if (scene.ReadyFaces) crc = crc32_z(crc, scene.ReadyFaces, static_cast<size_t>(count) / 4);
    return static_cast<uint32_t>(crc);
}
