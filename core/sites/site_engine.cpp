#include "core/sites/site_engine.h"

#include <algorithm>
#include <exception>

#include "core/sites/page_preparer.h"
#include "core/sites/site_text.h"
#include "core/web/encoders.h"

namespace velmora {

namespace {

Text baseAddressOf(const std::string& host) {
    return "http://" + host;
}

// `text` behind the host's base address, made in one piece: a row's link
// is made this way on every match.
Text withBaseAddress(const std::string& host, std::string_view text) {
    constexpr std::string_view kScheme = "http://";
    Text out;
    out.reserve(kScheme.size() + host.size() + text.size());
    out.append(kScheme).append(host).append(text);
    return out;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Each filter works on the cell where it stands: a row's cells are made
// on every match.
void applyFilter(const CellFilter& filter, Text& text, const MatchGroups& match, const Text& label,
                 const SiteValues& values) {
    switch (filter.kind) {
        case CellFilter::Kind::Decode:
            decodeSiteTextInPlace(text);
            return;
        case CellFilter::Kind::Remove:
            for (const Text& what : filter.texts) removeAllInPlace(text, what);
            return;
        case CellFilter::Kind::FirstBytes:
            if (text.size() > filter.count) text.resize(filter.count);
            return;
        case CellFilter::Kind::PrefixHost:
            text = withBaseAddress(values.host, text);
            return;
        case CellFilter::Kind::PrefixHostUnless: {
            const Text needle = expandTemplate(filter.unless, match, label, values);
            if (findText(text, needle) == kNotFound) text = withBaseAddress(values.host, text);
            return;
        }
        case CellFilter::Kind::Trim: {
            std::size_t first = 0, end = text.size();
            while (first < end && isBlank(text[first])) ++first;
            while (end > first && isBlank(text[end - 1])) --end;
            text.resize(end);
            text.erase(0, first);
            return;
        }
    }
}

}  // namespace

SiteValues defaultSiteValues(const SiteDefinition& site) {
    SiteValues values;
    values.host = site.host;
    for (const auto& [name, value] : site.settings) values.settings[name] = value;
    return values;
}

std::vector<std::string> siteHosts(const SiteDefinition& site, const SiteValues& values) {
    std::vector<std::string> hosts{values.host};
    for (const std::string& mirror : site.mirrors)
        if (std::find(hosts.begin(), hosts.end(), mirror) == hosts.end()) hosts.push_back(mirror);
    return hosts;
}

Text siteSearchAddress(const SiteDefinition& site, const Text& keyword, const SiteValues& values) {
    Text encoded =
        site.encoding == KeywordEncoding::Gbk ? percentEncodeGbk(keyword) : percentEncodeUtf8(keyword);
    return baseAddressOf(values.host) + site.path + escapeForRequestTarget(encoded) + site.suffix;
}

void prepareSitePage(const SiteDefinition& site, Text& page) {
    runPageSteps(site.prepare, page);
}

Text expandTemplate(const CellTemplate& pieces, const MatchGroups& match, const Text& label,
                    const SiteValues& values) {
    // Most cells are one group as it stands, or the label.
    if (pieces.size() == 1 && pieces[0].kind == TemplatePiece::Kind::Group)
        return Text(match.group(pieces[0].group));
    if (pieces.size() == 1 && pieces[0].kind == TemplatePiece::Kind::Label) return label;
    Text out;
    for (const TemplatePiece& piece : pieces) {
        switch (piece.kind) {
            case TemplatePiece::Kind::Literal:
                out += piece.text;
                break;
            case TemplatePiece::Kind::Group:
                out += match.group(piece.group);
                break;
            case TemplatePiece::Kind::Host:
                out += values.host;
                break;
            case TemplatePiece::Kind::Label:
                out += label;
                break;
            case TemplatePiece::Kind::Setting:
                if (auto it = values.settings.find(piece.text); it != values.settings.end())
                    out += it->second;
                break;
        }
    }
    return out;
}

namespace {

// The cell `rule` makes of `match`, written into `cell` (empty): each
// cell of a row is made where it stays.
void makeCell(const CellRule& rule, const MatchGroups& match, const Text& label, const SiteValues& values,
              Text& cell) {
    auto filter = rule.filters.begin();
    const bool oneGroup = rule.source.size() == 1 && rule.source[0].kind == TemplatePiece::Kind::Group;
    const std::string_view group = oneGroup ? match.group(rule.source[0].group) : std::string_view();
    if (oneGroup && filter != rule.filters.end() && filter->kind == CellFilter::Kind::PrefixHost) {
        // A link made whole from its group: one text made, not two.
        cell = withBaseAddress(values.host, group);
        ++filter;
    } else if (oneGroup && filter != rule.filters.end() && filter->kind == CellFilter::Kind::Remove &&
               !filter->texts.empty()) {
        // A title cut from its group with a tag removed: made from the
        // bytes kept, so a short one needs no allocation.
        cell = removeAll(group, filter->texts.front());
        for (std::size_t k = 1; k < filter->texts.size(); ++k) removeAllInPlace(cell, filter->texts[k]);
        ++filter;
    } else if (oneGroup) {
        cell.assign(group);
    } else {
        cell = expandTemplate(rule.source, match, label, values);
    }
    for (; filter != rule.filters.end(); ++filter) applyFilter(*filter, cell, match, label, values);
}

}  // namespace

Text applyCellRule(const CellRule& rule, const MatchGroups& match, const Text& label,
                   const SiteValues& values) {
    Text cell;
    makeCell(rule, match, label, values, cell);
    return cell;
}

SiteRow siteRowFromMatch(const SiteDefinition& site, const MatchGroups& match, const SiteValues& values) {
    static const Text noLabel;
    const Text& label = site.label ? *site.label : noLabel;
    // Each cell made in its place in the row: a short text moved is
    // copied byte by byte, and a row made whole from its cells is first
    // cleared byte by byte.
    SiteRow row;
    makeCell(site.title, match, label, values, row.title);
    makeCell(site.link, match, label, values, row.link);
    makeCell(site.site, match, label, values, row.site);
    if (site.extra) makeCell(*site.extra, match, label, values, row.extra.emplace());
    return row;
}

namespace {

SitePageCut forEachRowOf(const SiteDefinition& site, const GrowingPage& page, const SiteValues& values,
                         const std::function<bool(SiteRow&&)>& take, std::stop_token stop,
                         MatchDeadline deadline) {
    SitePageCut cut;
    if (!site.compiled) return cut;
    // The caller's stop, or `take` declining a row, ends the search.
    std::stop_source ended;
    std::stop_callback forward(stop, [&ended] { ended.request_stop(); });
    try {
        cut.end = site.compiled->forEachMatch(
            page,
            [&](const MatchGroups& match) {
                if (ended.stop_requested()) return;
                if (take(siteRowFromMatch(site, match, values)))
                    ++cut.rows;
                else
                    ended.request_stop();
            },
            ended.get_token(), deadline);
    } catch (const std::exception&) {
        // A page that breaks the match adds no further row.
    }
    return cut;
}

}  // namespace

SitePageCut forEachSiteRow(const SiteDefinition& site, std::string_view preparedPage,
                           const SiteValues& values, const std::function<bool(SiteRow&&)>& take,
                           std::stop_token stop, MatchDeadline deadline) {
    SitePageCut cut = forEachRowOf(
        site, [preparedPage] { return preparedPage; }, values, take, std::move(stop), deadline);
    cut.prepared = preparedPage;
    return cut;
}

SitePageCut cutSitePage(const SiteDefinition& site, Text& page, const SiteValues& values,
                        const std::function<bool(SiteRow&&)>& take, std::stop_token stop,
                        MatchDeadline deadline) {
    PagePreparer preparer(site.prepare, page);
    SitePageCut cut = forEachRowOf(
        site, [&preparer] { return preparer.grow(); }, values, take, std::move(stop), deadline);
    cut.prepared = preparer.finish();
    return cut;
}

std::vector<SiteRow> siteRows(const SiteDefinition& site, Text page, const SiteValues& values) {
    std::vector<SiteRow> rows;
    cutSitePage(site, page, values, [&](SiteRow&& row) {
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

bool siteSaysNoResults(const SiteDefinition& site, std::string_view preparedPage) {
    return site.noResults && findText(preparedPage, *site.noResults) != kNotFound;
}

}  // namespace velmora
