// SPDX-License-Identifier: MIT
// One media file through the library. The demuxer's video packets are decoded, each
// decoded frame brought to the library's packed 4:2:2 (8 bits; 4:2:0 field by field) and
// handed to the Deinterlacer. Its outputs come out in input order, one per frame (two at
// field rate), so a queue of the frames handed in says which frame, and which of its
// fields, each output stands for. An output takes its frame's time, or at field rate its
// field's: the frame's time, and the frame's time plus half its duration. A frame the
// policy passes still goes to the library, for the history of the modes that keep one,
// but what goes out for it is the decoded frame itself. Every other stream is copied
// packet for packet with its own timestamps; the muxer is asked to keep them as they are.
#include "media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VideoProcessor.h"
#include "frame_convert.h"
#include "frame_policy.h"
#include "progress.h"
#include "session.h"

namespace dtool {
namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// FFmpeg's own log is not printed: a failure is one line of the command's. The last error
// it logged is kept, to say why an opening step failed ("MPEG-1/2 does not support 90000/1
// fps" beside "Invalid argument").
std::mutex logMutex;
std::string lastLogError;
std::string logLine;  // a line FFmpeg logs in pieces, until its newline

void KeepLoggedError(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    std::lock_guard<std::mutex> lock(logMutex);
    logLine += text;
    if (logLine.empty() || logLine.back() != '\n') return;
    std::string line;
    line.swap(logLine);
    // Its first sentence: the rest of a long line is detail (lists of codecs).
    const size_t sentence = line.find(". ");
    if (line.size() > 160 && sentence != std::string::npos) line.resize(sentence);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '.')) line.pop_back();
    if (!line.empty()) lastLogError = line;
}

void ClearLoggedError() {
    std::lock_guard<std::mutex> lock(logMutex);
    lastLogError.clear();
    logLine.clear();
}

// " (what FFmpeg logged)" since the last ClearLoggedError, or nothing.
std::string LoggedError() {
    std::lock_guard<std::mutex> lock(logMutex);
    return lastLogError.empty() ? "" : " (" + lastLogError + ")";
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Frame fields across FFmpeg's versions.
bool FrameInterlaced(const AVFrame* frame) {
#ifdef AV_FRAME_FLAG_INTERLACED
    return (frame->flags & AV_FRAME_FLAG_INTERLACED) != 0;
#else
    return frame->interlaced_frame != 0;
#endif
}
bool FrameTopFirst(const AVFrame* frame) {
#ifdef AV_FRAME_FLAG_TOP_FIELD_FIRST
    return (frame->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST) != 0;
#else
    return frame->top_field_first != 0;
#endif
}
void MarkProgressive(AVFrame* frame) {
#ifdef AV_FRAME_FLAG_INTERLACED
    frame->flags &= ~(AV_FRAME_FLAG_INTERLACED | AV_FRAME_FLAG_TOP_FIELD_FIRST);
#else
    frame->interlaced_frame = 0;
    frame->top_field_first = 0;
#endif
}
int64_t FrameDuration(const AVFrame* frame) {
#if LIBAVUTIL_VERSION_MAJOR >= 58
    return frame->duration;
#else
    return frame->pkt_duration;
#endif
}
void SetFrameDuration(AVFrame* frame, int64_t duration) {
#if LIBAVUTIL_VERSION_MAJOR >= 58
    frame->duration = duration;
#else
    frame->pkt_duration = duration;
#endif
}

// The same planes whatever the range: the yuvj formats are their yuv twins at full range.
AVPixelFormat Layout8(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            return AV_PIX_FMT_YUV422P;
        default:
            return format;
    }
}

// The conversion module's format for an 8-bit layout; false for the others.
bool ConvertFormat(AVPixelFormat format, vpconvert::Format* out) {
    switch (Layout8(format)) {
        case AV_PIX_FMT_YUV420P:
            *out = vpconvert::Format::kI420;
            return true;
        case AV_PIX_FMT_NV12:
            *out = vpconvert::Format::kNv12;
            return true;
        case AV_PIX_FMT_YUV422P:
            *out = vpconvert::Format::kY42b;
            return true;
        case AV_PIX_FMT_YUYV422:
            *out = vpconvert::Format::kYuyv;
            return true;
        case AV_PIX_FMT_UYVY422:
            *out = vpconvert::Format::kUyvy;
            return true;
        default:
            return false;
    }
}

// A frame's planes as the conversion module sees them.
vpconvert::Image ImageOf(vpconvert::Format format, const AVFrame& frame) {
    vpconvert::Image image{format, frame.width, frame.height, {}, {}};
    for (int i = 0; i < 3; ++i) {
        image.plane[i] = frame.data[i];
        image.stride[i] = frame.linesize[i];
    }
    return image;
}

