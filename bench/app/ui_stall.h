// What the main window's benchmarks measure the user-interface thread with:
// the longest gap between two ticks of a 1 ms timer while a step runs.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace velmora::bench {

class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longestNs_ = std::max(longestNs_, sinceTick_.nsecsElapsed());
            sinceTick_.restart();
        });
    }
    void start() {
        longestNs_ = 0;
        sinceTick_.start();
        timer_.start();
    }
    // Lets the timer fire once more, so a stall at the very end counts.
    double stopMs() {
        QTest::qWait(5);
        timer_.stop();
        return longestNs_ / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    qint64 longestNs_ = 0;
};

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lets pending events (paints included) run.
inline void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Runs events until `done` holds (at most a minute).
template <typename Done>
void runUntil(const Done& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settle();
}

}  // namespace velmora::bench
