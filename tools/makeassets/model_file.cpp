// .3mp writing (see model_file.h).
#include "model_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace {
// Serialises a voxel model to bytes in memory, then compares them with the file already at the
// target path. Only a difference leads to a write, which goes to a temporary sibling that is
// renamed over the target.
void PutInt(std::vector<uint8_t>& out, uint32_t v) {
    // Low byte first whatever the host's byte order: 16 becomes 16, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Encode(const Model& m) {
    std::vector<uint8_t> out{'3', 'M', 'P'};
    PutInt(out, 2);
    for (int i = 0; i < 3; ++i)
        PutInt(out, kModelSize);
    for (int i = 0; i < 3; ++i)
        PutInt(out, 0);
    // This byte ends the header at 3 + 4 + 12 + 12 + 1 = 32 bytes, the 32 in k3mpFileSize.
    out.push_back(0);
    for (const Voxel& v : m.v)
        out.insert(out.end(), {v.b, v.g, v.r, v.a});
    return out;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

int Write3mp(const std::string& path, const Model& m) {
    std::vector<uint8_t> bytes = Encode(m);
    // A missing file reads as empty, which never equals the encoding because that always has a
    // header.
    if (ReadBytes(path) == bytes) return 1;
    // A name of our own: several build trees may regenerate the same files at once.
    std::string temp = path + ".tmp" + std::to_string(getpid());
    {
        // The enclosing block closes the stream, flushing its buffer, before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "makeassets: unable to write %s\n", temp.c_str());
            return 0;
        }
    }
    // With an error code, rename reports failure here instead of throwing.
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::fprintf(stderr, "makeassets: unable to rename %s: %s\n", temp.c_str(), ec.message().c_str());
        return 0;
    }
    return 1;
}