vpconvert::ChromaSiting SitingOf(AVChromaLocation location) {
    // Top-left chroma sits on the first luma line (DV's 4:2:0); the rest is taken as
    // vertically centred, MPEG-2's and H.264's default.
    return location == AVCHROMA_LOC_TOPLEFT || location == AVCHROMA_LOC_TOP ? vpconvert::ChromaSiting::kCosited
                                                                            : vpconvert::ChromaSiting::kCentred;
}

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct DictionaryFree {
    void operator()(AVDictionary** d) const { av_dict_free(d); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleFree>;

// A frame of the stream's size in one format, allocated once; written again for every
// frame once the encoder has let go of it.
FramePtr MakeFrame(AVPixelFormat format, int width, int height) {
    FramePtr frame(av_frame_alloc());
    if (!frame) return frame;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) frame.reset();
    return frame;
}

ScalePtr MakeScale(int width, int height, AVPixelFormat from, AVPixelFormat to) {
    return ScalePtr(sws_getContext(width, height, from, width, height, to, SWS_BICUBIC | SWS_ACCURATE_RND,
                                   nullptr, nullptr, nullptr));
}

// The video of a media file, decoded frame by frame: the demuxer, the decoder and the way of
// its frames into the library's packed 4:2:2 (8 bits; 4:2:0 field by field).
class MediaSource {
public:
    MediaSource() = default;
    ~MediaSource() { avformat_close_input(&input_); }
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    // Opens the input, its best video stream and the stream's decoder; `warn` gets the one
    // line that says what a conversion of its frames loses. False with *error, one line.
    bool Open(const std::string& name, const std::function<void(const std::string&)>& warn, std::string* error) {
        name_ = name;
        ClearLoggedError();
        int code = avformat_open_input(&input_, name.c_str(), nullptr, nullptr);
        if (code < 0) {
            return Refuse(error, "cannot open the input: " + AvError(code) +
                                     (code == AVERROR_INVALIDDATA ? "; for raw input give --size WxH" : LoggedError()));
        }
        if ((code = avformat_find_stream_info(input_, nullptr)) < 0) {
            return Refuse(error, "cannot read its streams: " + AvError(code) + LoggedError());
        }
        const int video = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video < 0) return Refuse(error, "the input has no video stream");
        video_ = input_->streams[video];
        const AVCodec* codec = avcodec_find_decoder(video_->codecpar->codec_id);
        if (codec == nullptr) {
            return Refuse(error, std::string("no decoder for its ") + avcodec_get_name(video_->codecpar->codec_id) +
                                     " video");
        }
        decoder_.reset(avcodec_alloc_context3(codec));
        packet_.reset(av_packet_alloc());
        if (!decoder_ || !packet_) return Refuse(error, "out of memory for the decoder");
        code = avcodec_parameters_to_context(decoder_.get(), video_->codecpar);
        decoder_->pkt_timebase = video_->time_base;
        decoder_->thread_count = 0;  // as many as the decoder finds useful
        ClearLoggedError();
        if (code >= 0) code = avcodec_open2(decoder_.get(), codec, nullptr);
        if (code < 0) {
            return Refuse(error, std::string("cannot open the ") + codec->name + " decoder: " + AvError(code) +
                                     LoggedError());
        }
        width_ = decoder_->width;
        height_ = decoder_->height;
        if (width_ <= 0 || height_ <= 0) return Refuse(error, "the video stream has no frame size");
        rate_ = video_->avg_frame_rate.num > 0 ? video_->avg_frame_rate : video_->r_frame_rate;
        if (rate_.num <= 0 || rate_.den <= 0) rate_ = {25, 1};
        return ChooseFormat(decoder_->pix_fmt, warn, error);
    }

    AVFormatContext* input() const { return input_; }
    AVStream* video() const { return video_; }
    int width() const { return width_; }
    int height() const { return height_; }
    AVRational rate() const { return rate_; }
    AVPixelFormat format() const { return format_; }
    // The 8-bit layout the library's frames come from: the decoder's, or swscale's.
    AVPixelFormat format8() const { return scaled_ ? static_cast<AVPixelFormat>(scaled_->format) : format_; }
    vpconvert::ChromaSiting siting() const { return SitingOf(decoder_->chroma_sample_location); }
    int64_t refusedPackets() const { return refused_; }

    // The next decoded video frame into `frame`; the demuxer's other packets go to `other`
    // (when it is given; false from it ends the reading, with kError and *error empty).
    ReadStatus Next(AVFrame* frame, const std::function<bool(AVPacket*)>& other, std::string* error) {
        for (;;) {
            int code = avcodec_receive_frame(decoder_.get(), frame);
            if (code == 0) {
                if (frame->width == width_ && frame->height == height_ && frame->format == format_) {
                    ++frames_;
                    return ReadStatus::kOk;
                }
                *error = "'" + name_ + "': frame " + std::to_string(frames_ + 1) + " is " +
                         std::to_string(frame->width) + "x" + std::to_string(frame->height) + " " +
                         av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)) + ", the stream started " +
                         std::to_string(width_) + "x" + std::to_string(height_) + " " + av_get_pix_fmt_name(format_) +
                         ": a change of frame format is not taken";
                return ReadStatus::kError;
            }
            if (code == AVERROR_EOF) return ReadStatus::kEnd;
            if (code != AVERROR(EAGAIN)) return Refused(error, "cannot decode the video: " + AvError(code));
            code = av_read_frame(input_, packet_.get());
            if (code == AVERROR_EOF) {
                avcodec_send_packet(decoder_.get(), nullptr);  // the decoder's last frames
                continue;
            }
            if (code < 0) return Refused(error, "cannot read: " + AvError(code));
            if (input_->streams[packet_->stream_index] == video_) {
                // A broken packet is counted; the decoder goes on with the next one.
                if (avcodec_send_packet(decoder_.get(), packet_.get()) < 0) ++refused_;
            } else if (other && !other(packet_.get())) {
                av_packet_unref(packet_.get());
                error->clear();
                return ReadStatus::kError;
            }
            av_packet_unref(packet_.get());
        }
    }

    // A decoded frame in a layout the conversion module takes (inFormat()): the frame's
    // own planes, or swscale's; valid until the next call.
    bool Image(const AVFrame& frame, vpconvert::Image* image) {
        const AVFrame* source = &frame;
        if (toLibrary_) {
            if (av_frame_make_writable(scaled_.get()) < 0) return false;
            sws_scale(toLibrary_.get(), frame.data, frame.linesize, 0, height_, scaled_->data, scaled_->linesize);
            source = scaled_.get();
        }
        *image = ImageOf(inFormat_, *source);
        return true;
    }
    vpconvert::Format inFormat() const { return inFormat_; }

    // A decoded frame to packed lines of `pitch` bytes, PackedWidth(width()) pixels wide.
    bool ToPacked(const AVFrame& frame, uint8_t* packed, ptrdiff_t pitch) {
        vpconvert::Image image;
        return Image(frame, &image) &&
               vpconvert::ToPacked(image, SitingOf(frame.chroma_location), vpconvert::Scan::kFields, packed, pitch);
    }

