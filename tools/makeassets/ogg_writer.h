// Ogg Vorbis files for the generated sounds and music: encodes float samples (interleaved when
// stereo) with libvorbis, with a fixed stream serial number so the same samples always give the
// same file. Depends on libvorbisenc and libogg.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Writes the samples (each in -1 .. 1) as an Ogg Vorbis file at the given variable-bit-rate
// quality (-0.1 .. 1). Returns 1 on success, 0 on failure (with a message on stderr).
int WriteOggVorbis(const std::string& path, const std::vector<float>& samples, int channels, int rate,
                   float quality, const char* title);

// One file of a folder: its name, the title in its comment header, and what makes its samples.
struct OggPiece {
    const char* file;
    const char* title;
    std::function<std::vector<float>()> make;
};

// Creates sourceDir/folder and makes and writes every piece in it at once, one thread a piece
// (the synthesis is the slow part). Returns 1 when every file was written, else 0.
int WriteOggFolder(const std::string& sourceDir, const char* folder, const std::vector<OggPiece>& pieces,
                   int channels, int rate, float quality);
