/*
 * Keeps recent search keywords and past runs in an SQLite file, through Db: a store::Connection
 * that prepares every statement once. Every public method takes mutex_ and gives false, empty or
 * nullopt when the file could not be opened. A run is stored as one runs row, one run_sites row
 * per finished site report, and a contiguous block of run_rows ids whose first and last are
 * written back onto the run. Loading and deleting a run go through that range. Each save then
 * trims runs beyond keptRuns_, together with their sites and rows.
 */
#include "core/stats/history_store.h"

#include <sqlite3.h>

#include <algorithm>

#include "core/stats/store_file.h"

namespace velmora {

namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;
using store::Statement;

constexpr store::StoreWords kWords = {"history is off", "the history in ", " was damaged (",
                                      "); it was moved to "};

// The latest time the clock holds: later times in the file are taken as
// this one.
constexpr long long kLatestTimeMs =
    std::chrono::duration_cast<milliseconds>(system_clock::duration::max()).count();

void bindBytes(const Statement& statement, int index, std::string_view bytes) {
    // A pointer that is never null: an empty text is an empty blob, not NULL.
    static const char kNothing = 0;
    // SQLITE_STATIC means SQLite keeps the pointer rather than a copy, so the bytes must outlive
    // the step. Every caller here binds and steps within the same call.
    sqlite3_bind_blob64(statement.get(), index, bytes.empty() ? &kNothing : bytes.data(), bytes.size(),
                        SQLITE_STATIC);
}

std::string bytesOf(sqlite3_stmt* row, int column) {
    return std::string(store::columnBytes(row, column));
}

int intOf(sqlite3_stmt* row, int column) {
    // Counts come from a file the user may edit, so they are clamped to [0, INT32_MAX] before
    // narrowing; -5 reads as 0.
    return static_cast<int>(std::clamp<sqlite3_int64>(sqlite3_column_int64(row, column), 0, INT32_MAX));
}

system_clock::time_point timeOf(sqlite3_stmt* row, int column) {
    // Clamping to [0, kLatestTimeMs] keeps the conversion into system_clock::duration from
    // overflowing; a negative time reads as the epoch.
    const long long ms = std::clamp<long long>(sqlite3_column_int64(row, column), 0, kLatestTimeMs);
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(milliseconds{ms}));
}

// The file is the user's to edit: a verdict comes back as a token that
// prints, whatever it holds.
std::string verdictOf(sqlite3_stmt* row, int column) {
    std::string token;
    // At most 64 bytes are kept, and any byte outside a-z, 0-9 and '-' becomes '?'; "ok\n" reads
    // as "ok?".
    for (char c : store::columnBytes(row, column).substr(0, 64))
        token += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ? c : '?';
    return token;
}

// Reads columns by position, so the indices here must follow kRunColumns.
RunSummary summaryOf(sqlite3_stmt* row) {
    // id, time_ms, mode, keyword, stopped, row_count, sites_ok, sites_all
    RunSummary summary;
    summary.id = sqlite3_column_int64(row, 0);
    summary.time = timeOf(row, 1);
    summary.mode = static_cast<std::int32_t>(sqlite3_column_int64(row, 2));
    summary.keyword = bytesOf(row, 3);
    summary.stopped = sqlite3_column_int64(row, 4) != 0;
    summary.rows = intOf(row, 5);
    summary.sitesOk = intOf(row, 6);
    summary.sitesAll = intOf(row, 7);
    return summary;
}

// Shared by selectRuns and selectRun; reordering it means changing summaryOf's indices.
constexpr const char* kRunColumns = "id, time_ms, mode, keyword, stopped, row_count, sites_ok, sites_all";

}  // namespace

// The connection together with its prepared statements; HistoryStore touches them only while
// holding mutex_.
struct HistoryStore::Db final : store::Connection {
    Statement deleteKeyword;
    Statement insertKeyword;
    Statement trimKeywords;
    Statement clearKeywords;
    Statement selectKeywords;
    Statement insertRun;
    Statement insertSite;
    Statement insertRow;
    Statement setRowRange;
    Statement trimRows;
    Statement trimSites;
    Statement trimRuns;
    Statement deleteRows;
    Statement deleteSites;
    Statement deleteRun;
    Statement selectRuns;
    Statement selectRun;
    Statement selectSites;
    Statement selectRows;

    std::span<const char* const> checkedTables() const override {
        static constexpr const char* kTables[] = {"keywords", "runs", "run_sites", "run_rows"};
        return kTables;
    }

