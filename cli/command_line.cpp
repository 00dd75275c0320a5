#include "command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/text.h"
#include "settings/setting_catalogue.h"

namespace pictavor {

namespace {

// Row names in table order: the index is the row.
constexpr std::array<std::string_view, 19> kFormatNames = {
    "original", "bmp", "gif",  "jpg", "png", "ico",  "tif",  "tga",  "pcx", "jpc",
    "pgx",      "pnm", "wbmp", "jp2", "wmf", "webp", "avif", "heic", "jxl"};
constexpr std::array<std::string_view, 6> kResizeNames = {"none",  "percent", "exact",
                                                          "width", "height",  "fit"};
constexpr std::array<std::string_view, 10> kDepthNames = {"original", "1", "2", "3", "4",
                                                          "5",        "6", "7", "8", "24"};

template <std::size_t N>
std::optional<std::uint32_t> RowOf(const std::array<std::string_view, N>& names,
                                   std::string_view name) {
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(it - names.begin());
}

template <std::size_t N>
std::string Choices(const std::array<std::string_view, N>& names) {
    std::string text;
    for (std::string_view name : names) {
        text += text.empty() ? "" : ", ";
        text += name;
    }
    return text;
}

// Decimal digits only, 0 to 2^31 - 1: the resizers take signed sizes.
std::optional<std::uint32_t> NumberOf(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value > 0x7fffffffu) {
        return std::nullopt;
    }
    return value;
}

enum class OptionId {
    kFormat,
    kResize,
    kWidth,
    kHeight,
    kPercent,
    kDepth,
    kNormalize,
    kGrayScale,
    kNegative,
    kMirror,
    kFlip,
    kRename,
    kUppercase,
    kOpen,
    kQuiet,
    kStrip,
    kJobs,
    kHelp,
    kVersion,
};

struct OptionSpec {
    std::string_view longName;
    char shortName;  // 0 when there is none
    bool takesValue;
    OptionId id;
};

constexpr OptionSpec kOptions[] = {
    {"format", 'f', true, OptionId::kFormat},
    {"resize", 'r', true, OptionId::kResize},
    {"width", 0, true, OptionId::kWidth},
    {"height", 0, true, OptionId::kHeight},
    {"percent", 0, true, OptionId::kPercent},
    {"depth", 'd', true, OptionId::kDepth},
    {"normalize", 0, false, OptionId::kNormalize},
    {"grayscale", 0, false, OptionId::kGrayScale},
    {"negative", 0, false, OptionId::kNegative},
    {"mirror", 0, false, OptionId::kMirror},
    {"flip", 0, false, OptionId::kFlip},
    {"rename", 'n', true, OptionId::kRename},
    {"uppercase", 'u', false, OptionId::kUppercase},
    {"open", 0, false, OptionId::kOpen},
    {"quiet", 'q', false, OptionId::kQuiet},
    {"strip", 0, false, OptionId::kStrip},
    {"jobs", 'j', true, OptionId::kJobs},
    {"help", 'h', false, OptionId::kHelp},
    {"version", 0, false, OptionId::kVersion},
};

const OptionSpec* FindLong(std::string_view name) {
    for (const OptionSpec& spec : kOptions) {
        if (spec.longName == name) {
            return &spec;
        }
    }
    return nullptr;
}

const OptionSpec* FindShort(char name) {
    for (const OptionSpec& spec : kOptions) {
        if (spec.shortName != 0 && spec.shortName == name) {
            return &spec;
        }
    }
    return nullptr;
}

class Parser {
  public:
    explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    ParsedCommandLine Parse() {
        std::vector<std::string> folders;
        bool optionsEnded = false;
        for (index_ = 0; index_ < arguments_.size() && !failed(); ++index_) {
            const std::string& argument = arguments_[index_];
            if (optionsEnded || argument == "-" || argument.size() < 2 || argument[0] != '-') {
                folders.push_back(argument);
            } else if (argument == "--") {
                optionsEnded = true;
            } else if (argument.starts_with("--")) {
                ParseLong(std::string_view(argument).substr(2));
            } else {
                ParseShortGroup(std::string_view(argument).substr(1));
            }
        }
        if (failed() || result_.action != ParsedCommandLine::Action::kConvert) {
            return result_;
        }
        if (folders.empty()) {
            return Fail("missing source folder");
        }
        if (folders.size() == 1) {
            return Fail("missing destination folder");
        }
        if (folders.size() > 2) {
            return Fail("unexpected argument '" + folders[2] + "'");
        }
        result_.options.sourceFolder = FromUtf8(folders[0]);
        result_.options.destinationFolder = FromUtf8(folders[1]);
        return result_;
    }

