/*
 * Turns the player's state and its millisecond times into the texts the DJ window shows. Each
 * state gets a status word, and the clock has an hours field only from one hour on.
 */
#include "gui/dj/dj_media_player.h"

#include <algorithm>

namespace velmora {

QString djStatusText(DjPlayerState state) {
    switch (state) {
        case DjPlayerState::Empty:
            return QStringLiteral("就绪");
        case DjPlayerState::Loading:
            return QStringLiteral("正在连接");
        case DjPlayerState::Buffering:
            return QStringLiteral("正在缓冲");
        case DjPlayerState::Playing:
            return QStringLiteral("正在播放");
        case DjPlayerState::Paused:
            return QStringLiteral("已暂停");
        case DjPlayerState::Stopped:
            return kStoppedStatus;
        case DjPlayerState::Error:
            return QStringLiteral("播放出错");
    }
    // Reached only by a value outside the enumerators, such as one cast from an int, and then the
    // text is empty.
    return {};
}

QString djClockText(qint64 milliseconds) {
    // Milliseconds are cut to whole seconds and negatives become 0. For example, 3725000 ms gives
    // 3725 s, which is hours 1, minutes 2 and seconds 5, so "1:02:05". 65000 ms gives "01:05".
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    const qint64 hours = seconds / 3600;
    const QString mmss = QStringLiteral("%1:%2")
                             .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(mmss) : mmss;
}

}  // namespace velmora