    store::OpenOutcome prepareStatements(std::string& why) override {
        // These composed strings are locals, so their c_str() pointers are used only by prepareAll
        // within this call.
        const std::string runs = std::string("SELECT ") + kRunColumns + " FROM runs ORDER BY id DESC";
        const std::string run = std::string("SELECT ") + kRunColumns + " FROM runs WHERE id = ?1";
        // The id of the newest run past the ?1 latest: it and every older
        // run go.
        constexpr const char* kCut = "(SELECT id FROM runs ORDER BY id DESC LIMIT 1 OFFSET ?1)";
        // Rows of a later run come after those of an earlier one.
        const std::string trimRowsSql =
            std::string("DELETE FROM run_rows WHERE id <= (SELECT max(last_row) FROM runs WHERE id <= ") +
            kCut + ")";
        // Runs, sites and rows all use the same cut. With ?1 = 3 and runs 1..5, OFFSET 3 picks id
        // 2, so runs 1 and 2 go. With fewer runs than ?1, the subquery is NULL, "<= NULL" matches
        // nothing, and nothing is deleted.
        const std::string trimSitesSql = std::string("DELETE FROM run_sites WHERE run_id <= ") + kCut;
        const std::string trimRunsSql = std::string("DELETE FROM runs WHERE id <= ") + kCut;
        const std::pair<Statement*, const char*> statements[] = {
            {&deleteKeyword, "DELETE FROM keywords WHERE keyword = ?1"},
            {&insertKeyword, "INSERT INTO keywords (keyword) VALUES (?1)"},
            {&trimKeywords,
             "DELETE FROM keywords WHERE id <= (SELECT id FROM keywords ORDER BY id DESC LIMIT 1 OFFSET ?1)"},
            {&clearKeywords, "DELETE FROM keywords"},
            {&selectKeywords, "SELECT keyword FROM keywords ORDER BY id DESC"},
            {&insertRun,
             "INSERT INTO runs (time_ms, mode, keyword, stopped, row_count, sites_ok, sites_all) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"},
            {&insertSite,
             "INSERT INTO run_sites (run_id, site_id, name, verdict, row_count) VALUES (?1, ?2, ?3, ?4, ?5)"},
            {&insertRow,
             "INSERT INTO run_rows (title, link, site, extra, film_site) VALUES (?1, ?2, ?3, ?4, ?5)"},
            {&setRowRange, "UPDATE runs SET first_row = ?2, last_row = ?3 WHERE id = ?1"},
            {&trimRows, trimRowsSql.c_str()},
            {&trimSites, trimSitesSql.c_str()},
            {&trimRuns, trimRunsSql.c_str()},
            {&deleteRows,
             "DELETE FROM run_rows WHERE id BETWEEN (SELECT first_row FROM runs WHERE id = ?1) "
             "AND (SELECT last_row FROM runs WHERE id = ?1)"},
            {&deleteSites, "DELETE FROM run_sites WHERE run_id = ?1"},
            {&deleteRun, "DELETE FROM runs WHERE id = ?1"},
            {&selectRuns, runs.c_str()},
            {&selectRun, run.c_str()},
            {&selectSites,
             "SELECT site_id, name, verdict, row_count FROM run_sites WHERE run_id = ?1 ORDER BY id"},
            {&selectRows,
             "SELECT title, link, site, extra, film_site FROM run_rows WHERE id BETWEEN "
             "(SELECT first_row FROM runs WHERE id = ?1) AND (SELECT last_row FROM runs WHERE id = ?1) "
             "ORDER BY id"},
        };
        return prepareAll(statements, why);
    }

    // A statement with one integer bound, stepped.
    bool stepWith(const Statement& statement, long long value) {
        sqlite3_bind_int64(statement.get(), 1, value);
        return step(statement);
    }
};

// At least one run is always kept: with 1, the cut picks the second newest run, so every run but
// the newest is deleted.
HistoryStore::HistoryStore(std::string path, int keptRuns) : keptRuns_(std::max(1, keptRuns)) {
    // In the body: note_ is made after db_.
    db_ = store::openStore<Db>(path, kWords, note_);
}

HistoryStore::~HistoryStore() = default;

