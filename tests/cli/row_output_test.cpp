// The TSV and JSON writing of velmora-cli, in-process: cells a page made
// hostile on purpose, and rows cut off by a stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <stop_token>

#include "cli/row_output.h"
#include "cli/row_printer.h"
#include "core/text/codepage.h"

namespace velmora::cli {
namespace {

// A GBK line is well-formed when the conversion reads every byte of 0x80
// or more as part of a character: none of them turns into a "?" of its own.
bool gbkWellFormed(const std::string& line) {
    const std::u16string units = gbkToUtf16(line);
    return std::count(units.begin(), units.end(), u'?') == std::count(line.begin(), line.end(), '?');
}

TEST(TsvCells, HostileBytesStayOneCellOnOneLine) {
    const struct {
        std::string cell;
        std::string gbkOut;  // the escaped cell in gbk output
    } cases[] = {
        {"a\x81\tb", "a?\\tb"},  // a lead byte must not swallow the TAB
        {"\x81\n", "?\\n"},      // ... nor the LF
        {"\xC4\r", "?\\r"},      // ... nor the CR
        {"x\x81", "x?"},         // a lead byte at the end of the cell
        {"\xFF\xFF"
         "A",
         "??A"},  // bytes that start no character
        {"\x80"
         "A",
         "\x80"
         "A"},                                                  // the euro sign is one byte
        {"x\xA1\\t", "x?\\\\t"},                                // A1 5C is no character: the backslash is one
        {"\x81\x7F", "?\\x7F"},                                 // 0x7F is no trail byte
        {"\x0B\x0C\x1C\x1D\x1E", "\\x0B\\x0C\\x1C\\x1D\\x1E"},  // line ends for some readers
        {"\xD5\\"
         "b\\",
         "\xD5\\"
         "b\\\\"},                                 // 誠 ends in 0x5C, a lone backslash does not
        {"\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA\xC3"},  // 你好 as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cell));
        EXPECT_EQ(escapeTsvCell(c.cell), c.gbkOut);
        const NamedCells cells = {{"a", c.cell}, {"b", c.cell + "\n"}, {"c", "end"}};
        for (CellEncoding encoding : {CellEncoding::Gbk, CellEncoding::Utf8}) {
            const std::string line = tsvLine(cells, encoding);
            ASSERT_FALSE(line.empty());
            EXPECT_EQ(line.back(), '\n');
            EXPECT_EQ(line.find_first_of("\r\n\x0B\x0C\x1C\x1D\x1E"), line.size() - 1);
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2);
            if (encoding == CellEncoding::Gbk) {
                EXPECT_TRUE(gbkWellFormed(line));
            }
        }
        // JSON takes the same cell as one well-formed string.
        const std::string object = jsonObject({{"a", c.cell}});
        EXPECT_EQ(object.find_first_of("\r\n\t"), std::string::npos);
    }
}

// In UTF-8 the escapes are those of the GBK cell: a byte that the
// conversion turns into "?" never leaves the byte after it a bare "\"
// that would read as an escape the page did not write.
TEST(TsvCells, TheUtf8FormKeepsTheEscapesOfTheGbkCell) {
    const struct {
        std::string cell;
        std::string utf8Out;
    } cases[] = {
        {"x\x81\tb", "x?\\tb"},            // a lead byte before a TAB
        {"x\xFF\\t", "x?\\\\t"},           // 0xFF starts no character
        {"x\xA1\\t", "x?\\\\t"},           // A1 could lead a pair, but A1 5C is none
        {"\xD5\\t", "\xE8\xAA\xA0t"},      // 誠 ends in 0x5C and stays whole
        {"\x80\\n", "\xE2\x82\xAC\\\\n"},  // the euro sign, then a backslash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cell));
        EXPECT_EQ(tsvLine(NamedCells{{"a", c.cell}}, CellEncoding::Utf8), c.utf8Out + "\n");
    }
}

class PrinterOutput {
public:
    PrinterOutput() : file_(std::tmpfile()) {}
    ~PrinterOutput() { std::fclose(file_); }
    std::FILE* file() const { return file_; }
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) out.append(buffer, n);
        return out;
    }

private:
    std::FILE* file_;
};

TEST(RowPrinter, ARowWhoseCellsAStopCutOffIsNeverPrinted) {
    for (OutputFormat format : {OutputFormat::Tsv, OutputFormat::Json}) {
        SCOPED_TRACE(static_cast<int>(format));
        PrinterOutput out;
        std::stop_source stop;
        RowOutputOptions options;
        options.format = format;
        RowPrinter printer(options, stop.get_token(), out.file());
        printer.begin();
        int row = printer.appendRow("whole");
        printer.setCell(row, LinkColumn, "http://a/1");
        printer.setCell(row, SiteColumn, "s");
        row = printer.appendRow("cut");
        printer.setCell(row, LinkColumn, "http://a/2");
        stop.request_stop();
        printer.setCell(row, SiteColumn, "s");
        EXPECT_EQ(printer.appendRow("after"), -1);
        printer.siteEnded();
        printer.end();
        if (format == OutputFormat::Tsv)
            EXPECT_EQ(out.text(), "whole\thttp://a/1\ts\t\n");
        else
            EXPECT_EQ(out.text(),
                      "[\n  {\"title\": \"whole\", \"link\": \"http://a/1\", \"site\": \"s\", \"extra\": "
                      "\"\"}\n]\n");
    }
}

TEST(RowPrinter, RowsGoOutAsTheyAreWholeAndTheLastOneWithItsSite) {
    PrinterOutput out;
    RowOutputOptions options;
    RowPrinter printer(options, {}, out.file());
    printer.begin();
    printer.setCell(printer.appendRow("one"), LinkColumn, "l1");
    printer.setCell(printer.appendRow("two"), LinkColumn, "l2");
    EXPECT_EQ(out.text(), "one\tl1\t\t\n");  // "two" may still get cells
    printer.siteEnded();
    EXPECT_EQ(out.text(), "one\tl1\t\t\ntwo\tl2\t\t\n");
    printer.end();
}

}  // namespace
}  // namespace velmora::cli
