// Ogg Vorbis files for the generated sounds and music: encodes float samples (interleaved when
// stereo) with libvorbis, with a fixed stream serial number so the same samples always give the
// same file. Depends on libvorbisenc and libogg.
#pragma once

#include <string>
#include <vector>

// Writes the samples (each in -1 .. 1) as an Ogg Vorbis file at the given variable-bit-rate
// quality (-0.1 .. 1). Returns 1 on success, 0 on failure (with a message on stderr).
int WriteOggVorbis(const std::string& path, const std::vector<float>& samples, int channels, int rate,
                   float quality, const char* title);
