#include "core/stats/store_file.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace velmora::store {

namespace {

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
    // 2: the history. Texts the list holds are blobs: their bytes are GBK
    // or whatever a page sent, and come back exactly.
    "CREATE TABLE keywords ("
    "  id INTEGER PRIMARY KEY,"  // the latest use has the highest
    "  keyword BLOB NOT NULL UNIQUE);"
    // AUTOINCREMENT: a deleted run's id never names another run.
    "CREATE TABLE runs ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  time_ms INTEGER NOT NULL,"
    "  mode INTEGER NOT NULL,"
    "  keyword BLOB NOT NULL,"
    "  stopped INTEGER NOT NULL,"
    "  row_count INTEGER NOT NULL,"
    "  sites_ok INTEGER NOT NULL,"
    "  sites_all INTEGER NOT NULL,"
    // The run's rows are the run_rows from first_row to last_row (NULL
    // for none): one write lock saves them, so their ids follow on, and
    // a later run's come after an earlier one's. No index to keep up.
    "  first_row INTEGER,"
    "  last_row INTEGER);"
    "CREATE TABLE run_sites ("
    "  id INTEGER PRIMARY KEY,"
    "  run_id INTEGER NOT NULL,"
    "  site_id TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  verdict TEXT NOT NULL,"  // verdictName's token
    "  row_count INTEGER NOT NULL);"
    "CREATE INDEX run_sites_by_run ON run_sites (run_id, id);"
    "CREATE TABLE run_rows ("
    "  id INTEGER PRIMARY KEY,"
    "  title BLOB NOT NULL,"
    "  link BLOB NOT NULL,"
    "  site BLOB NOT NULL,"
    "  extra BLOB NOT NULL,"
    "  film_site INTEGER);",  // NULL, or the FilmSite whose player opens the row
};
constexpr int kVersion = static_cast<int>(std::size(kMigrations));

// A write waits this long for another process's write, then gives up.
constexpr int kBusyMs = 2000;

bool damagedCode(int rc) {
    rc &= 0xff;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// A statement that fails on what is there: not this store's tables.
OpenOutcome clashOutcome(int rc) {
    return (rc & 0xff) == SQLITE_ERROR || damagedCode(rc) ? OpenOutcome::Damaged : OpenOutcome::Failed;
}

}  // namespace

int schemaVersion() {
    return kVersion;
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

int Statement::prepare(sqlite3* db, const char* sql) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
}

void Statement::reset() const {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Connection::Handle::~Handle() {
    sqlite3_close_v2(db);
}

int Connection::exec(const char* sql) {
    return sqlite3_exec(handle(), sql, nullptr, nullptr, nullptr);
}

bool Connection::step(const Statement& statement) {
    const int rc = sqlite3_step(statement.get());
    statement.reset();
    return rc == SQLITE_DONE;
}

bool Connection::stepRow(const Statement& query) {
    return sqlite3_step(query.get()) == SQLITE_ROW;
}

bool Connection::begin() {
    return step(begin_);
}

bool Connection::end(bool ok) {
    ok = ok && step(commit_);
    if (!ok && !sqlite3_get_autocommit(handle())) step(rollback_);
    return ok;
}

std::optional<long long> Connection::integer(const char* sql, int& rc) {
    Statement stmt;
    if ((rc = stmt.prepare(handle(), sql)) != SQLITE_OK) return std::nullopt;
    rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) return std::nullopt;
    rc = SQLITE_OK;
    return sqlite3_column_int64(stmt.get(), 0);
}

