/*
 * Keeps each site's per-run results in the site_runs table of the shared SQLite file and turns
 * them back into figures. record inserts one row per counted report, then trims each site to its
 * latest kKeptRuns, all in one transaction. figures and allFigures read rows in id order into
 * FiguresBuilder, which counts runs, sorts the elapsed times for the median and p95, and keeps the
 * last verdict and time. Db supplies the statements and the one table checked on open. Every
 * public call takes the mutex, and a null db_ makes each call return false or empty figures.
 */
#include "core/stats/site_stats_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "core/stats/store_file.h"

namespace velmora {

namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

using store::Statement;

// The latest time the clock holds (in 2262 with nanoseconds): later
// times in the file are taken as this one.
constexpr long long kLatestTimeMs =
    std::chrono::duration_cast<milliseconds>(system_clock::duration::max()).count();

// The pieces openConnection joins into note(): the first leads every note about statistics being
// off, and the rest frame the path, the reason and the .corrupt name when a damaged file is moved
// aside.
constexpr store::StoreWords kWords = {"statistics are off", "the statistics in ", " were damaged (",
                                      "); they were moved to "};

// Builds one site's figures from its runs in the order they came.
class FiguresBuilder {
public:
    // Each call overwrites lastVerdict and lastTime, so rows must come oldest first for these to
    // end as the latest run's.
    void add(std::string_view verdict, long long elapsedMs, long long timeMs) {
        ++figures_.runs;
        if (verdict == verdictName(SiteVerdict::Ok) || verdict == verdictName(SiteVerdict::NoRows))
            ++figures_.answered;
        times_.push_back(milliseconds{elapsedMs});
        // The file is the user's to edit: what comes back is a token and a
        // time that prints, whatever it holds.
        figures_.lastVerdict.clear();
        // At most 64 characters are kept, and any character outside a-z, 0-9 and '-' becomes '?':
        // "Timed out" comes back as "?imed?out".
        for (char c : verdict.substr(0, 64))
            figures_.lastVerdict += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ? c : '?';
        // Negative times become the epoch and later ones the latest time, so the cast to the
        // clock's duration stays in range.
        figures_.lastTime = system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
            milliseconds{std::clamp(timeMs, 0LL, kLatestTimeMs)}));
    }
    // With no runs the median and p95 stay empty. The builder is reset so that allFigures can
    // reuse it for the next site.
    StoredSiteFigures take() {
        if (!times_.empty()) {
            std::sort(times_.begin(), times_.end());
            // For times 10, 20, 30 and 40 ms the median is rank 2 (20 ms) and p95 is rank 4 (40
            // ms).
            figures_.medianElapsed = nearestRank(times_, 50);
            figures_.p95Elapsed = nearestRank(times_, 95);
        }
        StoredSiteFigures out = std::move(figures_);
        figures_ = {};
        times_.clear();
        return out;
    }

private:
    StoredSiteFigures figures_;
    std::vector<milliseconds> times_;
};

std::string_view columnText(sqlite3_stmt* stmt, int column) {
    return store::columnBytes(stmt, column);
}

}  // namespace

std::string defaultStatsPath() {
    // Only an absolute path names a folder; a relative one is ignored.
    auto folder = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value && value[0] == '/' ? std::string(value) : std::string();
    };
    // XDG_STATE_HOME wins over HOME when both are absolute.
    if (std::string state = folder("XDG_STATE_HOME"); !state.empty()) return state + "/velmora/stats.sqlite";
    if (std::string home = folder("HOME"); !home.empty()) return home + "/.local/state/velmora/stats.sqlite";
    return {};
}

milliseconds nearestRank(std::span<const milliseconds> sorted, int percent) {
    const std::size_t n = sorted.size();
    const std::size_t p = static_cast<std::size_t>(std::clamp(percent, 1, 100));
    // The percent is first clamped to 1..100, and sorted must not be empty. For n = 4 and 50 %,
    // (200 + 99) / 100 = 2 gives sorted[1]. For n = 1 and 1 %, (1 + 99) / 100 = 1 gives sorted[0].
    const std::size_t rank = std::max<std::size_t>(1, (p * n + 99) / 100);  // ceil(p * n / 100)
    return sorted[rank - 1];
}

std::optional<int> StoredSiteFigures::successPercent() const {
    if (runs <= 0) return std::nullopt;
    // The product is widened to long long so that answered * 100 cannot overflow int. For 2 of 3
    // runs this gives 66.
    return static_cast<int>(static_cast<long long>(answered) * 100 / runs);
}

struct SiteStatsStore::Db final : store::Connection {
    Statement insert;
    Statement trim;
    Statement selectSite;
    Statement selectAll;

    // Only site_runs is checked, so opening the statistics never reads the history's large tables.
    std::span<const char* const> checkedTables() const override {
        static constexpr const char* kTables[] = {"site_runs"};
        return kTables;
    }

