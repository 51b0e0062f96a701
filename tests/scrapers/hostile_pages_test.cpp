// Pages built to make lazy groups scan and backtrack: a built-in site must
// come back from them with no rows, or with the rows that stand before the
// trap, and never with an exception.
#include <gtest/gtest.h>

#include "core/sites/builtin_sites.h"
#include "core/sites/site_engine.h"

namespace velmora {
namespace {

// Appends whole pieces until there are at least `bytes`, so the result may overshoot by less than
// one piece; the reserve covers that.
std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
}

// One entry that site 13's pattern takes as a row. It stands before a trap and is the base of the
// byte test.
const std::string kGoodEntry13 =
    R"(<li><a href="/m/1.html" target="_blank"><img src="p" alt="T" width="1" height="1" border="0" )"
    R"(onerror="javascript:this.src='n';"/></a><span><a href="/m/1.html" target="_blank">T</a></span></a></li>)";

// Each trap page is at least 4 MiB (4u << 20 = 4194304 bytes). The built-in site is chosen by
// index, and siteRows must return the expected row count without throwing.
TEST(HostilePages, ComeBackWithNoRowsOrTheRowsBeforeTheTrap) {
    const std::size_t kFewMiB = 4u << 20;
    const struct {
        const char* name;
        int site;
        std::string page;
        std::size_t rows;
    } cases[] = {
        {"opening markers without an end", 13, repeated("<li>", kFewMiB), 0},
        {"an entry, then opening markers", 13, kGoodEntry13 + repeated("<li>", kFewMiB), 1},
        {"half entries that send every lazy group back", 13,
         repeated(R"(<li><a href="x" target="_blank"><img src="y" alt="z" width="1" height="2" border="0" )",
                  kFewMiB),
         0},
        {"one group's end repeated, the next never there", 2,
         repeated(R"(<div class="lbx"><a href="x" alt="y"></a>)", kFewMiB), 0},
        {"capital markers everywhere", 16, repeated("<TD WIDTH='55%'><B><A HREF='", kFewMiB), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SiteDefinition& site = builtInSite(c.site);
        std::vector<SiteRow> rows;
        EXPECT_NO_THROW(rows = siteRows(site, c.page, defaultSiteValues(site)));
        EXPECT_EQ(rows.size(), c.rows);
    }
}

// A zero, 0xFF and 0x80 are inserted before the T of alt="T". The row's title comes back with all
// three bytes ahead of the T, so none is dropped and the zero does not end the text.
TEST(HostilePages, InvalidBytesAndZerosAreJustBytes) {
    std::string page = kGoodEntry13;
    page.insert(page.find("T\""), std::string("\0\xFF\x80", 3));
    const SiteDefinition& site = builtInSite(13);
    const std::vector<SiteRow> rows = siteRows(site, page, defaultSiteValues(site));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, std::string("\0\xFF\x80T", 4));
}

}  // namespace
}  // namespace velmora
