#pragma once

// OpenJPEG's objects over data in memory: owners for its codec, stream,
// image and codestream information, streams that read a span or write into
// a growing vector, and one decoding pass over a stream.
#include <openjpeg.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pictavor::jpeg2000 {

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using OpjImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;
struct CodestreamInfoDeleter {
    void operator()(opj_codestream_info_v2_t* info) const { opj_destroy_cstr_info(&info); }
};
using CodestreamInfoPtr = std::unique_ptr<opj_codestream_info_v2_t, CodestreamInfoDeleter>;

// The library's messages are not shown: damaged files produce many.
void SilenceMessages(opj_codec_t* codec);

struct ReadBuffer {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

StreamPtr MakeReadStream(ReadBuffer& buffer);

// The writer seeks back to fill in box lengths, so writes land at the
// current position and may overwrite.
struct WriteBuffer {
    std::vector<std::uint8_t>& out;
    std::size_t position = 0;
};

StreamPtr MakeWriteStream(WriteBuffer& buffer);

// One pass of the library over the stream, with its own codec, stream and
// image: after DecodeRows the image holds the samples of those rows only.
class DecodePass {
  public:
    explicit DecodePass(std::span<const std::uint8_t> data) : buffer_{data, 0} {}
    DecodePass(const DecodePass&) = delete;
    DecodePass& operator=(const DecodePass&) = delete;

    // Reads the main header (and, boxed, the boxes before the codestream).
    bool ReadHeader(OPJ_CODEC_FORMAT format) {
        codec_.reset(opj_create_decompress(format));
        if (!codec_) {
            return false;
        }
        SilenceMessages(codec_.get());
        opj_dparameters_t params;
        opj_set_default_decoder_parameters(&params);
        if (!opj_setup_decoder(codec_.get(), &params)) {
            return false;
        }
        stream_ = MakeReadStream(buffer_);
        opj_image_t* header = nullptr;
        const bool read = stream_ && opj_read_header(stream_.get(), codec_.get(), &header);
        image_.reset(header);
        return read && image_ != nullptr;
    }

    // Later decodes leave out the `levels` finest resolution levels: each
    // halves the picture's sides, rounding up. Call after ReadHeader.
    bool DropLevels(std::uint32_t levels) {
        return levels == 0 || opj_set_decoded_resolution_factor(codec_.get(), levels);
    }

    // Decodes the reference-grid rows [top, bottom) across the whole width;
    // with `whole` set they are the whole picture and no area is named.
    // After the last rows the rest of the stream is read too.
    bool DecodeRows(std::uint32_t top, std::uint32_t bottom, bool whole, bool last) {
        if (!whole &&
            !opj_set_decode_area(codec_.get(), image_.get(), static_cast<OPJ_INT32>(image_->x0),
                                 static_cast<OPJ_INT32>(top), static_cast<OPJ_INT32>(image_->x1),
                                 static_cast<OPJ_INT32>(bottom))) {
            return false;
        }
        return opj_decode(codec_.get(), stream_.get(), image_.get()) &&
               (!last || opj_end_decompress(codec_.get(), stream_.get()));
    }

    opj_codec_t* Codec() const { return codec_.get(); }
    const opj_image_t& Image() const { return *image_; }

  private:
    ReadBuffer buffer_;
    CodecPtr codec_;
    StreamPtr stream_;
    OpjImagePtr image_;
};

}  // namespace pictavor::jpeg2000
