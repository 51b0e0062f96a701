#include "core/stats/site_stats_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace velmora {

namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// The schema, one step per version: step i takes a store from version i to
// i + 1. The steps a store lacks run in one transaction that also sets its
// user_version. A step is never changed once released; a later version
// appends one.
constexpr const char* kMigrations[] = {
    // 1: one row per site per run.
    "CREATE TABLE site_runs ("
    "  id INTEGER PRIMARY KEY,"
    "  time_ms INTEGER NOT NULL,"  // when the run started, ms since 1970 (UTC)
    "  site_id TEXT NOT NULL,"
    "  verdict TEXT NOT NULL,"  // verdictName's token
    "  elapsed_ms INTEGER NOT NULL,"
    "  page_bytes INTEGER NOT NULL,"
    "  row_count INTEGER NOT NULL);"
    "CREATE INDEX site_runs_by_site ON site_runs (site_id, id);",
};
constexpr int kVersion = static_cast<int>(std::size(kMigrations));

// The latest time the clock holds (in 2262 with nanoseconds): later
// times in the file are taken as this one.
constexpr long long kLatestTimeMs =
    std::chrono::duration_cast<milliseconds>(system_clock::duration::max()).count();

// A write waits this long for another process's write, then gives up.
constexpr int kBusyMs = 2000;

class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepare(sqlite3* db, const char* sql) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    sqlite3_stmt* get() const { return stmt_; }
    // Ready for the next use, its values unbound.
    void reset() const {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// How an attempt to open ended.
enum class OpenOutcome { Ok, Damaged, Failed };

bool damagedCode(int rc) {
    rc &= 0xff;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// Builds one site's figures from its runs in the order they came.
class FiguresBuilder {
public:
    void add(std::string_view verdict, long long elapsedMs, long long timeMs) {
        ++figures_.runs;
        if (verdict == verdictName(SiteVerdict::Ok) || verdict == verdictName(SiteVerdict::NoRows))
            ++figures_.answered;
        times_.push_back(milliseconds{elapsedMs});
        // The file is the user's to edit: what comes back is a token and a
        // time that prints, whatever it holds.
        figures_.lastVerdict.clear();
        for (char c : verdict.substr(0, 64))
            figures_.lastVerdict += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ? c : '?';
        figures_.lastTime = system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
            milliseconds{std::clamp(timeMs, 0LL, kLatestTimeMs)}));
    }
    StoredSiteFigures take() {
        if (!times_.empty()) {
            std::sort(times_.begin(), times_.end());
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
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string_view();
}

}  // namespace

std::string defaultStatsPath() {
    // Only an absolute path names a folder; a relative one is ignored.
    auto folder = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value && value[0] == '/' ? std::string(value) : std::string();
    };
    if (std::string state = folder("XDG_STATE_HOME"); !state.empty()) return state + "/velmora/stats.sqlite";
    if (std::string home = folder("HOME"); !home.empty()) return home + "/.local/state/velmora/stats.sqlite";
    return {};
}

milliseconds nearestRank(std::span<const milliseconds> sorted, int percent) {
    const std::size_t n = sorted.size();
    const std::size_t p = static_cast<std::size_t>(std::clamp(percent, 1, 100));
    const std::size_t rank = std::max<std::size_t>(1, (p * n + 99) / 100);  // ceil(p * n / 100)
    return sorted[rank - 1];
}

std::optional<int> StoredSiteFigures::successPercent() const {
    if (runs <= 0) return std::nullopt;
    return static_cast<int>(static_cast<long long>(answered) * 100 / runs);
}

struct SiteStatsStore::Db {
    // Closed last, once every statement below is finalized.
    struct Connection {
        sqlite3* handle = nullptr;
        ~Connection() { sqlite3_close_v2(handle); }
    } connection;
    Statement insert;
    Statement trim;
    Statement selectSite;
    Statement selectAll;
    Statement begin;
    Statement commit;
    Statement rollback;

    sqlite3* handle() const { return connection.handle; }

    // Runs `sql` (one or more statements); the SQLite code.
    int exec(const char* sql) { return sqlite3_exec(handle(), sql, nullptr, nullptr, nullptr); }

