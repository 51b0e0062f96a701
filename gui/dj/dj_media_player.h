// The player behind the DJ window: a state and times in milliseconds, as
// a desktop music player's engine offers them. The window turns them
// into the texts it shows.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace velmora {

enum class DjPlayerState {
    Empty,    // nothing loaded
    Loading,  // connecting or stalled
    Buffering,
    Playing,
    Paused,
    Stopped,  // stopped by the user, or at the end of the track
    Error,    // the address was refused or could not be played
};

class DjMediaPlayer {
public:
    virtual ~DjMediaPlayer() = default;

    // Loads `address` and starts playing it.
    virtual void load(const QString& address) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual DjPlayerState state() const = 0;

    // 0 while nothing is loaded.
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual void seek(qint64 positionMs) = 0;

    // 0 to 100.
    virtual void setVolume(int volume) = 0;
    virtual int volume() const = 0;
};

// The state in words for the status bar; exactly kStoppedStatus for Stopped.
QString djStatusText(DjPlayerState state);
inline const QString kStoppedStatus = QStringLiteral("已停止");

// "mm:ss", or "h:mm:ss" from one hour on.
QString djClockText(qint64 milliseconds);

// Creates a player, or nothing when none can be had here.
using DjPlayerFactory = std::function<std::unique_ptr<DjMediaPlayer>()>;

}  // namespace velmora
