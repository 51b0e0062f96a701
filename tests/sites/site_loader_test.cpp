// Definition files as a user writes them: each broken file is refused with
// one error at the line and column of its fault, and a sound file reads
// into the definition its text says, which the engine then uses as said.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/sites/site_check.h"
#include "core/sites/site_engine.h"
#include "core/sites/site_loader.h"
#include "core/text/codepage.h"
#include "tests/support/temp_dir.h"

namespace velmora {
namespace {

// A small sound definition; the cases below change one line of it.
const std::vector<std::string> kGoodLines = {
    R"(name = "测试站")",                                         // 1
    R"(label = "测试站")",                                        // 2
    R"(status = "正在挖掘测试站")",                               // 3
    R"(modes = { online-play = 14 })",                            // 4
    R"()",                                                        // 5
    R"([request])",                                               // 6
    R"(host = "www.example.com")",                                // 7
    R"(path = "/s?q=")",                                          // 8
    R"(encoding = "utf8")",                                       // 9
    R"()",                                                        // 10
    R"([match])",                                                 // 11
    R"~(pattern = '<a href="(.*?)">(.*?)</a>')~",                 // 12
    R"()",                                                        // 13
    R"([row])",                                                   // 14
    R"(title = "{2}")",                                           // 15
    R"(link = { template = "{1}", filters = ["prefix_host"] })",  // 16
};

// Each line gets its own newline, so line k of kGoodLines is line k of the file and the good file
// is 16 lines.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// The good file with line `number` (1-based) replaced; an empty
// replacement keeps the line empty, a replacement with "\n" adds lines.
std::string withLine(int number, const std::string& replacement) {
    // number must be from 1 to 16. A replacement containing "\n" moves every later line down.
    std::vector<std::string> lines = kGoodLines;
    lines[static_cast<std::size_t>(number - 1)] = replacement;
    return joined(lines);
}

class SiteFiles : public test::TempDirTest {};

TEST_F(SiteFiles, TheGoodFileReadsAsWritten) {
    // The id comes from the file name "example" rather than from any key.
    SiteLoadResult result = loadSiteDefinitionFile(write("example.toml", joined(kGoodLines)));
    ASSERT_TRUE(result.definition) << result.error.text();
    const SiteDefinition& site = *result.definition;
    EXPECT_EQ(site.id, "example");
    EXPECT_EQ(site.name, gbk("测试站"));
    EXPECT_EQ(site.label, gbk("测试站"));
    // online-play = 14 reads as mode 1 at place 14.
    EXPECT_EQ(site.modes, (std::vector<SiteModePlace>{{1, 14}}));
    EXPECT_EQ(site.groupsRead, 2);
    EXPECT_EQ(site.encoding, KeywordEncoding::Utf8);
    EXPECT_EQ(siteSearchAddress(site, gbk("西游 a"), defaultSiteValues(site)),
              "http://www.example.com/s?q=%E8%A5%BF%E6%B8%B8%20a");
    std::vector<SiteRow> rows =
        siteRows(site, gbk(R"(<A HREF="/1">一</a><a href="/2">二</a>)"), defaultSiteValues(site));
    EXPECT_EQ(rows,
              (std::vector<SiteRow>{{gbk("一"), "http://www.example.com/1", gbk("测试站"), std::nullopt},
                                    {gbk("二"), "http://www.example.com/2", gbk("测试站"), std::nullopt}}));
}

TEST_F(SiteFiles, AnyCharacterWithAGbkFormStandsInQuotesAndComments) {
    // é and the CJK punctuation all have GBK forms, both inside the string and in the trailing
    // comment.
    const std::string name = "name = \"测试。「é」\"  # é。「」";
    SiteLoadResult result = parseSiteDefinition(withLine(1, name), "x.toml");
    ASSERT_TRUE(result.definition) << result.error.text();
    EXPECT_EQ(result.definition->name, gbk("测试。「é」"));
    // First after a line-ending backslash, where the parser trims whitespace.
    result = parseSiteDefinition(withLine(3, "status = \"\"\"正在\\\n  「挖掘\"\"\""), "x.toml");
    ASSERT_TRUE(result.definition) << result.error.text();
    EXPECT_EQ(result.definition->status, gbk("正在「挖掘"));
    // A multi-line string is read past as a whole: the fault is the key after it.
    result = parseSiteDefinition(withLine(1, name) + "note = '''\n「」'''\n", "x.toml");
    ASSERT_FALSE(result.definition);
    EXPECT_EQ(result.error.text().rfind("x.toml:17:1: unknown key 'note' in [row]", 0), 0u)
        << result.error.text();
}

// One refused file: its text, the expected position and the expected start of the message. An
// empty message checks only the position.
struct ErrorCase {
    const char* what;
    std::string content;
    int line;
    int column;
    const char* message;  // the start of the message
};

TEST_F(SiteFiles, EachFaultIsOneErrorAtItsLineAndColumn) {
    const ErrorCase cases[] = {
        {"unknown key", withLine(10, R"(colour = "red")"), 10, 1, "unknown key 'colour' in [request]"},
        {"unknown top-level key", withLine(5, "kind = 1"), 5, 1, "unknown key 'kind' in the file"},
        {"a key with a line break", withLine(5, R"("a\nb" = 1)"), 5, 1, "unknown key 'a\\nb' in the file"},
        {"bad type", withLine(8, "path = 5"), 8, 8, "'path' must be a string, not an integer"},
        {"bad type of a table", withLine(4, "modes = 3"), 4, 9, "'modes' must be a table, not an integer"},
        {"bad template: unclosed brace", withLine(15, R"(title = "a{2")"), 15, 11,
         "bad template: '{' is not closed"},
        {"bad template: lone brace", withLine(15, R"(title = "题}")"), 15, 11, "bad template: a lone '}'"},
        {"bad template: unknown placeholder", withLine(15, R"(title = "x{nope}")"), 15, 11,
         "bad template: unknown placeholder '{nope}'"},
        {"bad template in a filter",
         withLine(16, R"(link = { template = "{1}", filters = [{ prefix_host_unless = "{x" }] })"), 16, 63,
         "bad template: '{' is not closed"},
        {"bad pattern", withLine(12, R"~(pattern = '<a href="(.*?)">(.*?</a>')~"), 12, 11,
         "the pattern does not compile"},
        {"too few groups", withLine(15, R"(title = "{2}{3}")"), 15, 13,
         "too few groups: the title template reads group 3 but the pattern has 2"},
        {"too few groups in a filter's template",
         withLine(16, R"(link = { template = "{1}", filters = [{ prefix_host_unless = "{7}" }] })"), 16, 63,
         "too few groups: the link filter's template reads group 7 but the pattern has 2"},
        {"unknown filter", withLine(16, R"(link = { template = "{1}", filters = ["shout"] })"), 16, 39,
         "unknown filter 'shout'"},
        {"unknown filter as a table",
         withLine(16, R"(link = { template = "{1}", filters = [{ shout = 2 }] })"), 16, 41,
         "unknown filter 'shout'"},
        {"a filter missing its value", withLine(16, R"(link = { template = "{1}", filters = ["remove"] })"),
         16, 39, "the filter 'remove' takes a value"},
        {"unknown mode", withLine(4, "modes = { online-play = 14, cinema = 2 }"), 4, 29,
         "unknown mode 'cinema'"},
        {"a place out of range", withLine(4, "modes = { mtv = 0 }"), 4, 17, "'mtv' must be from 1 to 1000"},
        {"a time-out of 0", withLine(10, "timeout = 0"), 10, 11, "'timeout' must be from 1 to 600000"},
        {"a negative time-out", withLine(10, "timeout = -300"), 10, 11, "'timeout' must be from 1 to 600000"},
        {"a time-out too long", withLine(10, "timeout = 600001"), 10, 11,
         "'timeout' must be from 1 to 600000"},
        {"a time-out as text", withLine(10, "timeout = \"300\""), 10, 11,
         "'timeout' must be an integer, not a string"},
        {"a time-out in seconds", withLine(10, "timeout = 1.5"), 10, 11,
         "'timeout' must be an integer, not a"},
        {"negative retries", withLine(10, "retries = -1"), 10, 11, "'retries' must be from 0 to 5"},
        {"too many retries", withLine(10, "retries = 6"), 10, 11, "'retries' must be from 0 to 5"},
        {"retries as a flag", withLine(10, "retries = true"), 10, 11, "'retries' must be an integer, not a"},
        {"no GBK form", withLine(1, "name = \"测\xF0\x9F\x98\x80\""), 1, 10,
         "the character U+1F600 has no GBK form"},
        {"no GBK form in a pattern", withLine(12, "pattern = '<a href=\"(.*?)\">\xE2\x82\xA9(.*?)</a>'"), 12,
         28, "the character U+20A9 has no GBK form"},
        // Characters that toml++ 3.3's whitespace table does not list, where
        // whitespace may stand: a plain error, no undefined behaviour.
        {"a non-ASCII character outside quotes", withLine(5, "\xC3\xA9 = 1"), 5, 1, ""},
        {"one after a value", withLine(8, "path = \"/s?q=\" \xE3\x80\x82"), 8, 16, ""},
        {"one after a quote that opens no string", withLine(8, "path =0\"/s\xD1\x86\""), 8, 8, ""},
        {"invalid UTF-8", withLine(1, "name = \"\xFF\xFE\""), 1, 8, "Encountered invalid utf-8 sequence"},
        {"missing key", withLine(9, ""), 6, 1, "missing key 'encoding' in [request]"},
        {"no label and no site template", withLine(2, ""), 14, 1, "missing key 'site' in [row]"},
        {"label read without a label", withLine(2, "") + "site = \"{label}\"\n", 17, 9,
         "bad template: {label} is read but the site has no 'label'"},
        {"host with a scheme", withLine(7, R"(host = "http://www.example.com")"), 7, 8,
         "'http://www.example.com' is not a host"},
        {"path without a slash", withLine(8, R"(path = "s?q=")"), 8, 8, "a path starts with '/'"},
        {"unknown encoding", withLine(9, R"(encoding = "big5")"), 9, 12, "unknown encoding 'big5'"},
        {"TOML syntax", withLine(7, "host = www.example.com"), 7, 8, ""},
        {"a key given twice", withLine(10, R"(path = "/t")"), 10, 8, ""},
    };
    // Every case overwrites the same case.toml. The error text is path:line:column: message on one
    // line, and the message is never empty, even where only the position is checked.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("case.toml", c.content);
        SiteLoadResult result = loadSiteDefinitionFile(path);
        ASSERT_FALSE(result.definition);
        const std::string prefix =
            path + ":" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ";
        const std::string text = result.error.text();
        EXPECT_EQ(text.rfind(prefix + c.message, 0), 0u) << text;
        EXPECT_GT(result.error.message.size(), 0u);
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
}

TEST_F(SiteFiles, TheFileNameIsTheIdAndMustBeOne) {
    for (const char* name : {"Youku.toml", "two__words.toml", "-a.toml", "a--b.toml", "中文.toml"}) {
        SCOPED_TRACE(name);
        SiteLoadResult result = loadSiteDefinitionFile(write(name, joined(kGoodLines)));
        ASSERT_FALSE(result.definition);
        EXPECT_EQ(result.error.line, 1);
        EXPECT_NE(result.error.message.find("is not a site id"), std::string::npos) << result.error.text();
    }
    // A file that does not exist is reported at 1:1.
    SiteLoadResult result = loadSiteDefinitionFile(dir_ + "/missing.toml");
    ASSERT_FALSE(result.definition);
    EXPECT_EQ(result.error.text(), dir_ + "/missing.toml:1:1: cannot read the file");

    // A folder, and a file far longer than any definition, are refused
    // without being read.
    const std::string folder = dir_ + "/folder.toml";
    // A folder whose name ends in .toml, created only for this check and removed right after it.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    result = loadSiteDefinitionFile(folder);
    ::rmdir(folder.c_str());
    EXPECT_EQ(result.error.text(), folder + ":1:1: not a regular file");
    // One byte over the limit; all-'#' text would otherwise be nothing but comments, so the
    // refusal comes from the size alone.
    result = loadSiteDefinitionFile(write("long.toml", std::string(kSiteFileBytes + 1, '#')));
    EXPECT_EQ(result.error.text(),
              dir_ + "/long.toml:1:1: the file is longer than " + std::to_string(kSiteFileBytes) + " bytes");
    // Lowercase letters with a single hyphen, and digits, make a valid id.
    EXPECT_TRUE(isSiteId("kuaibo-search"));
    EXPECT_TRUE(isSiteId("m1905"));
}

// The filters and page steps, each shown on a match where it matters.
TEST_F(SiteFiles, FiltersStepsAndSettingsDoWhatTheyName) {
    std::string content = joined(kGoodLines);
    // Replacing zero characters inserts before [match]. The page steps remove "<b>" first, then
    // start after "<hr>" (offset 4 skips its 4 bytes). A keep_host setting is also added.
    content.replace(content.find("[match]"), 0,
                    "[page]\nprepare = [{ remove = \"<b>\" }, { start_at = \"<hr>\", offset = 4 }]\n\n"
                    "[settings]\nkeep_host = \"keep.example\"\n\n");
    // 13 is the length of `title = "{2}"`. In the new template, "{{" and "}}" give literal braces
    // around group 2; trim then drops the spaces and first_bytes keeps 4 bytes.
    content.replace(content.find("title = \"{2}\""), 13,
                    R"(title = { template = " {{{2}}} ", filters = ["trim", { first_bytes = 4 }] })");
    // Replaces everything from the link line to the end with the new link and extra rows.
    content.replace(
        content.find("link = {"), std::string::npos,
        "link = { template = \"{1}\", filters = [{ prefix_host_unless = \"{keep_host}\" }] }\n"
        "extra = { template = \"{0}|{host}\", filters = [\"decode\", { remove = [\"?\", \"|\"] }] }\n");
    content += "[test]\nkeyword = \"k\"\npage = \"example.html\"\nrows = 1\n";
    SiteLoadResult result = parseSiteDefinition(content, "example.toml");
    ASSERT_TRUE(result.definition) << result.error.text();
    const SiteDefinition& site = *result.definition;

    // Before the marker nothing counts; "<b>" goes before the marker is sought.
    const Text page = gbk("<a href=\"/0\">早</a><h<b>r><a href=\"/rel\">西游记</a>") +
                      "<a href=\"http://keep.example/x\">%E8%A5%BF?</a>";
    std::vector<SiteRow> rows = siteRows(site, page, defaultSiteValues(site));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, gbk("{西游").substr(0, 4));  // 4 bytes of "{西游记}": the cut halves 游
    EXPECT_EQ(rows[0].link, "http://www.example.com/rel");
    EXPECT_EQ(rows[1].link, "http://keep.example/x");  // holds the kept host: as it is
    EXPECT_EQ(rows[1].extra, gbk("<a href=\"http://keep.example/x\">西</a>www.example.com"));

    // The user's host and setting replace the file's own.
    SiteValues values{"mirror.example:81", {{"keep_host", "other.example"}}};
    rows = siteRows(site, page, values);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].link, "http://mirror.example:81/rel");
    // keep_host is now other.example, so the link is no longer kept and the mirror host is simply
    // put in front of it.
    EXPECT_EQ(rows[1].link, "http://mirror.example:81http://keep.example/x");

