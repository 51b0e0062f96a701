/*
 * Replays a definition's [test] table: the saved page is cut into rows with the definition's
 * default host and settings. The row count and first row are then compared with what the test
 * says. replaySiteTest gathers the rows and the first difference, and detail and checkSiteTestPage
 * turn these into a report line or a placed error. checkSiteTest first finds and reads the page
 * file, then hands it on. The count is checked before the first row, so a count mismatch is
 * reported alone.
 */
#include "core/sites/site_check.h"

#include "core/sites/site_engine.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Cells are GBK, so they are converted to UTF-8 and put on one line before being quoted in a
// message.
std::string shown(const Text& gbkText) {
    return "'" + oneLineMessage(gbkToUtf8(gbkText)) + "'";
}

// The first cell that differs, said in words; empty when none does.
std::string firstRowDifference(const SiteRow& got, const SiteRow& want) {
    // Each cell name goes with its got/want pointers, compared in title, link, site order, so the
    // first differing cell is the one named.
    const std::pair<const char*, std::pair<const Text*, const Text*>> cells[] = {
        {"title", {&got.title, &want.title}},
        {"link", {&got.link, &want.link}},
        {"site", {&got.site, &want.site}}};
    for (const auto& [name, texts] : cells)
        if (*texts.first != *texts.second)
            return std::string("the first row's ") + name + " is " + shown(*texts.first) + ", not " +
                   shown(*texts.second);
    // extra is compared as an optional: present on one side only, or present on both with
    // different texts.
    if (got.extra != want.extra) {
        if (!got.extra) return "the first row has no extra cell, but the test gives one";
        if (!want.extra)
            return "the first row's extra is " + shown(*got.extra) + ", which the test does not give";
        return "the first row's extra is " + shown(*got.extra) + ", not " + shown(*want.extra);
    }
    return {};
}

}  // namespace

std::string SiteTestReplay::detail() const {
    if (rows.size() != expectedRows)
        return "expected " + std::to_string(expectedRows) + " rows, got " + std::to_string(rows.size());
    if (!firstRowDifference.empty()) return "first row differs: " + firstRowDifference;
    return {};
}

SiteTestReplay replaySiteTest(const SiteDefinition& site, const std::string& page) {
    SiteTestReplay replay;
    // Rows are cut even without a test. expectedRows then stays 0, so holds() is true only for a
    // page that gives no rows.
    replay.rows = siteRows(site, page, defaultSiteValues(site));
    if (!site.test) return replay;
    replay.expectedRows = site.test->rows;
    // With no first row in the test, or no rows on the page, the difference stays empty; for an
    // empty page only the count check can fail.
    if (site.test->first && !replay.rows.empty())
        replay.firstRowDifference = firstRowDifference(replay.rows.front(), *site.test->first);
    return replay;
}

std::optional<SiteDefinitionError> checkSiteTestPage(const SiteDefinition& site, const std::string& file,
                                                     const std::string& page) {
    if (!site.test) return std::nullopt;
    const SiteTest& test = *site.test;
    const SiteTestReplay replay = replaySiteTest(site, page);
    // Both kinds of error are placed at the test's rows entry; the message is filled in below.
    SiteDefinitionError error{file, test.rowsLine, test.rowsColumn, {}};
    if (replay.rows.size() != test.rows) {
        error.message = "the test page gives " + std::to_string(replay.rows.size()) + " row(s), not " +
                        std::to_string(test.rows);
        return error;
    }
    if (!replay.firstRowDifference.empty()) {
        error.message = replay.firstRowDifference;
        return error;
    }
    return std::nullopt;
}

std::string siteTestPagePath(const SiteDefinition& site, const std::string& file) {
    if (!site.test) return {};
    std::string path = site.test->page;
    // An empty or relative path is joined to the folder of file; for example, file
    // "data/sites/a.toml" and page "a.html" give "data/sites/a.html". A file with no slash leaves
    // the path as it is.
    if (path.empty() || path[0] != '/') {
        std::size_t slash = file.find_last_of('/');
        if (slash != std::string::npos) path = file.substr(0, slash + 1) + path;
    }
    return path;
}

std::optional<SiteDefinitionError> checkSiteTest(const SiteDefinition& site, const std::string& file) {
    if (!site.test) return std::nullopt;
    const std::string path = siteTestPagePath(site, file);
    std::string why;
    std::optional<std::string> page = readSiteFile(path, kSitePageBytes, &why);
    // A failed read fills why, and the error is placed at the test's page entry rather than its
    // rows entry.
    if (!page)
        return SiteDefinitionError{file, site.test->pageLine, site.test->pageColumn,
                                   "the test page '" + oneLineMessage(path) + "': " + why};
    return checkSiteTestPage(site, file, *page);
}

}  // namespace velmora