  private:
    bool failed() const { return result_.action == ParsedCommandLine::Action::kUsageError; }

    ParsedCommandLine Fail(std::string error) {
        result_.action = ParsedCommandLine::Action::kUsageError;
        result_.error = std::move(error);
        return result_;
    }

    void ParseLong(std::string_view text) {
        const std::size_t equals = text.find('=');
        const std::string_view name = text.substr(0, equals);
        const OptionSpec* spec = FindLong(name);
        if (spec == nullptr) {
            Fail("unknown option '" + std::string("--").append(name) + "'");
            return;
        }
        const std::string display = std::string("--").append(name);
        if (!spec->takesValue) {
            if (equals != std::string_view::npos) {
                Fail("option '" + display + "' takes no value");
                return;
            }
            Apply(*spec, display, "");
            return;
        }
        if (equals != std::string_view::npos) {
            Apply(*spec, display, text.substr(equals + 1));
        } else {
            ApplyNextArgument(*spec, display);
        }
    }

    // "-uq", "-fpng", "-f png".
    void ParseShortGroup(std::string_view group) {
        for (std::size_t i = 0; i < group.size() && !failed(); ++i) {
            const OptionSpec* spec = FindShort(group[i]);
            const std::string display = std::string("-").append(1, group[i]);
            if (spec == nullptr) {
                Fail("unknown option '" + display + "'");
                return;
            }
            if (!spec->takesValue) {
                Apply(*spec, display, "");
            } else if (i + 1 < group.size()) {
                Apply(*spec, display, group.substr(i + 1));
                return;
            } else {
                ApplyNextArgument(*spec, display);
            }
        }
    }

    void ApplyNextArgument(const OptionSpec& spec, const std::string& display) {
        if (index_ + 1 >= arguments_.size()) {
            Fail("option '" + display + "' needs a value");
            return;
        }
        ++index_;
        Apply(spec, display, arguments_[index_]);
    }

    template <std::size_t N>
    void SetRow(std::uint32_t& field, const std::array<std::string_view, N>& names,
                const std::string& display, std::string_view value) {
        if (const auto row = RowOf(names, value)) {
            field = *row;
        } else {
            Fail("bad value '" + std::string(value) + "' for " + display + " (choose from " +
                 Choices(names) + ")");
        }
    }

    void SetNumber(std::uint32_t& field, const std::string& display, std::string_view value) {
        if (const auto number = NumberOf(value)) {
            field = *number;
        } else {
            Fail("bad number '" + std::string(value) + "' for " + display);
        }
    }

