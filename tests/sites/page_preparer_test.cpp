// A page prepared a stretch at a time just ahead of the search, and a page
// cut as it arrives a piece at a time, must give the rows, and the
// prepared page, that the steps run over the whole page first give: on
// small pages made to trip each kind of step, and on pages of a few
// stretches whose awkward bytes (a removed tag, an escape, a double-byte
// character cut in two) land on every side of a stretch's or a piece's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "core/sites/builtin_sites.h"
#include "core/sites/page_preparer.h"
#include "core/sites/page_stream.h"
#include "core/sites/site_engine.h"
#include "core/sites/site_loader.h"
#include "core/text/codepage.h"

namespace velmora {
namespace {

// A definition with the given page steps and pattern; title, link and
// extra read groups 1, 2 and 0 as they stand.
SiteDefinition definitionWith(const std::string& prepare, const std::string& pattern) {
    std::string content = R"(name = "测试站"
label = "测试站"
status = "正在挖掘测试站"
modes = { online-play = 14 }

[request]
host = "www.example.com"
path = "/s?q="
encoding = "utf8"

[page]
prepare = )" + prepare + R"(

[match]
pattern = ')" + pattern + R"('

[row]
title = "{1}"
link = "{2}"
extra = "{0}"
)";
    SiteLoadResult result = parseSiteDefinition(content, "crafted.toml");
    EXPECT_TRUE(result.definition) << result.error.text();
    return result.definition ? *result.definition : SiteDefinition{};
}

// What the search gives with the steps run over the whole page first.
struct Cut {
    std::vector<SiteRow> rows;
    Text prepared;
};

Cut wholePageFirst(const SiteDefinition& site, Text page) {
    Cut cut;
    prepareSitePage(site, page);
    forEachSiteRow(site, page, defaultSiteValues(site), [&](SiteRow&& row) {
        cut.rows.push_back(std::move(row));
        return true;
    });
    cut.prepared = page;
    return cut;
}

Cut preparedAsSearched(const SiteDefinition& site, Text page) {
    Cut cut;
    const SitePageCut result = cutSitePage(site, page, defaultSiteValues(site), [&](SiteRow&& row) {
        cut.rows.push_back(std::move(row));
        return true;
    });
    cut.prepared = Text(result.prepared);
    return cut;
}

// What the page gives handed over in pieces of the lengths `next` says.
struct Streamed {
    std::vector<SiteRow> rows;
    std::size_t preparedBytes = 0;
    bool sawWatched = false;
    std::size_t mostHeld = 0;  // bytes held at most between two pieces
};

Streamed streamed(const SiteDefinition& site, std::string_view page, const std::function<std::size_t()>& next,
                  const Text& watched = {}, bool ignoreCase = false) {
    Streamed out;
    SitePageStream stream(site, defaultSiteValues(site), [&](SiteRow&& row) {
        out.rows.push_back(std::move(row));
        return true;
    });
    if (!watched.empty()) stream.watch(watched, ignoreCase);
    for (std::size_t at = 0; at < page.size();) {
        const std::size_t length = std::min(std::max<std::size_t>(next(), 1), page.size() - at);
        EXPECT_TRUE(stream.add(page.substr(at, length)));
        out.mostHeld = std::max(out.mostHeld, stream.heldBytes());
        at += length;
    }
    const SitePageCut cut = stream.end();
    EXPECT_EQ(cut.end, MatchEnd::Complete);
    EXPECT_EQ(static_cast<std::size_t>(cut.rows), out.rows.size());
    out.preparedBytes = stream.preparedBytes();
    out.sawWatched = stream.sawWatched();
    return out;
}

// Texts a page without rows is judged by, found only on a character
// boundary: one compared exactly, one with letters of either case.
struct Watched {
    Text text;
    bool ignoreCase;
};
const Watched kWatched[] = {{"</B>", true}, {"\xBA\xEC", false}, {"<i>", false}};

void expectSameCutStreamed(const SiteDefinition& site, const Text& page, const Cut& expected) {
    std::mt19937 random(static_cast<unsigned>(page.size()));
    const std::vector<std::pair<const char*, std::function<std::size_t()>>> pieces = {
        {"7 bytes", [] { return 7; }},
        {"509 bytes", [] { return 509; }},
        {"64 KiB", [] { return std::size_t{64} << 10; }},
        {"random", [&] { return random() % 3 == 0 ? random() % 8 : random() % 20000; }},
    };
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        SCOPED_TRACE(pieces[k].first);
        const Watched& watched = kWatched[k % std::size(kWatched)];
        const Streamed got = streamed(site, page, pieces[k].second, watched.text, watched.ignoreCase);
        EXPECT_EQ(got.rows, expected.rows);
        EXPECT_EQ(got.preparedBytes, expected.prepared.size());
        const int found = watched.ignoreCase ? findTextIgnoreCase(expected.prepared, watched.text)
                                             : findText(expected.prepared, watched.text);
        EXPECT_EQ(got.sawWatched, found != kNotFound);
    }
}

