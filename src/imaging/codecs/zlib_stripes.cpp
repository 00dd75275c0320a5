#include "imaging/codecs/zlib_stripes.h"

#if PICTAVOR_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <span>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/work_pool.h"

namespace pictavor {

namespace {

// A sample of this many bytes from the middle of a stripe chooses its coding
// when the producer has not.
constexpr std::size_t kTrialBytes = 65536;
// The search's size against run lengths' at or below which matches at a
// distance do most of the work, and zlib's deeper search pays for its time.
constexpr std::size_t kDeepSearchGain = 2;
constexpr int kDeepSearchLevel = 6;
#if PICTAVOR_HAVE_ISAL
// ISA-L levels. Run lengths: the fastest level with matches no farther back
// than one bit of distance reaches (a pixel's own bytes and the byte
// before), what zlib's run-length strategy finds too, at about twice its
// speed. The search: level 2 over the whole window, as fast as level 1 and
// a little smaller; level 3 saved 1.7 % more on grain only, at 1.1-1.5 times
// the time.
struct IsalLevel {
    std::uint32_t level;
    std::uint16_t historyBits;
    std::uint32_t bufferBytes;
};
constexpr IsalLevel kRunsLevel{1, 1, ISAL_DEF_LVL1_DEFAULT};
constexpr IsalLevel kSearchLevel{2, ISAL_DEF_MAX_HIST_BITS, ISAL_DEF_LVL2_DEFAULT};
#endif
constexpr std::size_t kKeptScratchBytes = std::size_t{8} << 20;
// CMF 0x78 (deflate, 32 KiB window), FLG 0x01: check bits, no preset
// dictionary for the stream as a whole, level hint 0 (the hint is
// informative only, and stripes may differ).
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};

struct Stripe {
    std::span<const std::uint8_t> dictionary;
    std::span<const std::uint8_t> data;
    bool last = false;
};

// Raw deflate of one stripe appended to `out`; false when zlib fails.
bool DeflateWithZlib(const Stripe& stripe, int level, int strategy,
                     std::vector<std::uint8_t>& out) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
        return false;
    }
    bool ok = stripe.dictionary.empty() ||
              deflateSetDictionary(&stream, stripe.dictionary.data(),
                                   static_cast<uInt>(stripe.dictionary.size())) == Z_OK;
    const std::size_t start = out.size();
    // The bound plus room for the flush marker: one call normally does it all.
    std::size_t written = 0;
    out.resize(start + deflateBound(&stream, stripe.data.size()) + 16);
    // A stripe is a few rows, and a row is far below 4 GiB.
    stream.next_in = const_cast<Bytef*>(stripe.data.data());
    stream.avail_in = static_cast<uInt>(stripe.data.size());
    const int flush = stripe.last ? Z_FINISH : Z_SYNC_FLUSH;
    while (ok) {
        stream.next_out = out.data() + start + written;
        stream.avail_out = static_cast<uInt>(out.size() - start - written);
        const int result = deflate(&stream, flush);
        written = out.size() - start - stream.avail_out;
        if (result == Z_STREAM_ERROR || (result == Z_BUF_ERROR && stream.avail_out > 0)) {
            ok = false;
        } else if (stripe.last ? result == Z_STREAM_END
                               : stream.avail_in == 0 && stream.avail_out > 0) {
            break;
        } else if (stream.avail_out == 0) {
            out.resize(out.size() + out.size() / 2 + 64);
        }
    }
    out.resize(start + written);
    deflateEnd(&stream);
    return ok;
}

#if PICTAVOR_HAVE_ISAL
// ISA-L's vector code may return with the upper halves of the vector
// registers still marked in use; until they are cleared, the SSE code that
// runs next on the thread (the row filters) ran over twice as slow.
void ClearUpperVectorState() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx")) {
        asm volatile("vzeroupper");
    }
#endif
}

