// DjWindow: the DJ music browser. The catalogue side (category tree, list
// pages, paging) and the player side (track lookup, playback, automatic
// advance, download) work on one track list.
//
// Every list page and track page is fetched on a worker; the window stays
// usable meanwhile. A newer request replaces one still fetching, so the
// list always ends up showing the page the labels name, and the track
// chosen last is the one that plays.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

#include "core/dj/dj_catalogue.h"
#include "core/text/text.h"
#include "gui/dj/dj_globals.h"
#include "gui/dj/dj_media_player.h"

class QLabel;
class QPushButton;
class QSlider;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora {

class WorkerJobs;

struct DjWindowOptions {
    // Creates the player when the window is created; empty means the Qt
    // Multimedia player.
    DjPlayerFactory playerFactory;
    // Period of the player timer.
    std::chrono::milliseconds tickInterval{1000};
};

class DjWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kOuterSize{777, 587};

    explicit DjWindow(DjGlobals& globals, DjWindowOptions options = {});
    ~DjWindow() override;

    // Loads list page `page` of the current category into the track list.
    void loadDjPage(int page);
    // Looks up and starts the track of row `index` (-1 means row 0).
    void playTrackAt(int index);
    // Hands `address` to the player and starts the timer.
    void startPlayback(const Text& address);

    // Text of part 0 (player status) or part 1 (credit) of the status bar.
    QString statusPartText(int part) const;
    bool isTimerActive() const;
    // A list page or a track page is being fetched.
    bool isFetching() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class LookupKind { DoubleClick, Step };

    void buildLayout();
    void layoutPageLabels(QLabel* pageCaption, QLabel* totalCaption);
    void createPlayer();

    // Catalogue handlers.
    void categoryDoubleClicked(QTreeWidgetItem* item);
    void firstPageClicked();
    void previousPageClicked();
    void nextPageClicked();
    void lastPageClicked();
    void loadDjPageThen(int page, std::function<void()> afterLoad);
    void showPage(int page);
    void fillTrackList(std::vector<DjTrackRow> rows);

    // Player handlers.
    void trackListDoubleClicked();
    void previousTrackClicked();
    void nextTrackClicked();
    void playPauseClicked();
    void stopClicked();
    void downloadClicked();
    void positionSliderMoved();
    void volumeSliderMoved();
    void timerTick();
    void lookUpTrack(int row, LookupKind kind);
    void finishLookup(int row, LookupKind kind, Text address);

    void showMessage(const QString& text);
    bool categoryChosen() const { return !globals_.currentCategoryPrefix.empty(); }
    // The "播放地址" (link) or name of row `row`; empty past the list.
    Text rowLink(int row) const;
    Text rowName(int row) const;
    int selectedRow() const;
    void stopPlayerAndTimer();

    DjGlobals& globals_;
    DjWindowOptions options_;

    // What the labels and the list show, kept here rather than read back.
    QString categoryName_;  // DJ分类
    int page_ = 0;          // 第几页
    int totalPages_ = 0;    // 共几页
    int treeChoices_ = 0;   // items chosen in the tree so far
    std::vector<DjTrackRow> rows_;
    bool nextPressPlays_ = true;  // the caption of 播放 is "播放"
    int messagesOpen_ = 0;        // the automatic advance waits under a message box

    WorkerJobs* listLoads_ = nullptr;
    WorkerJobs* lookups_ = nullptr;

    QSlider* positionSlider_ = nullptr;    // 滑块条1
    QLabel* timeLabel_ = nullptr;          // 歌曲时间
    QLabel* trackLabel_ = nullptr;         // 标签3
    QPushButton* playButton_ = nullptr;    // 播放
    QSlider* volumeSlider_ = nullptr;      // 滑块条2
    QTreeWidget* categoryTree_ = nullptr;  // 树型框1
    QTreeWidget* trackList_ = nullptr;     // 超级列表框1
    QLabel* categoryLabel_ = nullptr;      // DJ分类
    QLabel* pageLabel_ = nullptr;          // 第几页
    QLabel* totalPagesLabel_ = nullptr;    // 共几页
    QStatusBar* statusBar_ = nullptr;      // 状态条1
    QLabel* statusParts_[2] = {nullptr, nullptr};
    QTimer* timer_ = nullptr;  // 时钟1
};

}  // namespace velmora
