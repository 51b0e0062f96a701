// The one symbol the desktop program looks up in velmora-web.so. Everything
// else the module uses (the core, the main window's shared parts) it takes
// from the program itself, so there is one of each program-wide object.
#include <QtGlobal>

#include "gui/webmodule/linked_web_module.h"

extern "C" Q_DECL_EXPORT velmora::WebModule* velmoraWebModule() {
    return &velmora::linkedWebModule();
}