private:
    bool Refuse(std::string* error, const std::string& what) {
        *error = "'" + name_ + "': " + what;
        return false;
    }
    ReadStatus Refused(std::string* error, const std::string& what) {
        Refuse(error, what);
        return ReadStatus::kError;
    }

    // Decoded frames go to the library straight from an 8-bit 4:2:0 or 4:2:2 layout, the
    // others through swscale to the 8-bit planar layout of the same vertical chroma (so
    // that no chroma line mixes the fields), with one line saying what that loses.
    bool ChooseFormat(AVPixelFormat format, const std::function<void(const std::string&)>& warn, std::string* error) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
        if (desc == nullptr) return Refuse(error, "the video has no pixel format");
        format_ = format;
        if (ConvertFormat(format, &inFormat_)) return true;
        const bool halfHeight = desc->log2_chroma_h == 1 && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const AVPixelFormat scaled = halfHeight ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV422P;
        ConvertFormat(scaled, &inFormat_);
        toLibrary_ = MakeScale(width_, height_, format, scaled);
        scaled_ = MakeFrame(scaled, width_, height_);
        if (!toLibrary_ || !scaled_) return Refuse(error, std::string("cannot convert its ") + desc->name + " frames");
        const int depth = desc->comp[0].depth;
        const char* chroma = desc->log2_chroma_w == 2 ? "4:1:1" : halfHeight ? "4:2:0" : "4:2:2";
        if (depth > 8) {
            warn(std::to_string(depth) + "-bit " + chroma + " frames are converted to 8 bits (the " +
                 std::to_string(depth - 8) + " low bits are lost)");
        } else if (desc->log2_chroma_w == 2) {
            warn("4:1:1 frames are converted to 4:2:2 (no loss)");
        } else {
            warn(std::string(desc->name) + " frames are converted to " + av_get_pix_fmt_name(scaled));
        }
        return true;
    }

    std::string name_;
    AVFormatContext* input_ = nullptr;
    AVStream* video_ = nullptr;
    CodecPtr decoder_;
    PacketPtr packet_;
    int width_ = 0;
    int height_ = 0;
    AVRational rate_{25, 1};
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    vpconvert::Format inFormat_ = vpconvert::Format::kY42b;  // decoded (or scaled) frames
    ScalePtr toLibrary_;  // decoded frames the conversion module does not take, to scaled_
    FramePtr scaled_;
    int64_t frames_ = 0;
    int64_t refused_ = 0;
};

// A decoded frame handed to the library whose outputs are not all out yet.
struct Pending {
    int64_t pts = 0;       // in the input stream's time base
    int64_t duration = 0;  // likewise
    int outputsLeft = 0;
};

class MediaRun {
public:
    MediaRun(const StreamOptions& options, FILE* log)
        : options_(options), log_(log), start_(std::chrono::steady_clock::now()) {}
    ~MediaRun() {
        if (output_ != nullptr) {
            if (!(output_->oformat->flags & AVFMT_NOFILE)) avio_closep(&output_->pb);
            avformat_free_context(output_);
        }
    }

    int Run() {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(KeepLoggedError);
        if (OpenInput() && OpenOutput() && Stream()) Statistics();
        return status_;
    }

private:
    bool Fail(int status, const std::string& message) {
        progress_.reset();
        dtool::Report(log_, message);
        status_ = status;
        return false;
    }
    // "'NAME': WHAT: FFmpeg's reason".
    bool AvFail(const std::string& name, const std::string& what, int code, const std::string& hint = "") {
        return Fail(kExitFailure, "'" + name + "': " + what + ": " + AvError(code) + hint);
    }
    bool OutFail(const std::string& what, int code, const std::string& hint = "") {
        return AvFail(options_.output, what, code, hint);
    }
    bool InputRefused(const std::string& what) { return Fail(kExitFailure, "'" + options_.input + "': " + what); }
    void Warn(const std::string& text) {
        if (!options_.quiet) dtool::Report(log_, "'" + options_.input + "': " + text);
    }

    bool OpenInput() {
        std::string error;
        if (!source_.Open(options_.input, [this](const std::string& text) { Warn(text); }, &error)) {
            return Fail(kExitFailure, error);
        }
        input_ = source_.input();
        videoIn_ = source_.video();
        width_ = source_.width();
        height_ = source_.height();
        rate_ = source_.rate();
        sourceFormat_ = source_.format();
        return true;
    }

    // The encoder's name: given, FFV1 for --lossless, H.264 for the common containers,
    // else the container's own default.
    std::string EncoderName() const {
        if (!options_.encoder.empty()) return options_.encoder;
        if (options_.lossless) return "ffv1";
        const std::string name = output_->oformat->name;
        for (const char* h264 : {"mp4", "mov", "matroska", "mpegts"}) {
            if (name.find(h264) != std::string::npos && name != "webm") return "libx264";
        }
        const AVCodec* codec = avcodec_find_encoder(output_->oformat->video_codec);
        return codec != nullptr ? codec->name : "";
    }

