// CSV fields and documents, without a display: the quoting rules and the
// framing a spreadsheet program needs.
#include <gtest/gtest.h>

#include "core/export/row_export.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

TEST(CsvField, QuotesOnlyWhatNeedsItAndDoublesQuotes) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"tab\tstays", "tab\tstays"},
        {"中文", "中文"},
    };
    for (const Case& c : cases) EXPECT_EQ(csvField(c.in), c.out) << c.in;
}

TEST(CsvDocument, HasAByteOrderMarkAHeaderAndCrlfLines) {
    const std::vector<ResultRow> rows = {
        {gbk("天下无贼"), "http://v.test/1", gbk("pps视频网"), ""},
        // A lone GBK lead byte before a quote: the quote is still a quote.
        {"\x81\"", "\x81\n", "", ""},
    };
    EXPECT_EQ(csvDocument(rows),
              "\xEF\xBB\xBF"
              "title,link,site,extra\r\n"
              "天下无贼,http://v.test/1,pps视频网,\r\n"
              "\"\uFFFD\"\"\",\"\uFFFD\n\",,\r\n");
    EXPECT_EQ(csvDocument({}), "\xEF\xBB\xBFtitle,link,site,extra\r\n");
}

// A byte that starts no GBK character (a title cut after 70 bytes inside
// a character, 0xFF, a lead byte before a byte that cannot follow it) is
// U+FFFD in CSV and JSON, never a "?" that could be a real one; all else
// is converted as it stands.
TEST(ExportDocument, AByteThatStartsNoCharacterIsTheReplacementCharacter) {
    const struct {
        std::string cell;
        std::string utf8;
    } cases[] = {
        {gbk("西游记") + "\xC6", "西游记\uFFFD"},  // the last byte of a 70-byte cut
        {"a\x81,b", "a\uFFFD,b"},                  // a lone lead byte mid-cell, before a comma
        {"\x80\xFF", "€\uFFFD"},                   // the euro sign is a character, 0xFF none
        {"\x81\x7F?", "\uFFFD\x7F?"},              // a bad pair; a real "?" stays
        {"\xFF\xFF", "\uFFFD\uFFFD"},              // one for each byte
        {gbk("片名") + "\x81", "片名\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cell));
        const std::vector<ResultRow> rows = {{c.cell, "l", "s", c.cell}};
        EXPECT_EQ(jsonArray(rows), "[\n  {\"title\": " + jsonString(c.utf8) +
                                       ", \"link\": \"l\", \"site\": \"s\", "
                                       "\"extra\": " +
                                       jsonString(c.utf8) + "}\n]\n");
        EXPECT_EQ(csvDocument(rows), "\xEF\xBB\xBFtitle,link,site,extra\r\n" + csvField(c.utf8) + ",l,s," +
                                         csvField(c.utf8) + "\r\n");
    }
}

TEST(ExportDocument, JsonIsTheCommandLineToolsArray) {
    const std::vector<ResultRow> rows = {{gbk("片\t名"), "http://x/", gbk("站"), "\x01"}};
    EXPECT_EQ(exportDocument(rows, ExportFormat::Json), jsonArray(rows));
    EXPECT_EQ(jsonArray(rows),
              "[\n  {\"title\": \"片\\t名\", \"link\": \"http://x/\", \"site\": \"站\", \"extra\": "
              "\"\\u0001\"}\n]\n");
    EXPECT_EQ(exportDocument(rows, ExportFormat::Csv), csvDocument(rows));
}

}  // namespace
}  // namespace velmora
