// Result rows written out as documents: the JSON array that velmora-cli
// prints, and CSV for spreadsheet programs. Cells are GBK in memory and
// UTF-8 in every document; a cell byte that starts no GBK character is
// written as U+FFFD, never as a "?" that could be a real one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/scrapers/result_list.h"

namespace velmora {

// One written row: its GBK cells in column order, each with its field name.
using NamedCells = std::vector<std::pair<const char*, Text>>;

// The cells of a result row: title, link, site, extra.
NamedCells namedCells(const ResultRow& row);

// A JSON string literal of UTF-8 text.
std::string jsonString(std::string_view utf8);

// One JSON object, keyed by field name, in UTF-8.
std::string jsonObject(const NamedCells& cells);

// One JSON object per row, keyed by field name, in UTF-8, then "\n".
std::string jsonArray(const std::vector<NamedCells>& rows);
std::string jsonArray(const std::vector<ResultRow>& rows);

// One CSV field (RFC 4180): quoted, with quotes doubled, when it holds a
// quote, a comma, CR or LF; as it is otherwise.
std::string csvField(std::string_view utf8);

// A UTF-8 byte-order mark (spreadsheet programs read the file as UTF-8
// only with it), a header line of the field names, then one line per row;
// every line ends in CRLF.
std::string csvDocument(const std::vector<ResultRow>& rows);

enum class ExportFormat { Csv, Json };

std::string exportDocument(const std::vector<ResultRow>& rows, ExportFormat format);

}  // namespace velmora
