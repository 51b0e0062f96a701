/*
 * Holds a window's outer size, frame included, at its design size: the keeper is the window's
 * child and filters its events, first sizing the client as if unframed, then resizing and
 * re-centring when the visible window's frame margins differ from those last applied.
 */
#include "gui/common/outer_size_keeper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace velmora {

namespace {

// Gaps between frame and client rectangles: outer (0,0)-(809,629) with inner (4,24)-(805,625)
// gives 4, 24, 4, 4.
QMargins frameMargins(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

}  // namespace

QPoint centredTopLeft(const QRect& area, QSize outer) {
    // Integer halving: an area 1920 wide at x 0 and a window 800 wide give x 560.
    return area.topLeft() + QPoint((area.width() - outer.width()) / 2, (area.height() - outer.height()) / 2);
}

OuterSizeKeeper::OuterSizeKeeper(QWidget* window, QSize outer, Frame frame)
    : QObject(window), window_(window), outer_(outer), frame_(frame) {
    window->installEventFilter(this);
    apply(true);
}

void OuterSizeKeeper::apply(bool centre) {
    // A hidden window counts as unframed, so the client takes the whole outer size.
    const QMargins frame = window_->isVisible() ? frameMargins(window_) : QMargins();
    const QSize client = outer_.shrunkBy(frame);
    if (frame_ == Frame::Fixed) {
        // Called only on a difference, so repeated events do not set the size again.
        if (window_->minimumSize() != client || window_->maximumSize() != client)
            window_->setFixedSize(client);
    } else if (window_->size() != client) {
        window_->resize(client);
    }
    appliedFrame_ = frame;
    if (!centre) return;
    const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // move() places the frame's corner, framed or not.
    window_->move(centredTopLeft(screen->availableGeometry(), outer_));
}

bool OuterSizeKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                // The frame changes once, when the window manager frames the
                // window; the user's moves leave it alone.
                if (window_->isVisible() && frameMargins(window_) != appliedFrame_) apply(true);
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmora
