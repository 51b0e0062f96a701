/*
 * Sets up MainWindowTest, a fixture that drives a real main window against the shared fixture
 * server. The constructor wipes the server's routes, stalls and request log, points every site,
 * home, feedback and sponsor host at it, and sends XDG state and config to the fixture's own
 * temporary folders before the window is built and shown. Tests then add pages with servePage,
 * read what the window asked for with requestTargets, and compare results through rowsUtf8.
 */
#include "tests/gui/app/app_test_fixture.h"

#include "tests/gui/app/qt_app_environment.h"
#include "core/settings/host_settings.h"
#include "core/text/codepage.h"
#include "core/run/run_options.h"

namespace velmora::test {

MainWindowTest::MainWindowTest() : server_(fixtureServer()), sites_(std::make_shared<const SiteCatalogue>(SiteCatalogue::builtIn())) {
    // The Qt application must exist before any widget is created.
    qtApp();
    server_.clearRoutes();
    // Responses held back by an earlier test are released before its request log is cleared, so
    // none of them reach this test.
    server_.releaseStalls();
    server_.clearRequests();
    HostSettings hosts = HostSettings::defaults();
    for (auto& site : hosts.site) site = server_.host();
    hosts.home = server_.host();
    hosts.feedback = server_.host();
    hosts.sponsor = server_.host();
    // The hosts are set before the window exists, so nothing the window starts can use the default
    // hosts.
    setHostSettings(hosts);

    // stateHome_ and configHome_ are declared before window_ and so already exist; these variables
    // are set before the window is constructed.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(stateHome_.path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome_.path()));
    window_ = std::make_unique<MainWindow>(sites_);
    using namespace std::chrono_literals;
    RunOptions quick;
    // Three 2000 ms limits, so a run against an unanswered route ends within seconds rather than
    // the default timeouts.
    quick.timeouts = {2000ms, 2000ms, 2000ms};
    window_->setSearchRunOptions(quick);
    window_->show();
}

MainWindowTest::~MainWindowTest() {
    // The window goes first, while its routes are still served; then stalled responses are let go
    // and the routes dropped.
    window_.reset();
    server_.releaseStalls();
    server_.clearRoutes();
}

void MainWindowTest::servePage(const std::string& prefix, const std::string& file,
                               std::chrono::milliseconds delay) {
    FixtureResponse page;
    page.body = readTestData("app/" + file);
    page.delay = delay;
    server_.routePrefix(prefix, page);
}

std::vector<std::string> MainWindowTest::requestTargets() const {
    std::vector<std::string> targets;
    for (const auto& request : server_.requests()) targets.push_back(request.target);
    return targets;
}

std::vector<std::vector<std::string>> MainWindowTest::rowsUtf8() const {
    std::vector<std::vector<std::string>> rows;
    const ResultTableModel& model = *window_->resultModel();
    for (int r = 0; r < model.rowCount(); ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < ResultTableModel::kColumnCount; ++c)
            cells.push_back(gbkToUtf8(model.row(r).cell(c)));
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace velmora::test
