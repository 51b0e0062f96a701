/*
 * Builds the DJ window's widgets at fixed positions, wires their signals to the catalogue and
 * player handlers, and creates the player into the shared globals. Construction runs in a set
 * order: the two worker queues, then the layout, then the outer-size keeper, then the player. The
 * window owns the two worker queues and deletes them in the destructor, after playback and the
 * timer are stopped. Row lookups read rows_, which holds, row for row, the tracks the list shows,
 * so list indexes and rows_ indexes are the same.
 */
#include "gui/dj/dj_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include "gui/common/gbk_qstring.h"
#include "gui/common/info_message.h"
#include "gui/common/outer_size_keeper.h"
#include "gui/common/worker_jobs.h"
#include "gui/dj/qt_dj_media_player.h"

namespace velmora {

namespace {

// Used both when the layout is built and on every resize, so the status bar stays pinned to the
// bottom edge.
constexpr int kStatusBarHeight = 20;
// Tree items keep their category's total page count under this role and the root keeps 0. The
// catalogue handler reads it back as Qt::UserRole, which is the same role.
constexpr int kItemValueRole = Qt::UserRole;

// Sets the object name and an absolute geometry, then returns the widget as its own type so that
// creation and placing fit in one expression.
template <typename W>
W* place(W* widget, const char* name, int x, int y, int width, int height) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

// The label is parented to `parent`, so Qt deletes it together with the window.
QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    return place(new QLabel(text, parent), name, x, y, w, h);
}

// The caption is read as UTF-8, like the object names.
QPushButton* button(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h) {
    return place(new QPushButton(QString::fromUtf8(caption), parent), name, x, y, w, h);
}

}  // namespace

// The hints give a title bar, a system menu, and minimise and close buttons, but no maximise
// button.
DjWindow::DjWindow(DjGlobals& globals, DjWindowOptions options)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      globals_(globals),
      options_(std::move(options)) {
    // Closing deletes the window. A QPointer held elsewhere then reads null, so the next open
    // builds a fresh window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("DJVelmora"));
    listLoads_ = new WorkerJobs(this);
    lookups_ = new WorkerJobs(this);
    buildLayout();
    new OuterSizeKeeper(this, kOuterSize, OuterSizeKeeper::Frame::Fixed);
    // Comes after the layout. When no player can be had, it only posts a message to show later.
    createPlayer();
}

DjWindow::~DjWindow() {
    // Stops the sound before the workers and widgets go away.
    stopPlayerAndTimer();
    // The workers end (their fetches abort) before the window's parts go.
    delete listLoads_;
    delete lookups_;
}