    // The integer a one-value query gives, or nothing (and `rc` the code).
    std::optional<long long> integer(const char* sql, int& rc) {
        Statement stmt;
        if ((rc = stmt.prepare(handle(), sql)) != SQLITE_OK) return std::nullopt;
        rc = sqlite3_step(stmt.get());
        if (rc != SQLITE_ROW) return std::nullopt;
        rc = SQLITE_OK;
        return sqlite3_column_int64(stmt.get(), 0);
    }

    // Opens the file and brings it to this build's schema; `why` says what
    // went wrong otherwise.
    OpenOutcome open(const std::string& path, std::string& why) {
        auto fail = [&](int code) {
            why = handle() ? sqlite3_errmsg(handle()) : sqlite3_errstr(code);
            return damagedCode(code) ? OpenOutcome::Damaged : OpenOutcome::Failed;
        };
        int rc = sqlite3_open_v2(path.c_str(), &connection.handle,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        sqlite3_extended_result_codes(handle(), 1);
        sqlite3_busy_timeout(handle(), kBusyMs);
        if (sqlite3_db_readonly(handle(), "main") == 1) {
            why = "the file is read-only";
            return OpenOutcome::Failed;
        }
        // Everything is read before anything is written, so that a file
        // moved aside is the file as it was found. The header first: a file
        // that is not a database says so here.
        std::optional<long long> version = integer("PRAGMA user_version", rc);
        if (!version) return fail(rc);
        {
            Statement check;
            if ((rc = check.prepare(handle(), "PRAGMA quick_check")) != SQLITE_OK) return fail(rc);
            if ((rc = sqlite3_step(check.get())) != SQLITE_ROW) return fail(rc);
            if (columnText(check.get(), 0) != "ok") {
                why = "it does not pass the integrity check";
                return OpenOutcome::Damaged;
            }
        }
        if (OpenOutcome outcome = checkVersion(*version, why); outcome != OpenOutcome::Ok) return outcome;
        if (*version == kVersion) {
            // The right version whose tables lack a column fails here.
            if (OpenOutcome outcome = prepareStatements(why); outcome != OpenOutcome::Ok) return outcome;
        } else {
            // Another process may be doing the same: the version is read
            // again once this one holds the write lock.
            if ((rc = exec("BEGIN IMMEDIATE")) != SQLITE_OK) return fail(rc);
            OpenOutcome outcome = migrate(why);
            if (outcome == OpenOutcome::Ok) outcome = prepareStatements(why);
            if (outcome != OpenOutcome::Ok) {
                exec("ROLLBACK");
                return outcome;
            }
            if ((rc = exec("COMMIT")) != SQLITE_OK) return fail(rc);
        }
        // The log lets a run's write end without waiting for the disk: a
        // power cut may lose the latest run, never the file.
        if ((rc = exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc);
        return OpenOutcome::Ok;
    }

    // Whether a store at `version` is one this build can bring up to date.
    OpenOutcome checkVersion(long long version, std::string& why) {
        if (version > kVersion) {
            // A later Velmora's store: left as it is for that one.
            why = "it was written by a later version of Velmora (schema " + std::to_string(version) + ")";
            return OpenOutcome::Failed;
        }
        if (version < 0) {
            why = "its schema version " + std::to_string(version) + " is not Velmora's";
            return OpenOutcome::Damaged;
        }
        if (version == 0) {
            // The first step starts from no tables at all.
            int rc = SQLITE_OK;
            const std::optional<long long> tables = integer("SELECT count(*) FROM sqlite_master", rc);
            if (!tables) {
                why = sqlite3_errmsg(handle());
                return damagedCode(rc) ? OpenOutcome::Damaged : OpenOutcome::Failed;
            }
            if (*tables != 0) {
                why = "it holds tables that are not Velmora's";
                return OpenOutcome::Damaged;
            }
        }
        return OpenOutcome::Ok;
    }

    OpenOutcome prepareStatements(std::string& why) {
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
            {&begin, "BEGIN IMMEDIATE"},
            {&commit, "COMMIT"},
            {&rollback, "ROLLBACK"},
        };
        for (const auto& [statement, sql] : statements) {
            if (const int rc = statement->prepare(handle(), sql); rc != SQLITE_OK) {
                why = sqlite3_errmsg(handle());
                // No such table or column: not this store's tables.
                return (rc & 0xff) == SQLITE_ERROR || damagedCode(rc) ? OpenOutcome::Damaged
                                                                      : OpenOutcome::Failed;
            }
        }
        return OpenOutcome::Ok;
    }

    // The steps from the store's version to this build's, inside the
    // caller's transaction.
    OpenOutcome migrate(std::string& why) {
        int rc = SQLITE_OK;
        const std::optional<long long> version = integer("PRAGMA user_version", rc);
        if (!version) {
            why = sqlite3_errmsg(handle());
            return damagedCode(rc) ? OpenOutcome::Damaged : OpenOutcome::Failed;
        }
        if (OpenOutcome outcome = checkVersion(*version, why); outcome != OpenOutcome::Ok) return outcome;
        for (long long step = *version; step < kVersion; ++step) {
            const std::string sql =
                std::string(kMigrations[step]) + ";PRAGMA user_version = " + std::to_string(step + 1);
            if ((rc = exec(sql.c_str())) != SQLITE_OK) {
                why = sqlite3_errmsg(handle());
                // A step that clashes with what is there: not this store's tables.
                return (rc & 0xff) == SQLITE_ERROR || damagedCode(rc) ? OpenOutcome::Damaged
                                                                      : OpenOutcome::Failed;
            }
        }
        return OpenOutcome::Ok;
    }

    bool step(const Statement& statement) {
        const int rc = sqlite3_step(statement.get());
        statement.reset();
        return rc == SQLITE_DONE;
    }

    // Runs the rows of `query` (already bound) through `row`.
    template <typename Row>
    void read(const Statement& query, Row row) {
        while (sqlite3_step(query.get()) == SQLITE_ROW) row(query.get());
        query.reset();
    }
};

int SiteStatsStore::schemaVersion() {
    return kVersion;
}

SiteStatsStore::SiteStatsStore(std::string path) {
    if (path.empty()) {
        note_ = "statistics are off: neither XDG_STATE_HOME nor HOME names a folder to keep them in";
        return;
    }
    const std::filesystem::path file(path);
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) {
            note_ = "statistics are off: the folder " + file.parent_path().string() +
                    " cannot be made: " + error.message();
            return;
        }
    }
    auto db = std::make_unique<Db>();
    std::string why;
    OpenOutcome outcome = db->open(path, why);
    if (outcome == OpenOutcome::Damaged) {
        db.reset();
        const std::string aside = path + ".corrupt";
        std::filesystem::rename(file, aside, error);
        if (error) {
            note_ = "statistics are off: " + path + " is damaged (" + why +
                    ") and cannot be moved aside: " + error.message();
            return;
        }
        // The log and index of the damaged file belong to it alone.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix, error);
        note_ = "the statistics in " + path + " were damaged (" + why + "); they were moved to " + aside +
                " and started afresh";
        db = std::make_unique<Db>();
        outcome = db->open(path, why);
    }
    if (outcome != OpenOutcome::Ok) {
        note_ = "statistics are off: " + path + " cannot be used: " + why;
        return;
    }
    db_ = std::move(db);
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
    if (std::none_of(reports.begin(), reports.end(), counts)) return false;
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    const long long timeMs = std::chrono::duration_cast<milliseconds>(runTime.time_since_epoch()).count();
    std::set<std::string_view> sites;
    bool ok = db_->step(db_->begin);
    for (const SiteReport& report : reports) {
        if (!ok) break;
        if (!counts(report)) continue;
        sqlite3_stmt* insert = db_->insert.get();
        sqlite3_bind_int64(insert, 1, timeMs);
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
    ok = ok && db_->step(db_->commit);
    if (!ok && !sqlite3_get_autocommit(db_->handle())) db_->step(db_->rollback);
    return ok;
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
        if (site != id) {
            if (site) all[*site] = builder.take();
            site = std::string(id);
        }
        builder.add(columnText(row, 1), sqlite3_column_int64(row, 2), sqlite3_column_int64(row, 3));
    });
    if (site) all[*site] = builder.take();
    return all;
}

}  // namespace velmora
