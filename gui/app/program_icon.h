// The program's icon, the same pictures as the menu entry's, compiled in so
// that every window shows it without looking anything up by path.
#pragma once

#include <QIcon>

namespace velmora {

QIcon programIcon();

// Gives every window the program's icon, and names the menu entry
// (io.velmora.Velmora.desktop) so that a Wayland compositor, which takes
// the icon from there, shows the same one. Call after QApplication exists.
void setProgramIcon();

}  // namespace velmora
