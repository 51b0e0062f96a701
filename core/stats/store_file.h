// The user's local store: one SQLite file that holds the site statistics
// and the history, with one schema version (PRAGMA user_version) for all
// of it. Opening the file, bringing it to this build's schema and putting
// a damaged one aside live here, in one place; each store on the file
// (SiteStatsStore, HistoryStore) opens a connection of its own and
// prepares its own statements.
//
// SQLite stays behind this header: it names the library's types without
// including it, and only the stores' sources use them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::store {

// The schema this build writes.
int schemaVersion();

// A prepared statement, finalized with its holder.
class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepare(sqlite3* db, const char* sql);
    sqlite3_stmt* get() const { return stmt_; }
    // Ready for the next use, its values unbound.
    void reset() const;

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// How an attempt to open ended.
// Busy: another process held the file longer than a call waits; worth
// another try.
enum class OpenOutcome { Ok, Damaged, Failed, Busy };

// One connection to the file, at this build's schema once open() is Ok. A
// store derives from it and adds its statements; they are finalized before
// the connection closes.
class Connection {
public:
    Connection() = default;
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file and brings it to this build's schema; `why` says what
    // went wrong otherwise.
    OpenOutcome open(const std::string& path, std::string& why);

    sqlite3* handle() const { return handle_.db; }
    // Runs `sql` (one or more statements); the SQLite code.
    int exec(const char* sql);
    // Steps a statement that gives no rows and resets it: true when it ran.
    bool step(const Statement& statement);
    // Runs the rows of `query` (already bound) through `row`.
    template <typename Row>
    void read(const Statement& query, Row row);

    // One write transaction: begin() waits a short while for another
    // process's write; end(ok) commits when ok, and rolls back otherwise
    // or when the commit fails. end's result is whether it committed.
    bool begin();
    bool end(bool ok);

protected:
    // Prepares the store's statements against the tables at this build's
    // schema; a missing table or column is Damaged.
    virtual OpenOutcome prepareStatements(std::string& why) = 0;
    // The tables whose pages open() checks (those the store reads).
    virtual std::span<const char* const> checkedTables() const = 0;
    OpenOutcome prepareAll(std::span<const std::pair<Statement*, const char*>> statements, std::string& why);

private:
    std::optional<long long> integer(const char* sql, int& rc);
    OpenOutcome checkVersion(long long version, std::string& why);
    OpenOutcome migrate(std::string& why);
    bool stepRow(const Statement& query);

    // Closed last, once every statement (the store's too) is finalized.
    struct Handle {
        sqlite3* db = nullptr;
        ~Handle();
    } handle_;
    Statement begin_;
    Statement commit_;
    Statement rollback_;
};

template <typename Row>
void Connection::read(const Statement& query, Row row) {
    while (stepRow(query)) row(query.get());
    query.reset();
}

// What a store calls itself in its notes.
struct StoreWords {
    const char* off;        // "statistics are off"
    const char* damagedIn;  // "the statistics in "
    const char* were;       // " were damaged ("
    const char* moved;      // "); they were moved to "
};

// Opens the store at `path` for a store of type `Db` (a Connection),
// creating the file and its folder when missing. A file that is not a
// database, or one whose tables are not Velmora's, is renamed PATH.corrupt
// and a fresh store takes its place. One that cannot be opened or created
// (or an empty path) gives nothing. Either way `note` says what happened.
std::unique_ptr<Connection> openConnection(const std::string& path,
                                           const std::function<std::unique_ptr<Connection>()>& make,
                                           const StoreWords& words, std::optional<std::string>& note);

template <typename Db>
std::unique_ptr<Db> openStore(const std::string& path, const StoreWords& words,
                              std::optional<std::string>& note) {
    std::unique_ptr<Connection> opened = openConnection(
        path, [] { return std::make_unique<Db>(); }, words, note);
    return std::unique_ptr<Db>(static_cast<Db*>(opened.release()));
}

// The text or blob of a column, as its bytes; empty for NULL.
std::string_view columnBytes(sqlite3_stmt* stmt, int column);

}  // namespace velmora::store
