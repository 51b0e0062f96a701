/*
 * Implements the single player window. openOrReuse creates it on demand and records it in a
 * guarded pointer that turns null when the window is deleted, so a closed window is never reused.
 * showFilmRow cancels earlier builds and runs buildPlayerPageQuietly on the window's WorkerJobs.
 * The job returns a step that hands the result to showBuild, which loads either the built local
 * file or the fallback web address. The view's load signals keep a status text, which a hovered
 * link temporarily replaces. Closing the window cancels its jobs, and the destructor deletes them
 * before Qt deletes the child view.
 */
#include "gui/playerpage/player_page_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QStatusBar>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "core/playerpage/player_page_builder.h"
#include "gui/common/outer_size_keeper.h"
#include "gui/common/web_view_settings.h"
#include "gui/common/worker_jobs.h"
#include "gui/playerpage/film_row_action.h"

namespace velmora {

namespace {

// QPointer clears itself when the window is deleted, including by WA_DeleteOnClose after the user
// closes it, so current() then returns nullptr.
constinit QPointer<PlayerPageWindow> openWindow;

const QString kCredit = QStringLiteral("Velmora 广告过滤播放");

}  // namespace

PlayerPageWindow* PlayerPageWindow::current() {
    return openWindow.data();
}

PlayerPageWindow* PlayerPageWindow::openOrReuse() {
    // An existing window is returned untouched: it is not shown again, raised or activated.
    if (PlayerPageWindow* window = openWindow.data()) return window;
    auto* window = new PlayerPageWindow;
    openWindow = window;
    window->show();
    return window;
}

void PlayerPageWindow::destroyCurrent() {
    // Deleting nullptr does nothing, so this is harmless when no window is open; a real delete
    // runs the destructor, which ends the build.
    delete openWindow.data();
}

PlayerPageWindow::PlayerPageWindow() : QWidget(nullptr, Qt::Window) {
    // Closing deletes the window and so clears openWindow, which means the next row opens a fresh
    // window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Velmora-广告过滤窗口"));
    // It is parented to the window, but the destructor deletes it explicitly, before Qt deletes
    // the children.
    builds_ = new WorkerJobs(this);

    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("超文本浏览框1"));
    // The built page runs the site's player scripts and loads its remote
    // style sheets and scripts, but may not read other local files.
    pinWebViewSettings(view_->page(), {.localContentCanAccessRemoteUrls = true,
                                       .javascriptCanOpenWindows = false,
                                       .playbackRequiresUserGesture = false});
    // This is only the first placement; resizeEvent sets the real geometry once the window has a
    // size.
    view_->setGeometry(0, 0, 752, 528);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("状态条1"));
    statusBar_->setSizeGripEnabled(false);
    statusPart0_ = new QLabel(statusBar_);
    statusPart0_->setObjectName(QStringLiteral("part0"));
    statusPart0_->setFixedWidth(kStatusPart0Width);
    statusPart1_ = new QLabel(kCredit, statusBar_);
    statusPart1_->setObjectName(QStringLiteral("part1"));
    statusBar_->addWidget(statusPart0_);
    statusBar_->addWidget(statusPart1_, 1);

    connect(view_->page(), &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { showViewStatus(url.isEmpty() ? loadStatus_ : url); });
    connect(view_, &QWebEngineView::loadStarted, this, [this] {
        loadStatus_ = QStringLiteral("正在打开网页 ") + view_->url().toDisplayString();
        showViewStatus(loadStatus_);
    });
    connect(view_, &QWebEngineView::loadProgress, this, [this](int percent) {
        // loadFinished writes the final text, so skipping 100 keeps a late progress signal from
        // replacing that text.
        if (percent >= 100) return;
        loadStatus_ = QStringLiteral("正在下载网页 %1%").arg(percent);
        showViewStatus(loadStatus_);
    });
    connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        loadStatus_ = ok ? QStringLiteral("完成") : QStringLiteral("无法显示网页");
        showViewStatus(loadStatus_);
    });

    // The design size is the outer size, frame included.
    new OuterSizeKeeper(this, kOuterSize, OuterSizeKeeper::Frame::Sizable);
}

PlayerPageWindow::~PlayerPageWindow() {
    // The build ends before the view it would feed goes.
    delete builds_;
}

void PlayerPageWindow::closeEvent(QCloseEvent* event) {
    // The jobs are cancelled before the base handler accepts the close, because WA_DeleteOnClose
    // then deletes the window.
    builds_->cancelAll();
    QWidget::closeEvent(event);
}

bool PlayerPageWindow::isBuilding() const {
    return builds_->pending();
}

void PlayerPageWindow::showFilmRow(FilmSite site, const Text& link) {
    // Earlier builds are cancelled first, so a slow earlier row cannot load its page over this
    // one.
    builds_->cancelAll();
    // site and link are captured by value because the job runs after this call returns; the step
    // it returns captures the build result by value.
    builds_->start([this, site, link](std::stop_token stop) -> WorkerJobs::UiStep {
        PlayerPageBuild build = buildPlayerPageQuietly(site, link, stop);
        return [this, build] { showBuild(build); };
    });
}

void PlayerPageWindow::showBuild(const PlayerPageBuild& build) {
    if (build.cancelled) return;
    if (!build.built) {
        // The failure message may let the window be closed and deleted before it returns; the
        // guard is null then, so view_ is never touched.
        QPointer<PlayerPageWindow> self(this);
        // Told before the view turns to the film site's own page.
        presentPlayerPageFailure();
        if (!self) return;
    }
    // A built page's address is a local path in the program's file-name encoding, hence
    // QFile::decodeName; after a failure the address holds the link instead.
    const QUrl url = build.built
                         ? QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(build.address)))
                         : fallbackUrlForLink(build.address);
    // An empty URL, from an empty link or a scheme other than http or https, leaves the current
    // page in place.
    if (!url.isEmpty()) view_->load(url);
}

QString PlayerPageWindow::statusText(int part) const {
    return part == 0 ? statusPart0_->text() : statusPart1_->text();
}

void PlayerPageWindow::showViewStatus(const QString& text) {
    statusPart0_->setText(text);
}

void PlayerPageWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QSize client = event->size();
    // The view fills the client area less 2 pixels; the status bar lies
    // over its bottom edge, as a status bar does.
    view_->setGeometry(0, 0, std::max(0, client.width() - 2), std::max(0, client.height() - 2));
    int barHeight = statusBar_->sizeHint().height();
    // The bar's top sits barHeight above the bottom edge, over the view; raise keeps it drawn
    // above the view.
    statusBar_->setGeometry(0, client.height() - barHeight, client.width(), barHeight);
    statusBar_->raise();
}

void openFilmRow(FilmSite site, const Text& link) {
    // This is the free function behind the web module's openFilmRow, so every row goes to the one
    // window.
    PlayerPageWindow::openOrReuse()->showFilmRow(site, link);
}

}  // namespace velmora
