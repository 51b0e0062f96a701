// The TSV row writer: whatever bytes a page puts in a cell, each row is
// one line of exactly four cells, in GBK and in UTF-8, and a reader that
// undoes the escapes gets each cell back (in UTF-8: the cell's UTF-8 form).
//
// Input: cells separated by NUL, four to a row.
#include <string>
#include <vector>

#include "cli/row_output.h"
#include "core/text/codepage.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/row_cells.h"

using namespace velmora;
using velmora::fuzz::require;

namespace {

bool isGbkTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// Undoes \\ \t \r \n. In GBK a byte >= 0x80 and a trail byte after it are
// one character and never start an escape; in UTF-8 every byte stands alone.
bool unescapeCell(std::string_view cell, bool gbkPairs, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < cell.size(); ++i) {
        auto c = static_cast<unsigned char>(cell[i]);
        if (gbkPairs && c >= 0x80 && i + 1 < cell.size() &&
            isGbkTrailByte(static_cast<unsigned char>(cell[i + 1]))) {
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
            default:
                return false;
        }
    }
    return true;
}

std::vector<std::string_view> splitLine(std::string_view line) {
    std::vector<std::string_view> cells;
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1))
        cells.push_back(line.substr(0, tab));
    cells.push_back(line);
    return cells;
}

void checkRow(const ResultRow& row, const std::string& input) {
    for (cli::CellEncoding encoding : {cli::CellEncoding::Gbk, cli::CellEncoding::Utf8}) {
        bool gbkOut = encoding == cli::CellEncoding::Gbk;
        std::string line = cli::tsvLine(row, encoding);
        require(!line.empty() && line.back() == '\n', "a row ends with a line break", input);
        line.pop_back();
        require(line.find_first_of("\n\r") == std::string::npos, "a row is one line", input);
        if (!gbkOut) require(velmora::fuzz::isValidUtf8(line), "a UTF-8 row is well-formed UTF-8", input);
        std::vector<std::string_view> cells = splitLine(line);
        require(cells.size() == 4, "a row has exactly four cells", input);
        for (int column = 0; column < 4; ++column) {
            std::string cell;
            require(unescapeCell(cells[static_cast<std::size_t>(column)], gbkOut, cell),
                    "escapes are well formed", input);
            const Text& original = row.cell(column);
            require(cell == (gbkOut ? original : gbkToUtf8(original)), "a reader gets the cell back", input);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    for (const ResultRow& row : velmora::fuzz::rowsFromInput(data, size)) checkRow(row, input);
    return 0;
}