bool HistoryStore::usable() const {
    std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

std::optional<std::string> HistoryStore::note() const {
    std::lock_guard lock(mutex_);
    return note_;
}

void HistoryStore::setKeptRuns(int runs) {
    std::lock_guard lock(mutex_);
    keptRuns_ = std::max(1, runs);
}

int HistoryStore::keptRuns() const {
    std::lock_guard lock(mutex_);
    return keptRuns_;
}

// Deleting the keyword before inserting it again gives it the newest id. keywords() then lists it
// first, and a repeated search never leaves duplicates. The trim keeps the kKeptKeywords newest,
// and all three steps share one transaction whose outcome end(ok) returns.
bool HistoryStore::addKeyword(const Text& keyword) {
    // An empty keyword is refused before the lock is taken.
    if (keyword.empty()) return false;
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    bool ok = db_->begin();
    if (ok) {
        bindBytes(db_->deleteKeyword, 1, keyword);
        ok = db_->step(db_->deleteKeyword);
    }
    if (ok) {
        bindBytes(db_->insertKeyword, 1, keyword);
        ok = db_->step(db_->insertKeyword);
    }
    ok = ok && db_->stepWith(db_->trimKeywords, kKeptKeywords);
    return db_->end(ok);
}

std::vector<Text> HistoryStore::keywords() const {
    std::lock_guard lock(mutex_);
    std::vector<Text> out;
    if (!db_) return out;
    db_->read(db_->selectKeywords, [&](sqlite3_stmt* row) { out.push_back(bytesOf(row, 0)); });
    return out;
}

bool HistoryStore::removeKeyword(const Text& keyword) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    bindBytes(db_->deleteKeyword, 1, keyword);
    // sqlite3_changes counts the rows the last statement touched, so this is true only when the
    // keyword was actually there.
    return db_->step(db_->deleteKeyword) && sqlite3_changes(db_->handle()) > 0;
}

bool HistoryStore::clearKeywords() {
    std::lock_guard lock(mutex_);
    // True even when there was nothing to clear.
    return db_ && db_->step(db_->clearKeywords);
}

// Walks kept_ when it is set, otherwise held_; it stops, and returns false, as soon as take
// returns false.
bool RunRows::forEach(const std::function<bool(const ResultRow&)>& take) const {
    if (kept_) return kept_->forEach([&](ResultRow&& row) { return take(row); });
    for (const ResultRow& row : held_)
        if (!take(row)) return false;
    return true;
}

std::optional<long long> HistoryStore::saveRun(const RunRecord& run) {
    std::lock_guard lock(mutex_);
    if (!db_) return std::nullopt;
    const long long timeMs = std::chrono::duration_cast<milliseconds>(run.time.time_since_epoch()).count();
    // Only finished reports with an Ok verdict count here, while sites_all counts every report,
    // finished or not.
    const auto sitesOk = std::count_if(run.reports.begin(), run.reports.end(), [](const SiteReport& report) {
        return report.done && report.verdict == SiteVerdict::Ok;
    });
    bool ok = db_->begin();
    long long id = 0;
    if (ok) {
        const Statement& insert = db_->insertRun;
        sqlite3_bind_int64(insert.get(), 1, timeMs);
        sqlite3_bind_int64(insert.get(), 2, run.mode);
        bindBytes(insert, 3, run.keyword);
        sqlite3_bind_int(insert.get(), 4, run.stopped ? 1 : 0);
        sqlite3_bind_int64(insert.get(), 5, static_cast<sqlite3_int64>(run.rows.size()));
        sqlite3_bind_int64(insert.get(), 6, sitesOk);
        sqlite3_bind_int64(insert.get(), 7, static_cast<sqlite3_int64>(run.reports.size()));
        ok = db_->step(insert);
        // The new run's id is taken straight after its insert; it becomes run_id for the sites and
        // the key for the row range.
        id = sqlite3_last_insert_rowid(db_->handle());
    }
    for (const SiteReport& report : run.reports) {
        if (!ok) break;
        // An unfinished report gets no run_sites row.
        if (!report.done) continue;
        const Statement& insert = db_->insertSite;
        sqlite3_bind_int64(insert.get(), 1, id);
        bindBytes(insert, 2, report.id);
        bindBytes(insert, 3, report.nameUtf8);
        sqlite3_bind_text(insert.get(), 4, verdictName(report.verdict), -1, SQLITE_STATIC);
        sqlite3_bind_int(insert.get(), 5, report.rows);
        ok = db_->step(insert);
    }
    sqlite3_int64 firstRow = 0, lastRow = 0;
    ok = ok && run.rows.forEach([&](const ResultRow& row) {
        const Statement& insert = db_->insertRow;
        for (int column = TitleColumn; column <= ExtraColumn; ++column)
            bindBytes(insert, column + 1, row.cell(column));
        if (row.filmSite) sqlite3_bind_int(insert.get(), 5, static_cast<int>(*row.filmSite));
        if (!db_->step(insert)) return false;
        lastRow = sqlite3_last_insert_rowid(db_->handle());
        // A firstRow of 0 means no row has been inserted yet.
        if (firstRow == 0) firstRow = lastRow;
        return true;
    });
    if (ok && !run.rows.empty()) {
        // The ids follow on under the write lock; anything else would
        // give the run rows that are not its own.
        ok = lastRow - firstRow + 1 == static_cast<sqlite3_int64>(run.rows.size());
        // Three rows inserted as ids 41..43 give 43 - 41 + 1 = 3; any gap makes the count differ
        // and fails the save.
        const Statement& range = db_->setRowRange;
        sqlite3_bind_int64(range.get(), 1, id);
        sqlite3_bind_int64(range.get(), 2, firstRow);
        sqlite3_bind_int64(range.get(), 3, lastRow);
        ok = ok && db_->step(range);
    }
    // trimRows must come before trimRuns, because it reads last_row from the very runs that
    // trimRuns deletes.
    ok = ok && db_->stepWith(db_->trimRows, keptRuns_) && db_->stepWith(db_->trimSites, keptRuns_) &&
         db_->stepWith(db_->trimRuns, keptRuns_);
    // When the transaction does not end well, no id is returned, even though the insert produced
    // one.
    if (!db_->end(ok)) return std::nullopt;
    return id;
}

