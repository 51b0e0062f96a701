/*
 * Turns SIGINT into a stop request: the handler only writes a byte to a pipe, and the
 * constructor's thread reads it, sets interrupted_ and requests stop. The destructor restores the
 * old handler, sends kDone so the thread returns, joins it and closes the pipe.
 */
#include "cli/interrupt_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::cli {

namespace {

constexpr char kInterrupted = 'i';
constexpr char kDone = 'd';

int wakePipe[2] = {-1, -1};

// Only write() runs here, as a handler may interrupt anything; errno is restored so the
// interrupted code keeps its own.
void onInterrupt(int) {
    int saved = errno;
    [[maybe_unused]] ssize_t written = ::write(wakePipe[1], &kInterrupted, 1);
    errno = saved;
}

}  // namespace

InterruptWatcher::InterruptWatcher() {
    // Without a pipe no thread or handler exists, and the destructor then does nothing.
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) return;
    watcher_ = std::thread([this] {
        char byte = 0;
        while (true) {
            ssize_t got = ::read(wakePipe[0], &byte, 1);
            if (got < 0 && errno == EINTR) continue;
            // End of file, a read error or kDone ends the thread; any other byte counts as an
            // interrupt.
            if (got <= 0 || byte == kDone) return;
            interrupted_ = true;
            stop_.request_stop();
        }
    });
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previous_);
}

InterruptWatcher::~InterruptWatcher() {
    if (!watcher_.joinable()) return;
    ::sigaction(SIGINT, &previous_, nullptr);
    // Restoring the handler first means no interrupt byte can follow kDone.
    [[maybe_unused]] ssize_t written = ::write(wakePipe[1], &kDone, 1);
    watcher_.join();
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
}

}  // namespace velmora::cli
