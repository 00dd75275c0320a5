/*
 * Keeps keys and values in memory in a case-insensitive order and converts them to and from the
 * text of a registry export. Reading runs from bytes through DecodeText and SplitLines to
 * HiveParser, which applies the section and value lines to a hive and gives up on the first bad
 * one. Writing walks the sorted keys and picks for each value the most readable form that reads
 * back to the same bytes. Names are checked as they enter a hive, so the writer can emit paths
 * without escaping. Ancestors of a key are not stored; they exist through the keys below them.
 */
#include "platform/registry_hive.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"

namespace pictavor {

namespace {

constexpr std::u16string_view kHeader = u"Windows Registry Editor Version 5.00";
constexpr char16_t kSeparator = u'\\';

// Folds only a to z, so names that differ in the case of any other letter stay distinct.
char16_t FoldCase(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (FoldCase(text[i]) != FoldCase(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Texts the file carries literally: no line breaks or NULs, and nothing that
// UTF-8 would change (unpaired surrogates other than the escaped bytes).
bool CarriesLiterally(std::u16string_view text) {
    // The length is given because the set contains a NUL, which would otherwise end the literal
    // early.
    if (text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos) {
        return false;
    }
    return FromUtf8(ToUtf8(text)) == text;
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// 1 to `max_digits` hex digits and nothing else.
std::optional<std::uint32_t> ParseHexNumber(std::u16string_view text, std::size_t max_digits) {
    if (text.empty() || text.size() > max_digits) {
        return std::nullopt;
    }
    // Eight digits, the largest limit used, just fill 32 bits, so the shifts lose nothing. "1f"
    // gives 1 * 16 + 15 = 31.
    std::uint32_t value = 0;
    for (char16_t c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// "aa,bb,..." with blanks allowed around each byte; empty text is no bytes.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    if (Trim(text).empty()) {
        return bytes;
    }
    while (true) {
        const std::size_t comma = text.find(u',');
        // Without a comma, substr takes the rest. A trailing comma leaves an empty last piece,
        // which fails: "0a,ff" gives 10 and 255, but "0a," is rejected.
        const auto byte = ParseHexNumber(Trim(text.substr(0, comma)), 2);
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(*byte));
        if (comma == std::u16string_view::npos) {
            return bytes;
        }
        text.remove_prefix(comma + 1);
    }
}

// Little-endian UTF-16 with a closing NUL, the layout QuotableText expects: "A" becomes 41 00 00
// 00.
std::vector<std::uint8_t> TextBytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * (text.size() + 1));
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Reads a quoted text starting at text[0] == '"'; only \\ and \" are escapes.
// On success `text` is left after the closing quote.
std::optional<std::u16string> ParseQuoted(std::u16string_view& text) {
    std::u16string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'"') {
            text.remove_prefix(i + 1);
            return out;
        }
        // The character after a backslash is taken as it is, so \" does not end the text; a
        // backslash before any other character fails the whole text.
        if (c == u'\\') {
            if (i + 1 >= text.size() || (text[i + 1] != u'\\' && text[i + 1] != u'"')) {
                return std::nullopt;
            }
            ++i;
        }
        out.push_back(text[i]);
    }
    return std::nullopt;
}

// A leading FF FE marks little-endian UTF-16, where an odd byte count cannot be right and fails.
// Anything else is read as UTF-8, with an optional byte order mark dropped so that it does not
// spoil the header match.
std::optional<std::u16string> DecodeText(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        if (bytes.size() % 2 != 0) {
            return std::nullopt;
        }
        std::u16string text;
        text.reserve(bytes.size() / 2 - 1);
        for (std::size_t i = 2; i < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
        return text;
    }
    std::string_view utf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (utf8.starts_with("\xEF\xBB\xBF")) {
        utf8.remove_prefix(3);
    }
    return FromUtf8(utf8);
}

// The lines are views into the characters behind `text`, which must outlive them. Both "\n" and
// "\r\n" end a line, and a final line break adds no empty line.
std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(u'\n');
        std::u16string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == u'\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::u16string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Good for one Parse call, which moves the hive out. Parse and JoinContinuations share next_, so
// lines taken up by a byte list are not parsed again as values.
class HiveParser {
  public:
    explicit HiveParser(std::vector<std::u16string_view> lines) : lines_(std::move(lines)) {}

