/*
 * Shows an application-modal box with no icon, title "信息：" and one OK button, blocking until
 * closed.
 */
#include "gui/common/info_message.h"

#include <QMessageBox>

namespace velmora {

void showInfoMessage(const QString& message) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), message, QMessageBox::Ok, nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace velmora