OpenOutcome Connection::open(const std::string& path, std::string& why) {
    auto fail = [&](int code) {
        why = handle() ? sqlite3_errmsg(handle()) : sqlite3_errstr(code);
        if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) return OpenOutcome::Busy;
        return damagedCode(code) ? OpenOutcome::Damaged : OpenOutcome::Failed;
    };
    int rc = sqlite3_open_v2(path.c_str(), &handle_.db,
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
    // Each store checks the tables it reads: the history's rows make the
    // file large, and the statistics, opened after every run, need not
    // read them all each time.
    for (const char* table : checkedTables()) {
        const std::string exists =
            std::string("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '") + table + "'";
        const std::optional<long long> found = integer(exists.c_str(), rc);
        if (!found) return fail(rc);
        if (*found == 0) continue;  // not made yet: the migration below makes it
        Statement check;
        const std::string sql = std::string("PRAGMA quick_check(") + table + ")";
        if ((rc = check.prepare(handle(), sql.c_str())) != SQLITE_OK) return fail(rc);
        if ((rc = sqlite3_step(check.get())) != SQLITE_ROW) return fail(rc);
        if (columnBytes(check.get(), 0) != "ok") {
            why = "it does not pass the integrity check";
            return OpenOutcome::Damaged;
        }
    }
    // Only what no other process can change: whether a version 0 file
    // holds foreign tables is asked again under the write lock (migrate),
    // as another process may be making this very store meanwhile.
    if (*version > kVersion || *version < 0) return checkVersion(*version, why);
    const std::pair<Statement*, const char*> transaction[] = {
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    };
    if (OpenOutcome outcome = prepareAll(transaction, why); outcome != OpenOutcome::Ok) return outcome;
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
    // The log lets a run's write end without waiting for the disk (a power
    // cut may lose the latest run, never the file), and lets the desktop
    // program and velmora-cli read while the other writes.
    if ((rc = exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc);
    return OpenOutcome::Ok;
}

OpenOutcome Connection::checkVersion(long long version, std::string& why) {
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

OpenOutcome Connection::prepareAll(std::span<const std::pair<Statement*, const char*>> statements,
                                   std::string& why) {
    for (const auto& [statement, sql] : statements) {
        if (const int rc = statement->prepare(handle(), sql); rc != SQLITE_OK) {
            why = sqlite3_errmsg(handle());
            // No such table or column: not this store's tables.
            return clashOutcome(rc);
        }
    }
    return OpenOutcome::Ok;
}

OpenOutcome Connection::migrate(std::string& why) {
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
            return clashOutcome(rc);
        }
    }
    return OpenOutcome::Ok;
}

std::unique_ptr<Connection> openConnection(const std::string& path,
                                           const std::function<std::unique_ptr<Connection>()>& make,
                                           const StoreWords& words, std::optional<std::string>& note) {
    if (path.empty()) {
        note = std::string(words.off) + ": neither XDG_STATE_HOME nor HOME names a folder to keep them in";
        return nullptr;
    }
    const std::filesystem::path file(path);
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) {
            note = std::string(words.off) + ": the folder " + file.parent_path().string() +
                   " cannot be made: " + error.message();
            return nullptr;
        }
    }
    std::unique_ptr<Connection> db;
    std::string why;
    // Two processes making the same new store at once (the desktop
    // program's two stores, or it and velmora-cli) can find the file
    // locked where SQLite does not wait: a few more tries settle it.
    auto openSoon = [&] {
        OpenOutcome result = OpenOutcome::Busy;
        for (int attempt = 0; attempt < 5 && result == OpenOutcome::Busy; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
            db = make();
            result = db->open(path, why);
        }
        return result;
    };
    OpenOutcome outcome = openSoon();
    if (outcome == OpenOutcome::Damaged) {
        db.reset();
        const std::string aside = path + ".corrupt";
        std::filesystem::rename(file, aside, error);
        if (error) {
            note = std::string(words.off) + ": " + path + " is damaged (" + why +
                   ") and cannot be moved aside: " + error.message();
            return nullptr;
        }
        // The log and index of the damaged file belong to it alone.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix, error);
        note = words.damagedIn + path + words.were + why + words.moved + aside + " and started afresh";
        outcome = openSoon();
    }
    if (outcome != OpenOutcome::Ok) {
        note = std::string(words.off) + ": " + path + " cannot be used: " + why;
        return nullptr;
    }
    return db;
}

std::string_view columnBytes(sqlite3_stmt* stmt, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                 : std::string_view();
}

}  // namespace velmora::store
