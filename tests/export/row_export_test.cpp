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
              "\"?\"\"\",\"?\n\",,\r\n");
    EXPECT_EQ(csvDocument({}), "\xEF\xBB\xBFtitle,link,site,extra\r\n");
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
