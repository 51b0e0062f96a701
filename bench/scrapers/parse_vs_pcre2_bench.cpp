// The parse of every site, in-process, against PCRE2-JIT on the same
// pattern and the same page bytes, on pages of 1, 16 and 64 MiB filled with
// the site's saved entries. The two are timed alternately; the medians and
// ratios are printed per site (the median of each run's ratio) and in total
// (the sums of the medians).
//
// Ours is the whole parse (the definition's page preparation run just
// ahead of the matching, cells made by its row rules, whole rows handed to
// a list that drops them), on the whole page and as a run does it: the
// page handed over in the 64 KiB pieces a fetch reads, cut as they come.
// The peer finds every
// match with pcre2_jit_match and copies its groups out, then drops them.
// Each side is handed its own copy of the page, made before its clock
// starts, and is done with it (frees it) before its clock stops.
//
// Then the path of a user's pattern that the scan does not take: each
// site's pattern, and the same pattern with its quoted groups written as
// classes ("([^"]*)"), through CompiledPattern forced onto PCRE2, against
// Boost.Regex (the engine it replaced) and against plain PCRE2-JIT (what
// the stop callout and the limits cost), on the first page size. Each side
// copies the groups of every match out.
//
// Usage: scraper_parse_vs_pcre2_bench [--mib N]... [--runs N] [--site N] [--user-mib N]
// (--user-mib 0 leaves the user-pattern path out)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <boost/regex.hpp>

#include "core/scrapers/compiled_pattern.h"
#include "core/run/page_signals.h"
#include "core/scrapers/result_list.h"
#include "core/settings/host_settings.h"
#include "core/sites/builtin_sites.h"
#include "core/sites/site_catalogue.h"
#include "core/sites/page_stream.h"
#include "core/sites/site_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Copies of the saved page (two or three entries) separated by filler that
// matches nothing, about 2 KiB per copy, up to `bytes`.
std::string benchPage(const std::string& sitePage, std::size_t bytes) {
    std::string filler = "<p class=\"filler\">";
    while (filler.size() < 2048) filler += "text ";
    filler += "</p>\n";
    const std::string unit = sitePage + filler;
    std::string page;
    page.reserve(bytes + unit.size());
    while (page.size() + unit.size() <= bytes) page += unit;
    return page;
}

// Counts the rows a parse hands over and keeps none of them.
class DroppingList final : public velmora::ResultList {
public:
    bool append(velmora::ResultRow) override {
        ++rows_;
        return true;
    }
    std::size_t rows() const { return rows_; }

private:
    std::size_t rows_ = 0;
};

// A page of `site` cut into whole rows as a run cuts it: the page
// prepared in place as it is searched, each row handed to `list` as its
// match is found.
void parseSitePage(const velmora::SiteInForce& site, velmora::Text page, velmora::ResultList& list) {
    velmora::cutSitePage(site.definition, page, site.values, [&](velmora::SiteRow&& row) {
        return list.append({std::move(row.title), std::move(row.link), std::move(row.site),
                            row.extra ? std::move(*row.extra) : velmora::Text(), site.definition.filmSite});
    });
}

// The same page cut as a run cuts it while it arrives: handed over a
// piece at a time, the rows taken from the bytes kept, the page watched
// for its layout mark.
void streamSitePage(const velmora::SiteInForce& site, velmora::Text page, velmora::ResultList& list) {
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    velmora::SitePageStream stream(site.definition, site.values, [&](velmora::SiteRow&& row) {
        return list.append({std::move(row.title), std::move(row.link), std::move(row.site),
                            row.extra ? std::move(*row.extra) : velmora::Text(), site.definition.filmSite});
    });
    const velmora::LayoutMark mark = velmora::layoutMark(site.definition.pattern, site.definition.noResults);
    stream.watch(mark.text, mark.ignoreCase);
    for (std::size_t at = 0; at < page.size(); at += kPiece)
        stream.add(std::string_view(page).substr(at, kPiece));
    stream.end();
}

// Copies of built-in site `index`'s saved page up to `mib` MiB.
std::string sitePage(int index, std::size_t mib) {
    return benchPage(std::string(velmora::builtInSitePage(velmora::builtInSite(index).id)), mib << 20);
}