void expectSameCut(const SiteDefinition& site, const Text& page) {
    const Cut expected = wholePageFirst(site, page);
    const Cut got = preparedAsSearched(site, page);
    EXPECT_EQ(got.rows, expected.rows);
    EXPECT_TRUE(got.prepared == expected.prepared)
        << "prepared pages differ, " << got.prepared.size() << " bytes against " << expected.prepared.size();
    expectSameCutStreamed(site, page, expected);
}

// Each kind of step, with the bits of page that trip it.
struct StepKind {
    const char* name;
    SiteDefinition site;
    std::vector<Text> bits;
};

std::vector<StepKind> stepKinds() {
    const Text red = "<font color='red'>";
    const Text hi = gbk("红");  // a removed text of double-byte characters
    return {
        {"remove an ASCII tag",
         definitionWith(R"([{ remove = "<font color='red'>" }])", "<b>(.*?)</b>(.*?)<i>"),
         {red, "<b>", "</b>", "<i>", "<b" + red + ">", "</" + red + "b>", "<" + red + "i>",
          "<font color=", "'red'>", "\xB0", "\xB0\xA1", gbk("一二"), std::string(1, '\0'), "<B>", "</B"}},
        {"remove a double-byte text",
         definitionWith(R"([{ remove = "红" }])", "<b>(.*?)</b>(.*?)<i>"),
         {hi, hi + hi, "\xBA", "\xEC", "\xB0" + hi, "<b" + hi + ">", "</b>", "<i" + hi + ">", "x", "\xB0\xA1",
          std::string(1, '\0'), "<B>"}},
        {"decode",
         definitionWith(R"(["decode"])", "<b>(.*?)</b>(.*?)<i>"),
         {"%3Cb%3E", "%3C/b%3E", "<i>", "<b>", "</b>", "%E8%A5%BF", "\xE8\xA5\xBF", "%E8", "\xE8\xA5", "%",
          "%4", "%00", "%zz", std::string(1, '\0'), "%3", "C", "%3C%69%3E", "\xB0", "%B0%A1"}},
        {"start at a marker, then remove",
         definitionWith(R"([{ start_at = "<hr>", offset = 2 }, { remove = "<font color='red'>" }])",
                        "<b>(.*?)</b>(.*?)<i>"),
         {"<hr>", "<b>", "</b>", "<i>", red, "<b" + red + ">", "\xB0", "<h" + red + "r>"}},
        {"steps in any other order",
         definitionWith(R"(["decode", { remove = "<s>" }, { start_at = "<hr>" }])", "<b>(.*?)</b>(.*?)<i>"),
         {"<hr>", "<b>", "%3Cs%3E", "<s>", "</b>", "<i>", "%3Chr%3E", "<<s>b>"}},
        {"start at a marker, then steps in any other order",
         definitionWith(R"([{ start_at = "<hr>", offset = 1 }, { remove = "<s>" }, "decode"])",
                        "<b>(.*?)</b>(.*?)<i>"),
         {"<hr>", "<b>", "%3Cs%3E", "<s>", "</b>", "<i>", "%3Chr%3E", "<<s>b>", "%3C", "b>"}},
    };
}

TEST(PagePreparer, SmallCraftedPagesGiveTheWholePagesRows) {
    const std::string red = "<font color='red'>";
    const struct {
        const char* name;
        int kind;  // index into stepKinds()
        Text page;
        std::size_t rows;
    } cases[] = {
        {"a removed tag splits the first text", 0, "<b" + red + ">x</b>y<i>", 1},
        {"removed tags split every text", 0, "<b" + red + ">x</" + red + "b>y<" + red + "i>", 1},
        {"half a tag is no tag", 0, "<b" + red.substr(0, 6) + ">x</b>y<i>", 0},
        {"a tag inside a group goes", 0, "<b>x" + red + "y</b>z<i>", 1},
        {"the tag's bytes across a double-byte character stay", 0, "<b>\xB0" + red.substr(0) + "</b><i>", 1},
        {"a tag cut off by the end of the page stays", 0, "<b>x</b>y<i>" + red.substr(0, 9), 1},
        {"a double-byte text on a character boundary goes", 1, gbk("<b>红</b>x<i>"), 1},
        {"a double-byte text across two characters stays", 1, "<b>\xB0\xBA\xEC</b>x<i>", 1},
        {"escapes make the pattern's text", 2, "%3Cb%3Ex%3C/b%3Ey%3Ci%3E", 1},
        {"a zero escape is dropped, a zero byte kept", 2, std::string("<b>a%00b\0c</b><i>", 17), 1},
        {"an escape cut off by the end of the page", 2, "<b>x</b>y<i>%E8%A5", 1},
        {"UTF-8 in and out of matches", 2, "\xE8\xA5\xBF<b>\xE8\xA5\xBF</b>%E8%A5%BF<i>\xE8", 1},
        {"the marker is sought before the tag goes", 3, "<b>a</b>b<i><h" + red + "r><hr><b>c</b>d<i>", 1},
        {"a page without the marker is searched whole", 3, "<b>a</b>b<i>", 1},
        {"steps in any order", 4, "<<s>b>a</b><hr>%3Cb%3Ec%3C/b%3E<i>", 1},
        {"a marker, then steps in any order", 5,
         "<b>a</b><i><hr><b>x</b>y<i><hr><h<s>r>%3Cb%3Ec%3C/b%3E<<s>i>", 2},
    };
    const std::vector<StepKind> kinds = stepKinds();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SiteDefinition& site = kinds[static_cast<std::size_t>(c.kind)].site;
        expectSameCut(site, c.page);
        EXPECT_EQ(preparedAsSearched(site, c.page).rows.size(), c.rows);
        // Every split of a small page into two pieces, and bytes one at a time.
        const Cut expected = wholePageFirst(site, c.page);
        for (std::size_t first = 0; first <= c.page.size(); ++first) {
            std::size_t calls = 0;
            EXPECT_EQ(streamed(site, c.page, [&] { return calls++ == 0 ? first : c.page.size(); }).rows,
                      expected.rows)
                << "split after " << first;
        }
        EXPECT_EQ(streamed(site, c.page, [] { return 1; }).rows, expected.rows);
    }
}

TEST(PagePreparer, LongPagesOfAwkwardBitsGiveTheWholePagesRows) {
    // A few stretches' worth of bits in random order, with runs of
    // double-byte lead bytes of odd and even length between them, so that
    // some bit stands across every place a stretch could end.
    for (const StepKind& kind : stepKinds()) {
        SCOPED_TRACE(kind.name);
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(seed);
            std::mt19937 random(seed);
            Text page;
            while (page.size() < (std::size_t{600} << 10)) {
                page += kind.bits[random() % kind.bits.size()];
                if (random() % 8 == 0) page += std::string(random() % 5, '\xB0');
                if (random() % 64 == 0) page += std::string(random() % 3000, 'a');
            }
            expectSameCut(kind.site, page);
        }
    }
}

TEST(PagePreparer, BuiltInSitesGiveTheWholePagesRowsOnTheirSavedPages) {
    // Every built-in with page steps, on its saved page laid end to end
    // past a few stretches, and cut short in the middle of an entry as a
    // page at the size cap is.
    int withSteps = 0;
    for (int index = 0; index < kBuiltInSiteCount; ++index) {
        const SiteDefinition& site = builtInSite(index);
        if (site.prepare.empty()) continue;
        ++withSteps;
        SCOPED_TRACE(site.id);
        const std::string saved(builtInSitePage(site.id));
        Text page;
        while (page.size() < (std::size_t{400} << 10)) page += saved;
        expectSameCut(site, page);
        expectSameCut(site, page.substr(0, page.size() - saved.size() / 2));
    }
    EXPECT_GT(withSteps, 0);
}

TEST(PageStream, EveryBuiltInSiteGivesTheWholePagesRowsOnItsSavedPage) {
    // With and without page steps, laid end to end and cut short in the
    // middle of an entry as a page at the size cap is.
    for (int index = 0; index < kBuiltInSiteCount; ++index) {
        const SiteDefinition& site = builtInSite(index);
        SCOPED_TRACE(site.id);
        const std::string saved(builtInSitePage(site.id));
        Text page;
        while (page.size() < (std::size_t{300} << 10)) page += saved;
        for (const Text& cut : {page, page.substr(0, page.size() - saved.size() / 2), Text(saved)})
            expectSameCutStreamed(site, cut, wholePageFirst(site, cut));
    }
}

TEST(PageStream, KeepsOnlyTheMatchInProgress) {
    // A long page of many rows, in the pieces a connection gives: what is
    // held stays near one piece, however long the page, for every built-in
    // site the fixed-text scan matches; a row as long as the page is held
    // whole until it ends, and still given.
    for (int index = 0; index < kBuiltInSiteCount; ++index) {
        const SiteDefinition& site = builtInSite(index);
        if (!site.compiled->scansFixedTexts()) continue;
        SCOPED_TRACE(site.id);
        const std::string saved(builtInSitePage(site.id));
        Text page;
        while (page.size() < (std::size_t{8} << 20)) page += saved;
        const Streamed got = streamed(site, page, [] { return std::size_t{64} << 10; });
        EXPECT_EQ(got.rows.size(), wholePageFirst(site, page).rows.size());
        EXPECT_LT(got.mostHeld, std::size_t{1} << 20);
    }
    const SiteDefinition site = definitionWith("[]", "<b>(.*?)</b>(.*?)<i>");
    const Text page = "<b>" + std::string(std::size_t{4} << 20, 'x') + "</b>y<i>";
    const Streamed got = streamed(site, page, [] { return std::size_t{64} << 10; });
    ASSERT_EQ(got.rows.size(), 1u);
    EXPECT_EQ(got.rows[0].title.size(), std::size_t{4} << 20);
    EXPECT_GE(got.mostHeld, std::size_t{4} << 20);
}

TEST(PageStream, ADeclinedRowOrAStopEndsTheCut) {
    const SiteDefinition site = definitionWith("[]", "<b>(.*?)</b>(.*?)<i>");
    Text page;
    for (int i = 0; i < 100; ++i) page += "<b>t</b>l<i>";
    int taken = 0;
    SitePageStream declining(site, defaultSiteValues(site), [&](SiteRow&&) { return ++taken < 3; });
    EXPECT_FALSE(declining.add(page));
    EXPECT_FALSE(declining.add(page));
    const SitePageCut cut = declining.end();
    EXPECT_EQ(cut.rows, 2);
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(cut.end, MatchEnd::Stopped);

    std::stop_source stop;
    SitePageStream stopped(site, defaultSiteValues(site), [](SiteRow&&) { return true; }, stop.get_token());
    EXPECT_TRUE(stopped.add(page));
    stop.request_stop();
    EXPECT_FALSE(stopped.add(page));
    EXPECT_EQ(stopped.end().end, MatchEnd::Stopped);
}

TEST(PagePreparer, GrowsUntilThePageIsPreparedWhole) {
    const SiteDefinition site = definitionWith(R"([{ remove = "<x>" }])", "<b>(.*?)</b>(.*?)<i>");
    Text page;
    while (page.size() < (std::size_t{1} << 20)) page += "<x>abc";
    Text expected = page;
    prepareSitePage(site, expected);

    PagePreparer preparer(site.prepare, page);
    std::string_view ready = preparer.grow();
    std::size_t calls = 1;
    for (std::string_view more = preparer.grow(); more.size() > ready.size(); more = preparer.grow()) {
        ready = more;
        ++calls;
    }
    EXPECT_GT(calls, 2u);  // a stretch at a time, not the whole page at once
    EXPECT_TRUE(ready == expected);
    EXPECT_TRUE(preparer.finish() == expected);
}

}  // namespace
}  // namespace velmora