void DjWindow::buildLayout() {
    positionSlider_ = place(new QSlider(Qt::Horizontal, this), "滑块条1", 4, 14, 756, 16);
    // This range is only the starting state. Each timer tick resets the maximum to the duration
    // and the value to the position, both in seconds.
    positionSlider_->setRange(1, 100);
    positionSlider_->setValue(1);
    timeLabel_ = label(this, "歌曲时间", QStringLiteral("00:00/00:00"), 10, 33, 217, 16);
    trackLabel_ =
        label(this, "标签3", QStringLiteral("DJVelmora，支持一键下载，列表自动播放"), 12, 47, 280, 24);
    QPushButton* stopButton = button(this, "停止按钮", "停止", 333, 48, 48, 24);
    QPushButton* previousTrackButton = button(this, "上一首", "上一首", 398, 48, 48, 24);
    playButton_ = button(this, "播放", "播放", 462, 48, 48, 24);
    QPushButton* nextTrackButton = button(this, "下一首", "下一首", 526, 48, 48, 24);
    QPushButton* downloadButton = button(this, "下载DJ按钮", "下载歌曲", 591, 48, 72, 24);
    volumeSlider_ = place(new QSlider(Qt::Horizontal, this), "滑块条2", 678, 55, 80, 17);
    volumeSlider_->setRange(0, 100);
    // Matches the volume of 80 that createPlayer gives the player, so the slider and the player
    // agree at start.
    volumeSlider_->setValue(80);

    categoryTree_ = place(new QTreeWidget(this), "树型框1", 8, 88, 168, 416);
    categoryTree_->setHeaderHidden(true);
    categoryTree_->setColumnCount(1);
    auto* root = new QTreeWidgetItem(categoryTree_, {QStringLiteral("DJ分类")});
    root->setData(0, kItemValueRole, 0);
    for (const DjCategory& category : djCategories()) {
        auto* item = new QTreeWidgetItem(root, {gbkToQString(category.name)});
        // categoryDoubleClicked reads this back as the category's total number of pages.
        item->setData(0, kItemValueRole, category.totalPages);
    }
    root->setExpanded(true);

    trackList_ = place(new QTreeWidget(this), "超级列表框1", 184, 88, 576, 416);
    trackList_->setRootIsDecorated(false);
    trackList_->setUniformRowHeights(true);
    trackList_->setSelectionMode(QAbstractItemView::SingleSelection);
    trackList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    trackList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trackList_->setHeaderLabels({QStringLiteral("DJ名称"), QStringLiteral("DJ作者"),
                                 QStringLiteral("收录日期"), QStringLiteral("播放地址")});
    trackList_->header()->setStretchLastSection(false);
    trackList_->setColumnWidth(0, 330);
    trackList_->setColumnWidth(1, 80);
    trackList_->setColumnWidth(2, 140);
    // The link column is data for the player, not for the eye.
    trackList_->setColumnHidden(3, true);
    // Double-clicks are caught on the viewport. eventFilter consumes them before the tree handles
    // them itself.
    trackList_->viewport()->installEventFilter(this);

    categoryLabel_ = label(this, "DJ分类", QString(), 20, 510, 137, 24);
    QLabel* pageCaption = label(this, "标签1", QStringLiteral("第      页"), 203, 510, 64, 24);
    QLabel* totalCaption = label(this, "标签2", QStringLiteral("共      页"), 275, 510, 64, 24);
    // Created after the captions so that they lie over their blanks.
    pageLabel_ = label(this, "第几页", QStringLiteral("0"), 217, 510, 32, 24);
    totalPagesLabel_ = label(this, "共几页", QStringLiteral("0"), 291, 510, 31, 24);
    // Must run after the number labels exist, because it moves them over the caption blanks.
    layoutPageLabels(pageCaption, totalCaption);
    QPushButton* firstPage = button(this, "按钮4", "首页", 433, 509, 72, 24);
    QPushButton* previousPage = button(this, "按钮3", "上一页", 519, 509, 72, 24);
    QPushButton* nextPage = button(this, "按钮2", "下一页", 602, 509, 72, 24);
    QPushButton* lastPage = button(this, "按钮1", "尾页", 685, 509, 72, 24);

    // Placed from the fixed outer size at first. resizeEvent later moves it to the real client
    // area.
    statusBar_ = place(new QStatusBar(this), "状态条1", 0, kOuterSize.height() - kStatusBarHeight,
                       kOuterSize.width(), kStatusBarHeight);
    statusBar_->setSizeGripEnabled(false);
    statusParts_[0] = new QLabel(statusBar_);
    // Part 0 has a fixed width, and part 1 is given stretch 1 so it takes the rest of the bar.
    statusParts_[0]->setFixedWidth(600);
    statusParts_[1] = new QLabel(QStringLiteral("Velmora 1.6 DJ在线播放、下载"), statusBar_);
    statusBar_->addWidget(statusParts_[0]);
    statusBar_->addWidget(statusParts_[1], 1);

    // Not started here. startPlayback starts it with the configured tick interval.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("时钟1"));

    connect(categoryTree_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { categoryDoubleClicked(item); });
    connect(firstPage, &QPushButton::clicked, this, &DjWindow::firstPageClicked);
    connect(previousPage, &QPushButton::clicked, this, &DjWindow::previousPageClicked);
    connect(nextPage, &QPushButton::clicked, this, &DjWindow::nextPageClicked);
    connect(lastPage, &QPushButton::clicked, this, &DjWindow::lastPageClicked);
    connect(previousTrackButton, &QPushButton::clicked, this, &DjWindow::previousTrackClicked);
    connect(nextTrackButton, &QPushButton::clicked, this, &DjWindow::nextTrackClicked);
    connect(playButton_, &QPushButton::clicked, this, &DjWindow::playPauseClicked);
    connect(stopButton, &QPushButton::clicked, this, &DjWindow::stopClicked);
    connect(downloadButton, &QPushButton::clicked, this, &DjWindow::downloadClicked);
    // actionTriggered comes from the user only (every step of a drag, keys,
    // clicks on the groove), never from setValue, so the timer's own
    // updates of the slider do not seek.
    connect(positionSlider_, &QSlider::actionTriggered, this, &DjWindow::positionSliderMoved);
    // Like the position slider, it reacts only to user actions, so setValue does not change the
    // player's volume.
    connect(volumeSlider_, &QSlider::actionTriggered, this, &DjWindow::volumeSliderMoved);
    connect(timer_, &QTimer::timeout, this, &DjWindow::timerTick);
}

