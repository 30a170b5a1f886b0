// SPDX-License-Identifier: MIT
// One media file through the library. The demuxer's video packets are decoded, each
// decoded frame brought to the library's packed 4:2:2 (8 bits; 4:2:0 field by field) and
// handed to the Deinterlacer; its outputs come out in input order, one per frame (two at
// field rate), so a queue of the frames handed in says which frame, and which of its
// fields, each output stands for. An output takes its frame's time, or at field rate its
// field's: the frame's time, and the frame's time plus half its duration. A frame the
// policy passes is still handed in, for the history of the modes that keep one, but its
// output is the decoded frame itself. Every other stream is copied packet for packet
// with its own timestamps; the muxer is asked to keep them as they are.
#include "media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "VideoProcessor.h"
#include "frame_io.h"
#include "progress.h"
#include "session.h"

namespace dtool {
namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Frame flags across FFmpeg's versions.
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

// The same planes whatever the range: yuvj formats are their yuv twins with full range.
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

// The command's own wire format for an 8-bit layout, null when the frames must be
// converted first.
const FrameFormat* WireFormat(AVPixelFormat format, ChromaSiting siting) {
    switch (Layout8(format)) {
        case AV_PIX_FMT_YUV420P:
            return &Planar420Format(siting);
        case AV_PIX_FMT_YUV422P:
            return &Planar422Format();
        case AV_PIX_FMT_YUYV422:
            return FindRawFormat("yuyv422");
        case AV_PIX_FMT_UYVY422:
            return FindRawFormat("uyvy422");
        default:
            return nullptr;
    }
}

ChromaSiting SitingOf(AVChromaLocation location) {
    // Top-left chroma sits on the first luma line (DV's 4:2:0); the rest is taken as
    // vertically centred, MPEG-2's and H.264's default.
    return location == AVCHROMA_LOC_TOPLEFT || location == AVCHROMA_LOC_TOP ? ChromaSiting::kCosited
                                                                            : ChromaSiting::kCentred;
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
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleFree>;

// A decoded frame handed to the Deinterlacer whose outputs are not all out yet.
struct Pending {
    int64_t pts = 0;       // in the input stream's time base
    int64_t duration = 0;  // likewise
    int outputsLeft = 0;
    FramePtr passed;       // the decoded frame, when it passes untouched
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
        avformat_close_input(&input_);
    }

    int Run() {
        av_log_set_level(AV_LOG_QUIET);
        if (OpenInput() && OpenDecoder() && OpenOutput() && Stream()) Statistics();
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
    bool InFail(const std::string& what, int code, const std::string& hint = "") {
        return AvFail(options_.input, what, code, hint);
    }
    bool OutFail(const std::string& what, int code) { return AvFail(options_.output, what, code); }
    void Note(const std::string& text) { dtool::Report(log_, "note: '" + options_.input + "': " + text); }

    bool OpenInput() {
        int code = avformat_open_input(&input_, options_.input.c_str(), nullptr, nullptr);
        if (code < 0) return InFail("cannot open the input", code, code == AVERROR_INVALIDDATA ? "; for raw input give --size WxH" : "");
        if ((code = avformat_find_stream_info(input_, nullptr)) < 0) return InFail("cannot read its streams", code);
        const int video = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video < 0) return Fail(kExitFailure, "'" + options_.input + "': the input has no video stream");
        videoIn_ = input_->streams[video];
        return true;
    }

    bool OpenDecoder() {
        const AVCodec* codec = avcodec_find_decoder(videoIn_->codecpar->codec_id);
        if (codec == nullptr) {
            return Fail(kExitFailure, "'" + options_.input + "': no decoder for its " +
                                          avcodec_get_name(videoIn_->codecpar->codec_id) + " video");
        }
        decoder_.reset(avcodec_alloc_context3(codec));
        if (!decoder_) return Fail(kExitFailure, "out of memory for the decoder");
        int code = avcodec_parameters_to_context(decoder_.get(), videoIn_->codecpar);
        decoder_->pkt_timebase = videoIn_->time_base;
        decoder_->thread_count = 0;  // as many as the decoder finds useful
        if (code >= 0) code = avcodec_open2(decoder_.get(), codec, nullptr);
        if (code < 0) return InFail(std::string("cannot open the ") + codec->name + " decoder", code);
        width_ = decoder_->width;
        height_ = decoder_->height;
        if (width_ <= 0 || height_ <= 0) {
            return Fail(kExitFailure, "'" + options_.input + "': the video stream has no frame size");
        }
        rate_ = videoIn_->avg_frame_rate.num > 0 ? videoIn_->avg_frame_rate : videoIn_->r_frame_rate;
        if (rate_.num <= 0 || rate_.den <= 0) rate_ = {25, 1};
        return ChooseSourceFormat(decoder_->pix_fmt, decoder_->chroma_sample_location);
    }

    // How decoded frames reach the library: straight from an 8-bit 4:2:0 or 4:2:2 layout,
    // else through swscale to the 8-bit planar layout of the same vertical chroma.
    bool ChooseSourceFormat(AVPixelFormat format, AVChromaLocation location) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
        if (desc == nullptr) return Fail(kExitFailure, "'" + options_.input + "': the video has no pixel format");
        sourceFormat_ = format;
        wire_ = WireFormat(format, SitingOf(location));
        if (wire_ == nullptr) {
            const bool verticalChroma = desc->log2_chroma_h == 1 && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
            scaledFormat_ = verticalChroma ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV422P;
            wire_ = WireFormat(scaledFormat_, SitingOf(location));
            toWire_.reset(sws_getContext(width_, height_, format, width_, height_, scaledFormat_,
                                         SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr,
                                         nullptr));
            if (!toWire_) {
                return Fail(kExitFailure, "'" + options_.input + "': cannot convert its " + desc->name + " frames");
            }
            const int depth = desc->comp[0].depth;
            const char* chroma = desc->log2_chroma_w == 2 ? "4:1:1" : desc->log2_chroma_h == 1 ? "4:2:0" : "4:2:2";
            if (depth > 8) {
                Note(std::to_string(depth) + "-bit " + chroma + " frames are converted to 8 bits (the " +
                     std::to_string(depth - 8) + " low bits are lost)");
            } else if (desc->log2_chroma_w == 2) {
                Note("4:1:1 frames are converted to 4:2:2 for the deinterlacer");
            } else {
                Note(std::string(desc->name) + " frames are converted to " + av_get_pix_fmt_name(scaledFormat_));
            }
        }
        wireBytes_ = WireFrameBytes(*wire_, width_, height_);
        if (!wireIn_.Reserve(static_cast<size_t>(wireBytes_))) return Fail(kExitFailure, "out of memory");
        return true;
    }