std::vector<RunSummary> HistoryStore::runs() const {
    std::lock_guard lock(mutex_);
    std::vector<RunSummary> out;
    if (!db_) return out;
    db_->read(db_->selectRuns, [&](sqlite3_stmt* row) { out.push_back(summaryOf(row)); });
    return out;
}

// Reads the summary, then the site reports in insertion order, then the rows in the run's id range
// in id order.
std::optional<SavedRun> HistoryStore::loadRun(long long id) const {
    std::lock_guard lock(mutex_);
    if (!db_) return std::nullopt;
    // One read transaction: a run deleted by another process halfway
    // through is read whole or not at all.
    if (db_->exec("BEGIN") != SQLITE_OK) return std::nullopt;
    std::optional<SavedRun> run;
    sqlite3_bind_int64(db_->selectRun.get(), 1, id);
    db_->read(db_->selectRun, [&](sqlite3_stmt* row) { run = SavedRun{summaryOf(row), {}, {}}; });
    if (run) {
        sqlite3_bind_int64(db_->selectSites.get(), 1, id);
        db_->read(db_->selectSites, [&](sqlite3_stmt* row) {
            run->sites.push_back({bytesOf(row, 0), bytesOf(row, 1), verdictOf(row, 2), intOf(row, 3)});
        });
        sqlite3_bind_int64(db_->selectRows.get(), 1, id);
        db_->read(db_->selectRows, [&](sqlite3_stmt* row) {
            ResultRow out;
            for (int column = TitleColumn; column <= ExtraColumn; ++column)
                out.cell(column) = bytesOf(row, column);
            // film_site is read only when it is stored as an integer, and only the two known
            // values are taken; anything else leaves filmSite empty.
            if (sqlite3_column_type(row, 4) == SQLITE_INTEGER) {
                const sqlite3_int64 film = sqlite3_column_int64(row, 4);
                if (film == static_cast<int>(FilmSite::Xunbo)) out.filmSite = FilmSite::Xunbo;
                if (film == static_cast<int>(FilmSite::Shuangshi)) out.filmSite = FilmSite::Shuangshi;
            }
            run->rows.push_back(std::move(out));
        });
    }
    db_->exec("COMMIT");
    return run;
}

bool HistoryStore::deleteRun(long long id) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    // deleteRows must step before deleteRun, because it looks up first_row and last_row on the
    // run's own row.
    bool ok = db_->begin() && db_->stepWith(db_->deleteRows, id) && db_->stepWith(db_->deleteSites, id) &&
              db_->stepWith(db_->deleteRun, id);
    // sqlite3_changes reflects deleteRun, the last statement stepped, so found means the run
    // existed.
    const bool found = ok && sqlite3_changes(db_->handle()) > 0;
    // An unknown id gives false even though the transaction ends well.
    return db_->end(ok) && found;
}

}  // namespace velmora
