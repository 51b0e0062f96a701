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

// Undoes the escapes of a TSV cell. A GBK cell is walked by the characters
// the conversion reads (as a reader of the output must: a trail byte may
// be 0x5C); in UTF-8 no byte of a character is ASCII.
std::string unescapeCell(const std::string& cell, CellEncoding encoding) {
    std::string out;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const std::size_t length = encoding == CellEncoding::Gbk ? gbkConvertedCharLength(cell, i) : 1;
        if (length == 2 || cell[i] != '\\' || i + 1 == cell.size()) {
            out.append(cell, i, length);
            i += length - 1;
            continue;
        }
        const char kind = cell[++i];
        if (kind == 'x' && i + 2 < cell.size()) {
            out.push_back(static_cast<char>(std::stoi(cell.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(kind == 't' ? '\t' : kind == 'r' ? '\r' : kind == 'n' ? '\n' : kind);
        }
    }
    return out;
}

// Each case in both encodings; a byte of 0x80 or more that starts no
// character is \xHH in GBK (so the bytes come back) and U+FFFD in UTF-8.
TEST(TsvCells, HostileBytesStayOneCellOnOneLine) {
    const struct {
        std::string cell;
        std::string gbkOut;   // the escaped cell in gbk output
        std::string utf8Out;  // ... and in utf8 output
    } cases[] = {
        {"a\x81\tb", "a\\x81\\tb", "a\uFFFD\\tb"},  // a lead byte must not swallow the TAB
        {"\x81\n", "\\x81\\n", "\uFFFD\\n"},        // ... nor the LF
        {"\xC4\r", "\\xC4\\r", "\uFFFD\\r"},        // ... nor the CR
        {"x\x81", "x\\x81", "x\uFFFD"},             // a lead byte at the end of the cell
        // A title cut after 70 bytes in the middle of 片 (C6 AC).
        {gbk("西游记") + "\xC6", gbk("西游记") + "\\xC6", "西游记\uFFFD"},
        {"a\xC6 b", "a\\xC6 b", "a\uFFFD b"},  // a lone lead byte mid-cell
        {"\xFF\xFF"
         "A",
         "\\xFF\\xFFA", "\uFFFD\uFFFDA"},  // bytes that start no character
        {"\x80"
         "A",
         "\x80"
         "A",
         "€A"},                                       // the euro sign is one byte
        {"?\x81?", "?\\x81?", "?\uFFFD?"},            // a real "?" stays one
        {"x\xA1\\t", "x\\xA1\\\\t", "x\uFFFD\\\\t"},  // A1 5C is no character: the backslash is one
        {"\x81\x7F", "\\x81\\x7F", "\uFFFD\\x7F"},    // 0x7F is no trail byte
        {"\x0B\x0C\x1C\x1D\x1E", "\\x0B\\x0C\\x1C\\x1D\\x1E",
         "\\x0B\\x0C\\x1C\\x1D\\x1E"},  // line ends for some readers
        {"\xD5\\"
         "b\\",
         "\xD5\\"
         "b\\\\",
         "誠b\\\\"},                                       // 誠 ends in 0x5C, a lone backslash does not
        {"\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA\xC3", "你好"},  // 你好 as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cell));
        EXPECT_EQ(escapeTsvCell(c.cell), c.gbkOut);
        EXPECT_EQ(escapeTsvCell(c.cell, CellEncoding::Gbk), c.gbkOut);
        EXPECT_EQ(escapeTsvCell(c.cell, CellEncoding::Utf8), c.utf8Out);
        EXPECT_EQ(unescapeCell(c.gbkOut, CellEncoding::Gbk), c.cell);
        const NamedCells cells = {{"a", c.cell}, {"b", c.cell + "\n"}, {"c", "end"}};
        for (CellEncoding encoding : {CellEncoding::Gbk, CellEncoding::Utf8}) {
            const std::string line = tsvLine(cells, encoding);
            ASSERT_FALSE(line.empty());
            EXPECT_EQ(line.back(), '\n');
            EXPECT_EQ(line.find_first_of("\r\n\x0B\x0C\x1C\x1D\x1E"), line.size() - 1);
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2);
            if (encoding == CellEncoding::Gbk) {
                EXPECT_TRUE(gbkWellFormed(line));
            } else {
                EXPECT_EQ(utf8ToGbk(gbkToUtf8(utf8ToGbk(line))), utf8ToGbk(line));
            }
        }
        // JSON takes the same cell as one well-formed string, the stray
        // bytes as U+FFFD.
        const std::string object = jsonObject({{"a", c.cell}});
        EXPECT_EQ(object.find_first_of("\r\n\t"), std::string::npos);
        EXPECT_EQ(std::count(object.begin(), object.end(), '?'),
                  std::count(c.cell.begin(), c.cell.end(), '?'));
    }
}

// In UTF-8 the escapes are those of the GBK cell: a byte that starts no
// character never leaves the byte after it a bare "\" that would read as
// an escape the page did not write.
TEST(TsvCells, TheUtf8FormKeepsTheEscapesOfTheGbkCell) {
    const struct {
        std::string cell;
        std::string utf8Out;
    } cases[] = {
        {"x\x81\tb", "x\uFFFD\\tb"},       // a lead byte before a TAB
        {"x\xFF\\t", "x\uFFFD\\\\t"},      // 0xFF starts no character
        {"x\xA1\\t", "x\uFFFD\\\\t"},      // A1 could lead a pair, but A1 5C is none
        {"\xD5\\t", "\xE8\xAA\xA0t"},      // 誠 ends in 0x5C and stays whole
        {"\x80\\n", "\xE2\x82\xAC\\\\n"},  // the euro sign, then a backslash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cell));
        EXPECT_EQ(tsvLine(NamedCells{{"a", c.cell}}, CellEncoding::Utf8), c.utf8Out + "\n");
    }
}

// Every byte of 0x80 or more, alone, at the end, before an escape and
// next to other high bytes: the GBK cell reads back byte for byte, and the
// UTF-8 cell is the cell converted with U+FFFD for each byte that starts
// no character.
TEST(TsvCells, GbkOutputGivesBackEveryByte) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string high(1, static_cast<char>(b));
        for (const std::string& cell : {high, "x" + high, high + "\\", high + "\t",
                                        high + "\x5C"
                                               "n",
                                        high + high, high + "\xA1\xA1" + high}) {
            SCOPED_TRACE(::testing::PrintToString(cell));
            const std::string gbkOut = escapeTsvCell(cell, CellEncoding::Gbk);
            EXPECT_EQ(unescapeCell(gbkOut, CellEncoding::Gbk), cell);
            EXPECT_EQ(gbkToUtf16(gbkOut).find(u'?'), std::u16string::npos);
            EXPECT_EQ(unescapeCell(escapeTsvCell(cell, CellEncoding::Utf8), CellEncoding::Utf8),
                      gbkToUtf8Marking(cell));
        }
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

TEST(RowPrinter, PrintsEachRowAsItComesAndNoneAfterAStop) {
    for (OutputFormat format : {OutputFormat::Tsv, OutputFormat::Json}) {
        SCOPED_TRACE(static_cast<int>(format));
        PrinterOutput out;
        std::stop_source stop;
        RowOutputOptions options;
        options.format = format;
        RowPrinter printer(options, stop.get_token(), out.file());
        printer.begin();
        EXPECT_TRUE(printer.append({"one", "http://a/1", "s", "", std::nullopt}));
        if (format == OutputFormat::Tsv) EXPECT_EQ(out.text(), "one\thttp://a/1\ts\t\n");
        stop.request_stop();
        EXPECT_FALSE(printer.append({"after", "http://a/2", "s", "", std::nullopt}));
        printer.siteEnded();
        printer.end();
        if (format == OutputFormat::Tsv)
            EXPECT_EQ(out.text(), "one\thttp://a/1\ts\t\n");
        else
            EXPECT_EQ(out.text(),
                      "[\n  {\"title\": \"one\", \"link\": \"http://a/1\", \"site\": \"s\", \"extra\": "
                      "\"\"}\n]\n");
    }
}

}  // namespace
}  // namespace velmora::cli