    std::optional<RegistryHive> Parse() {
        // An empty file has no first line and so fails like one with a wrong header.
        if (lines_.empty() || Trim(lines_[0]) != kHeader) {
            return std::nullopt;
        }
        for (next_ = 1; next_ < lines_.size();) {
            const std::u16string_view line = Trim(lines_[next_++]);
            if (line.empty() || line.front() == u';') {
                continue;
            }
            const bool ok = line.front() == u'[' ? ParseSection(line) : ParseValue(line);
            if (!ok) {
                return std::nullopt;
            }
        }
        return std::move(hive_);
    }

  private:
    bool ParseSection(std::u16string_view line) {
        if (line.size() < 2 || line.back() != u']') {
            return false;
        }
        std::u16string_view path = line.substr(1, line.size() - 2);
        // After a "[-path]" section no key is current, so a value line that follows it fails the
        // parse.
        current_.reset();
        if (!path.empty() && path.front() == u'-') {
            path.remove_prefix(1);
            if (!IsStorableKeyPath(path)) {
                return false;
            }
            hive_.DeleteKey(path);
            return true;
        }
        // A section that appears twice adds to the same key, as CreateKey leaves an existing one
        // alone.
        if (!hive_.CreateKey(path)) {
            return false;
        }
        current_ = std::u16string(path);
        return true;
    }

    bool ParseValue(std::u16string_view line) {
        if (!current_) {
            return false;
        }
        std::u16string name;
        if (line.front() == u'@') {
            line.remove_prefix(1);
        } else if (line.front() == u'"') {
            auto quoted = ParseQuoted(line);
            if (!quoted || !IsStorableValueName(*quoted)) {
                return false;
            }
            name = std::move(*quoted);
        } else {
            return false;
        }
        line = Trim(line);
        if (line.empty() || line.front() != u'=') {
            return false;
        }
        line = Trim(line.substr(1));
        if (line == u"-") {
            hive_.DeleteValue(*current_, name);
            return true;
        }
        auto value = ParseData(line);
        return value && hive_.SetValue(*current_, name, std::move(*value));
    }

    std::optional<RegistryValue> ParseData(std::u16string_view data) {
        if (!data.empty() && data.front() == u'"') {
            auto text = ParseQuoted(data);
            if (!text || !Trim(data).empty()) {
                return std::nullopt;
            }
            return RegistryValue{registry_type::kText, TextBytes(*text)};
        }
        if (StartsWithFolded(data, u"dword:")) {
            const auto number = ParseHexNumber(data.substr(6), 8);
            if (!number) {
                return std::nullopt;
            }
            std::vector<std::uint8_t> bytes(4);
            for (int i = 0; i < 4; ++i) {
                // Stored lowest byte first: "dword:0000001f" becomes 1f 00 00 00.
                bytes[i] = static_cast<std::uint8_t>(*number >> (8 * i));
            }
            return RegistryValue{registry_type::kDword, std::move(bytes)};
        }
        std::uint32_t type = registry_type::kBinary;
        if (StartsWithFolded(data, u"hex:")) {
            data.remove_prefix(4);
        } else if (StartsWithFolded(data, u"hex(")) {
            const std::size_t close = data.find(u"):");
            if (close == std::u16string_view::npos) {
                return std::nullopt;
            }
            // In "hex(b):01" the closing mark is at 5, so one digit is read from position 4 and
            // the list starts at 7.
            const auto code = ParseHexNumber(data.substr(4, close - 4), 8);
            if (!code) {
                return std::nullopt;
            }
            type = *code;
            data.remove_prefix(close + 2);
        } else {
            return std::nullopt;
        }
        auto bytes = ParseHexBytes(JoinContinuations(data));
        if (!bytes) {
            return std::nullopt;
        }
        return RegistryValue{type, std::move(*bytes)};
    }

    // A byte list ending in a backslash goes on in the next line. A list that
    // the file ends in the middle of is left as it is and fails as a list.
    std::u16string JoinContinuations(std::u16string_view first) {
        std::u16string joined(first);
        // "01,\" followed by "  02" is joined to "01,02". Continuation lines are not looked at
        // here, so a comment line among them ends up in the list and fails it.
        while (!joined.empty() && joined.back() == u'\\') {
            joined.pop_back();
            if (next_ >= lines_.size()) {
                joined.push_back(u'\\');
                break;
            }
            joined.append(Trim(lines_[next_++]));
        }
        return joined;
    }

    std::vector<std::u16string_view> lines_;
    std::size_t next_ = 0;
    std::optional<std::u16string> current_;
    RegistryHive hive_;
};

void AppendQuoted(std::string& out, std::u16string_view text) {
    out.push_back('"');
    for (char c : ToUtf8(text)) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

// The text of a REG_SZ when the quoted form gives back exactly its bytes:
// an even count ending in one NUL, with no other NUL inside.
std::optional<std::u16string> QuotableText(const RegistryValue& value) {
    const auto& data = value.data;
    if (value.type != registry_type::kText || data.size() < 2 || data.size() % 2 != 0 ||
        data[data.size() - 1] != 0 || data[data.size() - 2] != 0) {
        return std::nullopt;
    }
    std::u16string text;
    for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    // A line break inside would split the line in the file, so such a text is written as hex bytes
    // instead.
    if (!CarriesLiterally(text)) {
        return std::nullopt;
    }
    return text;
}

// `column` is where the list starts. Wrapping happens only after a comma, so the last byte never
// gets a continuation mark. After `"Data"=hex:` the column is 11, and each byte with its comma
// adds 3, so 22 bytes reach 77 and wrap. Continuation lines start at column 2 and take up to 25
// bytes (2 + 75 = 77).
void AppendHexBytes(std::string& out, std::size_t column, const std::vector<std::uint8_t>& bytes) {
    // Long lists are wrapped near 80 columns, as registry exports do.
    constexpr std::size_t kWrapColumn = 76;
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out.append(digits);
        column += 2;
        if (i + 1 < bytes.size()) {
            out.push_back(',');
            ++column;
            if (column >= kWrapColumn) {
                out.append("\\\n  ");
                column = 2;
            }
        }
    }
}

void AppendValue(std::string& out, std::u16string_view name, const RegistryValue& value) {
    const std::size_t line_start = out.size();
    if (name.empty()) {
        out.push_back('@');
    } else {
        AppendQuoted(out, name);
    }
    out.push_back('=');
    // The forms are tried from most to least readable. A text or number whose bytes do not fit its
    // form falls through to hex with its type code, so type and bytes both survive.
    if (auto text = QuotableText(value)) {
        AppendQuoted(out, *text);
    } else if (value.type == registry_type::kDword && value.data.size() == 4) {
        char digits[16];
        // The top byte is widened first, as a value of 0x80 or more shifted by 24 does not fit a
        // signed int.
        const std::uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                     (static_cast<std::uint32_t>(value.data[3]) << 24);
        std::snprintf(digits, sizeof digits, "dword:%08x", number);
        out.append(digits);
    } else {
        char prefix[24];
        if (value.type == registry_type::kBinary) {
            std::snprintf(prefix, sizeof prefix, "hex:");
        } else {
            std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        }
        out.append(prefix);
        AppendHexBytes(out, out.size() - line_start, value.data);
    }
    out.push_back('\n');
}

}  // namespace

// Names equal but for the case of A to Z are not less either way, so "Run" and "RUN" are one key.
// A name sorts before any longer name that starts with it.
bool RegistryNameLess::operator()(std::u16string_view a, std::u16string_view b) const {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t fa = FoldCase(a[i]);
        const char16_t fb = FoldCase(b[i]);
        if (fa != fb) {
            return fa < fb;
        }
    }
    return a.size() < b.size();
}

