#include "imaging/colour_management.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace pictavor {

namespace {

// ---- a Little CMS context per call ----

// What one context keeps beside Little CMS: the memory it holds and the
// first error it reported.
struct ContextState {
    std::size_t heldBytes = 0;
    char firstError[160] = {};
};

// Every block carries its size and its context's state in front, so that
// freeing needs neither. Blocks made while a context is being created (its
// state is not reachable yet) carry no state and are not counted.
struct alignas(std::max_align_t) BlockHeader {
    ContextState* owner;
    std::size_t size;
};

BlockHeader* HeaderOf(void* block) {
    return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - sizeof(BlockHeader));
}

void* AllocateBlock(cmsContext context, cmsUInt32Number size) {
    auto* owner = static_cast<ContextState*>(cmsGetContextUserData(context));
    if (owner != nullptr && size > kMaxColourMemoryBytes - owner->heldBytes) {
        return nullptr;  // Little CMS treats it as out of memory and gives up
    }
    void* raw = std::malloc(sizeof(BlockHeader) + size);
    if (raw == nullptr) {
        return nullptr;
    }
    const BlockHeader header{owner, size};
    std::memcpy(raw, &header, sizeof header);
    if (owner != nullptr) {
        owner->heldBytes += size;
    }
    return static_cast<unsigned char*>(raw) + sizeof(BlockHeader);
}

void FreeBlock(cmsContext, void* block) {
    if (block == nullptr) {
        return;
    }
    BlockHeader* header = HeaderOf(block);
    if (header->owner != nullptr) {
        header->owner->heldBytes -= header->size;
    }
    std::free(header);
}

void* ReallocateBlock(cmsContext context, void* block, cmsUInt32Number size) {
    if (block == nullptr) {
        return AllocateBlock(context, size);
    }
    void* moved = AllocateBlock(context, size);
    if (moved != nullptr) {
        std::memcpy(moved, block, std::min<std::size_t>(size, HeaderOf(block)->size));
        FreeBlock(context, block);
    }
    return moved;
}

cmsPluginMemHandler& BoundedMemory() {
    static cmsPluginMemHandler handler = [] {
        cmsPluginMemHandler h{};
        h.base.Magic = cmsPluginMagicNumber;
        h.base.ExpectedVersion = LCMS_VERSION;
        h.base.Type = cmsPluginMemHandlerSig;
        h.MallocPtr = AllocateBlock;
        h.FreePtr = FreeBlock;
        h.ReallocPtr = ReallocateBlock;
        return h;
    }();
    return handler;
}

void KeepFirstError(cmsContext context, cmsUInt32Number, const char* text) {
    auto* state = static_cast<ContextState*>(cmsGetContextUserData(context));
    if (state != nullptr && state->firstError[0] == '\0' && text != nullptr) {
        std::snprintf(state->firstError, sizeof state->firstError, "%s", text);
    }
}

