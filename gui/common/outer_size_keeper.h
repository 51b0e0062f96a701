// One rule for the program's own windows: the design size is the outer
// size, frame included, and the window opens centred on the available
// area of its screen. A window manager reports the frame only once it has
// framed the window, so the keeper sizes and centres the window as if
// unframed at first, and again when it learns of the frame.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace velmora {

// Top-left corner of a window of `outer` size centred on `area`.
QPoint centredTopLeft(const QRect& area, QSize outer);

class OuterSizeKeeper : public QObject {
    Q_OBJECT
public:
    enum class Frame { Fixed, Sizable };

    // Watches `window`, which it sizes and centres at once.
    OuterSizeKeeper(QWidget* window, QSize outer, Frame frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool centre);

    QWidget* window_;
    QSize outer_;
    Frame frame_;
    QMargins appliedFrame_;
};

}  // namespace velmora