bool IsStorableKeyPath(std::u16string_view path) {
    // A path starting with - would be read back as a deletion section.
    if (path.empty() || path.front() == u'-' || !CarriesLiterally(path)) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find(kSeparator, start);
        // The first test catches a leading or doubled separator, the second a trailing one: "a\"
        // gives end 1, then start 2, which is its size.
        if (end == start || start == path.size()) {
            return false;  // an empty component
        }
        if (end == std::u16string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

bool IsStorableValueName(std::u16string_view name) {
    return CarriesLiterally(name);
}

bool RegistryHive::KeyExists(std::u16string_view path) const {
    if (keys_.contains(path)) {
        return true;
    }
    // A key also exists when one lies below it: with only "A\B\C" stored, "A\B" is found. The
    // separator in the prefix keeps "A\Bc" from counting as below "A\B".
    std::u16string prefix(path);
    prefix.push_back(kSeparator);
    const auto below = keys_.lower_bound(prefix);
    return below != keys_.end() && StartsWithFolded(below->first, prefix);
}

bool RegistryHive::CreateKey(std::u16string_view path) {
    if (!IsStorableKeyPath(path)) {
        return false;
    }
    // An existing key keeps its values and the spelling it was first given.
    if (!keys_.contains(path)) {
        keys_.emplace(std::u16string(path), Values{});
    }
    return true;
}

void RegistryHive::DeleteKey(std::u16string_view path) {
    if (const auto it = keys_.find(path); it != keys_.end()) {
        keys_.erase(it);
    }
    // The keys below need their own search, since others can sort between them and the key: "A-B"
    // comes after "A" but before "A\C".
    std::u16string prefix(path);
    prefix.push_back(kSeparator);
    auto it = keys_.lower_bound(prefix);
    while (it != keys_.end() && StartsWithFolded(it->first, prefix)) {
        it = keys_.erase(it);
    }
}

std::vector<std::u16string> RegistryHive::SubKeyNames(std::u16string_view path) const {
    std::u16string prefix(path);
    prefix.push_back(kSeparator);
    std::vector<std::u16string> names;
    for (auto it = keys_.lower_bound(prefix);
         it != keys_.end() && StartsWithFolded(it->first, prefix); ++it) {
        const std::u16string_view below = std::u16string_view(it->first).substr(prefix.size());
        const std::u16string_view name = below.substr(0, below.find(kSeparator));
        // Keys below one name sort together, so a repeat is always the last one.
        if (names.empty() || RegistryNameLess()(names.back(), name)) {
            names.emplace_back(name);
        }
    }
    return names;
}

// The result points into the hive and must not be used once that value is deleted or the hive is
// gone. A key that exists only through keys below it has no values and gives null.
const RegistryValue* RegistryHive::FindValue(std::u16string_view path,
                                             std::u16string_view name) const {
    const auto key = keys_.find(path);
    if (key == keys_.end()) {
        return nullptr;
    }
    const auto value = key->second.find(name);
    return value == key->second.end() ? nullptr : &value->second;
}

bool RegistryHive::SetValue(std::u16string_view path, std::u16string_view name,
                            RegistryValue value) {
    // The name is checked first so that a bad one does not leave a new empty key behind. Once
    // CreateKey succeeds, the find below cannot miss.
    if (!IsStorableValueName(name) || !CreateKey(path)) {
        return false;
    }
    auto& values = keys_.find(path)->second;
    if (const auto it = values.find(name); it != values.end()) {
        it->second = std::move(value);
    } else {
        values.emplace(std::u16string(name), std::move(value));
    }
    return true;
}

// The key stays even when its last value goes.
void RegistryHive::DeleteValue(std::u16string_view path, std::u16string_view name) {
    if (const auto key = keys_.find(path); key != keys_.end()) {
        if (const auto value = key->second.find(name); value != key->second.end()) {
            key->second.erase(value);
        }
    }
}

std::optional<RegistryHive> ParseRegistryHive(std::span<const std::uint8_t> bytes) {
    const auto text = DecodeText(bytes);
    if (!text) {
        return std::nullopt;
    }
    return HiveParser(SplitLines(*text)).Parse();
}

// Each key gets a section even without values, so that empty keys survive a round trip. The text
// is UTF-8 with no byte order mark, which DecodeText accepts.
std::string SerializeRegistryHive(const RegistryHive& hive) {
    std::string out = ToUtf8(kHeader);
    out.push_back('\n');
    for (const auto& [path, values] : hive.keys()) {
        out.append("\n[");
        out.append(ToUtf8(path));
        out.append("]\n");
        for (const auto& [name, value] : values) {
            AppendValue(out, name, value);
        }
    }
    out.push_back('\n');
    return out;
}

}  // namespace pictavor