// Raw deflate of one stripe through ISA-L at `level`, appended to `out`;
// `levelBuffer` is the coder's working memory. False when ISA-L fails.
bool DeflateWithIsal(const Stripe& stripe, const IsalLevel& level,
                     std::vector<std::uint8_t>& levelBuffer, std::vector<std::uint8_t>& out) {
    // Sized once for either level: growing it from one to the other freed a
    // mapped block, which raised malloc's mapping threshold, and the next
    // files' pieces stayed in the heap (25 MB more at the peak of a batch).
    levelBuffer.resize(std::max(kRunsLevel.bufferBytes, kSearchLevel.bufferBytes));
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = level.level;
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = level.bufferBytes;
    stream.hist_bits = level.historyBits;
    stream.gzip_flag = IGZIP_DEFLATE;
    stream.end_of_stream = stripe.last ? 1 : 0;
    stream.flush = stripe.last ? NO_FLUSH : SYNC_FLUSH;
    // ISA-L takes the dictionary by a pointer to non-const, yet only reads it.
    if (!stripe.dictionary.empty() &&
        isal_deflate_set_dict(&stream, const_cast<std::uint8_t*>(stripe.dictionary.data()),
                              static_cast<std::uint32_t>(stripe.dictionary.size())) != COMP_OK) {
        ClearUpperVectorState();
        return false;
    }
    stream.next_in = const_cast<std::uint8_t*>(stripe.data.data());
    stream.avail_in = static_cast<std::uint32_t>(stripe.data.size());
    const std::size_t start = out.size();
    std::size_t written = 0;
    // Room for the data as stored blocks (a few bytes of header each), which
    // bounds what ISA-L makes; more is added should it ever not do.
    out.resize(start + stripe.data.size() + stripe.data.size() / 8192 + 64);
    for (;;) {
        stream.next_out = out.data() + start + written;
        stream.avail_out = static_cast<std::uint32_t>(out.size() - start - written);
        const int result = isal_deflate(&stream);
        ClearUpperVectorState();
        if (result != COMP_OK) {
            out.resize(start + written);
            return false;
        }
        written = out.size() - start - stream.avail_out;
        // Done once all input is in and the output had room left for the
        // flush marker or the final block.
        const bool done = stripe.last ? stream.internal_state.state == ZSTATE_END
                                      : stream.avail_in == 0 && stream.avail_out > 0;
        if (done) {
            break;
        }
        out.resize(out.size() + out.size() / 2 + 64);
    }
    out.resize(start + written);
    return true;
}
#endif

// Raw deflate of one stripe with `coding`, appended to `out`; false when the
// library fails. `levelBuffer` is ISA-L's working memory (where used).
bool DeflateStripe(const Stripe& stripe, StripeCoding coding,
                   [[maybe_unused]] std::vector<std::uint8_t>& levelBuffer,
                   std::vector<std::uint8_t>& out) {
    switch (coding) {
        case StripeCoding::kRuns:
#if PICTAVOR_HAVE_ISAL
            return DeflateWithIsal(stripe, kRunsLevel, levelBuffer, out);
#else
            return DeflateWithZlib(stripe, 1, Z_RLE, out);
#endif
        case StripeCoding::kSearch:
#if PICTAVOR_HAVE_ISAL
            return DeflateWithIsal(stripe, kSearchLevel, levelBuffer, out);
#else
            return DeflateWithZlib(stripe, 1, Z_DEFAULT_STRATEGY, out);
#endif
        case StripeCoding::kDeepSearch:
            break;
    }
    return DeflateWithZlib(stripe, kDeepSearchLevel, Z_DEFAULT_STRATEGY, out);
}

// A thread's buffers for its stripes, kept from one stripe to the next so
// that their pages are not mapped and cleared again for each; buffers that
// one very wide row made large are let go.
struct Scratch {
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> output;
    std::vector<std::uint8_t> levelBuffer;  // ISA-L's working memory, of a fixed size (if used)
    std::vector<std::uint8_t> trial;        // samples deflated to choose a coding

    void LetGoOfLargeBuffers() {
        for (std::vector<std::uint8_t>* buffer : {&input, &output}) {
            if (buffer->capacity() > kKeptScratchBytes) {
                std::vector<std::uint8_t>().swap(*buffer);
            }
        }
    }
};

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