class Pcre2Peer {
public:
    explicit Pcre2Peer(const std::string& pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_CASELESS | PCRE2_DOTALL, &error, &offset, nullptr);
        if (!code_) {
            std::fprintf(stderr, "pcre2_compile failed at %zu\n", static_cast<std::size_t>(offset));
            std::exit(1);
        }
        if (pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) != 0) {
            std::fprintf(stderr, "pcre2_jit_compile failed\n");
            std::exit(1);
        }
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        stack_ = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
        context_ = pcre2_match_context_create(nullptr);
        pcre2_jit_stack_assign(context_, nullptr, stack_);
    }
    ~Pcre2Peer() {
        pcre2_match_context_free(context_);
        pcre2_jit_stack_free(stack_);
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }
    Pcre2Peer(const Pcre2Peer&) = delete;
    Pcre2Peer& operator=(const Pcre2Peer&) = delete;

    // Every match left to right, its groups copied out as a row's texts are.
    std::size_t matchAll(std::string page) {
        std::size_t matches = 0;
        PCRE2_SIZE from = 0;
        auto subject = reinterpret_cast<PCRE2_SPTR>(page.data());
        std::vector<std::string> groups;
        while (from <= page.size()) {
            int rc = pcre2_jit_match(code_, subject, page.size(), from, 0, data_, context_);
            if (rc <= 0) break;
            PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
            groups.clear();
            for (int g = 1; g < rc; ++g)
                groups.emplace_back(page.data() + ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]);
            ++matches;
            from = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
        }
        return matches;
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
    pcre2_jit_stack* stack_ = nullptr;
    pcre2_match_context* context_ = nullptr;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Both sides' medians summed over the sites, for the summary of all sizes.
struct SizeFigures {
    std::size_t mib = 0;
    double ours = 0, streamed = 0, peer = 0, worst = 0, worstStreamed = 0;
    int worstSite = -1, worstStreamedSite = -1;
};

SizeFigures benchSize(const velmora::SiteCatalogue& catalogue, std::size_t mib, int runs, int only) {
    std::printf("== %zu MiB pages, median of %d alternating runs (ms)\n", mib, runs);
    std::printf("%4s %-14s %9s %9s %10s %10s %10s %7s %9s\n", "site", "id", "rows", "matches", "velmora",
                "streamed", "pcre2-jit", "ratio", "streamed");
    SizeFigures f{mib};
    for (int site = 0; site < velmora::kBuiltInSiteCount; ++site) {
        if (only >= 0 && site != only) continue;
        const velmora::SiteInForce inForce =
            velmora::siteInForce(*catalogue.site(site), velmora::HostSettings::defaults());
        const std::string page = sitePage(site, mib);
        Pcre2Peer peer(inForce.definition.pattern);
        std::vector<double> ours, streamed, theirs;
        std::size_t rows = 0, streamedRows = 0, matches = 0;
        for (int run = 0; run < runs; ++run) {
            velmora::Text copy = page;
            DroppingList list;
            auto start = Clock::now();
            parseSitePage(inForce, std::move(copy), list);
            ours.push_back(millisecondsSince(start));
            rows = list.rows();

            velmora::Text streamedCopy = page;
            DroppingList streamedList;
            start = Clock::now();
            streamSitePage(inForce, std::move(streamedCopy), streamedList);
            streamed.push_back(millisecondsSince(start));
            streamedRows = streamedList.rows();

            std::string peerCopy = page;
            start = Clock::now();
            matches = peer.matchAll(std::move(peerCopy));
            theirs.push_back(millisecondsSince(start));
        }
        if (streamedRows != rows) std::printf("site %d: the streamed cut gave %zu rows, not %zu\n", site, streamedRows, rows);
        const double o = median(ours), st = median(streamed), p = median(theirs);
        f.ours += o;
        f.streamed += st;
        f.peer += p;
        // A site's ratio is the median of each run's own ratio: the two
        // sides of a run ran next to each other, under the same load.
        std::vector<double> ratios, streamedRatios;
        for (int run = 0; run < runs; ++run) {
            ratios.push_back(ours[run] / theirs[run]);
            streamedRatios.push_back(streamed[run] / theirs[run]);
        }
        const double r = median(ratios), sr = median(streamedRatios);
        if (r > f.worst) f.worst = r, f.worstSite = site;
        if (sr > f.worstStreamed) f.worstStreamed = sr, f.worstStreamedSite = site;
        std::printf("%4d %-14s %9zu %9zu %10.2f %10.2f %10.2f %7.2f %9.2f\n", site, inForce.definition.id.c_str(),
                    rows, matches, o, st, p, r, sr);
        std::fflush(stdout);
    }
    std::printf(
        "total: velmora %.1f ms, streamed %.1f ms, pcre2-jit %.1f ms; ratio %.2f, streamed %.2f (goal <= 0.50); "
        "worst site %.2f, streamed %.2f (goal <= 1.00)\n",
        f.ours, f.streamed, f.peer, f.ours / f.peer, f.streamed / f.peer, f.worst, f.worstStreamed);
    return f;
}

std::size_t matchWithCompiled(const velmora::CompiledPattern& pattern, const std::string& page) {
    std::size_t matches = 0;
    std::vector<std::string> groups;
    pattern.forEachMatch(page, [&](const velmora::MatchGroups& m) {
        groups.clear();
        for (std::size_t g = 1; g < m.size(); ++g) groups.emplace_back(m.group(static_cast<int>(g)));
        ++matches;
    });
    return matches;
}