    // The encoder's pixel format: a pix_fmt option, 4:2:0 for H.264, else the source's own
    // 8-bit layout where the encoder takes it.
    bool ChooseEncoderFormat(const AVCodec* codec, AVDictionary** settings) {
        AVPixelFormat wanted = AV_PIX_FMT_NONE;
        if (const AVDictionaryEntry* e = av_dict_get(*settings, "pix_fmt", nullptr, 0)) {
            wanted = av_get_pix_fmt(e->value);
            if (wanted == AV_PIX_FMT_NONE) {
                return Fail(kExitUsage, std::string("unknown pixel format '") + e->value + "' in --encoder-option");
            }
            av_dict_set(settings, "pix_fmt", nullptr, 0);
        }
        auto takes = [codec](AVPixelFormat f) {
            if (codec->pix_fmts == nullptr) return true;
            for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
                if (*p == f) return true;
            }
            return false;
        };
        const AVPixelFormat source8 = source_.format8();
        std::vector<AVPixelFormat> order;
        if (wanted != AV_PIX_FMT_NONE) {
            order = {wanted};
        } else if (std::strncmp(codec->name, "libx264", 7) == 0) {
            order = {AV_PIX_FMT_YUV420P};
        } else {
            order = {source8, Layout8(source8), AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV420P};
        }
        for (AVPixelFormat f : order) {
            if (takes(f)) {
                encoderFormat_ = f;
                break;
            }
        }
        if (encoderFormat_ == AV_PIX_FMT_NONE && wanted != AV_PIX_FMT_NONE) {
            return Fail(kExitUsage, std::string("the encoder '") + codec->name + "' does not take " +
                                        av_get_pix_fmt_name(wanted) + " frames");
        }
        if (encoderFormat_ == AV_PIX_FMT_NONE) {
            encoderFormat_ = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_YUV422P, 0, nullptr);
        }
        encoded_ = MakeFrame(encoderFormat_, width_, height_);
        if (!encoded_) return Fail(kExitFailure, "out of memory for the encoder's frame");
        // Back from packed 4:2:2 through the conversion module where it has the format,
        // else through its 4:2:2 planes and swscale.
        if (!ConvertFormat(encoderFormat_, &outFormat_)) {
            outFormat_ = vpconvert::Format::kY42b;
            fromLibrary_ = MakeScale(width_, height_, AV_PIX_FMT_YUV422P, encoderFormat_);
            planar422_ = MakeFrame(AV_PIX_FMT_YUV422P, width_, height_);
            if (!fromLibrary_ || !planar422_) {
                return Fail(kExitFailure,
                            std::string("cannot convert frames to ") + av_get_pix_fmt_name(encoderFormat_));
            }
        }
        return true;
    }

    bool SameFile() const {
        struct stat in {}, out {};
        return ::stat(options_.input.c_str(), &in) == 0 && ::stat(options_.output.c_str(), &out) == 0 &&
               S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
    }

    bool OpenOutput() {
        if (options_.output == "-") {
            return Fail(kExitUsage, "a media input needs a named OUTPUT file: its extension chooses the container");
        }
        if (SameFile()) {
            return Fail(kExitUsage, "the output '" + options_.output + "' is the input: refusing to overwrite it");
        }
        int code = avformat_alloc_output_context2(&output_, nullptr, nullptr, options_.output.c_str());
        if (code < 0 || output_ == nullptr) {
            return OutFail("cannot tell the container from the output's name", code < 0 ? code : AVERROR(EINVAL));
        }
        av_dict_copy(&output_->metadata, input_->metadata, 0);
        for (unsigned i = 0; i < input_->nb_chapters; ++i) CopyChapter(*input_->chapters[i]);
        streamMap_.assign(input_->nb_streams, -1);
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            AVStream* in = input_->streams[i];
            if (in == videoIn_) {
                if (!OpenEncoder()) return false;
                streamMap_[i] = videoOut_->index;
                continue;
            }
            if (!Fits(*in->codecpar)) {
                const AVCodecParameters& what = *in->codecpar;
                const char* type = av_get_media_type_string(what.codec_type);
                std::string name = type != nullptr ? type : "data";
                if (what.codec_id != AV_CODEC_ID_NONE) name = std::string(avcodec_get_name(what.codec_id)) + " " + name;
                const AVOutputFormat* matroska = av_guess_format("matroska", nullptr, nullptr);
                const bool mkvTakes = matroska != nullptr && matroska != output_->oformat &&
                                      avformat_query_codec(matroska, what.codec_id, FF_COMPLIANCE_NORMAL) > 0;
                Warn("stream " + std::to_string(i) + " (" + name + ") cannot go into " + output_->oformat->name +
                     ": left out" + (mkvTakes ? " (an .mkv output takes it)" : ""));
                continue;
            }
            AVStream* out = avformat_new_stream(output_, nullptr);
            if (out == nullptr || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
                return Fail(kExitFailure, "out of memory for the output's streams");
            }
            out->codecpar->codec_tag = 0;
            out->time_base = in->time_base;
            out->disposition = in->disposition;
            out->sample_aspect_ratio = in->sample_aspect_ratio;
            av_dict_copy(&out->metadata, in->metadata, 0);
            streamMap_[i] = out->index;
        }
        if (!(output_->oformat->flags & AVFMT_NOFILE) &&
            (code = avio_open(&output_->pb, options_.output.c_str(), AVIO_FLAG_WRITE)) < 0) {
            return OutFail("cannot open the output", code);
        }
        // Timestamps as they come: no shift to zero, no muxing delay added.
        AVDictionary* muxer = nullptr;
        std::unique_ptr<AVDictionary*, DictionaryFree> muxerGuard(&muxer);
        av_dict_set(&muxer, "mpegts_copyts", "1", 0);
        ClearLoggedError();
        if ((code = avformat_write_header(output_, &muxer)) < 0) {
            return OutFail("cannot write the header", code, LoggedError());
        }
        // The frames to come, for the bar: the container's count, else the video's duration, else the file's.
        const double seconds = videoIn_->duration > 0 ? videoIn_->duration * av_q2d(videoIn_->time_base)
                               : input_->duration > 0 ? input_->duration / static_cast<double>(AV_TIME_BASE)
                                                      : 0;
        const int64_t frames = (videoIn_->nb_frames > 0 ? videoIn_->nb_frames
                                                        : static_cast<int64_t>(seconds * av_q2d(rate_) + 0.5)) *
                               (options_.fieldRate ? 2 : 1);
        progress_ = std::make_unique<Progress>(log_, frames, options_.progress && ::isatty(::fileno(log_)), true);
        return true;
    }

    // Whether the output's container takes a stream copied as it is: by the muxer's answer,
    // or where it does not know, by whether it has a codec of that type at all (a
    // YUV4MPEG2 file takes no audio).
    bool Fits(const AVCodecParameters& stream) const {
        const AVOutputFormat& format = *output_->oformat;
        const int fits = avformat_query_codec(&format, stream.codec_id, FF_COMPLIANCE_NORMAL);
        if (fits >= 0) return fits > 0;
        switch (stream.codec_type) {
            case AVMEDIA_TYPE_AUDIO:
                return format.audio_codec != AV_CODEC_ID_NONE;
            case AVMEDIA_TYPE_SUBTITLE:
                return format.subtitle_codec != AV_CODEC_ID_NONE;
            case AVMEDIA_TYPE_ATTACHMENT:
                return false;
            default:
                return !(format.flags & AVFMT_NOTIMESTAMPS);
        }
    }

    void CopyChapter(const AVChapter& in) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (chapter == nullptr) return;
        chapter->id = in.id;
        chapter->time_base = in.time_base;
        chapter->start = in.start;
        chapter->end = in.end;
        av_dict_copy(&chapter->metadata, in.metadata, 0);
        int count = static_cast<int>(output_->nb_chapters);
        av_dynarray_add(&output_->chapters, &count, chapter);
        output_->nb_chapters = static_cast<unsigned>(count);
    }

    bool OpenEncoder() {
        const std::string name = EncoderName();
        const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
        if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) {
            return Fail(kExitUsage, "no video encoder '" + name + "' in this FFmpeg (see ffmpeg -encoders)");
        }
        if (avformat_query_codec(output_->oformat, codec->id, FF_COMPLIANCE_NORMAL) == 0) {
            return Fail(kExitUsage, "'" + options_.output + "': " + output_->oformat->name + " cannot hold " +
                                        codec->name + " video; choose another --encoder or output extension");
        }
        AVDictionary* settings = nullptr;
        std::unique_ptr<AVDictionary*, DictionaryFree> settingsGuard(&settings);
        // Visually lossless by default.
        if (std::strncmp(codec->name, "libx264", 7) == 0) av_dict_set(&settings, "crf", "16", 0);
        for (const std::string& option : options_.encoderOptions) {
            const size_t eq = option.find('=');
            av_dict_set(&settings, option.substr(0, eq).c_str(), option.substr(eq + 1).c_str(), 0);
        }
        if (!ChooseEncoderFormat(codec, &settings)) return false;
        videoOut_ = avformat_new_stream(output_, nullptr);
        if (videoOut_ == nullptr) return Fail(kExitFailure, "out of memory for the encoder");
        // Field times are a frame's time plus half its duration: twice the resolution. A
        // container without timestamps (YUV4MPEG2, raw) has a frame rate: frames are numbered.
        const AVRational rate = options_.fieldRate ? av_mul_q(rate_, {2, 1}) : rate_;
        const std::string container = output_->oformat->name;
        numbered_ = (output_->oformat->flags & AVFMT_NOTIMESTAMPS) != 0 || container == "yuv4mpegpipe";
        timeBase_ = videoIn_->time_base;
        if (options_.fieldRate) timeBase_.den *= 2;
        if (numbered_) timeBase_ = av_inv_q(rate);
        // An encoder that refuses so fine a time base, as it says in its log (MPEG-1 and -2
        // take frame rates, MPEG-4 time bases up to 1/65535), is opened again at the frame
        // rate's, the times rounded to it.
        int code = OpenCodec(codec, settings, timeBase_, rate, &settings);
        const std::string reason = LoggedError();
        if (code == AVERROR(EINVAL) && av_cmp_q(timeBase_, av_inv_q(rate)) != 0 &&
            (reason.find("fps") != std::string::npos || reason.find("timebase") != std::string::npos)) {
            code = OpenCodec(codec, settings, av_inv_q(rate), rate, &settings);
        }
        if (code < 0) {
            return OutFail(std::string("cannot open the encoder '") + codec->name + "'", code, LoggedError());
        }
        if (const AVDictionaryEntry* left = av_dict_get(settings, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
            return Fail(kExitUsage, std::string("the encoder '") + codec->name + "' has no option '" + left->key + "'");
        }
        if ((code = avcodec_parameters_from_context(videoOut_->codecpar, encoder_.get())) < 0) {
            return OutFail("cannot set up the video stream", code);
        }
        videoOut_->time_base = encoder_->time_base;
        videoOut_->avg_frame_rate = encoder_->framerate;
        videoOut_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
        videoOut_->disposition = videoIn_->disposition;
        av_dict_copy(&videoOut_->metadata, videoIn_->metadata, 0);
        // The old stream's duration and encoder do not describe the new one.
        av_dict_set(&videoOut_->metadata, "DURATION", nullptr, 0);
        av_dict_set(&videoOut_->metadata, "encoder", nullptr, 0);
        return true;
    }

    // Sets the encoder up at a time base and opens it with a copy of `settings`; `left` gets
    // the options it did not take.
    int OpenCodec(const AVCodec* codec, AVDictionary* settings, AVRational timeBase, AVRational rate,
                  AVDictionary** left) {
        encoder_.reset(avcodec_alloc_context3(codec));
        if (!encoder_) return AVERROR(ENOMEM);
        const AVCodecParameters& in = *videoIn_->codecpar;
        encoder_->width = width_;
        encoder_->height = height_;
        encoder_->pix_fmt = encoderFormat_;
        encoder_->sample_aspect_ratio = av_guess_sample_aspect_ratio(input_, videoIn_, nullptr);
        encoder_->color_range = in.color_range;
        encoder_->color_primaries = in.color_primaries;
        encoder_->color_trc = in.color_trc;
        encoder_->colorspace = in.color_space;
        encoder_->chroma_sample_location = in.chroma_location;
        encoder_->field_order = AV_FIELD_PROGRESSIVE;
        encoder_->framerate = rate;
        encoder_->time_base = timeBase;
        encoder_->thread_count = 0;
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* copy = nullptr;
        av_dict_copy(&copy, settings, 0);
        ClearLoggedError();
        const int code = avcodec_open2(encoder_.get(), codec, &copy);
        if (code >= 0) {
            av_dict_free(left);
            *left = copy;
        } else {
            av_dict_free(&copy);
        }
        return code;
    }

    // The demuxer's packets to the end, the decoder's and the library's frames, then
    // everything flushed.
    bool Stream() {
        FramePtr frame(av_frame_alloc());
        if (!frame) return Fail(kExitFailure, "out of memory");
        // Every other stream's packets are copied as they come, in their own time bases.
        const auto copy = [this](AVPacket* packet) {
            const int index = streamMap_[packet->stream_index];
            if (index < 0) return true;
            AVStream* out = output_->streams[index];
            av_packet_rescale_ts(packet, input_->streams[packet->stream_index]->time_base, out->time_base);
            packet->stream_index = out->index;
            packet->pos = -1;
            const int written = av_interleaved_write_frame(output_, packet);
            return written >= 0 || OutFail("cannot write", written);
        };
        for (;;) {
            std::string error;
            const ReadStatus read = source_.Next(frame.get(), copy, &error);
            if (read == ReadStatus::kEnd) break;
            if (read == ReadStatus::kError) return error.empty() ? false : Fail(kExitFailure, error);
            const bool ok = Deinterlace(frame.get());
            av_frame_unref(frame.get());
            if (!ok) return false;
        }
        if (opened_) {
            Outputs ready;
            std::string error;
            if (!deinterlacer_.Finish(&ready, &error)) return Fail(kExitFailure, error);
            if (!Emit(ready)) return false;
        }
        if (!Encode(nullptr)) return false;
        const int code = av_write_trailer(output_);
        if (code < 0) return OutFail("cannot finish the output", code);
        if (source_.refusedPackets() > 0) {
            Warn("the decoder refused " + std::to_string(source_.refusedPackets()) + " broken video packets");
        }
        return true;
    }

    // The library's field order for a frame: given, or the decoder's for an interlaced
    // frame (a progressive one keeps the order in force).
    int32_t FieldOrderFor(const AVFrame* frame) const {
        switch (options_.fieldOrder) {
            case FieldOrder::kTopFirst:
                return DI_FIELD_ORDER_TOP_FIRST;
            case FieldOrder::kBottomFirst:
                return DI_FIELD_ORDER_BOTTOM_FIRST;
            case FieldOrder::kAsMode:
                return DI_FIELD_ORDER_AS_MODE;
            case FieldOrder::kAuto:
                break;
        }
        if (!FrameInterlaced(frame)) return opened_ ? deinterlacer_.fieldOrder() : DI_FIELD_ORDER_TOP_FIRST;
        return FrameTopFirst(frame) ? DI_FIELD_ORDER_TOP_FIRST : DI_FIELD_ORDER_BOTTOM_FIRST;
    }

    bool OpenDeinterlacer(int32_t order) {
        const int64_t packed = vpconvert::PackedWidth(width_);
        if (!vphost::FitsFrameLimit(PitchFor(packed), height_)) {
            return InputRefused("frames of " + std::to_string(width_) + "x" + std::to_string(height_) +
                                " exceed the library's limit of 2^31-1 bytes");
        }
        const std::string geometry = CheckGeometry(*options_.mode, packed, height_, order, options_.fieldRate);
        if (!geometry.empty()) return InputRefused(geometry);
        std::string error;
        // Chroma planes of their own only where they go to the encoder as they come.
        const StreamSettings settings = {options_.mode, static_cast<int>(packed), height_, order, options_.fieldRate,
                                         options_.threads,
                                         vpconvert::Is420(source_.inFormat()) && vpconvert::Is420(outFormat_) && !fromLibrary_};
        if (!deinterlacer_.Open(settings, &error)) return Fail(kExitFailure, error);
        opened_ = true;
        return true;
    }

    bool Deinterlace(AVFrame* frame) {
        const int32_t order = FieldOrderFor(frame);
        Outputs ready;
        std::string error;
        if (!opened_) {
            if (!OpenDeinterlacer(order)) return false;
        } else if (order != deinterlacer_.fieldOrder()) {
            // The stream goes on in the new order; what is still due comes out first.
            if (!deinterlacer_.SetFieldOrder(order, &ready, &error)) return Fail(kExitFailure, error);
            if (!Emit(ready)) return false;
            ++orderChanges_;
        }
        if (FrameInterlaced(frame)) {
            orders_ |= order == DI_FIELD_ORDER_BOTTOM_FIRST ? 2 : 1;
        }
        ++framesIn_;
        Pending pending;
        pending.duration = FrameDuration(frame);
        if (pending.duration <= 0) pending.duration = av_rescale_q(1, av_inv_q(rate_), videoIn_->time_base);
        pending.pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                      : frame->pts != AV_NOPTS_VALUE                ? frame->pts
                                                                    : nextPts_;
        nextPts_ = pending.pts + pending.duration;
        pending.outputsLeft = options_.fieldRate ? 2 : 1;
        pending_.push_back(pending);
        const bool deinterlace = Deinterlaces(options_.deinterlace, FrameInterlaced(frame));
        tally_.Count(deinterlace);

        // To the library's packed frame, 4:2:0 chroma field by field, and to the chroma
        // planes' processors if the stream has them.
        vpconvert::Image image;
        if (!source_.Image(*frame, &image)) return Fail(kExitFailure, "out of memory");
        deinterlacer_.Load(image, SitingOf(frame->chroma_location));
        if (!deinterlacer_.Process(&ready, &error, !deinterlace)) return Fail(kExitFailure, error);
        if (!Emit(ready)) return false;
        // A passed frame goes out as it was decoded, right after the outputs before it.
        for (int field = 0; !deinterlace && field < (options_.fieldRate ? 2 : 1); ++field) {
            if (!EmitOne(PassedFrame(frame))) return false;
        }
        return true;
    }

    bool Emit(const Outputs& ready) {
        for (int i = 0; i < ready.count; ++i) {
            if (!EmitOne(DeinterlacedFrame(ready, i))) return false;
        }
        return true;
    }

    // Each frame out stands for the oldest frame not yet out: its first field, then its second.
    bool EmitOne(AVFrame* frame) {
        if (frame == nullptr) return Fail(kExitFailure, "out of memory for a frame to encode");
        if (pending_.empty()) return Fail(kExitFailure, "the deinterlacer gave more frames than it was given");
        Pending& next = pending_.front();
        const int field = (options_.fieldRate ? 2 : 1) - next.outputsLeft;
        frame->pts = numbered_ ? framesOut_
                     : (options_.fieldRate ? 2 * next.pts + field * next.duration : next.pts) + backShift_;
        // Where the timestamps go back (a spliced or broken stream), the video goes on from its
        // last frame, each frame a duration later; the other streams keep their own times.
        if (framesOut_ > 0 && frame->pts <= lastPts_) {
            backShift_ += lastPts_ + next.duration - frame->pts;
            frame->pts = lastPts_ + next.duration;
        }
        lastPts_ = frame->pts;
        // In the encoder's time base, which may be coarser.
        frame->pts = av_rescale_q(frame->pts, timeBase_, encoder_->time_base);
        if (framesOut_ > 0 && frame->pts <= lastEncoderPts_) frame->pts = lastEncoderPts_ + 1;
        lastEncoderPts_ = frame->pts;
        SetFrameDuration(frame, av_rescale_q(numbered_ ? 1 : next.duration, timeBase_, encoder_->time_base));
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        MarkProgressive(frame);
        outDuration_ = av_rescale_q(numbered_ ? 1 : next.duration, timeBase_, encoder_->time_base);
        if (--next.outputsLeft == 0) pending_.pop_front();
        progress_->Update(++framesOut_);
        return Encode(frame);
    }

    // A passed frame for the encoder: the decoded frame itself where the encoder takes its
    // layout, else converted by swscale as the progressive picture it is.
    AVFrame* PassedFrame(AVFrame* decoded) {
        if (Layout8(static_cast<AVPixelFormat>(decoded->format)) == Layout8(encoderFormat_)) {
            decoded->format = encoderFormat_;
            return decoded;
        }
        if (!passScale_) passScale_ = MakeScale(width_, height_, sourceFormat_, encoderFormat_);
        if (!passScale_ || av_frame_make_writable(encoded_.get()) < 0) return nullptr;
        sws_scale(passScale_.get(), decoded->data, decoded->linesize, 0, height_, encoded_->data, encoded_->linesize);
        return encoded_.get();
    }

    // A packed output for the encoder, its 4:2:0 chroma brought down as `scan` says: woven
    // outputs (bypass, weave) field by field, exactly as they came; deinterlaced ones with
    // the rows of the field they kept exact.
    AVFrame* DeinterlacedFrame(const Outputs& ready, int i) {
        if (av_frame_make_writable(encoded_.get()) < 0) return nullptr;
        AVFrame* target = fromLibrary_ ? planar422_.get() : encoded_.get();
        if (fromLibrary_ && av_frame_make_writable(target) < 0) return nullptr;
        deinterlacer_.Store(ready, i, ImageOf(outFormat_, *target), source_.siting());
        if (fromLibrary_) {
            sws_scale(fromLibrary_.get(), target->data, target->linesize, 0, height_, encoded_->data,
                      encoded_->linesize);
        }
        return encoded_.get();
    }

    // Sends a frame (null: the end) and writes every packet the encoder has ready.
    bool Encode(AVFrame* frame) {
        int code = avcodec_send_frame(encoder_.get(), frame);
        if (code < 0 && code != AVERROR_EOF) return OutFail("cannot encode the video", code);
        if (!packet_) packet_.reset(av_packet_alloc());
        if (!packet_) return Fail(kExitFailure, "out of memory");
        for (;;) {
            code = avcodec_receive_packet(encoder_.get(), packet_.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) return OutFail("cannot encode the video", code);
            if (packet_->duration <= 0) packet_->duration = outDuration_;
            av_packet_rescale_ts(packet_.get(), encoder_->time_base, videoOut_->time_base);
            packet_->stream_index = videoOut_->index;
            code = av_interleaved_write_frame(output_, packet_.get());
            if (code < 0) return OutFail("cannot write", code);
        }
    }

    std::string OrderText() const {
        switch (options_.fieldOrder) {
            case FieldOrder::kTopFirst:
                return "top field first";
            case FieldOrder::kBottomFirst:
                return "bottom field first";
            case FieldOrder::kAsMode:
                return options_.fieldRate ? "top field first" : "each mode's own field";
            case FieldOrder::kAuto:
                break;
        }
        switch (orders_) {
            case 0:
                return tally_.deinterlaced > 0 ? "top field first (assumed: no frame is marked interlaced)"
                                               : "no frame is marked interlaced";
            case 1:
                return "top field first (from the decoder)";
            case 2:
                return "bottom field first (from the decoder)";
            default:
                return "top and bottom field first (from the decoder, " + std::to_string(orderChanges_) +
                       (orderChanges_ == 1 ? " change)" : " changes)");
        }
    }

    void Statistics() {
        progress_.reset();
        if (options_.quiet) return;
        std::string what = std::to_string(framesOut_) + (framesOut_ == 1 ? " frame " : " frames ") +
                           std::to_string(width_) + "x" + std::to_string(height_);
        if (options_.fieldRate) what += " at field rate";
        what += " (" + (options_.fieldRate ? std::to_string(framesIn_) + " in: " : "") + tally_.Text() + ")";
        what += std::string(", mode ") + options_.mode->name + ", " + OrderText();
        PrintStatisticsLine(log_, what, framesOut_, start_, deinterlacer_.processSeconds());
    }

    const StreamOptions& options_;
    FILE* log_;
    std::chrono::steady_clock::time_point start_;
    int status_ = kExitOk;
    MediaSource source_;
    AVFormatContext* input_ = nullptr;  // source_'s
    AVFormatContext* output_ = nullptr;
    AVStream* videoIn_ = nullptr;
    AVStream* videoOut_ = nullptr;
    std::vector<int> streamMap_;  // input stream -> output stream, -1 when left out
    CodecPtr encoder_;
    int width_ = 0;
    int height_ = 0;
    AVRational rate_{25, 1};
    AVRational timeBase_{1, 25};  // of the output frames' times (the encoder's may be coarser)
    AVPixelFormat sourceFormat_ = AV_PIX_FMT_NONE;
    AVPixelFormat encoderFormat_ = AV_PIX_FMT_NONE;
    vpconvert::Format outFormat_ = vpconvert::Format::kY42b;  // encoder frames (or planar422_)
    ScalePtr fromLibrary_;  // planar422_ to an encoder format the module does not make
    ScalePtr passScale_;    // passed frames to the encoder's format
    FramePtr planar422_;
    FramePtr encoded_;
    PacketPtr packet_;
    Deinterlacer deinterlacer_;
    bool opened_ = false;
    bool numbered_ = false;  // the container has no timestamps: frames are numbered at the frame rate
    std::deque<Pending> pending_;
    int64_t nextPts_ = 0;
    int64_t outDuration_ = 0;
    int64_t lastPts_ = 0;    // of the last frame out, in the encoder's time base
    int64_t backShift_ = 0;  // added to the video's times since they went back
    int64_t lastEncoderPts_ = 0;
    int64_t framesIn_ = 0;
    int64_t framesOut_ = 0;
    int orders_ = 0;  // bit 0: top field first seen, bit 1: bottom field first seen
    int64_t orderChanges_ = 0;
    FrameTally tally_;
    std::unique_ptr<Progress> progress_;
};

}  // namespace