struct ContextDeleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
struct CurveDeleter {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using ContextHandle = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;
using Profile = std::unique_ptr<void, ProfileDeleter>;
using Transform = std::unique_ptr<void, TransformDeleter>;
using Curve = std::unique_ptr<cmsToneCurve, CurveDeleter>;

// One call's context: silent, bounded, its own. Everything made in it must
// be released before it ends.
class Session {
  public:
    Session() : context_(cmsCreateContext(&BoundedMemory(), &state_)) {
        if (context_) {
            cmsSetLogErrorHandlerTHR(context_.get(), KeepFirstError);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    cmsContext Get() const { return context_.get(); }
    bool Valid() const { return context_ != nullptr; }

    // Why the call failed: Little CMS's own words when it said something.
    std::string Refusal(const char* fallback) const {
        return std::string("colour profile refused: ") +
               (state_.firstError[0] != '\0' ? state_.firstError : fallback);
    }

  private:
    ContextState state_;  // outlives the context, which points at it
    ContextHandle context_;
};

Profile OpenProfile(const Session& session, std::span<const std::uint8_t> icc) {
    if (!session.Valid() || icc.empty() || icc.size() > ImageMetadata::kMaxIccBytes) {
        return nullptr;
    }
    return Profile(cmsOpenProfileFromMemTHR(session.Get(), icc.data(),
                                            static_cast<cmsUInt32Number>(icc.size())));
}

// sRGB's tone curve as IEC 61966-2.1 defines it.
Curve SrgbToneCurve(const Session& session) {
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return Curve(cmsBuildParametricToneCurve(session.Get(), 4, parameters));
}

// Grey with sRGB's tone curve: where a grey picture goes.
Profile SrgbGreyProfile(const Session& session) {
    const Curve curve = SrgbToneCurve(session);
    if (!curve) {
        return nullptr;
    }
    return Profile(cmsCreateGrayProfileTHR(session.Get(), cmsD50_xyY(), curve.get()));
}

Transform MakeTransform(const Session& session, void* from, cmsUInt32Number fromFormat, void* to,
                        cmsUInt32Number toFormat, cmsUInt32Number flags) {
    if (from == nullptr || to == nullptr) {
        return nullptr;
    }
    return Transform(cmsCreateTransformTHR(session.Get(), from, fromFormat, to, toFormat,
                                           INTENT_PERCEPTUAL, flags));
}

// A few hundred colours: Little CMS's precalculated tables would cost more
// than transforming each colour outright.
constexpr cmsUInt32Number kFewColours = cmsFLAGS_NOOPTIMIZE;

// The colour space a profile's header names. Kept as a number: the header
// may hold any value, and only a few have a name in Little CMS's enum.
std::uint32_t ColourSpaceCode(void* profile) {
    return static_cast<std::uint32_t>(cmsGetColorSpace(profile));
}

constexpr std::uint32_t kRgbSpace = cmsSigRgbData;
constexpr std::uint32_t kGreySpace = cmsSigGrayData;
constexpr std::uint32_t kCmykSpace = cmsSigCmykData;

// ---- sRGB recognition ----

bool SameColourant(const cmsCIEXYZ& a, const cmsCIEXYZ& b) {
    // Writers round the colourants differently, by a few ten-thousandths;
    // a different set of primaries is off by hundredths.
    constexpr double kTolerance = 0.002;
    return std::abs(a.X - b.X) <= kTolerance && std::abs(a.Y - b.Y) <= kTolerance &&
           std::abs(a.Z - b.Z) <= kTolerance;
}

// The curve rounds to sRGB's at every 8-bit level: mapped through sRGB's
// inverse, each level comes back within half a step.
bool RoundsLikeSrgb(const cmsToneCurve* curve, const cmsToneCurve* srgbInverse) {
    for (int level = 0; level < 256; ++level) {
        const cmsFloat32Number x = static_cast<cmsFloat32Number>(level) / 255;
        const cmsFloat32Number back =
            cmsEvalToneCurveFloat(srgbInverse, cmsEvalToneCurveFloat(curve, x));
        if (std::abs(back * 255 - static_cast<float>(level)) > 0.5f) {
            return false;
        }
    }
    return true;
}

bool MatrixShaperMatchesSrgb(const Session& session, void* profile) {
    const Profile srgb(cmsCreate_sRGBProfileTHR(session.Get()));
    const Curve srgbCurve = SrgbToneCurve(session);
    const Curve inverse(srgbCurve ? cmsReverseToneCurve(srgbCurve.get()) : nullptr);
    if (!srgb || !inverse) {
        return false;
    }
    const cmsTagSignature colourants[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                          cmsSigBlueColorantTag};
    for (const cmsTagSignature tag : colourants) {
        const auto* ours = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
        const auto* theirs = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), tag));
        if (ours == nullptr || theirs == nullptr || !SameColourant(*ours, *theirs)) {
            return false;
        }
    }
    const cmsTagSignature curves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (const cmsTagSignature tag : curves) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
        if (curve == nullptr || !RoundsLikeSrgb(curve, inverse.get())) {
            return false;
        }
    }
    return true;
}

bool NamesItselfSrgb(void* profile) {
    char name[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, name,
                           sizeof name);
    return std::strstr(name, "sRGB") != nullptr;
}

bool DescribesSrgb(const Session& session, void* profile) {
    if (ColourSpaceCode(profile) != kRgbSpace) {
        return false;
    }
    // Tables, where present, are what a perceptual transform uses; the
    // colourants beside them may be there only for older readers.
    if (cmsIsTag(profile, cmsSigAToB0Tag)) {
        return NamesItselfSrgb(profile);
    }
    return cmsIsMatrixShaper(profile) && MatrixShaperMatchesSrgb(session, profile);
}

// ---- conversions, each leaving the image as it was when it fails ----

bool ConvertColourPixels(const Session& session, void* source, Image& image) {
    const Profile srgb(cmsCreate_sRGBProfileTHR(session.Get()));
    const Transform transform =
        MakeTransform(session, source, TYPE_BGR_8, srgb.get(), TYPE_BGR_8, 0);
    if (!transform) {
        return false;
    }
    // Rows are padded alike in and out, so the picture converts in place in
    // one pass.
    const auto stride = static_cast<cmsUInt32Number>(image.GetStride());
    cmsDoTransformLineStride(transform.get(), image.GetBits(0), image.GetBits(0),
                             static_cast<cmsUInt32Number>(image.GetWidth()),
                             static_cast<cmsUInt32Number>(image.GetHeight()), stride, stride, 0, 0);
    return true;
}

bool ConvertPaletteColours(const Session& session, void* source, Image& image) {
    const Profile srgb(cmsCreate_sRGBProfileTHR(session.Get()));
    // The palette is blue, green, red, alpha: the fourth byte rides along.
    const cmsUInt32Number bgrx = TYPE_BGRA_8;
    const Transform transform =
        MakeTransform(session, source, bgrx, srgb.get(), bgrx, kFewColours | cmsFLAGS_COPY_ALPHA);
    if (!transform) {
        return false;
    }
    cmsDoTransform(transform.get(), image.GetPalette(), image.GetPalette(), image.GetPaletteSize());
    return true;
}

