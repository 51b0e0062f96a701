#include "gui/dj/dj_globals.h"

#include "gui/common/web_module.h"

namespace velmora {

namespace {
// Constant-initialised: it exists before the exit handler is registered
// and is destroyed only after that handler has released it.
constinit std::unique_ptr<DjGlobals> globals;
std::unique_ptr<DjGlobals>& instance() {
    return globals;
}
}  // namespace

void createDjGlobals() {
    if (!instance()) instance() = std::make_unique<DjGlobals>();
}

void releaseDjGlobals() {
    // The window refers to the state; it must go first.
    if (WebModule* web = openedWebModule()) web->destroyDjWindow();
    instance().reset();
}

DjGlobals& djGlobals() {
    createDjGlobals();
    return *instance();
}

}  // namespace velmora
