// The TSV row writer: whatever bytes a page puts in a cell, each row is
// one line of exactly four cells, in GBK and in UTF-8. A reader that
// undoes the escapes of a GBK line gets each cell's bytes back exactly (a
// byte that starts no GBK character is \xHH); of a UTF-8 line, the cell's
// characters with U+FFFD for each such byte. The GBK line holds only whole
// GBK characters, so no reader can pair a byte of it with a backslash and
// so see an escape the page never wrote.
//
// Input: cells separated by NUL, four to a row.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/row_output.h"
#include "core/text/codepage.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/row_cells.h"

using namespace velmora;
using velmora::fuzz::hexValue;
using velmora::fuzz::require;

namespace {

// Undoes \\ \t \r \n and \xHH. In GBK a pair that is a GBK character is
// taken whole and never starts an escape; in UTF-8 every byte stands alone.
bool unescapeCell(std::string_view cell, bool gbkPairs, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < cell.size(); ++i) {
        auto c = static_cast<unsigned char>(cell[i]);
        if (gbkPairs && c >= 0x80 && i + 1 < cell.size() && gbkToUtf16(cell.substr(i, 2)).size() == 1) {
            out.append(cell.substr(i, 2));
            ++i;
            continue;
        }
        if (c != '\\') {
            out.push_back(cell[i]);
            continue;
        }
        if (++i >= cell.size()) return false;
        switch (cell[i]) {
            case '\\':
                out.push_back('\\');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'x': {
                if (i + 2 >= cell.size()) return false;
                int high = hexValue(cell[i + 1]), low = hexValue(cell[i + 2]);
                if (high < 0 || low < 0) return false;
                auto byte = static_cast<unsigned char>(high * 16 + low);
                // Only the control bytes that have no escape of their own,
                // and in GBK a byte that starts no character.
                const bool control =
                    (byte < 0x20 || byte == 0x7F) && byte != '\t' && byte != '\r' && byte != '\n';
                if (!control && !(gbkPairs && byte >= 0x80)) return false;
                out.push_back(static_cast<char>(byte));
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

// Every byte of 0x80 or more in a GBK line belongs to a character: the
// conversion makes no "?" of its own out of any of them.
bool isWholeGbkCharacters(std::string_view line) {
    std::u16string units = gbkToUtf16(line);
    return std::count(units.begin(), units.end(), u'?') == std::count(line.begin(), line.end(), '?');
}

std::vector<std::string_view> splitLine(std::string_view line) {
    std::vector<std::string_view> cells;
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1))
        cells.push_back(line.substr(0, tab));
    cells.push_back(line);
    return cells;
}

void checkLine(const ResultRow& row, std::string_view line, cli::CellEncoding encoding,
               const std::string& input) {
    bool gbkOut = encoding == cli::CellEncoding::Gbk;
    require(
        std::none_of(line.begin(), line.end(),
                     [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; }),
        "a row is one line with no control byte but its TABs", input);
    if (gbkOut)
        require(isWholeGbkCharacters(line), "a GBK row holds only whole GBK characters", input);
    else
        require(velmora::fuzz::isValidUtf8(line), "a UTF-8 row is well-formed UTF-8", input);
    std::vector<std::string_view> cells = splitLine(line);
    require(cells.size() == 4, "a row has exactly four cells", input);
    for (int column = 0; column < 4; ++column) {
        std::string cell;
        require(unescapeCell(cells[static_cast<std::size_t>(column)], gbkOut, cell),
                "escapes are well formed", input);
        if (gbkOut)
            require(cell == row.cell(column), "a reader of GBK gets the cell's bytes back", input);
        else
            require(cell == gbkToUtf8Marking(row.cell(column)),
                    "a reader of UTF-8 gets the cell's characters back, U+FFFD for a stray byte", input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<ResultRow> rows = velmora::fuzz::rowsFromInput(data, size);
    for (cli::CellEncoding encoding : {cli::CellEncoding::Gbk, cli::CellEncoding::Utf8}) {
        // What the printer streams: one line per row, each ended by LF.
        std::string printed = velmora::fuzz::printedRows(rows, {cli::OutputFormat::Tsv, encoding});
        std::string_view rest = printed;
        for (const ResultRow& row : rows) {
            std::size_t end = rest.find('\n');
            require(end != std::string_view::npos, "every row is printed, ended by a line break", input);
            checkLine(row, rest.substr(0, end), encoding, input);
            rest.remove_prefix(end + 1);
        }
        require(rest.empty(), "nothing follows the last row", input);
    }
    return 0;
}
