// A PPS search page of `rows` entries (GBK), as the site's scraper reads it:
// the main window's benchmarks search it into the real window.
#pragma once

#include <string>

#include "core/settings/host_settings.h"
#include "core/text/codepage.h"
#include "tests/support/fixture_server.h"

namespace velmora::bench {

inline std::string bigPpsPage(int rows) {
    std::string page = "<html><body>\n";
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        page += "<div class=\"lbx\"><span>" + n + "</span><a href=\"http://v.pps.test/" + n +
                ".html\"><img src=\"a.jpg\" alt=\"天下无贼 第" + n +
                "集\"></a><p>2004</p><a title=\"t\" class=\"c\" "
                "href=\"http://v.pps.test/play/" +
                n + ".html\" target=\"_blank\">\n";
    }
    return utf8ToGbk(page + "</body></html>\n");
}

// Serves that page from `server` for PPS and points every site there (the
// other sites then find nothing).
inline void serveBigPpsPage(test::FixtureServer& server, int rows) {
    test::FixtureResponse page;
    page.body = bigPpsPage(rows);
    server.routePrefix("/search?q=", page);
    HostSettings hosts = HostSettings::defaults();
    for (auto& site : hosts.site) site = server.host();
    setHostSettings(hosts);
}

}  // namespace velmora::bench