bool IsMediaInput(const StreamOptions& options) {
    const std::string& in = options.input;
    if (options.raw || in == "-" || EndsWith(in, ".y4m") || EndsWith(in, ".yuv")) return false;
    // A URL, or FFmpeg's name for a descriptor (pipe:0 is standard input).
    if (in.find("://") != std::string::npos || in.rfind("pipe:", 0) == 0) return true;
    // Only a regular file is looked into: a pipe or a terminal would lose what is read.
    struct stat st {};
    if (::stat(in.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* file = std::fopen(in.c_str(), "rb");
    if (file == nullptr) return false;  // the stream path names the failure
    char magic[10] = {};
    const size_t got = std::fread(magic, 1, sizeof(magic), file);
    std::fclose(file);
    return !(got == sizeof(magic) && std::memcmp(magic, "YUV4MPEG2 ", sizeof(magic)) == 0);
}

namespace {

// Decodes each frame straight into packed lines; Unpack copies them out. Frame counts are
// not known ahead.
class MediaFrameSource : public FrameSource {
public:
    explicit MediaFrameSource(const std::string& name) : FrameSource(nullptr, name) {}

    bool Open(bool quiet, FILE* log, std::string* error) {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(KeepLoggedError);
        const auto warn = [&](const std::string& text) {
            if (!quiet) Report(log, "'" + name_ + "': " + text);
        };
        frame_.reset(av_frame_alloc());
        if (!frame_) {
            *error = "out of memory";
            return false;
        }
        if (!source_.Open(name_, warn, error)) return false;
        width_ = source_.width();
        height_ = source_.height();
        format_ = &Planar422Format();  // a planar layout: an odd width goes one pixel wider
        pitch_ = static_cast<ptrdiff_t>(PitchFor(vpconvert::PackedWidth(width_)));
        if (!vphost::FitsFrameLimit(pitch_, height_) || !packed_.Reserve(static_cast<size_t>(pitch_) * height_)) {
            *error = "'" + name_ + "': no memory for frames of " + std::to_string(width_) + "x" +
                     std::to_string(height_);
            return false;
        }
        return true;
    }

    ReadStatus Read(int64_t, std::string* error) override {
        const ReadStatus read = source_.Next(frame_.get(), nullptr, error);
        if (read != ReadStatus::kOk) return read;
        fields_.tagged = true;
        fields_.interlaced = FrameInterlaced(frame_.get());
        fields_.bottomFirst = !FrameTopFirst(frame_.get());
        const bool converted = source_.ToPacked(*frame_, packed_.data(), pitch_);
        av_frame_unref(frame_.get());
        if (!converted) {
            *error = "out of memory";
            return ReadStatus::kError;
        }
        return ReadStatus::kOk;
    }

    void Unpack(uint8_t* packed, ptrdiff_t pitch) const override {
        const size_t lineBytes = 2 * static_cast<size_t>(vpconvert::PackedWidth(width_));
        for (int row = 0; row < height_; ++row) {
            std::memcpy(packed + row * pitch, packed_.data() + row * pitch_, lineBytes);
        }
    }

    int64_t FrameCount(int64_t) const override { return 0; }

private:
    MediaSource source_;
    FramePtr frame_;
    FrameBuffer packed_;
    ptrdiff_t pitch_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> OpenMediaSource(const std::string& input, bool quiet, FILE* log, std::string* error) {
    auto source = std::make_unique<MediaFrameSource>(input);
    if (!source->Open(quiet, log, error)) return nullptr;
    return source;
}

int RunMedia(const StreamOptions& options, FILE* log) {
    MediaRun run(options, log);
    return run.Run();
}

}  // namespace dtool
