// Writes the audio test fixtures into the folder given as the only argument: WAV files in
// every shape the codec must read or refuse, Ogg Vorbis tones and ".album" playlists.
// With a second argument "corpus" it writes the fuzz seed corpora instead (into
// <folder>/<target>/); with "media" the character program's music: two short Ogg loops and the
// playlists of its menu and its creation screen (<folder>/audio/...).

#include <filesystem>
#include <fstream>
#include <iostream>

#include "AudioFixtures.h"
#include "ZylTool/CommandLine.h"

namespace fs = std::filesystem;
using namespace AudioFixtures;

namespace {

void write(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void writeText(const fs::path& path, const std::string& text)
{
    write(path, Bytes(text.begin(), text.end()));
}

/// 0.1 s of 16-bit stereo 44.1 kHz: the canonical shape.
Bytes canonicalData() { return pcmBytes(sineFrames(2, 44100, 0.1, 440.0, 0.5f), 16); }

void writeFixtures(const fs::path& dir)
{
    const Bytes data = canonicalData();
    write(dir / "canonical.wav", wavFile(2, 44100, 16, data));
    write(dir / "mono8.wav", wavTone(1, 22050, 8, 0.1, 330.0));
    WavOptions list;
    list.listChunk = true;
    write(dir / "list.wav", wavFile(2, 44100, 16, data, list));
    WavOptions odd;
    odd.oddChunk = true;
    write(dir / "oddchunk.wav", wavFile(2, 44100, 16, data, odd));
    WavOptions tag3;
    tag3.formatTag = 3;
    write(dir / "float.wav", wavFile(2, 44100, 32, data, tag3));
    WavOptions rifx;
    rifx.riff = "RIFX";
    write(dir / "rifx.wav", wavFile(2, 44100, 16, data, rifx));
    WavOptions shortFmt;
    shortFmt.fmtSize = 14;
    write(dir / "shortfmt.wav", wavFile(2, 44100, 16, data, shortFmt));
    WavOptions truncated;
    truncated.truncateData = 1000;
    write(dir / "truncated.wav", wavFile(2, 44100, 16, data, truncated));
    WavOptions extended;
    extended.fmtSize = 18;
    write(dir / "fmt18.wav", wavFile(2, 44100, 16, data, extended));

    // Sounds for the device tests.
    write(dir / "tone1s.wav", wavTone(1, 44100, 16, 1.0, 440.0));
    write(dir / "beep.wav", wavTone(1, 22050, 16, 0.05, 660.0));
    write(dir / "tone440.wav", wavTone(1, 44100, 16, 1.5, 440.0, 0.6f));
    write(dir / "tone880.wav", wavTone(1, 44100, 16, 1.5, 880.0, 0.6f));

    // Ogg Vorbis: variable bitrate leaves both bounds unset, managed sets 64 and 128 kbit/s.
    write(dir / "vbr_stereo.ogg", oggTone(2, 44100, 0.5, 440.0));
    write(dir / "vbr_mono.ogg", oggTone(1, 22050, 0.5, 440.0));
    write(dir / "track3s.ogg", oggTone(2, 44100, 3.0, 330.0));
    write(dir / "short.ogg", oggTone(2, 44100, 0.05, 550.0));
    write(dir / "managed.ogg", oggTone(2, 44100, 0.5, 440.0, 0.0f, 64000, 128000));

    // Playlists: one path a line, blanks and CR LF around them.
    writeText(dir / "mix.album", "tone440.wav\r\n\r\n  tone880.wav\t\n");
    writeText(dir / "three.album", "beep.wav\ntone1s.wav\nmono8.wav\n");
    writeText(dir / "two.album", "beep.wav\ntone1s.wav\n");
}

void writeCorpora(const fs::path& dir)
{
    const Bytes data = pcmBytes(sineFrames(2, 8000, 0.02, 440.0, 0.5f), 16);
    const fs::path wav = dir / "audio_wav_codec";
    write(wav / "canonical.wav", wavFile(2, 8000, 16, data));
    write(wav / "mono8.wav", wavTone(1, 8000, 8, 0.02, 330.0));
    WavOptions list;
    list.listChunk = true;
    write(wav / "list.wav", wavFile(2, 8000, 16, data, list));
    WavOptions odd;
    odd.oddChunk = true;
    write(wav / "oddchunk.wav", wavFile(1, 8000, 8, Bytes(data.begin(), data.begin() + 101), odd));
    WavOptions shortFmt;
    shortFmt.fmtSize = 14;
    write(wav / "shortfmt.wav", wavFile(2, 8000, 16, data, shortFmt));
    WavOptions truncated;
    truncated.truncateData = 100;
    write(wav / "truncated.wav", wavFile(2, 8000, 16, data, truncated));

    const fs::path ogg = dir / "audio_ogg_codec";
    write(ogg / "vbr_stereo.ogg", oggTone(2, 8000, 0.1, 440.0, 0.0f));
    write(ogg / "vbr_mono.ogg", oggTone(1, 8000, 0.1, 440.0, 0.0f));
    write(ogg / "managed.ogg", oggTone(2, 44100, 0.05, 440.0, 0.0f, 64000, 128000));
}

/// The program's music: quiet plain-VBR loops, a few seconds each, keeping the archive small.
void writeMedia(const fs::path& dir)
{
    write(dir / "audio" / "music" / "menu_loop.ogg", oggTone(1, 22050, 4.0, 220.0, 0.0f, 0, 0, 0.25f));
    write(dir / "audio" / "music" / "create_loop.ogg", oggTone(1, 22050, 4.0, 330.0, 0.0f, 0, 0, 0.25f));
    writeText(dir / "audio" / "playlists" / "login.album", "audio/music/menu_loop.ogg\n");
    writeText(dir / "audio" / "playlists" / "createcharacter.album", "audio/music/create_loop.ogg\n");
}

} // namespace

const char* const Usage =
    "zyl-audiofixtures <folder> [corpus|media]\n"
    "  zyl-audiofixtures <folder>         the audio tests' fixtures: WAV files in every shape the codec\n"
    "                                     must read or refuse, Ogg Vorbis tones and \".album\" playlists\n"
    "  zyl-audiofixtures <folder> corpus  the audio fuzz targets' seed corpora, in <folder>/<target>/\n"
    "  zyl-audiofixtures <folder> media   the program's music: two short Ogg Vorbis loops and their playlists\n"
    "The folder is created when missing; files of the same names are replaced.\n"
    "options:\n"
    "  --quiet    no summary line\n"
    "  -h, --help this text\n";

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-audiofixtures", Usage);
    return tool.run(argc, argv, [&](ZylTool::Arguments& arguments) {
        const std::vector<std::string> args = arguments.positional(1, 2);
        if (args.size() == 2 && args[1] != "corpus" && args[1] != "media")
            throw ZylTool::UsageError("unknown mode '" + args[1] + "'", true);
        if (args.size() == 2 && args[1] == "corpus")
            writeCorpora(args[0]);
        else if (args.size() == 2)
            writeMedia(args[0]);
        else
            writeFixtures(args[0]);
        tool.summary(std::string(args.size() == 1 ? "audio fixtures" : args[1] == "corpus" ? "audio seed corpora" : "music") + " written to " +
                     args[0] + " in " + ZylTool::formatSeconds(tool.elapsed()));
        return 0;
    });
}
