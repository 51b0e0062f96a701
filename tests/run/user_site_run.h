// Runs of sites defined in the test itself ("s0", "s1", ...), as user
// definition files would define them, against loopback servers.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/run/mode_run.h"
#include "core/scrapers/memory_result_list.h"
#include "core/sites/site_catalogue.h"
#include "core/sites/site_loader.h"

namespace velmora::test {

// A site that searches `host` (then `mirrors`), with `requestLines` added
// to its [request].
inline std::string siteText(const std::string& host, const std::string& requestLines,
                            const std::vector<std::string>& mirrors = {}) {
    std::string mirrorList;
    for (const std::string& mirror : mirrors)
        mirrorList += (mirrorList.empty() ? "\"" : ", \"") + mirror + "\"";
    return "name = \"test\"\nlabel = \"test\"\nstatus = \"searching\"\nmodes = { online-play = 1 }\n"
           "[request]\nhost = \"" +
           host + "\"\n" + (mirrors.empty() ? "" : "mirrors = [" + mirrorList + "]\n") +
           "path = \"/find?q=\"\nencoding = \"utf8\"\n" + requestLines +
           "\n[match]\npattern = '<a href=\"(.*?)\">(.*?)</a>'\n"
           "[row]\ntitle = \"{2}\"\nlink = { template = \"{1}\", filters = [\"prefix_host\"] }\n";
}

class RecordingHooks final : public ModeRunHooks {
public:
    void showStatus(const Text&) override {}
    void siteFinished(const SiteReport& report) override { reports.push_back(report); }
    std::vector<SiteReport> reports;
};

struct RunResult {
    std::vector<SiteReport> reports;
    std::vector<ResultRow> rows;
};

// Runs the sites of `texts` (user sites "s0", "s1", ...) in that order.
inline RunResult runSitesOf(const std::vector<std::string>& texts, std::stop_token stop = {},
                            RunOptions options = {}) {
    SiteCatalogue catalogue = SiteCatalogue::builtIn();
    std::vector<int> sites;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string id = "s" + std::to_string(i);
        SiteLoadResult loaded = parseSiteDefinition(texts[i], id + ".toml");
        EXPECT_TRUE(loaded.definition) << loaded.error.text();
        if (!loaded.definition) return {};
        loaded.definition->id = id;
        catalogue.apply(std::move(*loaded.definition), id + ".toml");
        sites.push_back(catalogue.indexOf(id));
    }
    RecordingHooks hooks;
    MemoryResultList list;
    runSites(catalogue, sites, "abc", hooks, list, stop, options);
    return {hooks.reports, list.rows()};
}

}  // namespace velmora::test