void DjWindow::layoutPageLabels(QLabel* pageCaption, QLabel* totalCaption) {
    // The captions keep their six blanks; the blanks are widened until a
    // six-digit page number fits between "第" and "页", and the number
    // labels are laid exactly over them.
    constexpr int kBlanks = 6;
    constexpr int kPadding = 4;
    QFont font = pageCaption->font();
    const QFontMetrics plain(font);
    const int digits = plain.horizontalAdvance(QStringLiteral("000000")) + 2 * kPadding;
    const int blanks = plain.horizontalAdvance(QString(kBlanks, QLatin1Char(' ')));
    // Word spacing adds to every blank. For example, if the digits plus padding measure 50 px and
    // the six blanks 20 px, the spacing becomes 30/6 + 1 = 6 px, so the blanks grow to 56 px. The
    // +1 keeps them from falling short.
    if (digits > blanks) font.setWordSpacing(qreal(digits - blanks) / kBlanks + 1);
    const QFontMetrics spaced(font);

    int x = pageCaption->x();
    for (auto [caption, number] :
         {std::pair{pageCaption, pageLabel_}, std::pair{totalCaption, totalPagesLabel_}}) {
        const QString text = caption->text();
        // head is the width of the caption's first character. gap is the width of the six blanks
        // after it, and the number label is laid over exactly that gap.
        const int head = spaced.horizontalAdvance(text.left(1));
        const int gap = spaced.horizontalAdvance(text.left(1 + kBlanks)) - head;
        // Both captions are laid out from the page caption's x. The total caption's own x is
        // ignored and it goes 8 px after the first.
        const int width = spaced.horizontalAdvance(text) + 2;
        caption->setFont(font);
        caption->setGeometry(x, caption->y(), width, caption->height());
        number->setGeometry(x + head, number->y(), gap, number->height());
        number->setAlignment(Qt::AlignCenter);
        x += width + 8;
    }
}

void DjWindow::createPlayer() {
    // The old player is destroyed before the factory runs, so two players never exist at once.
    globals_.djPlayer.reset();
    DjPlayerFactory factory = options_.playerFactory ? options_.playerFactory : &createQtDjMediaPlayer;
    globals_.djPlayer = factory();
    if (!globals_.djPlayer) {
        // Shown once the window is up; everything else works without a player.
        QTimer::singleShot(0, this, [this] {
            showMessage(
                QStringLiteral("加载Windows Media Player播放器失败，无法使用试听功能，但是您可以下载DJ歌曲"));
        });
    }
    // Same value as the volume slider's starting position.
    if (globals_.djPlayer) globals_.djPlayer->setVolume(80);
}

QString DjWindow::statusPartText(int part) const {
    // Any other part number yields an empty text rather than reading out of the two-element array.
    return part == 0 || part == 1 ? statusParts_[part]->text() : QString();
}

bool DjWindow::isTimerActive() const {
    return timer_->isActive();
}

bool DjWindow::isFetching() const {
    return listLoads_->pending() || lookups_->pending();
}

void DjWindow::stopPlayerAndTimer() {
    if (globals_.djPlayer) globals_.djPlayer->stop();
    if (timer_) timer_->stop();
}

void DjWindow::closeEvent(QCloseEvent* event) {
    // The music stops at once; fetches still going are dropped.
    stopPlayerAndTimer();
    // Dropping pending fetches keeps their results from being applied to a window that is closing.
    listLoads_->cancelAll();
    lookups_->cancelAll();
    event->accept();
}

void DjWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Along the bottom edge of whatever client area the frame leaves.
    statusBar_->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
}

void DjWindow::showMessage(const QString& text) {
    // timerTick checks this count and does not advance to the next track while any box is open.
    ++messagesOpen_;
    // If the window is deleted while the box runs, the QPointer turns null and the decrement is
    // skipped.
    QPointer<DjWindow> self(this);
    showInfoMessage(text);
    // The box runs events of its own; the window may be gone by now.
    if (self) --messagesOpen_;
}

Text DjWindow::rowLink(int row) const {
    // An index of -1 or one past the end gives an empty Text. The lookup then receives that empty
    // link.
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)].link
                                                            : Text();
}

Text DjWindow::rowName(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)].name
                                                            : Text();
}

int DjWindow::selectedRow() const {
    const QList<QTreeWidgetItem*> selected = trackList_->selectedItems();
    // The list has only top-level rows, so the top-level index is the row number, and -1 means
    // nothing is selected.
    return selected.isEmpty() ? -1 : trackList_->indexOfTopLevelItem(selected.first());
}

bool DjWindow::eventFilter(QObject* watched, QEvent* event) {
    // A double-click anywhere in the list counts, on a row or not: with no
    // row selected it plays "row -1", which the next-track step mends.
    if (watched == trackList_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        trackListDoubleClicked();
        // Returning true keeps the tree from also handling the double-click.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora
