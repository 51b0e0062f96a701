// Watches the user-interface thread while a test waits on something slow:
// a timer that counts its ticks (the event loop keeps turning) and a
// fetch hook that counts reads made on this thread (no fetch runs here,
// so no event can be processed from inside one).
#pragma once

#include <QTimer>

#include "core/web/fetch.h"

namespace velmora::test {

class UiThreadWatch {
public:
    UiThreadWatch() : hook_([this] { ++readsOnThisThread_; }) {
        QObject::connect(&ticker_, &QTimer::timeout, [this] { ++ticks_; });
        ticker_.start(50);
    }
    int ticks() const { return ticks_; }
    int readsOnThisThread() const { return readsOnThisThread_; }

private:
    int ticks_ = 0;
    int readsOnThisThread_ = 0;
    ScopedFetchReadHook hook_;
    QTimer ticker_;
};

}  // namespace velmora::test