    // The encoder's name: given, FFV1 for --lossless, H.264 for the common containers,
    // else the container's own default.
    std::string EncoderName() const {
        if (!options_.encoder.empty()) return options_.encoder;
        if (options_.lossless) return "ffv1";
        const std::string name = output_->oformat->name;
        for (const char* h264 : {"mp4", "mov", "matroska", "mpegts", "webm"}) {
            if (name.find(h264) != std::string::npos && std::string(h264) != "webm") return "libx264";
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
        const AVPixelFormat source8 = scaledFormat_ != AV_PIX_FMT_NONE ? scaledFormat_ : sourceFormat_;
        auto takes = [codec](AVPixelFormat f) {
            if (codec->pix_fmts == nullptr) return true;
            for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
                if (*p == f) return true;
            }
            return false;
        };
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
        // Back from packed 4:2:2: the command's own conversion where it has one, else swscale.
        const ChromaSiting siting = wire_->layout == Layout::kPlanar420 ? wire_->siting : ChromaSiting::kCentred;
        outWire_ = WireFormat(encoderFormat_, siting);
        if (outWire_ == nullptr) {
            outWire_ = &Planar422Format();
            fromWire_.reset(sws_getContext(width_, height_, AV_PIX_FMT_YUV422P, width_, height_, encoderFormat_,
                                           SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
            if (!fromWire_) {
                return Fail(kExitFailure, std::string("cannot convert frames to the encoder's ") +
                                              av_get_pix_fmt_name(encoderFormat_));
            }
        }
        return wireOut_.Reserve(static_cast<size_t>(WireFrameBytes(*outWire_, width_, height_))) ||
               Fail(kExitFailure, "out of memory");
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
            const int fits = avformat_query_codec(output_->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL);
            if (fits == 0 || in->codecpar->codec_type == AVMEDIA_TYPE_ATTACHMENT) {
                Note(std::string("stream ") + std::to_string(i) + " (" + avcodec_get_name(in->codecpar->codec_id) +
                     ") cannot go into " + output_->oformat->name + ": left out");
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
        av_dict_set(&muxer, "mpegts_copyts", "1", 0);
        av_dict_set(&muxer, "avoid_negative_ts", "make_non_negative", 0);
        code = avformat_write_header(output_, &muxer);
        av_dict_free(&muxer);
        if (code < 0) return OutFail("cannot write the container's header", code);
        const double seconds = input_->duration > 0 ? input_->duration / double(AV_TIME_BASE) : 0;
        const int64_t frames = static_cast<int64_t>(seconds * av_q2d(rate_) + 0.5) * (options_.fieldRate ? 2 : 1);
        progress_ = std::make_unique<Progress>(log_, frames, options_.progress && ::isatty(::fileno(log_)), true);
        return true;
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
        if (std::strncmp(codec->name, "libx264", 7) == 0) av_dict_set(&settings, "crf", "16", 0);
        for (const std::string& option : options_.encoderOptions) {
            const size_t eq = option.find('=');
            av_dict_set(&settings, option.substr(0, eq).c_str(), option.substr(eq + 1).c_str(), 0);
        }
        std::unique_ptr<AVDictionary*, void (*)(AVDictionary**)> settingsGuard(&settings, av_dict_free);
        if (!ChooseEncoderFormat(codec, &settings)) return false;
        encoder_.reset(avcodec_alloc_context3(codec));
        videoOut_ = avformat_new_stream(output_, nullptr);
        if (!encoder_ || videoOut_ == nullptr) return Fail(kExitFailure, "out of memory for the encoder");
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
        // Field times are the frame's time plus half its duration: twice the resolution.
        timeBase_ = videoIn_->time_base;
        if (options_.fieldRate) timeBase_.den *= 2;
        encoder_->time_base = timeBase_;
        encoder_->framerate = options_.fieldRate ? av_mul_q(rate_, {2, 1}) : rate_;
        encoder_->thread_count = 0;
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int code = avcodec_open2(encoder_.get(), codec, &settings);
        if (code < 0) return Fail(kExitFailure, std::string("cannot open the encoder '") + codec->name + "': " + AvError(code));
        if (const AVDictionaryEntry* left = av_dict_get(settings, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
            return Fail(kExitUsage, std::string("the encoder '") + codec->name + "' has no option '" + left->key + "'");
        }
        if ((code = avcodec_parameters_from_context(videoOut_->codecpar, encoder_.get())) < 0) {
            return OutFail("cannot set up the video stream", code);
        }
        videoOut_->time_base = timeBase_;
        videoOut_->avg_frame_rate = encoder_->framerate;
        videoOut_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
        videoOut_->disposition = videoIn_->disposition;
        av_dict_copy(&videoOut_->metadata, videoIn_->metadata, 0);
        // Durations and encoder names belong to the old stream.
        av_dict_set(&videoOut_->metadata, "DURATION", nullptr, 0);
        av_dict_set(&videoOut_->metadata, "encoder", nullptr, 0);
        encoded_.reset(av_frame_alloc());
        encoded_->format = encoderFormat_;
        encoded_->width = width_;
        encoded_->height = height_;
        if (!encoded_ || av_frame_get_buffer(encoded_.get(), 0) < 0) return Fail(kExitFailure, "out of memory");
        return true;
    }

    // The demuxer's packets until the end, the decoder's and the deinterlacer's frames, then
    // everything flushed.
    bool Stream() {
        PacketPtr packet(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        if (!packet || !frame) return Fail(kExitFailure, "out of memory");
        for (;;) {
            const int code = av_read_frame(input_, packet.get());
            if (code == AVERROR_EOF) break;
            if (code < 0) return InFail("cannot read", code);
            const int index = packet->stream_index;
            if (input_->streams[index] == videoIn_) {
                const int sent = avcodec_send_packet(decoder_.get(), packet.get());
                av_packet_unref(packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    ++refusedPackets_;  // a broken packet: the decoder goes on with the next
                    continue;
                }
                if (!Drain(frame.get())) return false;
            } else if (streamMap_[index] >= 0) {
                AVStream* out = output_->streams[streamMap_[index]];
                av_packet_rescale_ts(packet.get(), input_->streams[index]->time_base, out->time_base);
                packet->stream_index = out->index;
                packet->pos = -1;
                const int written = av_interleaved_write_frame(output_, packet.get());
                if (written < 0) return OutFail("cannot write", written);
            } else {
                av_packet_unref(packet.get());
            }
        }
        avcodec_send_packet(decoder_.get(), nullptr);
        if (!Drain(frame.get())) return false;
        if (opened_) {
            Outputs ready;
            std::string error;
            if (!deinterlacer_.Finish(&ready, &error)) return Fail(kExitFailure, error);
            if (!Emit(ready)) return false;
        }
        if (!Encode(nullptr)) return false;
        const int code = av_write_trailer(output_);
        if (code < 0) return OutFail("cannot finish the output", code);
        if (refusedPackets_ > 0) {
            Note("the decoder refused " + std::to_string(refusedPackets_) + " broken video packets");
        }
        return true;
    }

    bool Drain(AVFrame* frame) {
        for (;;) {
            const int code = avcodec_receive_frame(decoder_.get(), frame);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) return InFail("cannot decode the video", code);
            const bool ok = Deinterlace(frame);
            av_frame_unref(frame);
            if (!ok) return false;
        }
    }

    // The library's field order for a frame, and its name for the statistics.
    int32_t FieldOrderFor(const AVFrame* frame) {
        switch (options_.fieldOrder) {
            case FieldOrder::kTopFirst:
                orderText_ = "top field first";
                return DI_FIELD_ORDER_TOP_FIRST;
            case FieldOrder::kBottomFirst:
                orderText_ = "bottom field first";
                return DI_FIELD_ORDER_BOTTOM_FIRST;
            case FieldOrder::kAsMode:
                orderText_ = options_.fieldRate ? "top field first" : "each mode's own field";
                return DI_FIELD_ORDER_AS_MODE;
            case FieldOrder::kAuto:
                break;
        }
        if (!FrameInterlaced(frame)) {
            orderText_ = "top field first (assumed: the first frame is progressive)";
            return DI_FIELD_ORDER_TOP_FIRST;
        }
        orderText_ = FrameTopFirst(frame) ? "top field first (from the decoder)" : "bottom field first (from the decoder)";
        return FrameTopFirst(frame) ? DI_FIELD_ORDER_TOP_FIRST : DI_FIELD_ORDER_BOTTOM_FIRST;
    }

    bool OpenDeinterlacer(const AVFrame* frame) {
        const int64_t packed = PackedWidth(*wire_, width_);
        const int32_t order = FieldOrderFor(frame);
        if (!vphost::FitsFrameLimit(PitchFor(packed), height_)) {
            return Fail(kExitFailure, "'" + options_.input + "': frames of " + std::to_string(width_) + "x" +
                                          std::to_string(height_) + " exceed the library's limit of 2^31-1 bytes");
        }
        const std::string geometry = CheckGeometry(*options_.mode, packed, height_, order, options_.fieldRate);
        if (!geometry.empty()) return Fail(kExitFailure, "'" + options_.input + "': " + geometry);
        std::string error;
        const StreamSettings settings = {options_.mode, static_cast<int>(packed), height_, order, options_.fieldRate};
        if (!deinterlacer_.Open(settings, &error)) return Fail(kExitFailure, error);
        opened_ = true;
        return true;
    }

    bool Deinterlace(AVFrame* frame) {
        if (frame->width != width_ || frame->height != height_ || frame->format != sourceFormat_) {
            return Fail(kExitFailure, "'" + options_.input + "': frame " + std::to_string(framesIn_ + 1) + " is " +
                                          std::to_string(frame->width) + "x" + std::to_string(frame->height) + " " +
                                          av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)) +
                                          ", the stream started " + std::to_string(width_) + "x" +
                                          std::to_string(height_) + " " + av_get_pix_fmt_name(sourceFormat_) +
                                          ": a change of frame format is not supported");
        }
        if (!opened_ && !OpenDeinterlacer(frame)) return false;
        ++framesIn_;
        Pending pending;
        pending.duration = FrameDuration(frame);
        if (pending.duration <= 0) pending.duration = av_rescale_q(1, av_inv_q(rate_), videoIn_->time_base);
        pending.pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                      : frame->pts != AV_NOPTS_VALUE                ? frame->pts
                                                                    : nextPts_;
        nextPts_ = pending.pts + pending.duration;
        pending.outputsLeft = options_.fieldRate ? 2 : 1;
        if (!options_.deinterlaceAll && !FrameInterlaced(frame)) {
            pending.passed.reset(av_frame_clone(frame));
            if (!pending.passed) return Fail(kExitFailure, "out of memory");
            ++tally_.passed;
        } else {
            ++tally_.deinterlaced;
        }
        pending_.push_back(std::move(pending));

        // To the library's packed frame, through the command's own wire layout.
        if (toWire_) {
            uint8_t* planes[4];
            int lines[4];
            av_image_fill_arrays(planes, lines, wireIn_.data(), scaledFormat_, width_, height_, 1);
            sws_scale(toWire_.get(), frame->data, frame->linesize, 0, height_, planes, lines);
        } else {
            av_image_copy_to_buffer(wireIn_.data(), static_cast<int>(wireBytes_), frame->data, frame->linesize,
                                    sourceFormat_, width_, height_, 1);
        }
        WireToPacked(*wire_, wireIn_.data(), width_, height_, deinterlacer_.input(), deinterlacer_.pitch());
        Outputs ready;
        std::string error;
        if (!deinterlacer_.Process(&ready, &error)) return Fail(kExitFailure, error);
        return Emit(ready);
    }

    // Each output stands for the oldest frame not yet out, its first field, then its second.
    bool Emit(const Outputs& ready) {
        for (int i = 0; i < ready.count; ++i) {
            if (pending_.empty()) return Fail(kExitFailure, "the deinterlacer gave more frames than it was given");
            Pending& frame = pending_.front();
            const int field = (options_.fieldRate ? 2 : 1) - frame.outputsLeft;
            const int64_t pts = options_.fieldRate ? 2 * frame.pts + field * frame.duration : frame.pts;
            if (!Encode(OutputFrame(frame, ready.frames[i]), pts, frame.duration)) return false;
            if (--frame.outputsLeft == 0) pending_.pop_front();
            progress_->Update(++framesOut_);
        }
        return true;
    }

    // The frame the encoder takes for one output: the decoded frame itself when it passes
    // and the encoder takes its layout, else converted into the one encoder frame.
    AVFrame* OutputFrame(const Pending& pending, const uint8_t* packed) {
        if (pending.passed && Layout8(static_cast<AVPixelFormat>(pending.passed->format)) == Layout8(encoderFormat_)) {
            pending.passed->format = encoderFormat_;
            return pending.passed.get();
        }
        if (av_frame_make_writable(encoded_.get()) < 0) return nullptr;
        if (pending.passed) {
            // A progressive frame converted as a progressive picture.
            if (!passScale_) {
                passScale_.reset(sws_getContext(width_, height_, sourceFormat_, width_, height_, encoderFormat_,
                                                SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
                if (!passScale_) return nullptr;
            }
            sws_scale(passScale_.get(), pending.passed->data, pending.passed->linesize, 0, height_,
                      encoded_->data, encoded_->linesize);
            return encoded_.get();
        }
        PackedToWire(*outWire_, packed, deinterlacer_.pitch(), width_, height_, wireOut_.data());
        const AVPixelFormat wireFormat = fromWire_ ? AV_PIX_FMT_YUV422P : encoderFormat_;
        uint8_t* planes[4];
        int lines[4];
        av_image_fill_arrays(planes, lines, wireOut_.data(), wireFormat, width_, height_, 1);
        if (fromWire_) {
            sws_scale(fromWire_.get(), planes, lines, 0, height_, encoded_->data, encoded_->linesize);
        } else {
            av_image_copy(encoded_->data, encoded_->linesize, const_cast<const uint8_t**>(planes), lines,
                          encoderFormat_, width_, height_);
        }
        return encoded_.get();
    }

    bool Encode(AVFrame* frame, int64_t pts, int64_t duration) {
        if (frame == nullptr) return Fail(kExitFailure, "out of memory for a frame to encode");
        frame->pts = pts;
        SetFrameDuration(frame, duration);
        frame->pict_type = AV_PICTURE_TYPE_NONE;
#ifdef AV_FRAME_FLAG_INTERLACED
        frame->flags &= ~(AV_FRAME_FLAG_INTERLACED | AV_FRAME_FLAG_TOP_FIELD_FIRST);
#else
        frame->interlaced_frame = 0;
        frame->top_field_first = 0;
#endif
        outDuration_ = duration;
        return Encode(frame);
    }

    // Sends a frame (null: the end) and writes every packet the encoder has ready.
    bool Encode(AVFrame* frame) {
        int code = avcodec_send_frame(encoder_.get(), frame);
        if (code < 0 && code != AVERROR_EOF) return OutFail("cannot encode the video", code);
        PacketPtr packet(av_packet_alloc());
        if (!packet) return Fail(kExitFailure, "out of memory");
        for (;;) {
            code = avcodec_receive_packet(encoder_.get(), packet.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) return OutFail("cannot encode the video", code);
            if (packet->duration <= 0) packet->duration = outDuration_;
            av_packet_rescale_ts(packet.get(), timeBase_, videoOut_->time_base);
            packet->stream_index = videoOut_->index;
            code = av_interleaved_write_frame(output_, packet.get());
            if (code < 0) return OutFail("cannot write", code);
        }
    }

    void Statistics() {
        progress_.reset();
        if (options_.quiet) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::string what = std::to_string(framesOut_) + (framesOut_ == 1 ? " frame " : " frames ") +
                           std::to_string(width_) + "x" + std::to_string(height_);
        if (options_.fieldRate) what += " at field rate (" + std::to_string(framesIn_) + " in)";
        what += std::string(", mode ") + options_.mode->name + ", " + orderText_ + ", " + tally_.Text();
        std::fprintf(log_, "deinterlace: %s: %.3f s", what.c_str(), seconds);
        if (framesOut_ > 0 && seconds > 0) {
            std::fprintf(log_, ", %.1f fps, %.3f ms per frame (%.3f ms in the deinterlacer)", framesOut_ / seconds,
                         1000.0 * seconds / framesOut_, 1000.0 * deinterlacer_.processSeconds() / framesOut_);
        }
        std::fputc('\n', log_);
    }

    struct Tally {
        int64_t deinterlaced = 0;
        int64_t passed = 0;
        std::string Text() const {
            return std::to_string(deinterlaced) + " deinterlaced, " + std::to_string(passed) + " passed";
        }
    };

    const StreamOptions& options_;
    FILE* log_;
    std::chrono::steady_clock::time_point start_;
    int status_ = kExitOk;
    AVFormatContext* input_ = nullptr;
    AVFormatContext* output_ = nullptr;
    AVStream* videoIn_ = nullptr;
    AVStream* videoOut_ = nullptr;
    std::vector<int> streamMap_;  // input stream -> output stream, -1 when left out
    CodecPtr decoder_;
    CodecPtr encoder_;
    int width_ = 0;
    int height_ = 0;
    AVRational rate_{25, 1};
    AVRational timeBase_{1, 25};  // the encoder's
    AVPixelFormat sourceFormat_ = AV_PIX_FMT_NONE;
    AVPixelFormat scaledFormat_ = AV_PIX_FMT_NONE;  // the 8-bit layout swscale makes, if any
    AVPixelFormat encoderFormat_ = AV_PIX_FMT_NONE;
    const FrameFormat* wire_ = nullptr;     // decoded frames on the way in
    const FrameFormat* outWire_ = nullptr;  // deinterlaced frames on the way out
    int64_t wireBytes_ = 0;
    FrameBuffer wireIn_;
    FrameBuffer wireOut_;
    ScalePtr toWire_;
    ScalePtr fromWire_;
    ScalePtr passScale_;
    FramePtr encoded_;
    Deinterlacer deinterlacer_;
    bool opened_ = false;
    std::deque<Pending> pending_;
    int64_t nextPts_ = 0;
    int64_t outDuration_ = 0;
    int64_t framesIn_ = 0;
    int64_t framesOut_ = 0;
    int64_t refusedPackets_ = 0;
    Tally tally_;
    std::string orderText_;
    std::unique_ptr<Progress> progress_;
};

}  // namespace

bool IsMediaInput(const StreamOptions& options) {
    const std::string& in = options.input;
    if (options.raw || in == "-" || EndsWith(in, ".y4m") || EndsWith(in, ".yuv")) return false;
    if (in.find("://") != std::string::npos) return true;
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

int RunMedia(const StreamOptions& options, FILE* log) {
    MediaRun run(options, log);
    return run.Run();
}

}  // namespace dtool
