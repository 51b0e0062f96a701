/*
 * Implements the player interface on a QMediaPlayer that feeds a QAudioOutput. On top of Qt's
 * player, it refuses non-web addresses and re-applies a seek made while paused. state() combines
 * refusal, errors, playback state and media status into one DjPlayerState. The factory chooses the
 * backend through the environment before the first player is built, and returns nothing when Qt
 * reports the player unavailable.
 */
#include "gui/dj/qt_dj_media_player.h"

#include <QUrl>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

#include "gui/common/browser.h"

namespace velmora {

QtDjMediaPlayer::QtDjMediaPlayer() {
    player_.setAudioOutput(&output_);
}

void QtDjMediaPlayer::load(const QString& address) {
    QUrl url(address);
    // A track page names the media; only web addresses are played, so a
    // page cannot make the player read local files.
    refusedAddress_ = !isWebUrl(url);
    // A seek kept from a pause belongs to the previous track.
    seekWhilePaused_.reset();
    // A refused address clears the source, so hasMedia() is false and state() reports Error.
    player_.setSource(refusedAddress_ ? QUrl() : url);
    if (!refusedAddress_) player_.play();
}

void QtDjMediaPlayer::play() {
    player_.play();
    // Re-applies the seek made while paused, once playback has resumed.
    if (seekWhilePaused_) player_.setPosition(*seekWhilePaused_);
    seekWhilePaused_.reset();
}

void QtDjMediaPlayer::pause() {
    player_.pause();
}

void QtDjMediaPlayer::stop() {
    seekWhilePaused_.reset();
    player_.stop();
}

DjPlayerState QtDjMediaPlayer::state() const {
    const QMediaPlayer::MediaStatus media = player_.mediaStatus();
    // Checked first, so a refused or failed track never reads as Stopped, and only Stopped lets
    // the window advance.
    if (refusedAddress_ || player_.error() != QMediaPlayer::NoError || media == QMediaPlayer::InvalidMedia)
        return DjPlayerState::Error;
    switch (player_.playbackState()) {
        case QMediaPlayer::PlayingState:
            if (media == QMediaPlayer::LoadingMedia || media == QMediaPlayer::StalledMedia)
                return DjPlayerState::Loading;
            if (media == QMediaPlayer::BufferingMedia) return DjPlayerState::Buffering;
            return DjPlayerState::Playing;
        case QMediaPlayer::PausedState:
            return DjPlayerState::Paused;
        case QMediaPlayer::StoppedState:
            break;
    }
    // With a source, the track is Stopped, whether by the user or at its end; without one, the
    // player is Empty.
    return hasMedia() ? DjPlayerState::Stopped : DjPlayerState::Empty;
}

qint64 QtDjMediaPlayer::positionMs() const {
    // While a paused seek is pending, the target is reported, so the slider shows it.
    return hasMedia() ? seekWhilePaused_.value_or(player_.position()) : 0;
}

qint64 QtDjMediaPlayer::durationMs() const {
    return hasMedia() ? player_.duration() : 0;
}

void QtDjMediaPlayer::seek(qint64 positionMs) {
    if (!hasMedia()) return;
    const qint64 target = std::max<qint64>(0, positionMs);
    if (player_.playbackState() == QMediaPlayer::PausedState) seekWhilePaused_ = target;
    player_.setPosition(target);
}

void QtDjMediaPlayer::setVolume(int volume) {
    // Clamps to 0..100 and scales to 0.0..1.0, so 80 becomes 0.8.
    output_.setVolume(static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f);
}

int QtDjMediaPlayer::volume() const {
    // Rounds back to an int, so 0.8 gives 80 again.
    return static_cast<int>(std::lround(output_.volume() * 100.0f));
}

std::unique_ptr<DjMediaPlayer> createQtDjMediaPlayer() {
    // The FFmpeg backend of this Qt crashes without an audio device; keep
    // GStreamer unless the user chose otherwise.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
    auto player = std::make_unique<QtDjMediaPlayer>();
    if (!player->isAvailable()) return nullptr;
    return player;
}

}  // namespace velmora
