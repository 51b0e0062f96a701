// The web module's windows as this binary has them: built into the module
// file the desktop program opens, and linked straight into the tests and
// tools.
#pragma once

#include "gui/common/web_module.h"

namespace velmora {

WebModule& linkedWebModule();

}  // namespace velmora
