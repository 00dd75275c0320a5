/*
 * Lets OpenJPEG read from a span and write into a vector through callbacks. The position in the
 * shared buffer struct is the only state: reads, writes, skips and seeks all move it. Reading
 * keeps it within the data, while writing grows the vector whenever it passes the end.
 */
#include "imaging/codecs/jpeg2000_stream.h"

#include <algorithm>
#include <cstring>

namespace pictavor::jpeg2000 {

namespace {

void Quiet(const char*, void*) {}

// A request beyond the end gets what is left; with nothing left, -1 is the library's sign for the
// end of the data. So 64 bytes asked with 10 left give 10, then -1. The subtraction relies on the
// position never passing the size.
OPJ_SIZE_T ReadFromBuffer(void* target, OPJ_SIZE_T count, void* user) {
    auto* buffer = static_cast<ReadBuffer*>(user);
    const std::size_t left = buffer->data.size() - buffer->position;
    if (left == 0) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
    const std::size_t n = std::min<std::size_t>(count, left);
    std::memcpy(target, buffer->data.data() + buffer->position, n);
    buffer->position += n;
    return n;
}

// A skip past the end stops there and reports the shorter distance; going backwards is refused.
OPJ_OFF_T SkipInBuffer(OPJ_OFF_T count, void* user) {
    auto* buffer = static_cast<ReadBuffer*>(user);
    if (count < 0) {
        return -1;
    }
    const std::size_t left = buffer->data.size() - buffer->position;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), left);
    buffer->position += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL SeekInBuffer(OPJ_OFF_T position, void* user) {
    auto* buffer = static_cast<ReadBuffer*>(user);
    // The end itself is a valid position; the next read there reports the end of the data.
    if (position < 0 || static_cast<std::uint64_t>(position) > buffer->data.size()) {
        return OPJ_FALSE;
    }
    buffer->position = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}

OPJ_SIZE_T WriteToBuffer(void* source, OPJ_SIZE_T count, void* user) {
    auto* buffer = static_cast<WriteBuffer*>(user);
    const std::size_t end = buffer->position + count;
    // Grows only past the end, so filling in an earlier length field keeps the bytes after it.
    if (end > buffer->out.size()) {
        buffer->out.resize(end);
    }
    std::memcpy(buffer->out.data() + buffer->position, source, count);
    buffer->position = end;
    return count;
}

OPJ_OFF_T SkipInOutput(OPJ_OFF_T count, void* user) {
    auto* buffer = static_cast<WriteBuffer*>(user);
    // Moving back is allowed as far as the start; a larger step would make the position negative.
    if (count < 0 && static_cast<std::uint64_t>(-count) > buffer->position) {
        return -1;
    }
    buffer->position = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(buffer->position) + count);
    if (buffer->position > buffer->out.size()) {
        buffer->out.resize(buffer->position);
    }
    return count;
}

OPJ_BOOL SeekInOutput(OPJ_OFF_T position, void* user) {
    auto* buffer = static_cast<WriteBuffer*>(user);
    if (position < 0) {
        return OPJ_FALSE;
    }
    buffer->position = static_cast<std::size_t>(position);
    // Seeking past the end fills the gap with zero bytes, keeping the position within the vector.
    if (buffer->position > buffer->out.size()) {
        buffer->out.resize(buffer->position);
    }
    return OPJ_TRUE;
}

}  // namespace

void SilenceMessages(opj_codec_t* codec) {
    opj_set_info_handler(codec, Quiet, nullptr);
    opj_set_warning_handler(codec, Quiet, nullptr);
    opj_set_error_handler(codec, Quiet, nullptr);
}

// The stream stores the buffer's address without owning it, hence no free function: the buffer
// must outlive the stream and stay where it is. Returns null when the library cannot create the
// stream.
StreamPtr MakeReadStream(ReadBuffer& buffer) {
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (stream) {
        opj_stream_set_user_data(stream.get(), &buffer, nullptr);
        // The library works out how many bytes remain from this length.
        opj_stream_set_user_data_length(stream.get(), buffer.data.size());
        opj_stream_set_read_function(stream.get(), ReadFromBuffer);
        opj_stream_set_skip_function(stream.get(), SkipInBuffer);
        opj_stream_set_seek_function(stream.get(), SeekInBuffer);
    }
    return stream;
}

// The same lifetime rule holds here, for the buffer and for the vector it refers to.
StreamPtr MakeWriteStream(WriteBuffer& buffer) {
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (stream) {
        opj_stream_set_user_data(stream.get(), &buffer, nullptr);
        opj_stream_set_write_function(stream.get(), WriteToBuffer);
        opj_stream_set_skip_function(stream.get(), SkipInOutput);
        opj_stream_set_seek_function(stream.get(), SeekInOutput);
    }
    return stream;
}

}  // namespace pictavor::jpeg2000
