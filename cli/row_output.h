// How velmora-cli writes result rows: one TSV line per row, or one JSON
// array of objects.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/export/row_export.h"
#include "core/scrapers/result_list.h"

namespace velmora::cli {

enum class CellEncoding { Utf8, Gbk };
enum class OutputFormat { Tsv, Json };

// The --format and --encoding options that every row-printing command takes.
struct RowOutputOptions {
    OutputFormat format = OutputFormat::Tsv;
    CellEncoding encoding = CellEncoding::Utf8;
};

// When args[i] is --format or --encoding, reads it and its value (moving i
// past the value) and returns true; `error` is set when the value is
// missing or unknown. Returns false for any other argument.
bool takeRowOutputOption(const std::vector<std::string>& args, std::size_t& i, RowOutputOptions& options,
                         std::string& error);

// A GBK cell that stays one cell on one line whatever the page held, in
// the chosen encoding: backslash, TAB, CR and LF written as \\ \t \r \n,
// other control bytes as \xHH. A byte of 0x80 or more that starts no GBK
// character is \xHH in GBK, so that undoing the escapes gives back the
// cell's bytes exactly, and U+FFFD in UTF-8 (the euro sign, a character
// of one byte, stays itself). The walk goes by the characters the GBK
// conversion reads, so the second byte of a double-byte character (which
// may be 0x5C) is never escaped and a lone lead byte never pairs with
// the escape after it.
std::string escapeTsvCell(std::string_view gbkCell, CellEncoding encoding = CellEncoding::Gbk);

// A printed row is a NamedCells (core/export): the JSON array of rows is
// the one the desktop program exports too.

// The cells TAB-separated and escaped, in the chosen encoding, then "\n".
std::string tsvLine(const NamedCells& cells, CellEncoding encoding);
inline std::string tsvLine(const ResultRow& row, CellEncoding encoding) {
    return tsvLine(namedCells(row), encoding);
}

// The same array written object by object as the objects come, so that
// nothing is held until the end.
class JsonArrayStream {
public:
    explicit JsonArrayStream(std::FILE* out) : out_(out) {}
    void begin();
    void add(const std::string& object);
    void end();

private:
    void write(const std::string& text);
    std::FILE* out_;
    std::size_t count_ = 0;
};

}  // namespace velmora::cli
