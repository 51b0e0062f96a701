// The JSON row writer: whatever bytes a page puts in a cell, the output is
// one well-formed JSON array with one object per row, its four keys in
// column order and each value the cell's UTF-8 form; the printer that
// streams it object by object writes the same document.
//
// Input: cells separated by NUL, four to a row.
#include <string>
#include <vector>

#include "cli/row_output.h"
#include "core/text/codepage.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_check.h"
#include "fuzz/row_cells.h"

using namespace velmora;
using velmora::fuzz::JsonArray;
using velmora::fuzz::JsonObject;
using velmora::fuzz::JsonReader;
using velmora::fuzz::JsonValue;
using velmora::fuzz::require;

namespace {

constexpr const char* kKeys[] = {"title", "link", "site", "extra"};

void checkDocument(const std::vector<ResultRow>& rows, const std::string& input) {
    std::string document = velmora::jsonArray(rows);
    require(velmora::fuzz::printedRows(rows, {cli::OutputFormat::Json, cli::CellEncoding::Utf8}) == document,
            "the streamed document is the whole document", input);
    std::optional<JsonValue> value = JsonReader::read(document);
    require(value.has_value(), "the output is one well-formed JSON value", input);
    auto* array = std::get_if<std::shared_ptr<JsonArray>>(&value->value);
    require(array != nullptr, "the output is an array", input);
    require((*array)->size() == rows.size(), "one element per row", input);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto* object = std::get_if<std::shared_ptr<JsonObject>>(&(**array)[r].value);
        require(object != nullptr && (*object)->size() == 4, "each row is an object of four members", input);
        for (int column = 0; column < 4; ++column) {
            const auto& [key, member] = (**object)[static_cast<std::size_t>(column)];
            require(key == kKeys[column], "the keys are in column order", input);
            auto* text = std::get_if<std::string>(&member.value);
            require(text != nullptr, "each value is a string", input);
            require(*text == gbkToUtf8Marking(rows[r].cell(column)),
                    "each value is the cell in UTF-8, U+FFFD for a stray byte", input);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<ResultRow> rows = velmora::fuzz::rowsFromInput(data, size);
    checkDocument(rows, input);
    checkDocument({}, input);

    // A string literal of any UTF-8 text reads back as that text.
    std::string utf8 = gbkToUtf8(input);
    std::optional<JsonValue> literal = JsonReader::read(velmora::jsonString(utf8));
    require(
        literal && std::get_if<std::string>(&literal->value) && std::get<std::string>(literal->value) == utf8,
        "a string literal reads back as its text", input);
    return 0;
}
