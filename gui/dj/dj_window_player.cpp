// The player side of the DJ window: track lookup, playback, the timer that
// mirrors the player and advances the list, and download.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

#include "core/dj/dj_track.h"
#include "core/settings/host_settings.h"
#include "gui/common/browser.h"
#include "gui/common/gbk_qstring.h"
#include "gui/common/worker_jobs.h"
#include "gui/dj/dj_window.h"

namespace velmora {

namespace {
const QString kLookupFailed = QStringLiteral("对不起，网络问题获取地址失败!");
}  // namespace

void DjWindow::startPlayback(const Text& address) {
    if (DjMediaPlayer* player = globals_.djPlayer.get()) {
        player->stop();
        player->load(gbkToQString(address));
    }
    timer_->start(options_.tickInterval);
}

void DjWindow::lookUpTrack(int row, LookupKind kind) {
    // The track chosen last is the one that plays: a lookup still
    // fetching is dropped.
    lookups_->cancelAll();
    lookups_->start([this, row, kind, link = rowLink(row)](std::stop_token stop) -> WorkerJobs::UiStep {
        DjRegex regex;  // the worker's own, as for list pages
        FetchRequest options;
        options.stop = stop;
        options.proxy = hostSettings().proxy;
        Text address = lookupTrackAddress(link, regex, options);
        return [this, row, kind, address = std::move(address)]() mutable {
            finishLookup(row, kind, std::move(address));
        };
    });
}

void DjWindow::finishLookup(int row, LookupKind kind, Text address) {
    globals_.currentTrackAddress = std::move(address);
    if (kind == LookupKind::Step) {
        trackList_->setFocus();
        if (QTreeWidgetItem* item = row >= 0 ? trackList_->topLevelItem(row) : nullptr)
            trackList_->setCurrentItem(item);
    }
    if (!globals_.currentTrackAddress.empty()) {
        trackLabel_->setText(gbkToDisplayQString(rowName(row)));
        startPlayback(globals_.currentTrackAddress);
        nextPressPlays_ = false;
        playButton_->setText(QStringLiteral("暂停"));
        return;
    }
    // A stepped-to track that cannot be had ends the advance; after a
    // double-click the track playing goes on.
    if (kind == LookupKind::Step) timer_->stop();
    showMessage(kLookupFailed);
}

void DjWindow::playTrackAt(int index) {
    if (index == -1) index = globals_.currentTrackIndex = 0;
    lookUpTrack(index, LookupKind::Step);
}

void DjWindow::trackListDoubleClicked() {
    const int row = selectedRow();
    globals_.currentTrackIndex = row;
    lookUpTrack(row, LookupKind::DoubleClick);
}

void DjWindow::previousTrackClicked() {
    playTrackAt(--globals_.currentTrackIndex);
}

void DjWindow::nextTrackClicked() {
    playTrackAt(++globals_.currentTrackIndex);
}

void DjWindow::playPauseClicked() {
    DjMediaPlayer* player = globals_.djPlayer.get();
    const bool play = nextPressPlays_;
    nextPressPlays_ = !play;
    playButton_->setText(play ? QStringLiteral("暂停") : QStringLiteral("播放"));
    if (!player) return;
    if (play) {
        player->play();
    } else {
        player->pause();
    }
}

void DjWindow::stopClicked() {
    if (globals_.djPlayer) globals_.djPlayer->stop();
    positionSlider_->setValue(0);
    timer_->stop();
}

void DjWindow::downloadClicked() {
    const Text& address = globals_.currentTrackAddress;
    if (address.empty()) {
        showMessage(QStringLiteral("请先播放后，在点击下载"));
        return;
    }
    // Only web addresses go to the browser; a page must not make us open
    // local files or hand anything to other handlers.
    openRowLinkInBrowser(address);
}

void DjWindow::positionSliderMoved() {
    if (globals_.djPlayer) globals_.djPlayer->seek(qint64(positionSlider_->sliderPosition()) * 1000);
}

void DjWindow::volumeSliderMoved() {
    if (globals_.djPlayer) globals_.djPlayer->setVolume(volumeSlider_->sliderPosition());
}

void DjWindow::timerTick() {
    DjMediaPlayer* player = globals_.djPlayer.get();
    const DjPlayerState state = player ? player->state() : DjPlayerState::Empty;
    // Without a player, or with nothing loaded, the texts read empty.
    const bool loaded = player && state != DjPlayerState::Empty;
    statusParts_[0]->setText(player ? djStatusText(state) : QString());
    timeLabel_->setText(loaded ? djClockText(player->positionMs()) + QLatin1Char('/') +
                                     djClockText(player->durationMs())
                               : QStringLiteral("/"));
    positionSlider_->setMaximum(player ? static_cast<int>(player->durationMs() / 1000) : 0);
    positionSlider_->setValue(player ? static_cast<int>(player->positionMs() / 1000) : 0);
    // Only the advance waits: behind a message box, or while a track is
    // being looked up (that one will play), the next tick looks again.
    if (state != DjPlayerState::Stopped || messagesOpen_ > 0 || lookups_->pending()) return;
    timer_->stop();
    playTrackAt(++globals_.currentTrackIndex);
}

}  // namespace velmora
