/*
 * Cuts a prepared page with a site's compiled pattern and turns every match into a row. For each
 * match that starts before spanLimit, it also records each group's byte range within the page. A
 * site without a compiled pattern gives an empty preview. An exception from the engine sets end to
 * EngineError and keeps the rows gathered so far.
 */
#include "core/sites/site_preview.h"

namespace velmora {

SitePreview previewSite(const SiteDefinition& site, std::string_view preparedPage, const SiteValues& values,
                        std::stop_token stop, MatchDeadline deadline, std::size_t spanLimit) {
    SitePreview preview;
    if (!site.compiled) return preview;
    constexpr std::size_t npos = static_cast<std::size_t>(-1);
    try {
        preview.end = site.compiled->forEachMatch(
            preparedPage,
            [&](const MatchGroups& match) {
                preview.rows.push_back(siteRowFromMatch(site, match, values));
                const std::string_view whole = match.group(0);
                // Group 0 views into preparedPage, so its offset is the match start. A match at
                // page.data() + 120 with spanLimit 100 gives a row but no spans.
                const std::size_t start = static_cast<std::size_t>(whole.data() - preparedPage.data());
                if (start >= spanLimit) return;
                PreviewMatch spans;
                // A group that took no part reads as an empty view that
                // points nowhere into the page.
                for (std::size_t g = 0; g < match.size(); ++g) {
                    const std::string_view text = match.group(static_cast<int>(g));
                    const char* at = text.data();
                    // A null pointer, or one outside the page, cannot be turned into an offset, so
                    // it is recorded as {npos, npos}.
                    if (at == nullptr || at < preparedPage.data() ||
                        at > preparedPage.data() + preparedPage.size()) {
                        spans.groups.emplace_back(npos, npos);
                        continue;
                    }
                    const std::size_t begin = static_cast<std::size_t>(at - preparedPage.data());
                    spans.groups.emplace_back(begin, begin + text.size());
                }
                preview.matches.push_back(std::move(spans));
            },
            stop, deadline);
    } catch (const std::exception&) {
        preview.end = MatchEnd::EngineError;
    }
    return preview;
}

}  // namespace velmora