std::size_t matchWithBoost(const boost::regex& regex, const std::string& page) {
    std::size_t matches = 0;
    std::vector<std::string> groups;
    boost::regex_iterator<const char*> it(page.data(), page.data() + page.size(), regex), end;
    for (; it != end; ++it) {
        groups.clear();
        for (std::size_t g = 1; g < it->size(); ++g) groups.emplace_back((*it)[g].first, (*it)[g].second);
        ++matches;
    }
    return matches;
}

// The site's pattern with each "\"(.*?)\"" written as "\"([^\"]*)\"": the same
// rows on these pages, a shape users write.
std::string withClassGroups(std::string pattern) {
    const std::string lazy = "\"(.*?)\"", classed = "\"([^\"]*)\"";
    for (std::size_t at = pattern.find(lazy); at != std::string::npos;
         at = pattern.find(lazy, at + classed.size()))
        pattern.replace(at, lazy.size(), classed);
    return pattern;
}

void benchUserPatterns(std::size_t mib, int runs, int only) {
    std::printf("== user-pattern path on %zu MiB pages, median of %d alternating runs (ms)\n", mib, runs);
    std::printf("%4s %-7s %9s %10s %10s %10s %9s %9s\n", "site", "shape", "matches", "velmora", "boost",
                "pcre2-jit", "vs boost", "vs pcre2");
    std::vector<double> toBoost, toPcre2;
    for (int site = 0; site < velmora::kBuiltInSiteCount; ++site) {
        if (only >= 0 && site != only) continue;
        const std::string page = sitePage(site, mib);
        const std::string sitePattern = velmora::builtInSite(site).pattern;
        const std::string classed = withClassGroups(sitePattern);
        for (const std::string* pattern : {&sitePattern, &classed}) {
            if (pattern == &classed && classed == sitePattern) continue;
            auto compiled =
                velmora::CompiledPattern::compile(*pattern, nullptr, velmora::PatternEngine::Pcre2);
            boost::regex regex;
            regex.imbue(std::locale::classic());
            regex.assign(*pattern, boost::regex::perl | boost::regex::icase);
            Pcre2Peer peer(*pattern);
            std::vector<double> ours, boosts, plains;
            std::size_t matches = 0, boostMatches = 0, plainMatches = 0;
            for (int run = 0; run < runs; ++run) {
                auto start = Clock::now();
                matches = matchWithCompiled(*compiled, page);
                ours.push_back(millisecondsSince(start));
                start = Clock::now();
                boostMatches = matchWithBoost(regex, page);
                boosts.push_back(millisecondsSince(start));
                start = Clock::now();
                plainMatches = peer.matchAll(page);
                plains.push_back(millisecondsSince(start));
            }
            if (matches != boostMatches || matches != plainMatches)
                std::printf("site %d: match counts differ: %zu, boost %zu, pcre2 %zu\n", site, matches,
                            boostMatches, plainMatches);
            double o = median(ours), b = median(boosts), p = median(plains);
            toBoost.push_back(o / b);
            toPcre2.push_back(o / p);
            std::printf("%4d %-7s %9zu %10.2f %10.2f %10.2f %9.2f %9.2f\n", site,
                        pattern == &sitePattern ? "site" : "classes", matches, o, b, p, o / b, o / p);
            std::fflush(stdout);
        }
    }
    if (toBoost.empty()) return;
    std::printf("median ratio: velmora/boost %.2f, velmora/pcre2-jit %.2f (over %zu patterns)\n",
                median(toBoost), median(toPcre2), toBoost.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    int runs = 5;
    int only = -1;
    std::size_t userMib = 0;
    bool userPath = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mib") == 0)
            sizes.push_back(static_cast<std::size_t>(std::atoi(argv[i + 1])));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--site") == 0)
            only = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--user-mib") == 0)
            userMib = static_cast<std::size_t>(std::atoi(argv[i + 1])), userPath = userMib > 0;
    }
    if (sizes.empty()) sizes = {1, 16, 64};
    const velmora::SiteCatalogue catalogue = velmora::SiteCatalogue::builtIn();
    std::vector<SizeFigures> figures;
    for (std::size_t mib : sizes) figures.push_back(benchSize(catalogue, mib, runs, only));
    std::printf("== summary\n");
    for (const SizeFigures& f : figures)
        std::printf("%3zu MiB: total ratio %.2f, streamed %.2f (goal <= 0.50); worst site %d at %.2f, streamed "
                    "site %d at %.2f (goal <= 1.00)\n",
                    f.mib, f.ours / f.peer, f.streamed / f.peer, f.worstSite, f.worst, f.worstStreamedSite,
                    f.worstStreamed);
    if (userPath) benchUserPatterns(userMib > 0 ? userMib : sizes.front(), runs, only);
    return 0;
}
