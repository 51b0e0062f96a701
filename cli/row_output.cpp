#include "cli/row_output.h"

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

Text escapeTsvCell(std::string_view gbkCell) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text out;
    out.reserve(gbkCell.size());
    for (std::size_t pos = 0; pos < gbkCell.size(); ++pos) {
        const auto c = static_cast<unsigned char>(gbkCell[pos]);
        if (c >= 0x80) {
            // A whole double-byte character as it is (its second byte may
            // be 0x5C); a byte that starts none becomes "?", and a lead
            // byte before a TAB or LF never takes the separator with it.
            // The euro sign, a single byte, stays itself. Pairs are taken
            // where the conversion takes them, so converting the cell can
            // never split one differently and leave a forged escape.
            const std::size_t length = gbkConvertedCharLength(gbkCell, pos);
            out +=
                length == 2 ? Text(gbkCell.substr(pos, 2)) : utf16ToGbk(gbkToUtf16(gbkCell.substr(pos, 1)));
            pos += length - 1;
            continue;
        }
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
                if (c < 0x20 || c == 0x7F) {
                    // Other control bytes (vertical tab, form feed, the
                    // separators 0x1C-0x1E) end a line for some readers.
                    out += "\\x";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0x0F]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out;
}

std::string tsvLine(const NamedCells& cells, CellEncoding encoding) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i != 0) line.push_back('\t');
        Text cell = escapeTsvCell(cells[i].second);
        line += encoding == CellEncoding::Utf8 ? gbkToUtf8(cell) : cell;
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
    std::fwrite(text.data(), 1, text.size(), out_);
}

}  // namespace velmora::cli
