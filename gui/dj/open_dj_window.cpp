#include "gui/dj/open_dj_window.h"

#include <QPointer>

#include "gui/dj/dj_globals.h"
#include "gui/dj/dj_window.h"

namespace velmora {

namespace {
// Constant-initialised, so it outlives the exit handler that closes the
// window (a function-local static made later would be gone by then).
constinit QPointer<DjWindow> openWindow;
}  // namespace

DjWindow* openDjWindow() {
    if (!openWindow) {
        openWindow = new DjWindow(djGlobals());
    } else {
        openWindow->setWindowState(openWindow->windowState() & ~Qt::WindowMinimized);
    }
    openWindow->show();
    openWindow->raise();
    openWindow->activateWindow();
    return openWindow;
}

void destroyOpenDjWindow() {
    delete openWindow.data();
}

}  // namespace velmora
