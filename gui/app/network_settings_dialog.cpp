/*
 * A modal dialog that chooses how searches reach the network: no proxy, the system proxy (the
 * environment's http_proxy and https_proxy shown read-only), or a given server with an optional
 * user and password. The constructor checks the button of the current setting and fills the server
 * fields only for a server. On accept the choice is checked, written under three keys to the
 * settings file, and only after a good write applied to the host settings in force; any failure
 * leaves the dialog open and the settings unchanged.
 */
#include "gui/app/network_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <optional>
#include <utility>
#include <vector>

#include "core/settings/host_settings.h"
#include "core/settings/settings_file.h"
#include "core/text/ascii.h"
#include "gui/common/info_message.h"

namespace velmora {

namespace {

// One of the environment's proxy variables, shown as it would be used.
QLineEdit* variableField(const std::string& value, const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    // An empty variable is shown as 未设置 rather than as a blank field.
    field->setText(value.empty() ? QStringLiteral("（未设置）") : QString::fromStdString(value));
    return field;
}

}  // namespace

NetworkSettingsDialog::NetworkSettingsDialog(const ProxySetting& current, std::string settingsPath,
                                             QWidget* parent)
    : QDialog(parent), settingsPath_(std::move(settingsPath)) {
    setObjectName(QStringLiteral("网络设置"));
    setWindowTitle(QStringLiteral("网络设置"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    none_ = new QRadioButton(QStringLiteral("不使用代理"), this);
    none_->setObjectName(none_->text());
    system_ = new QRadioButton(QStringLiteral("使用系统代理"), this);
    system_->setObjectName(system_->text());
    server_ = new QRadioButton(QStringLiteral("使用以下代理"), this);
    server_->setObjectName(server_->text());

    // What "system" would use: the environment as it is now.
    const ProxySetting environment = ProxySetting::system();
    auto* systemForm = new QFormLayout;
    systemForm->setContentsMargins(24, 0, 0, 0);
    systemForm->addRow(QStringLiteral("http_proxy"),
                       variableField(environment.httpProxy, QStringLiteral("http_proxy"), this));
    systemForm->addRow(QStringLiteral("https_proxy"),
                       variableField(environment.httpsProxy, QStringLiteral("https_proxy"), this));

    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("代理地址"));
    address_->setPlaceholderText(QStringLiteral("http://127.0.0.1:3128 或 socks5h://127.0.0.1:1080"));
    address_->setMinimumWidth(320);
    // The error line stays hidden until showError is given a non-empty reason.
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("代理错误"));
    error_->setStyleSheet(QStringLiteral("color: #b00000"));
    error_->setWordWrap(true);
    error_->hide();
    user_ = new QLineEdit(this);
    user_->setObjectName(QStringLiteral("用户名"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("密码"));
    password_->setEchoMode(QLineEdit::Password);
    auto* serverForm = new QFormLayout;
    serverForm->setContentsMargins(24, 0, 0, 0);
    serverForm->addRow(QStringLiteral("地址"), address_);
    serverForm->addRow(QString(), error_);
    serverForm->addRow(QStringLiteral("用户名"), user_);
    serverForm->addRow(QStringLiteral("密码"), password_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("确定"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &NetworkSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &NetworkSettingsDialog::reject);

    layout->addWidget(none_);
    layout->addWidget(system_);
    layout->addLayout(systemForm);
    layout->addWidget(server_);
    layout->addLayout(serverForm);
    layout->addWidget(buttons);
    // A fixed size constraint makes the dialog grow and shrink to fit as the error line appears
    // and disappears.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The three radio buttons share a parent and so exclude one another; only a server setting
    // fills the address, user and password fields.
    switch (current.mode) {
        case ProxySetting::Mode::None:
            none_->setChecked(true);
            break;
        case ProxySetting::Mode::System:
            system_->setChecked(true);
            break;
        case ProxySetting::Mode::Server:
            server_->setChecked(true);
            address_->setText(QString::fromStdString(current.server.address()));
            user_->setText(QString::fromStdString(current.server.user));
            password_->setText(QString::fromStdString(current.server.password));
            break;
    }
    // Connected after the initial check so that check sends nothing; modeChosen is then run once
    // by hand. A change toggles two buttons, so modeChosen runs twice, which does no harm.
    for (QRadioButton* choice : {none_, system_, server_})
        connect(choice, &QRadioButton::toggled, this, &NetworkSettingsDialog::modeChosen);
    // A reason shown for the address is for the text it was given for.
    connect(address_, &QLineEdit::textEdited, this, [this] { showError({}); });
    modeChosen();
}

// The server fields are editable only while 使用以下代理 is checked, and leaving that mode clears any
// reason shown.
void NetworkSettingsDialog::modeChosen() {
    const bool server = server_->isChecked();
    for (QLineEdit* field : {address_, user_, password_}) field->setEnabled(server);
    if (!server) showError({});
}

// An empty reason hides the line.
void NetworkSettingsDialog::showError(const QString& reason) {
    error_->setText(reason);
    error_->setVisible(!reason.isEmpty());
}

void NetworkSettingsDialog::accept() {
    // When 不使用代理 is checked neither branch below runs and this default-constructed setting is the
    // one written.
    ProxySetting setting;
    std::optional<std::string> user;
    std::optional<std::string> password;
    if (system_->isChecked()) {
        setting = ProxySetting::system();
    } else if (server_->isChecked()) {
        std::string why;
        // The address is trimmed before parsing; on failure `why` holds the parser's reason, which
        // is shown under the address.
        std::optional<ProxyServer> server = parseProxyServer(address_->text().trimmed().toStdString(), &why);
        if (!server) {
            showError(QString::fromStdString(why));
            address_->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The fields win over a user and password written in the address.
        if (!user_->text().isEmpty()) server->user = user_->text().toStdString();
        if (!password_->text().isEmpty()) server->password = password_->text().toStdString();
        // A control character in the user or password is refused before anything is written.
        if (hasAsciiControl(server->user) || hasAsciiControl(server->password)) {
            showError(QStringLiteral("the proxy user or password holds a control character"));
            return;
        }
        // For example, an empty user field and no user in the address, with a password typed,
        // stops here.
        if (server->user.empty() && !server->password.empty()) {
            showError(QStringLiteral("a proxy password needs a user"));
            user_->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!server->user.empty()) user = server->user;
        if (!server->password.empty()) password = server->password;
        setting = ProxySetting::through(std::move(*server));
    }
    // The address goes without its user and password, which have keys of
    // their own; none and system leave no password behind in the file.
    std::string error;
    // On a failed write the user is told why and the dialog stays open, with the settings in force
    // untouched.
    if (!updateSettingsFile(settingsPath_,
                            {{"proxy", formatProxySetting(setting)}, {"proxy.user", user}, {"proxy.password", password}},
                            &error)) {
        showInfoMessage(QStringLiteral("网络设置未能保存：%1").arg(QString::fromStdString(error)));
        return;
    }
    // A copy of the settings in force has its proxy replaced and is set back, so only the proxy
    // changes.
    HostSettings inForce = hostSettings();
    inForce.proxy = std::move(setting);
    setHostSettings(inForce);
    QDialog::accept();
}

}  // namespace velmora
