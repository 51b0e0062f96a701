/*
 * waitFor runs the event loop in short slices until a predicate holds or time runs out.
 * MessageBoxAcceptor polls every 5 ms for a visible modal message box, records its look into a
 * shared list and dismisses it. UrlRecorder takes over http and https while it exists, so
 * QDesktopServices hands addresses to its open slot.
 */
#include "tests/gui/app/widget_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>

namespace velmora::test {

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        // Past the limit, the predicate is checked once more, so a condition met during the last
        // slice still counts.
        if (clock.elapsed() > limit.count()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The short sleep between slices leaves time to other threads.
        QThread::usleep(500);
    }
    return true;
}

MessageBoxAcceptor::MessageBoxAcceptor() : seen_(std::make_shared<std::vector<SeenMessageBox>>()) {
    poll_.setInterval(5);
    // The lambda holds its own copy of the shared pointer to the list.
    QObject::connect(&poll_, &QTimer::timeout, [seen = seen_] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        SeenMessageBox s;
        s.title = box->windowTitle();
        s.text = box->text();
        s.okOnly = box->buttons().size() == 1 && box->button(QMessageBox::Ok) != nullptr;
        s.applicationModal = box->windowModality() == Qt::ApplicationModal;
        s.hasParent = box->parentWidget() != nullptr;
        seen->push_back(s);
        // OK is pressed first, then Yes; a box with neither is rejected.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else if (QAbstractButton* yes = box->button(QMessageBox::Yes))
            yes->click();
        else
            box->reject();
    });
    poll_.start();
}

MessageBoxAcceptor::~MessageBoxAcceptor() {
    poll_.stop();
}

UrlRecorder::UrlRecorder() {
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

UrlRecorder::~UrlRecorder() {
    // Removing both handlers keeps later addresses from reaching this object after it is gone.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

}  // namespace velmora::test
