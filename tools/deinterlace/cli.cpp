// SPDX-License-Identifier: MIT
#include "cli.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "VideoProcessor.h"
#include "demo.h"
#include "media.h"
#include "run.h"
#include "sheet.h"

namespace dtool {
namespace {

// Turns the command line of the deinterlace tool into one filled set of stream options and hands
// it to the runner that fits: demo, contact sheet, media file or plain stream. Options are parsed
// and checked one at a time as getopt meets them, so the first bad one ends the run with a usage
// message. Checks that involve several options or the positional arguments wait until the loop is
// done, because options may come in any order. Help, version and the mode list answer straight
// from the loop and start no runner. The returned number is the exit status.
constexpr char kUsage[] =
    "usage: deinterlace [options] INPUT [OUTPUT]\n"
    "       deinterlace [options] MEDIA-FILE OUTPUT-FILE\n"
    "       deinterlace --demo OUTDIR\n"
    "       deinterlace --sheet N INPUT OUTPUT.png\n"
    "Deinterlaces YUV4MPEG2 video (8-bit 4:2:2, or 4:2:0 brought to 4:2:2 field by field),\n"
    "or raw frames with --size. INPUT and OUTPUT are files, or - for standard input and\n"
    "output (OUTPUT defaults to -). The output has the input's format; a YUV4MPEG2 output\n"
    "is tagged progressive (Ip).\n"
    "\n"
    "  -m, --mode MODE     bypass, weave, line, blend, block, planar (default), pixel or\n"
    "                      mc; also a mode value (0x20000000..0x20000007) or its index 0..7\n"
    "  -s, --size WxH      the input is raw frames of W x H pixels\n"
    "  -f, --format FMT    the raw frames' format: yuyv422 (default), uyvy422, yuv422p or\n"
    "                      yuv420p\n"
    "  -o, --field-order ORDER\n"
    "                      which field comes first in time: auto (default: the YUV4MPEG2\n"
    "                      header's It or Ib, else top first), tff, bff, or mode (each mode\n"
    "                      keeps its own field); every mode that keeps a field keeps the first\n"
    "  -r, --rate RATE     frame (default): one frame out per frame in; field: one per field,\n"
    "                      twice the frames and the frame rate, 50i to 50p\n"
    "  -d, --deinterlace WHICH\n"
    "                      interlaced (default): only the frames the input marks interlaced\n"
    "                      (a progressive frame passes untouched, twice at field rate); all\n"
    "                      (every frame)\n"
    "  -j, --threads N     threads of the library's calls, 1..64, or 0 for one per core\n"
    "                      (default: one per core, at most 8); the output is the same\n"
    "  -q, --quiet         no statistics at the end, no warnings\n"
    "      --no-progress   no progress line (drawn only when standard error is a terminal)\n"
    "      --encoder NAME  media files: the video encoder (default: libx264 in 4:2:0 for\n"
    "                      .mp4 .mkv .mov .ts, else the container's own)\n"
    "      --encoder-option KEY=VALUE\n"
    "                      media files: an encoder option (repeatable), e.g. crf=18\n"
    "      --lossless      media files: FFV1 video (in .mkv), passed frames bit for bit\n"
    "      --list-modes    list the modes, what each does and the frame sizes it takes\n"
    "      --demo OUTDIR   run every mode on a built-in clip; write PNGs and PSNRs to OUTDIR\n"
    "      --sheet N       a contact sheet of INPUT's frame N (from 1) through every mode, with\n"
    "                      3x crops of its most combed part, written to the PNG file OUTPUT\n"
    "  -h, --help          this text\n"
    "      --version       the command's version\n"
    "\n"
    "A media file (any input FFmpeg's libraries open that is not YUV4MPEG2) is decoded,\n"
    "deinterlaced and encoded; its audio, subtitles and data are copied, and its\n"
    "timestamps kept (pipe:0 reads one from standard input):\n"
    "  deinterlace in.ts out.mkv\n"
    "  deinterlace --rate field --encoder-option crf=18 in.mxf out50p.mp4\n"
    "\n"
    "Pipelines (ffmpeg decodes and encodes; the audio is taken from the original file):\n"
    "  ffmpeg -i in.mxf -f yuv4mpegpipe - | deinterlace - - |\n"
    "    ffmpeg -f yuv4mpegpipe -i - -i in.mxf -map 0:v -map '1:a?' -c:v libx264 \\\n"
    "      -pix_fmt yuv420p -c:a aac out.mp4\n"
    "  ffmpeg -i in.mxf -f yuv4mpegpipe - | deinterlace --rate field - - |\n"
    "    ffmpeg -f yuv4mpegpipe -i - -i in.mxf -map 0:v -map '1:a?' -c:v libx264 \\\n"
    "      -pix_fmt yuv420p -c:a aac out50p.mp4\n"
    "  ffmpeg -i in.mov -pix_fmt uyvy422 -f rawvideo - |\n"
    "    deinterlace --size 720x576 --format uyvy422 - out.yuv\n"
    "A source in another colour space (10-bit, 4:1:1, 4:4:4) needs -pix_fmt yuv420p (4:2:0)\n"
    "or yuv422p (the others) on the first ffmpeg, before -f yuv4mpegpipe.\n"
    "\n"
    "Exit status: 0 done (also when the reader closes the output early), 1 bad input or\n"
    "failure (frames before a bad frame are written), 2 bad command line.\n";

// Prints to standard error, since standard output may be carrying the video. It returns the status
// so that a caller can report and leave in one statement.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "deinterlace: %s (try --help)\n", message.c_str());
    return kExitUsage;
}

// "WxH" with positive decimal sides.
bool ParseSize(const std::string& text, int* width, int* height) {
    // Splits at the first lowercase x: "720x576" gives "720" and "576". In "10x20x30" the second
    // part is "20x30", which the digit test then refuses.
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    // Parses one side, and writes the value only when it is accepted.
    auto side = [](const std::string& part, int* value) {
        // Digits only, which rules out the signs and leading spaces that strtoll would take.
        // INT32_MAX has ten digits, so longer text is refused, even when it is padded with zeros.
        if (part.empty() || part.size() > 10 || part.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        // Ten digits make at most 9999999999, which fits a long long, so the range test below sees
        // the true number and not a clamped one.
        const long long number = std::strtoll(part.c_str(), nullptr, 10);
        // A side of 0 is refused here, as in "0x576"; the upper bound keeps the cast to int exact.
        if (number <= 0 || number > INT32_MAX) return false;
        *value = static_cast<int>(number);
        return true;
    };
    // The width is parsed first and may already be stored when the height fails: "720x0" writes
    // 720 and returns false. Callers must not use either value after a false result.
    return side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

// Works in two passes over the mode table: the first measures the columns, the second prints with
// those widths.
void ListModes() {
    int count = 0;
    const ModeInfo* modes = Modes(&count);
    // Columns as wide as their widest entry.
    int nameWidth = 0, aliasWidth = 0, sizesWidth = 0;
    // Keeps each mode's size text from the measuring pass for the printing pass; entry i belongs
    // to modes[i], so both loops must walk the table in the same order.
    std::vector<std::string> sizes;
    for (int i = 0; i < count; ++i) {
        sizes.push_back(GeometryText(modes[i]));
        // The widths are int because printf's * takes its field width as an int.
        nameWidth = std::max(nameWidth, static_cast<int>(std::strlen(modes[i].name)));
        aliasWidth = std::max(aliasWidth, static_cast<int>(std::strlen(modes[i].alias)));
        sizesWidth = std::max(sizesWidth, static_cast<int>(sizes.back().size()));
    }
    for (int i = 0; i < count; ++i) {
        const ModeInfo& m = modes[i];
        // The description comes last and is not padded, so its length needs no measuring.
        std::printf("%-*s %-*s 0x%08X  %-*s %s\n", nameWidth, m.name, aliasWidth, m.alias,
                    static_cast<unsigned>(m.value), sizesWidth, sizes[i].c_str(), m.description);
    }
    // This text is fixed and not derived from the mode table, so a change in which field a mode
    // keeps has to be made here too.
    std::fputs("\nThe field a mode keeps is the first in time (--field-order auto, tff or bff); with\n"
               "--field-order mode, pixel keeps the odd lines and line, block, planar and mc the even\n"
               "lines.\n"
               "--rate field gives one frame per field, each keeping its own field; bypass, weave and\n"
               "blend keep none and give each frame twice.\n",
               stdout);
}

// Values of --field-order and --rate.
bool ParseFieldOrder(const std::string& text, FieldOrder* order) {
    // Matching is exact and case-sensitive: "tff" is accepted, "TFF" is not.
    const std::pair<const char*, FieldOrder> kOrders[] = {{"auto", FieldOrder::kAuto},
                                                          {"tff", FieldOrder::kTopFirst},
                                                          {"bff", FieldOrder::kBottomFirst},
                                                          {"mode", FieldOrder::kAsMode}};
    for (const auto& [name, value] : kOrders) {
        if (text == name) {
            *order = value;
            return true;
        }
    }
    // The caller's order is left as it was when no name matches.
    return false;
}

}  // namespace

// Parses in a loop, then dispatches in a fixed order: demo, sheet, media file, stream. Each
// runner's return value is passed on as the exit status.
int RunCommandLine(int argc, char** argv, const ClosedStreams& closed) {
    // Long options without a letter start at 256, above any character code, so they can't collide
    // with the short letters in the switch below. A new one needs an entry here and in the table,
    // a case in the switch, and a line in the usage text.
    enum { kNoProgress = 256, kListModes, kDemo, kSheet, kVersion, kEncoder, kEncoderOption, kLossless };
    static const option kLong[] = {{"mode", required_argument, nullptr, 'm'},
                                   {"size", required_argument, nullptr, 's'},
                                   {"format", required_argument, nullptr, 'f'},
                                   {"field-order", required_argument, nullptr, 'o'},
                                   {"rate", required_argument, nullptr, 'r'},
                                   {"deinterlace", required_argument, nullptr, 'd'},
                                   {"threads", required_argument, nullptr, 'j'},
                                   {"version", no_argument, nullptr, kVersion},
                                   {"quiet", no_argument, nullptr, 'q'},
                                   {"no-progress", no_argument, nullptr, kNoProgress},
                                   {"list-modes", no_argument, nullptr, kListModes},
                                   {"demo", required_argument, nullptr, kDemo},
                                   {"sheet", required_argument, nullptr, kSheet},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"encoder", required_argument, nullptr, kEncoder},
                                   {"encoder-option", required_argument, nullptr, kEncoderOption},
                                   {"lossless", no_argument, nullptr, kLossless},
                                   {nullptr, 0, nullptr, 0}};
    StreamOptions options;
    // The defaults are looked up by name and not checked for null here, so these two names must
    // stay in their tables. The usage text names the same defaults.
    options.mode = FindMode("planar");
    options.format = FindRawFormat("yuyv422");
    options.stdinClosed = closed.input;
    options.stdoutClosed = closed.output;
    // Remembered and not judged in the loop, because --size may follow --format on the command
    // line.
    bool formatGiven = false;
    std::string demoDir;
    bool demo = false;
    int64_t sheetFrame = 0;  // 0: no sheet
    // Silences getopt's own messages; the errors are worded below.
    opterr = 0;
    // Starts the scan at the first argument after the program name.
    optind = 1;
    for (;;) {
        // Cleared before each call so that a letter left by an earlier one can't be taken for the
        // current option.
        optopt = 0;
        // The leading colon makes getopt return ':' for a missing value, apart from '?' for an
        // unknown option. A lone "-" is not an option to getopt, so it stays available as a name
        // for standard input or output.
        const int c = getopt_long(argc, argv, ":m:s:f:o:r:d:j:qh", kLong, nullptr);
        if (c == -1) break;
        // The option as written, for messages: a long one as its argument (without any
        // =value), a short one by its letter.
        std::string written = argv[optind - 1];
        if (written.compare(0, 2, "--") == 0) {
            // "--foo=1" is reported as "--foo"; without an equals sign find gives npos and the
            // whole text is kept.
            written = written.substr(0, written.find('='));
        } else if (optopt > 0 && optopt < 256) {
            // Short options can be bundled, so the argument may hold several: for an unknown x in
            // "-qx" this names "-x" and not the bundle. The upper bound of 256 keeps out the codes
            // of the long-only options.
            written = std::string("-") + static_cast<char>(optopt);
        }
        switch (c) {
            case 'm':
                options.mode = FindMode(optarg);
                if (options.mode == nullptr) {
                    return UsageError(std::string("unknown mode '") + optarg + "', expected one of " + ModeNames());
                }
                break;
            case 'f':
                options.format = FindRawFormat(optarg);
                if (options.format == nullptr) {
                    return UsageError(std::string("unknown format '") + optarg + "', expected one of " +
                                      RawFormatNames());
                }
                formatGiven = true;
                break;
            case 'o':
                if (!ParseFieldOrder(optarg, &options.fieldOrder)) {
                    return UsageError(std::string("unknown field order '") + optarg +
                                      "', expected auto, tff, bff or mode");
                }
                break;
            case 'r':
                if (std::string(optarg) != "frame" && std::string(optarg) != "field") {
                    return UsageError(std::string("unknown rate '") + optarg + "', expected frame or field");
                }
                // Assigned both ways, so the last --rate on the line wins.
                options.fieldRate = std::string(optarg) == "field";
                break;
            case 'd':
                if (!ParseDeinterlacePolicy(optarg, &options.deinterlace)) {
                    return UsageError(std::string("unknown value '") + optarg +
                                      "' for --deinterlace, expected interlaced or all");
                }
                break;
            case 's':
                if (!ParseSize(optarg, &options.width, &options.height)) {
                    return UsageError(std::string("bad size '") + optarg + "', expected WxH such as 720x576");
                }
                // Giving a size is what marks the input as raw; no separate switch exists.
                options.raw = true;
                break;
            case 'j': {
                const std::string text = optarg;
                // Two digits at most keep atoi far from overflow, and the digit test refuses a
                // minus sign. 0 passes, and the usage text gives it the meaning of one thread per
                // core. The message spells the limit as 64, so it has to change along with
                // DI_MAX_THREADS.
                if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos ||
                    std::atoi(text.c_str()) > DI_MAX_THREADS) {
                    return UsageError("bad thread count '" + text + "' for --threads, expected 0 to 64");
                }
                options.threads = std::atoi(text.c_str());
                break;
            }
            case 'q':
                options.quiet = true;
                break;
            case kNoProgress:
                options.progress = false;
                break;
            case kListModes:
                // Acts at once: options before this one have been checked, later ones are not
                // looked at. Help and version behave the same way.
                ListModes();
                return kExitOk;
            case kDemo:
                demo = true;
                demoDir = optarg;
                break;
            case kSheet: {
                const std::string text = optarg;
                // Eighteen digits always fit 64 bits, so strtoll can't overflow. "0" and "000" are
                // refused, which leaves 0 free to mean that no sheet was asked for.
                if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos ||
                    std::strtoll(text.c_str(), nullptr, 10) < 1) {
                    return UsageError("bad frame number '" + text + "' for --sheet, expected 1 or more");
                }
                sheetFrame = std::strtoll(text.c_str(), nullptr, 10);
                break;
            }
            case 'h':
                std::fputs(kUsage, stdout);
                return kExitOk;
            case kVersion:
                std::printf("deinterlace %s\n", VP_VERSION);
                return kExitOk;
            case kEncoder:
                options.encoder = optarg;
                break;
            case kEncoderOption:
                // The key must not be empty, but the value may be: "crf=18" and "crf=" pass, "=18"
                // and "crf" don't.
                if (std::strchr(optarg, '=') == nullptr || optarg[0] == '=') {
                    return UsageError(std::string("bad encoder option '") + optarg + "', expected KEY=VALUE");
                }
                // Appended, so repeated options pile up in the order given, unlike --encoder,
                // where the last one wins.
                options.encoderOptions.emplace_back(optarg);
                break;
            case kLossless:
                options.lossless = true;
                break;
            case ':':
                return UsageError("option '" + written + "' needs a value");
            // getopt's '?' ends up here: an option in neither table, an ambiguous abbreviation, or
            // a value attached to a long option that takes none.
            default:
                return UsageError("unknown option '" + written + "'");
        }
    }
    // optind now stands at the first argument that is not an option, so this counts what is left
    // for INPUT and OUTPUT.
    const int positional = argc - optind;
    // Tested first because a demo needs no INPUT. Only the folder is passed on, so other options
    // on the line have been checked but have no effect on it.
    if (demo) {
        if (positional != 0) return UsageError("--demo takes no INPUT or OUTPUT");
        return RunDemo(demoDir, stdout, stderr);
    }
    if (formatGiven && !options.raw) return UsageError("--format is for raw input: give --size WxH too");
    if (positional < 1) return UsageError("no INPUT given (use - for standard input)");
    // argv[optind + 2] exists here because at least three arguments are left; it is the first one
    // too many.
    if (positional > 2) return UsageError(std::string("unexpected argument '") + argv[optind + 2] + "'");
    options.input = argv[optind];
    // With one argument the output keeps the default from StreamOptions.
    if (positional == 2) options.output = argv[optind + 1];
    if (sheetFrame > 0) {
        // A sheet needs its output named, so the default output is not accepted here.
        if (positional != 2) return UsageError("--sheet needs an INPUT and an OUTPUT.png");
        return RunSheet(options, sheetFrame, stderr);
    }
    // Asked only now, since it is given the whole options, with input, output and raw already
    // settled.
    if (IsMediaInput(options)) return RunMedia(options, stderr);
    return RunStream(options, stderr);
}

}  // namespace dtool
