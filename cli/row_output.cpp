#include "cli/row_output.h"

#include "cli/checked_output.h"
#include "core/text/ascii.h"
#include "core/text/codepage.h"

namespace velmora::cli {

bool takeRowOutputOption(const std::vector<std::string>& args, std::size_t& i, RowOutputOptions& options,
                         std::string& error) {
    const std::string& arg = args[i];
    if (arg != "--format" && arg != "--encoding") return false;
    if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return true;
    }
    const std::string& value = args[++i];
    if (arg == "--format") {
        if (value == "tsv")
            options.format = OutputFormat::Tsv;
        else if (value == "json")
            options.format = OutputFormat::Json;
        else
            error = "unknown format '" + value + "' (tsv or json)";
    } else {
        if (value == "utf8")
            options.encoding = CellEncoding::Utf8;
        else if (value == "gbk")
            options.encoding = CellEncoding::Gbk;
        else
            error = "unknown encoding '" + value + "' (utf8 or gbk)";
    }
    return true;
}

namespace {

void appendHexEscape(std::string& out, unsigned char c) {
    out += "\\x";
    appendHexByte(out, c);
}

// A single byte of 0x80 or more that is no character of its own (all but
// the euro sign): the conversion reads it as U+FFFD.
bool isStrayByte(std::string_view character) {
    return character.size() == 1 && gbkToUtf8Marking(character) == "\xEF\xBF\xBD";
}

}  // namespace

std::string escapeTsvCell(std::string_view gbkCell, CellEncoding encoding) {
    std::string out;
    out.reserve(gbkCell.size());
    // In UTF-8, a run of characters of 0x80 or more is converted in one
    // piece; it ends after a whole character, so the conversion reads the
    // same characters in it as the walk below.
    std::size_t runStart = 0, runEnd = 0;
    auto flushRun = [&] {
        if (runEnd > runStart) out += gbkToUtf8Marking(gbkCell.substr(runStart, runEnd - runStart));
        runStart = runEnd;
    };
    for (std::size_t pos = 0; pos < gbkCell.size(); ++pos) {
        const auto c = static_cast<unsigned char>(gbkCell[pos]);
        if (c >= 0x80) {
            // Characters are taken where the conversion takes them, so a
            // reader that walks the GBK line the same way finds the same
            // pairs, and a lead byte before a TAB or LF never takes the
            // separator with it.
            const std::size_t length = gbkConvertedCharLength(gbkCell, pos);
            const std::string_view character = gbkCell.substr(pos, length);
            if (encoding == CellEncoding::Utf8) {
                if (runEnd != pos) runStart = pos;
                runEnd = pos + length;
            } else if (isStrayByte(character)) {
                appendHexEscape(out, c);
            } else {
                out += character;  // a pair, or the euro sign
            }
            pos += length - 1;
            continue;
        }
        flushRun();
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                // Other control bytes (vertical tab, form feed, the
                // separators 0x1C-0x1E) end a line for some readers.
                if (c < 0x20 || c == 0x7F)
                    appendHexEscape(out, c);
                else
                    out.push_back(static_cast<char>(c));
        }
    }
    flushRun();
    return out;
}

std::string tsvLine(const NamedCells& cells, CellEncoding encoding) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i != 0) line.push_back('\t');
        line += escapeTsvCell(cells[i].second, encoding);
    }
    return line + "\n";
}

void JsonArrayStream::begin() {
    write("[");
}

void JsonArrayStream::add(const std::string& object) {
    write((count_++ == 0 ? "\n  " : ",\n  ") + object);
}

void JsonArrayStream::end() {
    write(count_ == 0 ? "]\n" : "\n]\n");
}

void JsonArrayStream::write(const std::string& text) {
    writeOutput(out_, text);
}

}  // namespace velmora::cli
