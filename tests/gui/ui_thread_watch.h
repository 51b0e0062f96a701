// Watches the user-interface thread while a test waits on something slow:
// a timer that counts its ticks (the event loop keeps turning) and the
// fetch reads made on this thread since the watch began (no fetch runs
// here, so no event can be processed from inside one).
#pragma once

#include <QTimer>

#include "core/web/fetch.h"

namespace velmora::test {

class UiThreadWatch {
public:
    UiThreadWatch() : readsBefore_(fetchReadsOnThisThread()) {
        QObject::connect(&ticker_, &QTimer::timeout, [this] { ++ticks_; });
        ticker_.start(50);
    }
    int ticks() const { return ticks_; }
    int readsOnThisThread() const { return static_cast<int>(fetchReadsOnThisThread() - readsBefore_); }

private:
    int ticks_ = 0;
    std::size_t readsBefore_;
    QTimer ticker_;
};

}  // namespace velmora::test
