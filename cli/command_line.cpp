/*
 * Turns the arguments of pictavor-convert into a CommandLine, and a CommandLine into stored
 * settings. Parser declares the options on a CLI11 app that writes into the result or into strings
 * of its own; validators check each value and replace a choice's name by its row number. Parse
 * then picks the action, converts the strings, notes which options were typed and refuses bad
 * combinations. ApplyOptions uses that note to leave a preset's settings alone where nothing was
 * typed. The help and the completions come from the same declarations.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "conversion/format_table.h"
#include "conversion/name_template.h"
#include "conversion/output_options.h"
#include "imaging/format_descriptor.h"
#include "imaging/transparency.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

namespace pictavor {

namespace {

// The -f names in format-table order, the index being the row: row 0 keeps
// each file's format, the others are the formats' own names.
const std::vector<std::string_view>& FormatNames() {
    // Built on the first call and kept, because the validator and the choices_ map hold views of
    // this vector and not copies.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> rows{"original"};
        const FormatTable& table = FormatTable::Instance();
        // Starts at 1, as row 0 is "original" here. Each further table row must have a descriptor,
        // since the pointer is used directly.
        for (std::size_t row = 1; row < table.Count(); ++row) {
            rows.push_back(DescriptorOf(table.Row(row).Type)->commandLineName);
        }
        return rows;
    }();
    return names;
}

// The position is the number stored in the settings, "none" being 0 and "fit" 5, so reordering the
// names changes what an option means.
constexpr std::array<std::string_view, 6> kResizeNames = {"none",  "percent", "exact",
                                                          "width", "height",  "fit"};
// The stored number is the row, not the depth: "1" to "8" happen to match their rows, but "24" is
// row 9.
constexpr std::array<std::string_view, 10> kDepthNames = {"original", "1", "2", "3", "4",
                                                          "5",        "6", "7", "8", "24"};
// In ResizeFilter order.
constexpr std::array<std::string_view, 2> kFilterNames = {"nearest", "smooth"};
// Parse tests for row 1, so "srgb" must stay second.
constexpr std::array<std::string_view, 2> kColourNames = {"keep", "srgb"};
// In ExistingOutput order.
constexpr std::array<std::string_view, 3> kExistingNames = {"overwrite", "skip", "rename"};

using Names = std::span<const std::string_view>;

// The match is exact, capitals included. No value means an unknown name, which is different from
// row 0.
std::optional<std::uint32_t> RowOf(Names names, std::string_view name) {
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(it - names.begin());
}

// Used in error messages; the filter names, for example, give "nearest, smooth".
std::string Choices(Names names) {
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
    // The end must be reached, or "100px" would pass as 100. 4294967296 fails as out of range in
    // from_chars, while 2147483648 fits the variable and is stopped only by the last test.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value > 0x7fffffffu) {
        return std::nullopt;
    }
    return value;
}

// Words joined with spaces, a new line before a word that would take a line
// past `width` characters.
std::string WrapWords(std::string_view first, Names words, std::size_t width) {
    std::string text(first);
    std::size_t lineStart = 0;
    for (std::string_view word : words) {
        // The 1 counts the space before the word. At width 63, a line of 59 characters still takes
        // a word of 3 (59 + 1 + 3 = 63), a line of 60 does not. A word longer than the width gets
        // a line to itself and is not cut.
        if (text.size() - lineStart + 1 + word.size() > width) {
            text += '\n';
            lineStart = text.size();
        } else {
            text += ' ';
        }
        text += word;
    }
    return text;
}

// The -f help: every format's name after "original", within the width of
// the other options' texts.
std::string FormatHelp() {
    constexpr std::size_t kWidth = 63;
    // Row 0 is left out because the opening text already names "original".
    return WrapWords("original (default: the file's own format) |", Names(FormatNames()).subspan(1),
                     kWidth);
}

// "K/N" with 0 <= K < N.
std::optional<Shard> ShardOf(std::string_view text) {
    // The first slash splits the text, so "1/2/3" fails: its second part, "2/3", is no number.
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto index = NumberOf(text.substr(0, slash));
    const auto count = NumberOf(text.substr(slash + 1));
    // This also refuses every K/0, so a Shard that comes from here never has a count of 0 and can
    // be used as a divisor.
    if (!index || !count || *index >= *count) {
        return std::nullopt;
    }
    return Shard{*index, *count};
}

// Validators write the whole message; CLI11 puts "--name: " before it, which
// the failure handling takes off again.
CLI::Validator RowValidator(Names names, std::string display) {
    // The validator takes its value by reference and rewrites it: "fit" leaves as "5", which CLI11
    // then converts for the numeric field the option is bound to. An empty return string means
    // success. The lambda keeps only a view of the names, so they must outlive the parser, as the
    // static tables do.
    return CLI::Validator(
        [names, display](std::string& value) -> std::string {
            const auto row = RowOf(names, value);
            if (!row) {
                return "bad value '" + value + "' for " + display + " (choose from " +
                       Choices(names) + ")";
            }
            value = std::to_string(*row);
            return {};
        },
        "");
}

// Only checks; the text stays as typed and CLI11 converts it afterwards. The display name goes
// into the message as the user knows the option.
CLI::Validator NumberValidator(std::string display) {
    return CLI::Validator(
        [display](const std::string& value) -> std::string {
            return NumberOf(value) ? std::string() : "bad number '" + value + "' for " + display;
        },
        "");
}

CLI::Validator RangeValidator(std::string display, std::uint32_t lowest, std::uint32_t highest) {
    return CLI::Validator(
        [=](const std::string& value) -> std::string {
            // Both ends are allowed. Text that is no number and a number out of range get the same
            // message, so 0 and "high" are answered alike for --quality.
            const auto number = NumberOf(value);
            if (number && *number >= lowest && *number <= highest) {
                return {};
            }
            return "bad value '" + value + "' for " + display + " (a number from " +
                   std::to_string(lowest) + " to " + std::to_string(highest) + ")";
        },
        "");
}

CLI::Validator ColourValidator(std::string display) {
    return CLI::Validator(
        [display](const std::string& value) -> std::string {
            // The text itself is kept, not the parsed colour; Parse passes it on as text and
            // ApplyOptions stores it so.
            return ParseColour(value) ? std::string()
                                      : "bad colour '" + value + "' for " + display +
                                            " (a name such as white or black, or #rrggbb)";
        },
        "");
}

CLI::Validator ShardValidator() {
    return CLI::Validator(
        [](const std::string& value) -> std::string {
            // Parse relies on this check: it uses the result of ShardOf without testing it again.
            return ShardOf(value)
                       ? std::string()
                       : "bad value '" + value + "' for --shard (K/N: part K of N, 0 <= K < N)";
        },
        "");
}

// The usage line first, then what the program does, the options and the
// notes on formats, templates and exit codes.
class HelpFormatter : public CLI::Formatter {
  public:
    // "-f, --format", and long-only options indented past the short ones.
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        if (positional) {
            return option->get_name(true, false);
        }
        std::string names;
        for (const std::string& name : option->get_snames()) {
            names += "-" + name + ", ";
        }
        // Four spaces are as wide as "-f, ", which lines the long names up in one column.
        if (names.empty()) {
            names = "    ";
        }
        for (const std::string& name : option->get_lnames()) {
            names += "--" + name + ", ";
        }
        // Takes off the ", " left after the last name: "-f, --format, " becomes "-f, --format".
        return names.substr(0, names.size() - 2);
    }
    // Written out by hand because the two folders are declared in an unnamed group and would not
    // be listed by the formatter.
    std::string make_usage(const CLI::App*, std::string) const override {
        return "Usage: pictavor-convert [options] SOURCE_FOLDER DEST_FOLDER\n";
    }
    // Puts the parts together itself to fix their order: usage, description, options, footer.
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        return make_usage(app, name) + make_description(app) + make_groups(app, mode) +
               make_footer(app);
    }
};

constexpr const char* kDescription =
    "Converts every file that lies directly in SOURCE_FOLDER (with -R, in its\n"
    "subfolders too) into DEST_FOLDER (created when missing). Files are\n"
    "recognised by their content.";

// A raw string keeps the line breaks and the quotes of the JSON samples as typed. The numbers
// restate rules that the code applies, so both must change together. The two JPEG XL formulas meet
// at N = 30: 0.1 + 70 * 0.09 = 6.4, and 25 - 34.5 + 15.9 = 6.4. For AVIF, N = 90 gives 10 * 63 /
// 100 = 6.3, rounded to 6.
constexpr const char* kFooter =
    R"(Rename template fields: {title} the file's name without its extension,
{oext} its extension, {ext} the output format's extension, {bpp} the output's
bits per pixel, {rbpp} the requested depth, {#} {##} ... a counter of that
many digits. The counter starts at 0 and counts the files that load, in
listing order; with --files-from or --shard it is the file's position in
the whole list or listing (from 0), whether or not the files before it
load, so the parts of a sharded run never give two files one number.

Quality (--quality N) of the lossy formats: JPEG quality N; WebP quality N;
AVIF quantizer (100 - N) * 63 / 100, rounded (0 best, 63 worst; colour and
alpha); HEIC (x265) quality N; JPEG XL distance 0.1 + (100 - N) * 0.09 for
N >= 30 and 25 - 1.15 N + N^2 * 53 / 3000 below (cjxl's scale; N = 90 is
distance 1). It does not change the lossless formats. Without --quality
JPEG takes 90, and WebP, AVIF, HEIC and JPEG XL choose for each picture
the lowest setting that keeps the look of that JPEG (its luma SSIM),
found by trial encodes of a few tiles of the picture.

Pictures come out as a colour-managed viewer shows the source: a photo's
EXIF orientation turns its pixels upright (--no-auto-orient keeps them as
stored); a colour profile goes with the picture into JPEG, PNG, TIFF,
WebP, AVIF, HEIC and JPEG XL, and where it cannot go (other formats,
--strip) the pixels are converted to sRGB with it (--colour srgb: always);
a profile that cannot be read leaves the colours as stored and the file
counts as damaged. Transparent parts are put on --background (white) for
formats that cannot hold them. A JPEG recompressed losslessly to JPEG XL
keeps its bitstream, orientation and profile as they are.

Smooth (--filter smooth): Lanczos 3, the kernel widened by the scale when
reducing, on premultiplied alpha. 8-bit grey pictures stay grey; other
palette and 1-bit pictures are resampled as 24-bit colour, then brought
to the requested depth (-d) as usual; without -d they stay 24-bit, so
{bpp} says 24.

Refusals say what to change, e.g. "JPEG cannot store a palette picture:
choose -d 24 or -f png"; JPEG, JPEG 2000 and PNM refuse colour palettes,
PGX all but grey pictures, TGA fewer than 8 bits per pixel, WBMP all but
1-bit pictures up to 255 x 255, ICO above 256 x 256; WMF is never written.

Listing: a folder's files by name (ignoring the case of A-Z), then with -R
each subfolder's, by name. DEST_FOLDER inside SOURCE_FOLDER is never
listed; links to folders are not followed. --shard K/N takes file i of the
whole listing when i mod N = K, so N processes with K = 0 .. N-1 convert
every file once.

Refused (exit status 2): a run whose outputs would replace the files it
converts (DEST_FOLDER is SOURCE_FOLDER, or with -R a folder of its tree)
unless --in-place is given or --existing is skip or rename; --files-from
with -R (the list names the files);
a bad value of any option.

Report (--report FILE): one JSON object per line for each file, in listing
order, then a summary line, each with its keys in this order:
{"source":"sub/a.jpg","output":"sub/a.png","status":"converted","reason":"","bytes_in":123,"bytes_out":456,"ms":12}
{"summary":true,"converted":N,"damaged":N,"skipped":N,"failed":N,"replaced":N,"total":N,"bytes_in":N,"bytes_out":N,"ms":N}
status is converted, damaged, skipped, failed or replaced (its output was
written, then replaced by that of a later file of the run named the same;
reason names that file), and reason says why for all but converted (a
converted file whose output replaced an earlier one's says so); source is relative to SOURCE_FOLDER, output to
DEST_FOLDER ("" when the file did not load). Bytes of a file name that are
not UTF-8 are written as \udc80 .. \udcff (Python's surrogateescape).
With --report - the terminal lines go to standard error.

Files that are damaged and could be read only in part are converted, named
on standard error and counted apart in the summary.

Exit status: 0 every file converted, skipped or damaged, 1 some file
failed, 2 usage error, 128 + the signal when stopped by one (130 Ctrl-C,
129 hang-up, 143 termination request) after the files in progress.)";

// Good for one parse: the options write straight into the members and result_ gathers the answer,
// so a second parse would start from the values of the first. The bindings refer to this very
// object, so it must not be copied or moved after Define has run.
class Parser {
  public:
    // Define runs in the body and not earlier because app_ is the first member: only here do the
    // strings and result_ that the options bind to exist.
    Parser() : app_(kDescription, "pictavor-convert") { Define(); }

    // The order of the tests decides who wins. A bad value fails first, as the parser throws; then
    // come help, version, completion and the preset list, none of which needs folders; unknown
    // options, missing folders and conflicts come last. So "--help --nonsense" shows the help, but
    // "--help --quality 0" is an error.
    ParsedCommandLine Parse(const std::vector<std::string>& arguments) {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        try {
            app_.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            result_.action = ParsedCommandLine::Action::kHelp;
            return result_;
        } catch (const CLI::ParseError& error) {
            return Fail(MessageOf(error));
        }
        if (help_) {
            result_.action = ParsedCommandLine::Action::kHelp;
            return result_;
        }
        if (version_) {
            result_.action = ParsedCommandLine::Action::kVersion;
            return result_;
        }
        if (!complete_.empty()) {
            result_.action = ParsedCommandLine::Action::kComplete;
            result_.completions = Completions();
            return result_;
        }
        CommandLine& o = result_.options;
        // Set before the preset list is answered, so the name is in the result of that action too.
        o.preset = FromUtf8(preset_);
        if (listPresets_) {
            result_.action = ParsedCommandLine::Action::kListPresets;
            return result_;
        }
        if (const std::string extra = FirstExtra(); !extra.empty()) {
            return Fail(extra);
        }
        // A folder given as an empty string counts as missing too.
        if (source_.empty()) {
            return Fail("missing source folder");
        }
        if (destination_.empty()) {
            return Fail("missing destination folder");
        }
        o.sourceFolder = FromUtf8(source_);
        o.destinationFolder = FromUtf8(destination_);
        o.renameCommand = FromUtf8(rename_);
        // existing_ holds either the "0" set in Define or a row number from RowValidator, so stoul
        // has digits to read. The cast relies on the names standing in the enum's order: "rename"
        // gives 2.
        o.existing = static_cast<ExistingOutput>(std::stoul(existing_));
        // Without the option colour_ is still the word "keep", with it "0" or "1"; only "srgb"
        // gives "1".
        o.colourToSrgb = colour_ == "1";
        o.background = FromUtf8(background_);
        if (!shard_.empty()) {
            // An accepted --shard has passed ShardValidator, so there is a value to take.
            o.shard = *ShardOf(shard_);
        }
        // Notes the options that were typed, under their first long name: -f is entered as
        // "--format". ApplyOptions looks them up by that spelling. Options left at their defaults
        // have a count of 0, and the folders have no long name, so neither gets in.
        for (const CLI::Option* option : app_.get_options()) {
            if (option->count() > 0 && !option->get_lnames().empty()) {
                o.given.insert("--" + option->get_lnames().front());
            }
        }
        return Refuse(Conflict());
    }

    std::string Help() const { return app_.help(); }

  private:
    // The help lists the options in the order they are declared here. Defaults come from the
    // fields' own initial values or from the strings set just before an option; CLI11 writes only
    // what the user typed.
    void Define() {
        app_.formatter(std::make_shared<HelpFormatter>());
        app_.get_formatter()->column_width(26);
        app_.get_formatter()->label("OPTIONS", "options");
        // New options copy these defaults when they are added, so both lines must come before the
        // first add_option.
        app_.option_defaults()->group("Options");
        // As before: an option given twice takes its last value.
        app_.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        // Takes away CLI11's built-in help option, so that -h can be declared below as a plain
        // flag, in its place in the list, and be judged by Parse.
        app_.set_help_flag();
        // Unknown arguments are set aside instead of raising an error, which lets help and version
        // answer first and FirstExtra choose the words.
        app_.allow_extras();
        app_.footer(kFooter);
        CommandLine& o = result_.options;

        // The field receives the row in the format table, not a format constant; row 0 keeps each
        // file's format.
        Choice(app_.add_option("-f,--format", o.format, FormatHelp())->type_name("NAME"),
               FormatNames(), "-f");
        Choice(app_.add_option("-r,--resize", o.resizeType,
                               "none (default) | percent | exact | width | height | fit")
                   ->type_name("MODE"),
               kResizeNames, "-r");
        app_.add_option("--width", o.width, "the resize's width (default 100)")
            ->type_name("N")
            ->check(NumberValidator("--width"));
        app_.add_option("--height", o.height, "the resize's height (default 100)")
            ->type_name("N")
            ->check(NumberValidator("--height"));
        app_.add_option("--percent", o.percentage, "the resize's percentage (default 100)")
            ->type_name("N")
            ->check(NumberValidator("--percent"));
        Choice(app_.add_option("--filter", o.filter,
                               "how a resize samples the picture: nearest (default:\n"
                               "nearest neighbour, exact pixels, jagged when\n"
                               "reducing) | smooth (Lanczos 3; see Smooth below)")
                   ->type_name("NAME"),
               kFilterNames, "--filter");
        Choice(app_.add_option("-d,--depth", o.depth,
                               "bits per pixel: original (default) | 1 2 3 4 5 6 7 8 | 24")
                   ->type_name("D"),
               kDepthNames, "-d");
        app_.add_option("--quality", o.quality,
                        "1-100 for the lossy formats (JPEG, WebP, AVIF, HEIC,\n"
                        "JPEG XL); see Quality below")
            ->type_name("N")
            ->check(RangeValidator("--quality", 1, 100));
        Flag("--normalize", o.normalize, "stretch the histogram");
        Flag("--grayscale", o.grayScale, "grey levels only");
        Flag("--negative", o.negative, "invert the colours");
        Flag("--mirror", o.mirror, "mirror left to right");
        Flag("--flip", o.flip, "turn upside down");
        // Starts from the struct's own default, because Parse converts this string back whether or
        // not -n was given.
        rename_ = ToUtf8(o.renameCommand);
        app_.add_option("-n,--rename", rename_,
                        "output names, default \"{title}.{ext}\" (fields below)")
            ->type_name("TEMPLATE");
        Flag("-u,--uppercase", o.uppercase, "output names in capitals (A-Z)");
        Flag("-R,--recursive", o.recursive,
             "also every subfolder's files, into the same folders\n"
             "under DEST_FOLDER (created as needed)");
        // A row number and not "overwrite": the validator that turns names into rows sees only
        // typed values, and Parse reads this as a number.
        existing_ = "0";
        Choice(app_.add_option("--existing", existing_,
                               "an output that exists: overwrite (default) | skip |\n"
                               "rename (writes \"name (1).ext\", \"name (2).ext\" ...)")
                   ->type_name("WHAT"),
               kExistingNames, "--existing");
        Flag("--in-place", o.inPlace, "allow outputs to replace the files they come from");
        Flag("--dry-run", o.dryRun,
             "write nothing: print each file and the output it would\n"
             "write, named and numbered as a real run names them");
        Flag("--keep-dates", o.keepDates, "outputs take their source's modification time");
        Flag("--open", o.openDestination, "open the destination folder when the run ends");
        // The leading "!" makes the flag store false when given, so autoOrient stays true unless
        // the user types it. The option still counts as given under "--no-auto-orient", the name
        // used in ApplyOptions.
        app_.add_flag("!--no-auto-orient", o.autoOrient,
                      "keep the pixels as stored; by default a photo's EXIF\n"
                      "orientation turns them upright (and becomes 1)")
            ->disable_flag_override();
        // A name is enough here, unlike for existing_, because Parse only compares the string with
        // "1".
        colour_ = "keep";
        Choice(app_.add_option("--colour", colour_,
                               "keep (default: a colour profile goes with the picture\n"
                               "where the format carries one, and the pixels are\n"
                               "converted to sRGB where not) | srgb (every picture\n"
                               "converted to sRGB, written without a profile)")
                   ->type_name("WHAT"),
               kColourNames, "--colour");
        background_ = "white";
        app_.add_option("--background", background_,
                        "what transparent parts become in formats without\n"
                        "alpha (JPEG, PCX, PNM, ...): a name or #rrggbb\n"
                        "(default white)")
            ->type_name("COLOUR")
            ->check(ColourValidator("--background"));
        Flag("--strip", o.stripMetadata,
             "leave out the photos' EXIF, XMP and colour profiles\n"
             "(kept by default, with the size and thumbnail mended)");
        Flag("--strip-gps", o.stripLocation,
             "leave out only where a photo was taken: the EXIF GPS\n"
             "directory and XMP's GPS properties");
        app_.add_option("--preset", preset_,
                        "start from the settings of the desktop program's preset\n"
                        "NAME; the options given change them")
            ->type_name("NAME");
        Flag("--list-presets", listPresets_, "list the desktop program's presets and stop");
        app_.add_option("--report", o.reportPath,
                        "write one JSON line per file and a summary line to\n"
                        "FILE (- = standard output); see Report below")
            ->type_name("FILE");
        app_.add_option("--files-from", o.filesFrom,
                        "convert the files LIST names, one path a line\n"
                        "(- = standard input), in the list's order, each once:\n"
                        "relative to the current folder as find prints them\n"
                        "(else to SOURCE_FOLDER) or absolute; each must lie\n"
                        "inside SOURCE_FOLDER once links are resolved")
            ->type_name("LIST");
        Flag("-0,--null", o.nullSeparated,
             "the --files-from list's names end with NUL (find\n"
             "-print0), so they may hold new lines");
        app_.add_option("--shard", shard_,
                        "convert part K of N of the listing (0 <= K < N):\n"
                        "file i when i mod N = K")
            ->type_name("K/N")
            ->check(ShardValidator());
        Flag("-q,--quiet", o.quiet, "no progress display");
        app_.add_option("-j,--jobs", o.jobs,
                        "convert N files at once (default: PICTAVOR_JOBS, or one\n"
                        "per core this process may use); names, counters and\n"
                        "the order of the report are those of one at a time")
            ->type_name("N")
            ->check(RangeValidator("-j", 1, 256));
        // An ordinary flag: the rest of the line is still parsed, and a bad value elsewhere is
        // reported instead of the help.
        Flag("-h,--help", help_, "this text");
        Flag("--version", version_, "the program's version");
        // The empty group hides these three from the help, and Completions skips them by the same
        // sign.
        app_.add_option("--complete", complete_)->group("");
        // Names without dashes make positional arguments. They are filled in the order declared,
        // so the source must come before the destination; a third folder ends up among the extras.
        app_.add_option("SOURCE_FOLDER", source_)->group("");
        app_.add_option("DEST_FOLDER", destination_)->group("");
    }

    // An option that takes one of `names`, stored as the name's row.
    void Choice(CLI::Option* option, Names names, std::string display) {
        // transform, unlike check, lets the validator replace the typed name with its row. The
        // names are also kept under the option's pointer, so that Completions can list them by
        // name.
        option->transform(RowValidator(names, std::move(display)));
        choices_[option] = names;
    }

    // The answer to --complete: the names of the options the help shows, or
    // the values an option takes.
    std::string Completions() const {
        std::string words;
        // The word "options" asks for the option names; anything else is taken as the name of an
        // option, short or long. Each answer stands on a line of its own, so "--filter" gives
        // "nearest" and "smooth".
        if (complete_ == "options") {
            for (const CLI::Option* option : app_.get_options()) {
                if (!option->get_group().empty()) {
                    for (const std::string& name : option->get_snames()) {
                        words += "-" + name + "\n";
                    }
                    for (const std::string& name : option->get_lnames()) {
                        words += "--" + name + "\n";
                    }
                }
            }
            return words;
        }
        const CLI::Option* option = app_.get_option_no_throw(complete_);
        // An unknown option, or one that takes free text or a number, gives an empty answer and no
        // error.
        if (const auto it = choices_.find(option); option != nullptr && it != choices_.end()) {
            for (std::string_view name : it->second) {
                words += std::string(name) + "\n";
            }
        }
        return words;
    }

    void Flag(const std::string& names, bool& target, const std::string& description) {
        // With the override disabled, "--flip=false" is an error, which MessageOf rewords as
        // "takes no value".
        app_.add_flag(names, target, description)->disable_flag_override();
    }

    ParsedCommandLine Fail(std::string error) {
        // The rest of result_ stays as far as it was filled in, so callers must look at the action
        // before they use the options.
        result_.action = ParsedCommandLine::Action::kUsageError;
        result_.error = std::move(error);
        return result_;
    }

    // An empty text means no conflict, and the finished result goes out unchanged.
    ParsedCommandLine Refuse(const std::string& conflict) {
        return conflict.empty() ? result_ : Fail(conflict);
    }

    // Options that each work but not together.
    std::string Conflict() const {
        const CommandLine& o = result_.options;
        if (!o.filesFrom.empty() && o.recursive) {
            return "--files-from cannot be used with -R: the list names the files";
        }
        if (o.nullSeparated && o.filesFrom.empty()) {
            return "-0 goes with --files-from";
        }
        return {};
    }

    // The option as the user reads it in the help: its short name when it
    // has one.
    std::string Display(const std::string& name) const {
        // Accepts any spelling CLI11 knows: "--format" comes back as "-f", "--width" as itself. A
        // name that is not found is returned as it came, so the message still names something.
        const CLI::Option* option = app_.get_option_no_throw(name);
        if (option == nullptr) {
            return name;
        }
        return option->get_snames().empty() ? "--" + option->get_lnames().front()
                                            : "-" + option->get_snames().front();
    }

    std::string MessageOf(const CLI::ParseError& error) const {
        const std::string text = error.what();
        if (error.get_name() == "ValidationError") {
            // Cuts at the first ": " only, since the validators' own text may contain another one,
            // as the --shard message does.
            const std::size_t colon = text.find(": ");
            return colon == std::string::npos ? text : text.substr(colon + 2);
        }
        if (const std::size_t end = text.find(" was given a disallowed flag override");
            end != std::string::npos) {
            // CLI11's text starts with the option's name without dashes, so they are put back
            // before the lookup: "uppercase" becomes "--uppercase" and is shown as "-u".
            return "option '" + Display("--" + text.substr(0, end)) + "' takes no value";
        }
        if (error.get_name() == "ArgumentMismatch" && text.find(" missing") != std::string::npos) {
            // Here the name ends at the colon and has its dashes already: for --format the user
            // reads "option '-f' needs a value".
            return "option '" + Display(text.substr(0, text.find(':'))) + "' needs a value";
        }
        return text;
    }

    // Unknown options, or a third folder. Whatever follows "--" is a folder.
    std::string FirstExtra() const {
        // Reports just the first argument left over. "--" itself is passed over once; after it
        // even "-x" counts as a folder too many. A lone "-" is an argument and not an option, and
        // "--foo=3" is reported as '--foo'.
        bool optionsEnded = false;
        for (const std::string& extra : app_.remaining()) {
            if (!optionsEnded && extra == "--") {
                optionsEnded = true;
            } else if (!optionsEnded && extra.size() > 1 && extra[0] == '-') {
                return "unknown option '" + extra.substr(0, extra.find('=')) + "'";
            } else {
                return "unexpected argument '" + extra + "'";
            }
        }
        return {};
    }

    CLI::App app_;
    ParsedCommandLine result_;
    // Strings for values that need a conversion before they fit the CommandLine; Parse does it
    // once CLI11 has succeeded. They hold UTF-8 text, except existing_ and colour_, which hold a
    // row number once their option is typed.
    std::string source_;
    std::string destination_;
    std::string rename_;
    std::string existing_;
    std::string colour_;
    std::string background_;
    std::string shard_;
    std::string preset_;
    // What --complete asks about: "options" or an option's name. Empty means that no completion
    // was asked for.
    std::string complete_;
    // The names each choice option takes, for --complete.
    std::map<const CLI::Option*, Names> choices_;
    bool listPresets_ = false;
    bool help_ = false;
    bool version_ = false;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    // A new Parser for each call, so nothing typed in an earlier call is left in its members.
    return Parser().Parse(arguments);
}

void ApplyToSettings(const CommandLine& o, SettingValues& settings) {
    // The catalogue goes in first, so that the options' values are written over it and not the
    // other way round.
    EnterCatalogue(settings);
    ApplyOptions(o, settings);
}

void ApplyOptions(const CommandLine& o, SettingValues& settings) {
    // Without a preset every value is written, defaults included. With one, only typed options
    // are: a preset with "-f png" changes the format and leaves the preset's width, depth and the
    // rest as they were.
    const auto given = [&o](const char* option) {
        return o.preset.empty() || o.given.contains(option);
    };
    // Written even with a preset, since the folders are always required on the command line.
    settings.Text(setting::kSourcePath, o.sourceFolder);
    settings.Text(setting::kDestPath, o.destinationFolder);
    // The names must equal the first long name declared in Define, because the given set holds
    // that spelling. A name that differs would work without a preset, but be ignored with one.
    const struct {
        const char* option;
        std::u16string_view setting;
        std::uint32_t value;
    } numbers[] = {
        {"--format", setting::kFormat, o.format},
        {"--resize", setting::kResizeType, o.resizeType},
        {"--width", setting::kWidth, o.width},
        {"--height", setting::kHeight, o.height},
        {"--percent", setting::kPercentage, o.percentage},
        {"--depth", setting::kBpp, o.depth},
        {"--filter", setting::kResizeFilter, o.filter},
        {"--existing", setting::kExistingFiles, static_cast<std::uint32_t>(o.existing)},
    };
    for (const auto& number : numbers) {
        if (given(number.option)) {
            settings.Number(number.setting, number.value);
        }
    }
    // Two settings say the opposite of their option and are negated: --strip sets kKeepMetadata to
    // false, and --no-auto-orient, which makes autoOrient false, sets kKeepStoredOrientation to
    // true.
    const struct {
        const char* option;
        std::u16string_view setting;
        bool value;
    } flags[] = {
        {"--normalize", setting::kNormalize, o.normalize},
        {"--grayscale", setting::kGrayScale, o.grayScale},
        {"--negative", setting::kNegative, o.negative},
        {"--mirror", setting::kMirror, o.mirror},
        {"--flip", setting::kFlip, o.flip},
        {"--uppercase", setting::kFileNameUppercase, o.uppercase},
        {"--open", setting::kNavigateAfterConversion, o.openDestination},
        {"--recursive", setting::kReadFromSubfolders, o.recursive},
        {"--no-auto-orient", setting::kKeepStoredOrientation, !o.autoOrient},
        {"--colour", setting::kColourToSrgb, o.colourToSrgb},
        {"--strip", setting::kKeepMetadata, !o.stripMetadata},
        {"--strip-gps", setting::kRemoveLocation, o.stripLocation},
    };
    for (const auto& flag : flags) {
        if (given(flag.option)) {
            settings.Flag(flag.setting, flag.value);
        }
    }
    if (given("--rename")) {
        settings.Text(setting::kRenameCommand, o.renameCommand);
    }
    if (given("--background")) {
        settings.Text(setting::kBackgroundColour, o.background);
    }
    if (given("--quality")) {
        // One option, but a setting for each format with a quality: "--quality 80" writes 80 to
        // all of them, whatever the output format.
        for (const std::uint32_t format : FormatsWithQuality()) {
            settings.Number(QualitySettingOf(format), static_cast<std::uint32_t>(o.quality));
        }
    }
    // The command line always recreates the tree it lists.
    settings.Flag(setting::kSaveFolderStructure, true);
}

std::string UsageText() {
    // Builds the declarations afresh without parsing anything, so the text does not depend on what
    // was typed.
    return Parser().Help();
}

}  // namespace pictavor
