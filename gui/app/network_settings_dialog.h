// "网络设置": which proxy the searches go through. Opens on the setting in
// force; 确定 writes it to the user's settings file and puts it in force
// for the next search. Nothing here touches the network.
#pragma once

#include <QDialog>
#include <string>

#include "core/web/proxy.h"

class QLabel;
class QLineEdit;
class QRadioButton;

namespace velmora {

class NetworkSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Shows `current`; 确定 writes the settings file at `settingsPath`.
    NetworkSettingsDialog(const ProxySetting& current, std::string settingsPath, QWidget* parent = nullptr);

public slots:
    // 确定: a bad address keeps the dialog open with the reason under it;
    // a file that cannot be written is told in the message box and changes
    // nothing. Otherwise the setting is saved, put in force, and the dialog
    // closes.
    void accept() override;

private:
    void modeChosen();
    void showError(const QString& reason);

    std::string settingsPath_;
    QRadioButton* none_ = nullptr;
    QRadioButton* system_ = nullptr;
    QRadioButton* server_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace velmora