    void Apply(const OptionSpec& spec, const std::string& display, std::string_view value) {
        CommandLine& o = result_.options;
        switch (spec.id) {
            case OptionId::kFormat:
                return SetRow(o.format, kFormatNames, display, value);
            case OptionId::kResize:
                return SetRow(o.resizeType, kResizeNames, display, value);
            case OptionId::kDepth:
                return SetRow(o.depth, kDepthNames, display, value);
            case OptionId::kWidth:
                return SetNumber(o.width, display, value);
            case OptionId::kHeight:
                return SetNumber(o.height, display, value);
            case OptionId::kPercent:
                return SetNumber(o.percentage, display, value);
            case OptionId::kRename:
                o.renameCommand = FromUtf8(value);
                return;
            case OptionId::kNormalize:
                o.normalize = true;
                return;
            case OptionId::kGrayScale:
                o.grayScale = true;
                return;
            case OptionId::kNegative:
                o.negative = true;
                return;
            case OptionId::kMirror:
                o.mirror = true;
                return;
            case OptionId::kFlip:
                o.flip = true;
                return;
            case OptionId::kUppercase:
                o.uppercase = true;
                return;
            case OptionId::kOpen:
                o.openDestination = true;
                return;
            case OptionId::kQuiet:
                o.quiet = true;
                return;
            case OptionId::kStrip:
                o.stripMetadata = true;
                return;
            case OptionId::kJobs: {
                const auto number = NumberOf(value);
                if (!number || *number < 1 || *number > 256) {
                    Fail("bad value '" + std::string(value) + "' for " + display +
                         " (a number from 1 to 256)");
                    return;
                }
                o.jobs = static_cast<std::int32_t>(*number);
                return;
            }
            case OptionId::kHelp:
                result_.action = ParsedCommandLine::Action::kHelp;
                return;
            case OptionId::kVersion:
                if (result_.action == ParsedCommandLine::Action::kConvert) {
                    result_.action = ParsedCommandLine::Action::kVersion;
                }
                return;
        }
    }

    const std::vector<std::string>& arguments_;
    std::size_t index_ = 0;
    ParsedCommandLine result_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    return Parser(arguments).Parse();
}

void ApplyToSettings(const CommandLine& o, SettingValues& settings) {
    EnterCatalogue(settings);
    settings.Text(setting::kSourcePath, o.sourceFolder);
    settings.Text(setting::kDestPath, o.destinationFolder);
    settings.Number(setting::kFormat, o.format);
    settings.Number(setting::kResizeType, o.resizeType);
    settings.Number(setting::kWidth, o.width);
    settings.Number(setting::kHeight, o.height);
    settings.Number(setting::kPercentage, o.percentage);
    settings.Number(setting::kBpp, o.depth);
    settings.Flag(setting::kNormalize, o.normalize);
    settings.Flag(setting::kGrayScale, o.grayScale);
    settings.Flag(setting::kNegative, o.negative);
    settings.Flag(setting::kMirror, o.mirror);
    settings.Flag(setting::kFlip, o.flip);
    settings.Text(setting::kRenameCommand, o.renameCommand);
    settings.Flag(setting::kFileNameUppercase, o.uppercase);
    settings.Flag(setting::kNavigateAfterConversion, o.openDestination);
}

const char* UsageText() {
    return R"(Usage: pictavor-convert [options] SOURCE_FOLDER DEST_FOLDER
Converts every file that lies directly in SOURCE_FOLDER into DEST_FOLDER
(created when missing). Files are recognised by their content.

  -f, --format NAME    original (default) | bmp gif jpg png ico tif tga pcx jpc pgx pnm wbmp jp2 wmf
                       webp avif heic jxl
  -r, --resize MODE    none (default) | percent | exact | width | height | fit
      --width N  --height N  --percent N     (default 100 each)
  -d, --depth D        original (default) | 1 2 3 4 5 6 7 8 | 24
      --normalize  --grayscale  --negative  --mirror  --flip
  -n, --rename TEMPLATE   default "{title}.{ext}"
  -u, --uppercase
      --open           open the destination folder when the run ends
      --strip          leave out the photos' EXIF, XMP and colour profiles
                       (kept by default, with the size and thumbnail mended)
  -q, --quiet          no progress display
  -j, --jobs N         convert N files at once (default: PICTAVOR_JOBS, or one
                       per core this process may use); names, counters and
                       the order of the report are those of one at a time
  -h, --help   --version

Files that are damaged and could be read only in part are converted, named
on standard error and counted apart in the summary.

Exit status: 0 every file converted (damaged ones included), 1 some file
failed, 2 usage error, 128 + the signal when stopped by one (130 Ctrl-C,
129 hang-up, 143 termination request) after the file in progress.
)";
}

}  // namespace pictavor