bool HasGreyPalette(const Image& image) {
    const PaletteEntry* palette = image.GetPalette();
    return palette != nullptr &&
           std::all_of(palette, palette + image.GetPaletteSize(), [](const PaletteEntry& entry) {
               return entry.red == entry.green && entry.green == entry.blue;
           });
}

// The 8-bit grey ramp keeps its palette, so that the picture stays the
// ramp that grey encoders write; its pixels are mapped instead. Other grey
// palettes have their levels mapped.
bool ConvertGreyLevels(const Session& session, void* source, Image& image) {
    const Profile greySrgb = SrgbGreyProfile(session);
    const Transform transform =
        MakeTransform(session, source, TYPE_GRAY_8, greySrgb.get(), TYPE_GRAY_8, kFewColours);
    if (!transform) {
        return false;
    }
    std::uint8_t levels[256];
    for (int i = 0; i < 256; ++i) {
        levels[i] = static_cast<std::uint8_t>(i);
    }
    cmsDoTransform(transform.get(), levels, levels, 256);
    if (image.GetBpp() == 8 && image.IsGrayRamp()) {
        for (std::int32_t row = 0; row < image.GetHeight(); ++row) {
            std::uint8_t* pixels = image.GetBits(row);
            std::transform(pixels, pixels + image.GetWidth(), pixels,
                           [&levels](std::uint8_t level) { return levels[level]; });
        }
        return true;
    }
    PaletteEntry* palette = image.GetPalette();
    for (std::uint32_t i = 0; i < image.GetPaletteSize(); ++i) {
        const std::uint8_t level = levels[palette[i].red];
        palette[i].red = palette[i].green = palette[i].blue = level;
    }
    return true;
}

bool Refuse(const Session& session, const char* fallback, std::string& reason) {
    reason = session.Refusal(fallback);
    return false;
}

}  // namespace

bool IsSrgbProfile(std::span<const std::uint8_t> icc) {
    const Session session;
    const Profile profile = OpenProfile(session, icc);
    return profile && DescribesSrgb(session, profile.get());
}

bool ConvertToSrgb(Image& image, std::string& reason) {
    std::vector<std::uint8_t>& icc = image.Metadata().icc;
    if (!image.IsValid() || icc.empty() || IsSrgbProfile(icc)) {
        return true;
    }
    const Session session;
    const Profile source = OpenProfile(session, icc);
    if (!source) {
        return Refuse(session, "not a readable profile", reason);
    }
    const std::uint32_t space = ColourSpaceCode(source.get());
    const bool colour = image.GetBpp() == 24;
    bool converted = false;
    if (space == kRgbSpace) {
        converted = colour ? ConvertColourPixels(session, source.get(), image)
                           : ConvertPaletteColours(session, source.get(), image);
    } else if (space == kGreySpace && !colour && HasGreyPalette(image)) {
        converted = ConvertGreyLevels(session, source.get(), image);
    } else {
        return Refuse(session, "its colour space does not match the pixels", reason);
    }
    if (!converted) {
        return Refuse(session, "no transform to sRGB", reason);
    }
    icc.clear();
    return true;
}

// ---- CMYK ----

struct CmykToSrgb::State {
    Session session;  // declared first: the transform lives in it
    Transform transform;
    bool sixteenBitInks = false;
};

CmykToSrgb::CmykToSrgb() = default;
CmykToSrgb::~CmykToSrgb() = default;
CmykToSrgb::CmykToSrgb(CmykToSrgb&&) noexcept = default;
CmykToSrgb& CmykToSrgb::operator=(CmykToSrgb&&) noexcept = default;

bool CmykToSrgb::Prepare(std::span<const std::uint8_t> icc, bool inverted, bool sixteenBitInks) {
    auto state = std::make_unique<State>();
    const Profile source = OpenProfile(state->session, icc);
    if (!source || ColourSpaceCode(source.get()) != kCmykSpace) {
        state_.reset();
        return false;
    }
    const Profile srgb(cmsCreate_sRGBProfileTHR(state->session.Get()));
    const cmsUInt32Number inks = sixteenBitInks ? (inverted ? TYPE_CMYK_16_REV : TYPE_CMYK_16)
                                                : (inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8);
    state->transform = MakeTransform(state->session, source.get(), inks, srgb.get(), TYPE_BGR_8, 0);
    state->sixteenBitInks = sixteenBitInks;
    state_ = state->transform ? std::move(state) : nullptr;
    return Ready();
}

bool CmykToSrgb::Ready() const {
    return state_ != nullptr;
}

void CmykToSrgb::ConvertRow(const std::uint8_t* cmyk, std::uint8_t* bgr, std::size_t pixels) const {
    if (state_ != nullptr && !state_->sixteenBitInks) {
        cmsDoTransform(state_->transform.get(), cmyk, bgr, static_cast<cmsUInt32Number>(pixels));
    }
}

void CmykToSrgb::ConvertRow(const std::uint16_t* cmyk, std::uint8_t* bgr,
                            std::size_t pixels) const {
    if (state_ != nullptr && state_->sixteenBitInks) {
        cmsDoTransform(state_->transform.get(), cmyk, bgr, static_cast<cmsUInt32Number>(pixels));
    }
}

}  // namespace pictavor
