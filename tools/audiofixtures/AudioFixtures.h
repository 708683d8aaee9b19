#pragma once

// Writers of the audio test files: PCM WAV in the shapes the codec meets (and some it must
// refuse), and Ogg Vorbis encoded with libvorbis from sine tones. Shared by the fixture
// generator, the benchmarks and the fuzz seed corpora.

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace AudioFixtures {

using Bytes = std::vector<unsigned char>;

inline void putU16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

inline void putU32(Bytes& out, uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

inline void putText(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

/// Interleaved float samples of a sine per channel (channel c at frequency × (1 + c / 2)).
inline std::vector<float> sineFrames(int channels, int sampleRate, double seconds, double frequency, float amplitude)
{
    const int frames = static_cast<int>(sampleRate * seconds);
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] = static_cast<float>(
                amplitude * std::sin(2.0 * M_PI * frequency * (1.0 + 0.5 * c) * i / sampleRate));
    return samples;
}

/// PCM bytes of the samples: signed 16-bit little-endian or unsigned 8-bit.
inline Bytes pcmBytes(const std::vector<float>& samples, int bits)
{
    Bytes out;
    for (float s : samples) {
        if (bits == 8) {
            out.push_back(static_cast<unsigned char>(std::lround(128.0f + s * 127.0f)));
        } else {
            const int16_t v = static_cast<int16_t>(std::lround(s * 32767.0f));
            putU16(out, static_cast<uint16_t>(v));
        }
    }
    return out;
}

struct WavOptions {
    int formatTag = 1;
    int fmtSize = 16;           ///< bytes of the fmt chunk body (extra bytes are zero)
    bool listChunk = false;     ///< a LIST chunk between fmt and data
    bool oddChunk = false;      ///< an odd-sized chunk (with its pad byte) between fmt and data
    const char* riff = "RIFF";
    long truncateData = -1;     ///< when >= 0: only this many data bytes follow the header
};

inline Bytes wavFile(int channels, int sampleRate, int bits, const Bytes& data, const WavOptions& o = {})
{
    Bytes chunks;
    putText(chunks, "fmt ");
    putU32(chunks, static_cast<uint32_t>(o.fmtSize));
    Bytes fmt;
    putU16(fmt, static_cast<uint32_t>(o.formatTag));
    putU16(fmt, static_cast<uint32_t>(channels));
    putU32(fmt, static_cast<uint32_t>(sampleRate));
    putU32(fmt, static_cast<uint32_t>(sampleRate * channels * bits / 8));
    putU16(fmt, static_cast<uint32_t>(channels * bits / 8));
    putU16(fmt, static_cast<uint32_t>(bits));
    fmt.resize(static_cast<size_t>(o.fmtSize), 0);
    chunks.insert(chunks.end(), fmt.begin(), fmt.end());
    if (o.listChunk) {
        putText(chunks, "LIST");
        putU32(chunks, 26);
        putText(chunks, "INFOINAM");
        putU32(chunks, 14);
        putText(chunks, "Fixture tone");
        chunks.push_back(0);
        chunks.push_back(0);
    }
    if (o.oddChunk) {
        putText(chunks, "note");
        putU32(chunks, 5);
        putText(chunks, "hello");
        chunks.push_back(0); // pad byte
    }
    putText(chunks, "data");
    putU32(chunks, static_cast<uint32_t>(data.size()));
    const size_t kept = o.truncateData >= 0 ? static_cast<size_t>(o.truncateData) : data.size();
    chunks.insert(chunks.end(), data.begin(), data.begin() + static_cast<long>(std::min(kept, data.size())));
    if (o.truncateData < 0 && (data.size() & 1))
        chunks.push_back(0);

    Bytes out;
    putText(out, o.riff);
    putU32(out, static_cast<uint32_t>(4 + chunks.size()));
    putText(out, "WAVE");
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

/// A WAV of a sine tone.
inline Bytes wavTone(int channels, int sampleRate, int bits, double seconds, double frequency, float amplitude = 0.5f)
{
    return wavFile(channels, sampleRate, bits, pcmBytes(sineFrames(channels, sampleRate, seconds, frequency, amplitude), bits));
}

/// Ogg Vorbis of a sine tone: variable bitrate at the quality when minBitrate is 0, else
/// managed bitrate between the two bounds (bits per second).
inline Bytes oggTone(int channels, int sampleRate, double seconds, double frequency, float quality = 0.3f,
                     long minBitrate = 0, long maxBitrate = 0, float amplitude = 0.5f)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    const int rc = minBitrate > 0 ? vorbis_encode_init(&vi, channels, sampleRate, maxBitrate, -1, minBitrate)
                                  : vorbis_encode_init_vbr(&vi, channels, sampleRate, quality);
    if (rc != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("vorbis encoder setup failed");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "fixture tone");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 12345);

    Bytes out;
    auto writePage = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    while (ogg_stream_flush(&os, &page))
        writePage(page);

    const std::vector<float> samples = sineFrames(channels, sampleRate, seconds, frequency, amplitude);
    const int frames = static_cast<int>(samples.size() / channels);
    const int block = 1024;
    int done = 0;
    bool eos = false;
    while (!eos) {
        const int n = std::min(block, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[static_cast<size_t>(done + i) * channels + c];
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    writePage(page);
                    if (ogg_page_eos(&page))
                        eos = true;
                }
            }
        }
        if (n <= 0 && !eos) {
            while (ogg_stream_flush(&os, &page)) {
                writePage(page);
                if (ogg_page_eos(&page))
                    eos = true;
            }
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

} // namespace AudioFixtures
