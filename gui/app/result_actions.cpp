// The double-click on a row of the result list.
#include "gui/app/main_window.h"
#include "gui/app/result_list_controller.h"
#include "gui/app/result_table_model.h"
#include "gui/common/browser.h"
#include "gui/common/gbk_qstring.h"
#include "gui/playerpage/film_row_action.h"

namespace velmora {

void MainWindow::openResultRow() {
    // The list may be sorted and filtered: the controller maps the row.
    const int sourceRow = resultView_->selectedSourceRow();
    if (sourceRow >= 0) openResultRowAt(sourceRow);
}

void MainWindow::openResultRowAt(int sourceRow) {
    if (sourceRow < 0 || sourceRow >= model_->rowCount()) return;
    const ResultRow& row = model_->row(sourceRow);
    // Rows of the two film sites belong to the player-page window; every
    // other row goes to the browser.
    FilmSite site;
    if (filmSiteForLabel(row.site, &site)) {
        openFilmRow(site, row.link);
        return;
    }
    openInBrowser(gbkToQString(row.link));
}

}  // namespace velmora