    store::OpenOutcome prepareStatements(std::string& why) override {
        // In trim, OFFSET ?2 skips the latest kKeptRuns ids, so the subquery gives the newest id
        // to drop. With 205 rows and 200 kept, the 5 oldest go. With 200 rows or fewer the
        // subquery is NULL and nothing matches.
        const std::pair<Statement*, const char*> statements[] = {
            {&insert,
             "INSERT INTO site_runs (time_ms, site_id, verdict, elapsed_ms, page_bytes, row_count) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"},
            // Every run of the site older than its latest kKeptRuns.
            {&trim,
             "DELETE FROM site_runs WHERE site_id = ?1 AND id <= "
             "(SELECT id FROM site_runs WHERE site_id = ?1 ORDER BY id DESC LIMIT 1 OFFSET ?2)"},
            {&selectSite,
             "SELECT verdict, elapsed_ms, time_ms FROM site_runs WHERE site_id = ?1 ORDER BY id"},
            {&selectAll, "SELECT site_id, verdict, elapsed_ms, time_ms FROM site_runs ORDER BY site_id, id"},
        };
        return prepareAll(statements, why);
    }
};

int SiteStatsStore::schemaVersion() {
    return store::schemaVersion();
}

SiteStatsStore::SiteStatsStore(std::string path) {
    // In the body: note_ is made after db_.
    db_ = store::openStore<Db>(path, kWords, note_);
}

SiteStatsStore::~SiteStatsStore() = default;

bool SiteStatsStore::usable() const {
    std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

std::optional<std::string> SiteStatsStore::note() const {
    std::lock_guard lock(mutex_);
    return note_;
}

bool SiteStatsStore::record(system_clock::time_point runTime, std::span<const SiteReport> reports) {
    auto counts = [](const SiteReport& report) {
        // A cancelled or suspended site was not (fully) asked: no run of it.
        return report.done && report.verdict != SiteVerdict::Cancelled && report.verdict != SiteVerdict::Suspended;
    };
    // When no report counts, the call returns before locking, so no empty transaction is opened.
    if (std::none_of(reports.begin(), reports.end(), counts)) return false;
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    const long long timeMs = std::chrono::duration_cast<milliseconds>(runTime.time_since_epoch()).count();
    // The ids view the reports' strings, which outlive the call. Each site is trimmed once, after
    // all inserts, even when it appears in several reports.
    std::set<std::string_view> sites;
    bool ok = db_->begin();
    for (const SiteReport& report : reports) {
        // After a failed step the rest is skipped, and end(false) rolls the transaction back.
        if (!ok) break;
        if (!counts(report)) continue;
        sqlite3_stmt* insert = db_->insert.get();
        sqlite3_bind_int64(insert, 1, timeMs);
        // SQLITE_STATIC is enough here because step resets the statement and clears its bindings
        // before the report's string could go.
        sqlite3_bind_text(insert, 2, report.id.data(), static_cast<int>(report.id.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, verdictName(report.verdict), -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 4, static_cast<sqlite3_int64>(report.elapsed.count()));
        sqlite3_bind_int64(insert, 5, static_cast<sqlite3_int64>(report.pageBytes));
        sqlite3_bind_int64(insert, 6, report.rows);
        ok = db_->step(db_->insert);
        sites.insert(report.id);
    }
    for (std::string_view site : sites) {
        if (!ok) break;
        sqlite3_stmt* trim = db_->trim.get();
        sqlite3_bind_text(trim, 1, site.data(), static_cast<int>(site.size()), SQLITE_STATIC);
        sqlite3_bind_int(trim, 2, kKeptRuns);
        ok = db_->step(db_->trim);
    }
    return db_->end(ok);
}

StoredSiteFigures SiteStatsStore::figures(const std::string& id) const {
    std::lock_guard lock(mutex_);
    FiguresBuilder builder;
    if (!db_) return builder.take();
    sqlite3_bind_text(db_->selectSite.get(), 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    db_->read(db_->selectSite, [&](sqlite3_stmt* row) {
        builder.add(columnText(row, 0), sqlite3_column_int64(row, 1), sqlite3_column_int64(row, 2));
    });
    return builder.take();
}

std::map<std::string, StoredSiteFigures> SiteStatsStore::allFigures() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, StoredSiteFigures> all;
    if (!db_) return all;
    std::optional<std::string> site;  // the one being read
    FiguresBuilder builder;
    db_->read(db_->selectAll, [&](sqlite3_stmt* row) {
        const std::string_view id = columnText(row, 0);
        // The rows are ordered by site_id and then id, so each site's rows come together. A new id
        // flushes the previous site's figures.
        if (site != id) {
            if (site) all[*site] = builder.take();
            site = std::string(id);
        }
        builder.add(columnText(row, 1), sqlite3_column_int64(row, 2), sqlite3_column_int64(row, 3));
    });
    // The last site has no following id to flush it.
    if (site) all[*site] = builder.take();
    return all;
}

}  // namespace velmora