    // A page without the marker is matched whole; a cut through a
    // double-byte character keeps its first byte.
    rows = siteRows(site, gbk("<a href=\"/9\">一二三</a>"), defaultSiteValues(site));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, gbk("{一二").substr(0, 4));

    // A consumer that declines a row ends the cut there.
    int offered = 0;
    // The consumer declines the second row, so the third match is never offered and .rows counts
    // only the one accepted row.
    EXPECT_EQ(forEachSiteRow(site, "<a href=\"/1\">a</a><a href=\"/2\">b</a><a href=\"/3\">c</a>",
                             defaultSiteValues(site), [&](SiteRow&&) { return ++offered < 2; })
                  .rows,
              1);
    EXPECT_EQ(offered, 2);

    // Its own test replays: the page beside the file gives one row.
    write("example.html", "<hr>    <a href=\"/1\">x</a>");
    EXPECT_EQ(checkSiteTest(site, dir_ + "/example.toml"), std::nullopt);
    write("example.html", "nothing here");
    std::optional<SiteDefinitionError> error = checkSiteTest(site, dir_ + "/example.toml");
    ASSERT_TRUE(error);
    // The fault is reported at the rows key's line, column 8, the value.
    EXPECT_EQ(error->text(), dir_ + "/example.toml:" + std::to_string(site.test->rowsLine) +
                                 ":8: the test page gives 0 row(s), not 1");
}