// Adler-32 of a buffer of any length (zlib takes 32-bit lengths; ISA-L's
// vector code takes any, at several times zlib's speed).
std::uint32_t Adler32(std::span<const std::uint8_t> data) {
#if PICTAVOR_HAVE_ISAL
    const std::uint32_t adler = isal_adler32(1, data.data(), data.size());
    ClearUpperVectorState();
    return adler;
#else
    uLong adler = adler32(0, nullptr, 0);
    for (std::size_t done = 0; done < data.size();) {
        const auto part = static_cast<uInt>(std::min<std::size_t>(data.size() - done, 1u << 30));
        adler = adler32(adler, data.data() + done, part);
        done += part;
    }
    return static_cast<std::uint32_t>(adler);
#endif
}

// The middle kTrialBytes of `data`, or all of it.
std::span<const std::uint8_t> MiddleSample(std::span<const std::uint8_t> data) {
    const std::size_t bytes = std::min(data.size(), kTrialBytes);
    return data.subspan((data.size() - bytes) / 2, bytes);
}

}  // namespace

StripeTrial TryStripeCodings(std::span<const std::uint8_t> sample) {
    Scratch& scratch = ThreadScratch();
    const Stripe stripe{{}, sample, true};
    const auto trialBytes = [&](StripeCoding coding) {
        scratch.trial.clear();
        return DeflateStripe(stripe, coding, scratch.levelBuffer, scratch.trial)
                   ? scratch.trial.size()
                   : SIZE_MAX;
    };
    const std::size_t runs = trialBytes(StripeCoding::kRuns);
    const std::size_t search = trialBytes(StripeCoding::kSearch);
    if (search >= runs) {
        return {StripeCoding::kRuns, runs};
    }
    const bool deep = search * kDeepSearchGain <= runs;
    return {deep ? StripeCoding::kDeepSearch : StripeCoding::kSearch, search};
}

bool DeflateInStripes(std::size_t stripes, const StripeProducer& produce,
                      const PieceConsumer& consume) {
    std::vector<std::vector<std::uint8_t>> pieces(stripes);
    std::vector<bool> ready(stripes, false);
    std::vector<std::uint32_t> adlers(stripes);
    std::vector<std::size_t> lengths(stripes);
    std::mutex mutex;
    std::size_t consumed = 0;
    uLong adler = adler32(0, nullptr, 0);
    bool failed = false;
    WorkPool::Shared().Run(stripes, [&](std::size_t index) {
        Scratch& scratch = ThreadScratch();
        std::vector<std::uint8_t>& bytes = scratch.input;
        bytes.clear();
        const StripePlan plan = produce(index, bytes);
        const std::size_t lead = std::min(plan.leadBytes, bytes.size());
        const std::size_t window = std::min(lead, kDeflateWindowBytes);
        const Stripe stripe{{bytes.data() + lead - window, window},
                            {bytes.data() + lead, bytes.size() - lead},
                            index + 1 == stripes};
        std::vector<std::uint8_t>& coded = scratch.output;
        coded.clear();
        if (index == 0) {
            coded.assign(std::begin(kZlibHeader), std::end(kZlibHeader));
        }
        const StripeCoding coding =
            plan.coding ? *plan.coding : TryStripeCodings(MiddleSample(stripe.data)).coding;
        const bool ok = DeflateStripe(stripe, coding, scratch.levelBuffer, coded);
        std::vector<std::uint8_t> piece(coded.begin(), coded.end());
        const std::uint32_t stripeAdler = Adler32(stripe.data);
        const std::size_t stripeLength = stripe.data.size();
        scratch.LetGoOfLargeBuffers();
        // Pieces leave in stream order, each as soon as those before it have
        // left, so that few are held at once.
        std::lock_guard lock(mutex);
        failed = failed || !ok;
        pieces[index] = std::move(piece);
        adlers[index] = stripeAdler;
        lengths[index] = stripeLength;
        ready[index] = true;
        for (; consumed < stripes && ready[consumed]; ++consumed) {
            adler =
                adler32_combine(adler, adlers[consumed], static_cast<z_off_t>(lengths[consumed]));
            if (consumed + 1 == stripes) {
                ByteWriter(pieces[consumed]).U32BE(static_cast<std::uint32_t>(adler));
            }
            if (!failed) {
                consume(pieces[consumed]);
            }
            std::vector<std::uint8_t>().swap(pieces[consumed]);
        }
    });
    return !failed && stripes > 0;
}

}  // namespace pictavor
