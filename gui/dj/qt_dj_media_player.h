// DjMediaPlayer on Qt Multimedia (QMediaPlayer + QAudioOutput).
#pragma once

#include <memory>
#include <optional>

#include <QAudioOutput>
#include <QMediaPlayer>

#include "gui/dj/dj_media_player.h"

namespace velmora {

class QtDjMediaPlayer final : public DjMediaPlayer {
public:
    QtDjMediaPlayer();

    bool isAvailable() const { return player_.isAvailable(); }

    void load(const QString& address) override;
    void play() override;
    void pause() override;
    void stop() override;
    DjPlayerState state() const override;
    qint64 positionMs() const override;
    qint64 durationMs() const override;
    void seek(qint64 positionMs) override;
    void setVolume(int volume) override;
    int volume() const override;

private:
    bool hasMedia() const { return !player_.source().isEmpty(); }

    QMediaPlayer player_;
    QAudioOutput output_;
    bool refusedAddress_ = false;
    // Qt's GStreamer player drops a seek made while paused; it is kept here
    // and made again when playback resumes.
    std::optional<qint64> seekWhilePaused_;
};

// The default factory: a Qt Multimedia player on the GStreamer backend, or
// nothing when the backend is not available.
std::unique_ptr<DjMediaPlayer> createQtDjMediaPlayer();

}  // namespace velmora
