// A PPS search page of `rows` entries (GBK), as the site's scraper reads it:
// the main window's benchmarks search it into the real window.
#pragma once

#include <string>

#include "core/text/codepage.h"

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

}  // namespace velmora::bench
