// The catalogue side of the DJ window: category tree, list pages, paging.
#include <QLabel>
#include <QTreeWidget>
#include <functional>
#include <optional>

#include "core/dj/dj_catalogue.h"
#include "core/settings/host_settings.h"
#include "gui/common/gbk_qstring.h"
#include "gui/common/worker_jobs.h"
#include "gui/dj/dj_window.h"

namespace velmora {

namespace {

// Fetches and cuts a list page on a worker, then runs `then` on the
// user-interface thread with what it found.
using ListPageDone = std::function<void(std::optional<std::vector<DjTrackRow>>)>;

WorkerJobs::Work listPageJob(Text address, ListPageDone then) {
    return [address = std::move(address), then = std::move(then)](std::stop_token stop) -> WorkerJobs::UiStep {
        // A holder of the worker's own: a page loading here and a track
        // looked up there must not share compiled state.
        DjRegex regex;
        FetchRequest options;
        options.stop = stop;
        options.proxy = hostSettings().proxy;
        auto rows = loadDjListPage(address, regex, options);
        return [then, rows = std::move(rows)]() mutable { then(std::move(rows)); };
    };
}

}  // namespace

void DjWindow::loadDjPage(int page) {
    loadDjPageThen(page, {});
}

void DjWindow::loadDjPageThen(int page, std::function<void()> afterLoad) {
    // The page asked for last wins: one still fetching is dropped.
    listLoads_->cancelAll();
    const Text address = djListPageAddress(globals_.currentCategoryPrefix, page);
    listLoads_->start(listPageJob(address, [this, afterLoad = std::move(afterLoad)](auto rows) {
        // No rows at all: the pattern could not be assigned, and the list
        // keeps what it has.
        if (rows) fillTrackList(std::move(*rows));
        if (afterLoad) afterLoad();
    }));
}

void DjWindow::fillTrackList(std::vector<DjTrackRow> rows) {
    // All rows were cut before the list is touched: clear and refill at once.
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const DjTrackRow& row : rows) {
        // Shown decoded; the link stays as the page wrote it.
        items.append(
            new QTreeWidgetItem(QStringList{gbkToDisplayQString(row.name), gbkToDisplayQString(row.author),
                                            gbkToDisplayQString(row.dateAdded), gbkToQString(row.link)}));
    }
    rows_ = std::move(rows);
    trackList_->clear();
    trackList_->addTopLevelItems(items);
}

void DjWindow::showPage(int page) {
    page_ = page;
    // A category whose first page was still loading is shown now too.
    categoryLabel_->setText(categoryName_);
    totalPagesLabel_->setText(QString::number(totalPages_));
    pageLabel_->setText(QString::number(page_));
}

void DjWindow::categoryDoubleClicked(QTreeWidgetItem* item) {
    if (!item) return;
    const QString name = item->text(0);
    const int itemValue = item->data(0, Qt::UserRole).toInt();
    // The labels follow once the list is loaded; the page state is the
    // new one at once, so paging meanwhile starts from it.
    const int choice = ++treeChoices_;
    auto showLabels = [this, name, itemValue, choice] {
        if (choice != treeChoices_) return;  // another item was chosen since
        categoryLabel_->setText(name);
        totalPagesLabel_->setText(QString::number(itemValue));
        pageLabel_->setText(QStringLiteral("1"));
    };
    categoryName_ = name;
    totalPages_ = itemValue;
    page_ = 1;
    if (const DjCategory* category = findDjCategory(qStringToGbk(name))) {
        globals_.currentCategoryPrefix = djCategoryPrefix(*category);
        loadDjPageThen(1, showLabels);
    } else {
        showLabels();
    }
}

void DjWindow::firstPageClicked() {
    if (!categoryChosen()) return;
    showPage(1);
    loadDjPage(1);
}

void DjWindow::previousPageClicked() {
    if (!categoryChosen() || page_ <= 1) return;
    showPage(page_ - 1);
    loadDjPage(page_);
}

void DjWindow::nextPageClicked() {
    if (!categoryChosen() || page_ >= totalPages_) return;
    showPage(page_ + 1);
    loadDjPage(page_);
}

void DjWindow::lastPageClicked() {
    if (!categoryChosen()) return;
    showPage(totalPages_);
    loadDjPage(page_);
}

}  // namespace velmora
