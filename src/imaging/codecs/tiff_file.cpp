/*
 * Lets libtiff read and write a MemoryFile through callbacks that receive it as their handle.
 * Reads, writes and seeks share its one position, so each call carries on where the last ended.
 * The handle keeps the MemoryFile's address, so that object must outlive the TiffFile, whose
 * closing can still write.
 */
#include "imaging/codecs/tiff_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "imaging/image.h"

namespace pictavor::tiff {

namespace {

// libtiff allocates per strip or tile; a hostile header can declare huge
// ones. Real files stay far below this.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;

tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    // A seek may have gone past the end; returning here keeps the subtraction below from wrapping.
    if (count <= 0 || file->position >= file->Size()) {
        return 0;
    }
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), file->Size() - file->position));
    std::memcpy(buffer, file->Data() + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteMemory(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (file->out == nullptr || count < 0) {
        return 0;
    }
    const std::uint64_t end = file->position + static_cast<std::uint64_t>(count);
    if (end > kMaxFileBytes * 2) {
        return 0;
    }
    // Rewriting earlier bytes keeps the size. After a seek past the end the gap is zero-filled:
    // size 100, position 120, count 10 gives 130 bytes, 100 to 119 zero.
    if (end > file->out->size()) {
        file->out->resize(static_cast<std::size_t>(end));
    }
    std::memcpy(file->out->data() + file->position, buffer, static_cast<std::size_t>(count));
    file->position = end;
    return count;
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = file->position;
    } else if (whence == SEEK_END) {
        base = file->Size();
    }
    // SEEK_SET leaves base at 0. Offsets are unsigned, so a negative one works by wrapping:
    // position 100 plus -20 gives 80.
    file->position = base + offset;
    return file->position;
}

// The bytes belong to the caller, so there is nothing to release.
int CloseMemory(thandle_t) {
    return 0;
}

toff_t SizeOfMemory(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->Size();
}

// Zero means not mapped, so libtiff falls back on ReadMemory.
int MapNothing(thandle_t, void**, toff_t*) {
    return 0;
}

void UnmapNothing(thandle_t, void*, toff_t) {}

// Damaged files produce many messages; none of them is shown.
int IgnoreMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

}  // namespace

TiffFile OpenMemory(MemoryFile& file, const char* mode) {
    // Messages from calls made without a handle go to the process-wide
    // handlers, which print to stderr by default.
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, IgnoreMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreMessage, nullptr);
    TiffFile tif(TIFFClientOpenExt("memory", mode, &file, ReadMemory, WriteMemory, SeekMemory,
                                   CloseMemory, SizeOfMemory, MapNothing, UnmapNothing, options));
    // libtiff has copied the settings by now. A failed open leaves tif null, which callers must
    // check.
    TIFFOpenOptionsFree(options);
    return tif;
}

}  // namespace pictavor::tiff
