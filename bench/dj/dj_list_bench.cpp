// Load-to-list time of a DJ list page of 1000 entries: the fetch from a
// loopback server, the cut into rows and the filling of the track list,
// beside the cut alone and the plain backtracking search that the window
// would run without its in-order pre-check.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <boost/regex.hpp>
#include <cstdlib>
#include <memory>

#include "core/dj/dj_catalogue.h"
#include "gui/dj/dj_window.h"
#include "core/settings/host_settings.h"
#include "tests/support/fixture_server.h"
#include "core/text/codepage.h"

namespace {

using namespace velmora;

// Builds a GBK-encoded list page whose entries take ids counting up from 300000, so 1000 entries
// give ids 300000 to 300999; each entry's title link repeats its id, so titles differ from row to
// row.
Text listPage(int entries, bool closed = true) {
    Text page = "<html><head><title>" + gbk("国外舞曲") + "</title></head><body><form>\n";
    for (int i = 0; i < entries; ++i) {
        const std::string id = std::to_string(300000 + i);
        page += "<ul><li class=\"wq_2\"><input type=\"checkbox\" name=\"id\" value=\"" + id +
                "\"> <a href=/play/" + id + ".htm onClick='return openplay(this.href)'>" +
                gbk("英文慢摇 第") + id + gbk("首") + "</a></li>";
        // With `closed` false an entry stops after its title item, so no `<ul>` is ever closed and
        // the download, date, count and uploader items are missing; the unclosed benchmarks feed
        // the pattern this.
        if (!closed) continue;
        page += "<li class=\"wq_3\"><a href=/down/" + id +
                ".htm target=_blank>down</a></li><li class=\"wq_4\">2012-05-17</li><li class=\"wq_5\">" + id +
                "</li><li class=\"wq_8\"><a href=/user/1.htm target=_blank>" + gbk("DJ阿华") +
                "</a></li></ul>\n";
    }
    return page + "</form></body></html>";
}

// A function-local static gives one loopback server shared by every benchmark in the process,
// started on first use.
test::FixtureServer& server() {
    static test::FixtureServer s;
    return s;
}

// The host setting is pointed at the loopback server before the window is built, and the route
// serves a 1000-entry page. The window is made once; each iteration reloads page 1 into it.
void BM_LoadPageIntoTrackList(benchmark::State& state) {
    test::FixtureResponse response;
    response.body = listPage(1000);
    server().route("/dance/sort/foreign_1.html", response);
    HostSettings settings = hostSettings();
    settings.dj = server().host();
    setHostSettings(settings);

    DjGlobals globals;
    globals.currentCategoryPrefix = djCategoryPrefix(djCategories()[2]);
    DjWindow window(globals);
    // The window lives on the stack, so it must not delete itself if it is closed.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("超级列表框1"));
    for (auto _ : state) {
        window.loadDjPage(1);
        // The page is fetched and cut on a worker; the list fills when it is back.
        while (window.isFetching()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Each iteration also checks that the page gave 1000 rows.
        if (list->topLevelItemCount() != 1000) state.SkipWithError("the list did not fill");
    }
    state.SetLabel("fetch + cut + fill, 1000 rows");
    QApplication::processEvents();
}
BENCHMARK(BM_LoadPageIntoTrackList)->Unit(benchmark::kMillisecond);

// Times only the cut, with no network or widgets. The bytes figure is the iteration count times
// the page size, which gives a throughput to set beside the Boost peer.
void BM_CutPageIntoRows(benchmark::State& state) {
    const Text page = listPage(1000);
    DjRegex regex;
    for (auto _ : state) benchmark::DoNotOptimize(parseDjListPage(page, regex));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_CutPageIntoRows)->Unit(benchmark::kMillisecond);

// The peer: Boost's iterator alone, as the pattern was first run.
void BM_CutPagePlainBoost(benchmark::State& state) {
    const Text page = listPage(1000);
    for (auto _ : state) {
        // The pattern is compiled inside the loop, so each iteration's time includes its compile.
        boost::regex re(kDjListPattern.begin(), kDjListPattern.end(),
                        boost::regex::perl | boost::regex::icase);
        std::size_t n = 0;
        for (boost::sregex_iterator it(page.begin(), page.end(), re), end; it != end; ++it) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_CutPagePlainBoost)->Unit(benchmark::kMillisecond);

// A page of entries that never close: the pre-check keeps this linear.
void BM_CutUnclosedPage(benchmark::State& state) {
    const Text page = listPage(static_cast<int>(state.range(0)), false);
    DjRegex regex;
    for (auto _ : state) benchmark::DoNotOptimize(parseDjListPage(page, regex));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_CutUnclosedPage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Uses far smaller pages than the pre-checked run, 100 and 300 entries against 1000 and 10000.
void BM_CutUnclosedPagePlainBoost(benchmark::State& state) {
    const Text page = listPage(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        boost::regex re(kDjListPattern.begin(), kDjListPattern.end(),
                        boost::regex::perl | boost::regex::icase);
        std::size_t n = 0;
        // Boost.Regex can throw when a search grows too costly. The catch lets the iteration end
        // with the count reached so far instead of aborting the benchmark.
        try {
            for (boost::sregex_iterator it(page.begin(), page.end(), re), end; it != end; ++it) ++n;
        } catch (const std::exception&) {
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CutUnclosedPagePlainBoost)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // With overwrite 0, values the caller already set are kept. The offscreen platform lets the
    // window run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_MEDIA_BACKEND", "gstreamer", 0);
    // The QApplication must exist before any benchmark constructs the window.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
