// A strict JSON reader (RFC 8259) for checking what the row writer prints:
// it accepts a document only when the whole text is one well-formed value
// and its strings are well-formed UTF-8 with valid escapes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/text/codepage.h"
#include "fuzz/fuzz_support.h"

namespace velmora::fuzz {

// Declared ahead so that JsonArray and JsonObject can name it before its definition; the variant
// below then holds them only through shared_ptr.
struct JsonValue;
using JsonArray = std::vector<JsonValue>;
// Members in document order (the writer's key order is part of its output).
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

// Arrays and objects sit behind shared_ptr, so copying a JsonValue shares its nested containers
// rather than duplicating them.
struct JsonValue {
    // null, boolean, number, string, array, object
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>,
                 std::shared_ptr<JsonObject>>
        value;
};

class JsonReader {
public:
    // Reads one value from depth 0, skips trailing whitespace, and refuses unless every byte is
    // used. So "1 2", "{}x" and "nulls" all give nothing, and so does an empty text, because
    // readValue finds no byte.
    static std::optional<JsonValue> read(std::string_view text) {
        JsonReader reader(text);
        std::optional<JsonValue> value = reader.readValue(0);
        reader.skipSpace();
        if (!value || reader.pos_ != text.size()) return std::nullopt;
        return value;
    }

private:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // Caps the recursion so that deeply nested input fails instead of using up the stack: a value
    // inside more than 64 containers is refused.
    static constexpr int kMaxDepth = 64;

    void skipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    // Whitespace before c is used up even when c is not there; every caller either fails at once
    // or skips space again, so this loses nothing.
    bool take(char c) {
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool takeWord(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // Anything that is not a string, container or literal falls to readNumber, which refuses any
    // first byte other than '-' or a digit.
    std::optional<JsonValue> readValue(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        skipSpace();
        if (pos_ >= text_.size()) return std::nullopt;
        char c = text_[pos_];
        if (c == '"') {
            std::optional<std::string> s = readString();
            if (!s) return std::nullopt;
            return JsonValue{std::move(*s)};
        }
        if (c == '[') return readArray(depth);
        if (c == '{') return readObject(depth);
        if (takeWord("null")) return JsonValue{nullptr};
        if (takeWord("true")) return JsonValue{true};
        if (takeWord("false")) return JsonValue{false};
        return readNumber();
    }

    // The caller has seen '['. A trailing comma fails: in "[1,]" the ']' reaches readNumber and is
    // refused.
    std::optional<JsonValue> readArray(int depth) {
        ++pos_;
        auto array = std::make_shared<JsonArray>();
        if (take(']')) return JsonValue{array};
        do {
            std::optional<JsonValue> item = readValue(depth + 1);
            if (!item) return std::nullopt;
            array->push_back(std::move(*item));
        } while (take(','));
        if (!take(']')) return std::nullopt;
        return JsonValue{array};
    }

    std::optional<JsonValue> readObject(int depth) {
        ++pos_;
        auto object = std::make_shared<JsonObject>();
        if (take('}')) return JsonValue{object};
        do {
            skipSpace();
            // Keys are read directly as strings rather than through readValue, so "{1:2}" is
            // refused.
            if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
            std::optional<std::string> key = readString();
            if (!key || !take(':')) return std::nullopt;
            std::optional<JsonValue> item = readValue(depth + 1);
            if (!item) return std::nullopt;
            // A repeated key is kept twice, in document order, and is not merged.
            object->emplace_back(std::move(*key), std::move(*item));
        } while (take(','));
        if (!take('}')) return std::nullopt;
        return JsonValue{object};
    }

    // Follows the JSON number grammar: a leading zero ends the integer part, so in "01" only "0"
    // is read and the "1" then fails the caller's next check. Inputs such as "-", "1." and ".5"
    // are refused.
    std::optional<JsonValue> readNumber() {
        std::size_t start = pos_;
        auto digits = [&] {
            std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ > from;
        };
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '0')
            ++pos_;
        else if (!digits())
            return std::nullopt;
        // The comma expression steps past the '.', and at least one digit must then follow.
        if (pos_ < text_.size() && text_[pos_] == '.' && (++pos_, !digits())) return std::nullopt;
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!digits()) return std::nullopt;
        }
        return JsonValue{std::stod(std::string(text_.substr(start, pos_ - start)))};
    }

    // Takes exactly four hex digits in either case and always advances pos_; for example "00e9"
    // gives 0xE9.
    std::optional<unsigned> readHex4() {
        if (pos_ + 4 > text_.size()) return std::nullopt;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return value;
    }

    // A string literal, its escapes undone; the raw bytes must be UTF-8
    // without control characters, and \u escapes must pair surrogates.
    std::optional<std::string> readString() {
        ++pos_;
        std::string raw;  // bytes between escapes, checked as UTF-8 as a whole
        std::string out;
        // Each run of plain bytes is checked as a whole, so a UTF-8 sequence broken by an escape
        // in its middle fails.
        auto flushRaw = [&] {
            if (!isValidUtf8(raw)) return false;
            out += raw;
            raw.clear();
            return true;
        };
        while (pos_ < text_.size()) {
            auto c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') {
                if (!flushRaw()) return std::nullopt;
                return out;
            }
            // JSON forbids raw bytes below 0x20 inside strings; 0x7F is allowed through.
            if (c < 0x20) return std::nullopt;
            if (c != '\\') {
                raw.push_back(static_cast<char>(c));
                continue;
            }
            if (!flushRaw() || pos_ >= text_.size()) return std::nullopt;
            char e = text_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::optional<unsigned> unit = readHex4();
                    if (!unit) return std::nullopt;
                    std::u16string units(1, static_cast<char16_t>(*unit));
                    // A low surrogate with no high one before it is refused.
                    if (*unit >= 0xDC00 && *unit <= 0xDFFF) return std::nullopt;
                    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                        if (!takeWord("\\u")) return std::nullopt;
                        std::optional<unsigned> low = readHex4();
                        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                        units.push_back(static_cast<char16_t>(*low));
                    }
                    out += utf16ToUtf8(units);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        // The text ended before any closing quote was found.
        return std::nullopt;
    }

    // The reader does not own the text; read keeps the reader local, so the text outlives it.
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace velmora::fuzz
