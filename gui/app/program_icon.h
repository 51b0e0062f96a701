// The program's icon, the same pictures as the menu entry's, compiled in so
// that every window shows it without looking anything up by path.
#pragma once

#include <QIcon>

namespace velmora {

QIcon programIcon();

// Names the menu entry (io.velmora.Velmora.desktop) so that a Wayland
// compositor, which takes the icon from there, shows the same one. Call
// after QApplication exists, before the first window shows.
void setProgramDesktopEntry();

// Gives every window, open or to come, the program's icon.
void setProgramIcon();

}  // namespace velmora
