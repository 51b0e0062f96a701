#include "gui/app/program_icon.h"

#include <QApplication>

namespace velmora {

QIcon programIcon() {
    QIcon icon;
    // One drawing per size of the icon theme, so no size is a scaled copy.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/velmora/icons/%1x%1/apps/velmora.png").arg(size), QSize(size, size));
    return icon;
}

void setProgramDesktopEntry() {
    QGuiApplication::setDesktopFileName(QStringLiteral("io.velmora.Velmora"));
}

void setProgramIcon() {
    QApplication::setWindowIcon(programIcon());
}

}  // namespace velmora
