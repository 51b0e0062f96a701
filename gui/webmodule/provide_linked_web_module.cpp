// Compiled into each program that links the web module's code in (tests,
// tools, benchmarks): the module is there from the start, no file opened.
#include "gui/webmodule/linked_web_module.h"

namespace {
const bool provided = (velmora::provideWebModule(&velmora::linkedWebModule()), true);
}  // namespace
