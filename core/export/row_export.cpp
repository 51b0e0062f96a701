/*
 * Turns result rows into JSON or CSV text. Each row is first mapped to named GBK cells, then every
 * value is converted to UTF-8 with gbkToUtf8Marking and escaped for the chosen format.
 * exportDocument picks the format. The JSON path builds one object per row inside an array. The
 * CSV path writes a byte-order mark, a header taken from the field names of an empty row, then the
 * rows.
 */
#include "core/export/row_export.h"

#include <cstdio>

#include "core/text/codepage.h"

namespace velmora {

NamedCells namedCells(const ResultRow& row) {
    // The order here sets the key order of the JSON objects, the CSV column order and the CSV
    // header.
    return {{"title", row.title}, {"link", row.link}, {"site", row.site}, {"extra", row.extra}};
}

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (char ch : utf8) {
        // The unsigned copy keeps bytes at 0x80 and above from comparing as negative, so UTF-8
        // lead and continuation bytes are copied as they are.
        auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", c);
                    out += escape;
                } else {
                    out.push_back(ch);
                }
        }
    }
    return out + "\"";
}

std::string jsonObject(const NamedCells& cells) {
    std::string out = "{";
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c != 0) out += ", ";
        // Keys are ASCII field names and go through jsonString unconverted; only the values are
        // taken from GBK to UTF-8.
        out += jsonString(cells[c].first) + ": " + jsonString(gbkToUtf8Marking(cells[c].second));
    }
    return out + "}";
}

std::string jsonArray(const std::vector<NamedCells>& rows) {
    std::string out = "[";
    // Each object sits on its own line, indented by two spaces; an empty list gives [] followed by
    // a line end.
    for (std::size_t i = 0; i < rows.size(); ++i) out += (i == 0 ? "\n  " : ",\n  ") + jsonObject(rows[i]);
    out += rows.empty() ? "]\n" : "\n]\n";
    return out;
}

std::string jsonArray(const std::vector<ResultRow>& rows) {
    std::vector<NamedCells> cells;
    cells.reserve(rows.size());
    for (const ResultRow& row : rows) cells.push_back(namedCells(row));
    return jsonArray(cells);
}

std::string csvField(std::string_view utf8) {
    // A field with no quote, comma, CR or LF is copied unquoted, e.g. abc stays abc while a,b
    // becomes "a,b".
    if (utf8.find_first_of("\",\r\n") == std::string_view::npos) return std::string(utf8);
    std::string out = "\"";
    for (char ch : utf8) {
        // Each quote is written twice, so a"b is written as "a""b".
        if (ch == '"') out.push_back('"');
        out.push_back(ch);
    }
    return out + "\"";
}

namespace {

void appendCsvLine(std::string& out, const NamedCells& cells, bool names) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c != 0) out.push_back(',');
        // The cells go to UTF-8 before quoting, so a GBK byte that starts no
        // valid pair can never swallow the quote or line break after it.
        out += names ? csvField(cells[c].first) : csvField(gbkToUtf8Marking(cells[c].second));
    }
    out += "\r\n";
}

}  // namespace

std::string csvDocument(const std::vector<ResultRow>& rows) {
    std::string out = "\xEF\xBB\xBF";
    // A default ResultRow supplies only the field names; its empty cells are never read because
    // names is true.
    appendCsvLine(out, namedCells(ResultRow{}), true);
    for (const ResultRow& row : rows) appendCsvLine(out, namedCells(row), false);
    return out;
}

std::string exportDocument(const std::vector<ResultRow>& rows, ExportFormat format) {
    // Any format other than Json, that is Csv, yields the CSV document.
    return format == ExportFormat::Json ? jsonArray(rows) : csvDocument(rows);
}

}  // namespace velmora
