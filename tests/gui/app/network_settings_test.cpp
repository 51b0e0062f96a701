// "网络设置" on the real main window: the menu item, the dialog's choices,
// a bad address kept in the dialog with its reason, the user's settings
// file written in place (other lines kept, owner-only), and a search that
// then goes through a real tinyproxy.
#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <fstream>
#include <optional>

#include "core/settings/host_settings.h"
#include "gui/app/network_settings_dialog.h"
#include "tests/gui/app/app_test_fixture.h"
#include "tests/support/proxy_process.h"

namespace velmora::test {
namespace {

// Points XDG_CONFIG_HOME at a temporary directory for each test, so the settings file the dialog
// writes lands there; the old value is put back or removed afterwards.
class NetworkSettingsTest : public MainWindowTest {
protected:
    // Any existing value is saved before setenv overwrites it; the last argument 1 makes setenv
    // replace a value that is already set.
    NetworkSettingsTest() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) savedConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", configHome_.path().c_str(), 1);
    }
    // Restores the saved value, or unsets the variable when none was set before the test.
    ~NetworkSettingsTest() override {
        savedConfig_ ? ::setenv("XDG_CONFIG_HOME", savedConfig_->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    }

    // The network settings item is taken as the last entry of the menu whose text starts with
    // 挖掘选项; the result is null when that menu is missing or empty.
    QAction* menuItem() const {
        for (QAction* menu : window_->menuBar()->actions())
            if (menu->text().startsWith(QStringLiteral("挖掘选项")) && menu->menu())
                return menu->menu()->actions().isEmpty() ? nullptr : menu->menu()->actions().last();
        return nullptr;
    }
    // Triggers the menu item and finds the dialog among the window's children by its object name;
    // either lookup failing records a failure and returns null, so callers assert on the result.
    NetworkSettingsDialog* open() {
        QAction* item = menuItem();
        EXPECT_NE(item, nullptr);
        if (!item) return nullptr;
        item->trigger();
        auto* dialog = window_->findChild<NetworkSettingsDialog*>(QStringLiteral("网络设置"));
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    template <typename T>
    static T* in(QWidget* dialog, const char16_t* name) {
        T* found = dialog->findChild<T*>(QString::fromUtf16(name));
        EXPECT_NE(found, nullptr) << QString::fromUtf16(name).toStdString();
        return found;
    }
    static void press(QWidget* dialog, const char16_t* button) { in<QPushButton>(dialog, button)->click(); }
    // The path under the temporary config home where the program keeps the user's settings file.
    std::string settingsFile() const { return configHome_.path() + "/velmora/sites.conf"; }
    std::string fileText() const {
        // The file is read in binary mode, so its line endings are compared byte for byte.
        std::ifstream in(settingsFile(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDir configHome_;
    std::optional<std::string> savedConfig_;
};

TEST_F(NetworkSettingsTest, SavesTheProxyToTheUsersFileAndPutsItInForce) {
    const HostSettings before = hostSettings();
    // A file the user wrote: its lines stay as they are.
    ::mkdir((configHome_.path() + "/velmora").c_str(), 0700);
    std::ofstream(settingsFile()) << "# my hosts\nhome = " << server_.host() << "\n";

    QAction* item = menuItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("网络设置"));
    NetworkSettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(in<QRadioButton>(dialog, u"不使用代理")->isChecked());
    EXPECT_FALSE(in<QLineEdit>(dialog, u"代理地址")->isEnabled());

    // A bad address: the dialog stays, says why, and nothing is written.
    in<QRadioButton>(dialog, u"使用以下代理")->click();
    EXPECT_TRUE(in<QLineEdit>(dialog, u"代理地址")->isEnabled());
    in<QLineEdit>(dialog, u"代理地址")->setText(QStringLiteral("127.0.0.1:3128"));
    press(dialog, u"确定");
    EXPECT_TRUE(dialog->isVisible());
    QLabel* error = in<QLabel>(dialog, u"代理错误");
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains(QStringLiteral("http://"))) << error->text().toStdString();
    // After the refusal neither the file nor the proxy setting in force has changed.
    EXPECT_EQ(fileText(), "# my hosts\nhome = " + server_.host() + "\n");
    EXPECT_EQ(hostSettings().proxy, before.proxy);

    in<QLineEdit>(dialog, u"代理地址")->setText(QStringLiteral("socks5h://127.0.0.1:1080"));
    in<QLineEdit>(dialog, u"用户名")->setText(QStringLiteral("alice"));
    // The password has leading and trailing spaces and a #, all of which must survive saving and
    // reading back unchanged.
    in<QLineEdit>(dialog, u"密码")->setText(QStringLiteral(" pass#word "));
    press(dialog, u"确定");
    // The wait ends only once the dialog can no longer be found, so a good OK deletes the dialog
    // rather than merely hiding it.
    ASSERT_TRUE(waitFor([&] { return !window_->findChild<NetworkSettingsDialog*>(QStringLiteral("网络设置")); }));

    ProxyServer expected{ProxyServer::Kind::Socks5h, "127.0.0.1", 1080, "alice", " pass#word "};
    EXPECT_EQ(hostSettings().proxy, ProxySetting::through(expected));
    const std::string text = fileText();
    // rfind at position 0 is a prefix test: the user's lines still open the file, and the proxy
    // line comes after them.
    EXPECT_EQ(text.rfind("# my hosts\nhome = " + server_.host() + "\n", 0), 0u) << text;
    // The proxy line checked here carries the scheme, host and port; it is compared as a
    // substring, so nothing else on its line is checked.
    EXPECT_NE(text.find("proxy = socks5h://127.0.0.1:1080\n"), std::string::npos) << text;
    struct stat info {};
    ASSERT_EQ(::stat(settingsFile().c_str(), &info), 0);
    // The file is left readable and writable by its owner only (mode 0600).
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Read back as both programs read it.
    std::string why;
    // Reading the file back with loadHostSettingsFile checks that what was written parses to the
    // same proxy setting.
    std::optional<HostSettings> read = loadHostSettingsFile(settingsFile(), &why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->proxy, ProxySetting::through(expected));

    // Opened again it shows the setting; none takes the user and password out.
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(in<QRadioButton>(dialog, u"使用以下代理")->isChecked());
    EXPECT_EQ(in<QLineEdit>(dialog, u"代理地址")->text(), QStringLiteral("socks5h://127.0.0.1:1080"));
    EXPECT_EQ(in<QLineEdit>(dialog, u"用户名")->text(), QStringLiteral("alice"));
    in<QRadioButton>(dialog, u"不使用代理")->click();
    press(dialog, u"确定");
    ASSERT_TRUE(waitFor([&] { return !window_->findChild<NetworkSettingsDialog*>(QStringLiteral("网络设置")); }));
    EXPECT_EQ(hostSettings().proxy, ProxySetting::none());
    // Switching to no proxy rewrites the proxy line in place as "proxy = none" and keeps the
    // user's lines before it.
    EXPECT_EQ(fileText(), "# my hosts\nhome = " + server_.host() + "\nproxy = none\n");

    // 取消 changes nothing.
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    in<QRadioButton>(dialog, u"使用系统代理")->click();
    press(dialog, u"取消");
    EXPECT_EQ(hostSettings().proxy, ProxySetting::none());
    EXPECT_EQ(fileText(), "# my hosts\nhome = " + server_.host() + "\nproxy = none\n");
    // The settings in force before the test are put back, so later tests do not search through
    // this proxy setting.
    setHostSettings(before);
}

TEST_F(NetworkSettingsTest, TheNextSearchGoesThroughTheProxyChosen) {
    ProxyProcess tinyproxy(ProxyProcess::Kind::Tinyproxy);
    // An empty problem text means the proxy process started and can be used.
    ASSERT_EQ(tinyproxy.problem(), "");
    const HostSettings before = hostSettings();
    servePage(kPpsPath, "pps.html");
    MessageBoxAcceptor boxes;

    NetworkSettingsDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    in<QRadioButton>(dialog, u"使用以下代理")->click();
    in<QLineEdit>(dialog, u"代理地址")->setText(QString::fromStdString(tinyproxy.address()));
    press(dialog, u"确定");
    keywordBox()->setText(QStringLiteral("天下无贼"));
    // The keyword is set before the search is toggled on; the wait allows up to 30 s for the
    // search to finish.
    window_->toggleSearchRun();
    ASSERT_TRUE(waitFor([&] { return idle(); }, std::chrono::seconds(30)));
    // The settings are put back before the checks; the requests are already in the server's log.
    setHostSettings(before);

    // Each of the 13 sites' requests reached the fixture through tinyproxy
    // (the web views' own requests are Chromium's, not the search's).
    int proxied = 0;
    for (const auto& request : server_.requests()) {
        // A proxy that forwards a request adds a Via header, so a request carrying one is counted
        // as having gone through the proxy.
        proxied += !request.header("Via").empty();
        if (request.target.rfind(kPpsPath, 0) == 0) {
            EXPECT_NE(request.header("Via"), "");
        }
    }
    EXPECT_EQ(proxied, 13);
    // The proxy's log must hold the request line for the pps page with the full address, which is
    // how a client sends requests to an HTTP proxy.
    EXPECT_NE(tinyproxy.log().find("GET http://" + server_.host() + kPpsPath), std::string::npos)
        << tinyproxy.log();
    // The search through the proxy still yields its two result rows.
    EXPECT_EQ(rowsUtf8().size(), 2u);
}

}  // namespace
}  // namespace velmora::test
