// The web module as the desktop program has it: a file opened on first
// use. This program links none of the module's code, so whatever of it
// runs came from the file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <chrono>

#include "core/text/codepage.h"
#include "gui/common/web_module.h"
#include "tests/gui/app/app_test_fixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// Whether a file whose path contains `name` is mapped into this process.
bool mapped(const char* name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains(name);
}

QWidget* topLevelOfClass(const char* className) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits(className) && widget->isVisible()) return widget;
    return nullptr;
}

class WebModuleTest : public MainWindowTest {
protected:
    // An online-play search whose first site, a film site, gives rows.
    void searchFilmRows() {
        servePage(kShuangshiPath, "shuangshi.html");
        keywordBox()->setText(QStringLiteral("天下无贼"));
        window_->toggleSearchRun();
        ASSERT_TRUE(waitFor([&] { return idle() && window_->resultModel()->rowCount() > 0; }, 20s));
        ASSERT_TRUE(window_->resultModel()->row(0).filmSite.has_value());
    }
};

TEST_F(WebModuleTest, AMissingModuleIsToldAtEachUseWhileSearchesWork) {
    const QByteArray missing = "/nonexistent/velmora-web.so";
    qputenv("VELMORA_WEB_MODULE", missing);
    MessageBoxAcceptor boxes;
    EXPECT_EQ(webModule(), nullptr);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].title, QStringLiteral("信息："));
    EXPECT_TRUE(boxes.seen()[0].text.startsWith(QStringLiteral("无法载入网页模块 ") + QString::fromUtf8(missing)))
        << boxes.seen()[0].text.toStdString();
    EXPECT_FALSE(mapped("libQt6WebEngineCore"));

    // The search runs and fills the list; a film row then opens in the
    // browser, after the same message.
    searchFilmRows();
    boxes.clear();
    UrlRecorder browser;
    window_->openResultRowAt(0);
    EXPECT_EQ(boxes.seen().size(), 1u);
    ASSERT_EQ(browser.urls.size(), 1u);
    EXPECT_EQ(browser.urls[0].toString().toStdString(), gbkToUtf8(window_->resultModel()->row(0).link));
    EXPECT_EQ(openedWebModule(), nullptr);
}

TEST_F(WebModuleTest, TheModuleIsOpenedOnFirstUseAndServesEveryWindow) {
    qputenv("VELMORA_WEB_MODULE", VELMORA_WEB_MODULE_FILE);
    // The main window and its searches need none of it.
    searchFilmRows();
    EXPECT_EQ(openedWebModule(), nullptr);
    EXPECT_FALSE(mapped("velmora-web.so"));
    EXPECT_FALSE(mapped("libQt6WebEngineCore"));

    MessageBoxAcceptor boxes;
    window_->openResultRowAt(0);
    ASSERT_NE(openedWebModule(), nullptr);
    EXPECT_TRUE(mapped("velmora-web.so"));
    EXPECT_TRUE(mapped("libQt6WebEngineCore"));
    EXPECT_NE(topLevelOfClass("velmora::PlayerPageWindow"), nullptr);
    EXPECT_TRUE(server_.waitForRequests(2, 10s));  // the search, then the player page's own fetch

    WebModule* web = webModule();
    ASSERT_EQ(web, openedWebModule());
    web->openSponsorWindow();
    EXPECT_NE(topLevelOfClass("velmora::SponsorWindow"), nullptr);
    web->openDjWindow();
    EXPECT_NE(topLevelOfClass("velmora::DjWindow"), nullptr);
    EXPECT_TRUE(boxes.seen().empty());

    web->destroyDjWindow();
    web->destroyPlayerWindow();
    EXPECT_EQ(topLevelOfClass("velmora::DjWindow"), nullptr);
    EXPECT_EQ(topLevelOfClass("velmora::PlayerPageWindow"), nullptr);
    if (QWidget* sponsor = topLevelOfClass("velmora::SponsorWindow")) sponsor->deleteLater();
}

}  // namespace
}  // namespace velmora::test
