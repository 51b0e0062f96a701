#include "gui/app/result_row_opener.h"

#include "core/playerpage/film_site.h"
#include "core/text/char_refs.h"
#include "gui/common/browser.h"
#include "gui/common/gbk_qstring.h"
#include "gui/common/web_module.h"

namespace velmora {

void openResultRow(const ResultRow& row) {
    // The site that produced the row decides, never its label: another
    // site may label its rows with a film site's name.
    // Without the web module (its message said so) the browser still
    // opens the row.
    if (row.filmSite) {
        if (WebModule* web = webModule()) {
            web->openFilmRow(*row.filmSite, decodeCharRefsGbk(row.link));
            return;
        }
    }
    openRowLinkInBrowser(row.link);
}

}  // namespace velmora
