// Shared set-up for scraper tests: every site host points at the fixture
// server, and the defaults come back afterwards; hooks that keep what a
// run reports.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/run/mode_run.h"
#include "core/settings/host_settings.h"
#include "tests/support/fixture_environment.h"

namespace velmora::test {

class RecordingHooks : public ModeRunHooks {
public:
    std::vector<SiteReport> planned;
    std::vector<Text> statuses;
    std::vector<SiteReport> reports;

    void runPlanned(const std::vector<SiteReport>& sites) override { planned = sites; }
    void showStatus(const Text& status) override { statuses.push_back(status); }
    void siteFinished(const SiteReport& report) override { reports.push_back(report); }
};

class FixtureHostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostSettings settings = HostSettings::defaults();
        for (auto& host : settings.site) host = fixtureServer().host();
        setHostSettings(settings);
        fixtureServer().clearRoutes();
        fixtureServer().clearRequests();
    }
    void TearDown() override {
        setHostSettings(HostSettings::defaults());
        fixtureServer().releaseStalls();
        fixtureServer().clearRoutes();
    }
};

}  // namespace velmora::test
