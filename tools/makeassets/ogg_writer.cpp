// Ogg Vorbis encoding of generated sounds; see ogg_writer.h.
#include "ogg_writer.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>

#include <vorbis/vorbisenc.h>

namespace {

// The serial number of a file's one logical stream: a hash of its title, so that files differ
// from each other but never from run to run.
int SerialNumber(const char* title) {
    // This is the 32-bit FNV-1a hash. The unsigned arithmetic is meant to wrap, and an empty title
    // simply yields the start value.
    uint32_t h = 2166136261u;
    for (const char* c = title; *c; c++)
        h = (h ^ static_cast<uint8_t>(*c)) * 16777619u;
    // Clearing the top bit keeps the result from turning negative in the cast to int.
    return static_cast<int>(h & 0x7FFFFFFF);
}

bool WritePage(FILE* file, const ogg_page& page) {
    // libogg keeps a page's header and body in separate buffers, which must follow each other in
    // the file. After a short header write the body is not attempted.
    return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file) ==
               static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) ==
               static_cast<size_t>(page.body_len);
}

} // namespace

int WriteOggVorbis(const std::string& path, const std::vector<float>& samples, int channels, int rate,
                   float quality, const char* title) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "makeassets: cannot write %s\n", path.c_str());
        return 0;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    // On a refusal only info and the file exist yet, so only these two are released.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        std::fprintf(stderr, "makeassets: the Vorbis encoder refused the settings for %s\n", path.c_str());
        vorbis_info_clear(&info);
        std::fclose(file);
        return 0;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", title);
    vorbis_comment_add_tag(&comment, "ARTIST", "QuorvaneShip");
    vorbis_dsp_state dsp;
    vorbis_block block;
    // Each state builds on the one before: dsp refers to info, and block to dsp.
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, SerialNumber(title));

    bool ok = true;
    ogg_packet header, commentHeader, codeHeader;
    // A Vorbis stream must begin with these three packets, in this order.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // Flushing forces out pages that are not full, so that the audio starts on a fresh page as the
    // format demands.
    while (ok && ogg_stream_flush(&stream, &page))
        ok = WritePage(file, page);

    // The division drops an incomplete last frame: 9 stereo samples make 4 frames.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    constexpr size_t Chunk = 4096;
    size_t done = 0;
    bool eos = false;
    // 10000 frames go in as 4096, 4096 and 1808; the next pass finds n == 0 and marks the end of
    // the input. The loop then stops once the page carrying the end-of-stream flag comes out.
    while (ok && !eos) {
        const size_t n = frames - done < Chunk ? frames - done : Chunk;
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; i++)
                for (int c = 0; c < channels; c++)
                    buffer[c][i] =
                        samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        while (ok && vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is taken here, because the bitrate calls below hand the packets out.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                // Unlike the flush above, this yields a page only when enough data has gathered or
                // the stream ends.
                while (ok && ogg_stream_pageout(&stream, &page)) {
                    ok = WritePage(file, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    // Cleared in reverse order of setup, since dsp still needs info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Closing writes out what stdio still buffers, so a full disk may show only here.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "makeassets: writing %s failed\n", path.c_str());
    return ok ? 1 : 0;
}

int WriteOggFolder(const std::string& sourceDir, const char* folder, const std::vector<OggPiece>& pieces,
                   int channels, int rate, float quality) {
    const std::filesystem::path dir = std::filesystem::path(sourceDir) / folder;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "makeassets: cannot create %s\n", dir.c_str());
        return 0;
    }
    std::vector<std::future<int>> jobs;
    // The tasks hold references to dir and piece, which stay valid because every job is waited for
    // before returning.
    for (const OggPiece& piece : pieces)
        jobs.push_back(std::async(std::launch::async, [&dir, &piece, channels, rate, quality] {
            return WriteOggVorbis((dir / piece.file).string(), piece.make(), channels, rate, quality,
                                  piece.title);
        }));
    // No early exit on a failure: the remaining files are still finished and counted.
    int ok = 1;
    for (auto& job : jobs)
        ok &= job.get();
    return ok;
}