TEST_F(SiteFiles, TimeOutAndRetriesAreReadAtTheirBounds) {
    SiteLoadResult result = parseSiteDefinition(withLine(10, "timeout = 1"), "x.toml");
    ASSERT_TRUE(result.definition) << result.error.text();
    EXPECT_EQ(result.definition->timeout, std::chrono::milliseconds(1));
    EXPECT_EQ(result.definition->retries, 0);

    // The replacement adds a line, setting both upper bounds: 600000 ms and 5 retries.
    result = parseSiteDefinition(withLine(10, "timeout = 600000\nretries = 5"), "x.toml");
    ASSERT_TRUE(result.definition) << result.error.text();
    EXPECT_EQ(result.definition->timeout, std::chrono::milliseconds(600000));
    EXPECT_EQ(result.definition->retries, 5);

    // Neither key: the run's own time-outs, one try.
    result = parseSiteDefinition(withLine(10, ""), "x.toml");
    ASSERT_TRUE(result.definition) << result.error.text();
    // An empty timeout leaves the run's own time-outs in force.
    EXPECT_FALSE(result.definition->timeout);
    EXPECT_EQ(result.definition->retries, 0);
}

TEST_F(SiteFiles, NoResultsTextAndMirrorsAreRead) {
    // The table [match] already exists, so defining it again is refused.
    std::string content = withLine(10, "mirrors = [\"b.example\", \"c.example:8080\"]") +
                          "\n[match]\n";  // a second [match] is a TOML error
    EXPECT_FALSE(parseSiteDefinition(content, "x.toml").definition);

    content = withLine(10, "mirrors = [\"b.example\", \"c.example:8080\"]");
    // Inserting at "pattern =" places no_results inside [match].
    content.replace(content.find("pattern ="), 0, "no_results = \"没有找到\"\n");
    SiteLoadResult result = parseSiteDefinition(content, "x.toml");
    ASSERT_TRUE(result.definition) << result.error.text();
    SiteValues values = defaultSiteValues(*result.definition);
    // The file's host comes first, then the mirrors in their order.
    EXPECT_EQ(siteHosts(*result.definition, values),
              (std::vector<std::string>{"www.example.com", "b.example", "c.example:8080"}));
    values.host = "c.example:8080";  // the user's host is tried first, and once
    // The chosen mirror moves to the front, and the duplicate later in the list is dropped.
    EXPECT_EQ(siteHosts(*result.definition, values),
              (std::vector<std::string>{"c.example:8080", "b.example"}));
    // The no-results text is sought as GBK in the page.
    EXPECT_TRUE(siteSaysNoResults(*result.definition, gbk("<p>没有找到</p>")));
    EXPECT_FALSE(siteSaysNoResults(*result.definition, "<p></p>"));

    result = parseSiteDefinition(withLine(10, "mirrors = [\"b.example/x\"]"), "x.toml");
    ASSERT_FALSE(result.definition);
    // Column 12 is the string inside the brackets; a host with a path is refused.
    EXPECT_EQ(result.error.text().rfind("x.toml:10:12: 'b.example/x' is not a host", 0), 0u)
        << result.error.text();
}

}  // namespace
}  // namespace velmora
