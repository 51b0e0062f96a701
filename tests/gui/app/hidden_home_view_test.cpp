/*
 * Tests the hidden home page view: its parent, object name, geometry, hidden and muted state, and
 * that it sends one GET to the home host. The address is checked against the home host setting,
 * including hosts that give no address. Each test sets only the home host on top of the defaults,
 * and TearDown puts the defaults back so later tests do not inherit the fixture host.
 */
#include "gui/app/hidden_home_view.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include "core/settings/host_settings.h"
#include "tests/support/fixture_environment.h"
#include "tests/gui/playerpage/web_test_util.h"

namespace velmora {
namespace {

using test::fixtureServer;

class HiddenHomeViewTest : public ::testing::Test {
protected:
    void TearDown() override { setHostSettings(HostSettings::defaults()); }
    void setHomeHost(const Text& host) {
        HostSettings settings = HostSettings::defaults();
        settings.home = host;
        setHostSettings(settings);
    }
};

TEST_F(HiddenHomeViewTest, VisitsTheHomePageOnceFromOutsideTheClientAreaUnseen) {
    fixtureServer().clearRequests();
    setHomeHost(fixtureServer().host());
    QWidget central;
    // With the parent 500 pixels tall, the view's top edge at 744 lies below it, outside the
    // visible area.
    central.resize(794, 500);
    QWebEngineView* view = createHiddenHomeView(&central);
    central.show();

    EXPECT_EQ(view->parentWidget(), &central);
    EXPECT_EQ(view->objectName(), QStringLiteral("超文本浏览框1"));
    EXPECT_EQ(view->geometry(), QRect(368, 744, 144, 72));
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(view->page()->isAudioMuted());

    auto visited = [] {
        // Only a GET for exactly this target counts; the request log was cleared above, so it must
        // come from this view.
        for (const auto& request : fixtureServer().requests())
            if (request.method == "GET" && request.target == "/?ver=1.6") return true;
        return false;
    };
    // Waits, up to the shared web wait, for the page load to reach the server.
    EXPECT_TRUE(QTest::qWaitFor(visited, test::kWebWaitMs));
}

TEST_F(HiddenHomeViewTest, AddressComesFromTheHomeHostAndABadHostLoadsNothing) {
    // An empty host and a host with a space both give an empty QUrl.
    const std::pair<Text, QUrl> cases[] = {
        {"www.velmora.example", QUrl("http://www.velmora.example/?ver=1.6")},
        {"127.0.0.1:8080", QUrl("http://127.0.0.1:8080/?ver=1.6")},
        {"", QUrl()},
        {"bad host", QUrl()},
    };
    for (const auto& [host, url] : cases) {
        setHomeHost(host);
        EXPECT_EQ(hiddenHomeViewUrl(), url) << host;
    }
    QWidget central;
    QWebEngineView* view = createHiddenHomeView(&central);
    // The loop leaves the home host as "bad host", so a new view is created with no address and
    // loads nothing.
    EXPECT_TRUE(view->url().isEmpty());
}

}  // namespace
}  // namespace velmora
