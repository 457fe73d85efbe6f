#pragma once
// The data layer over the Firebird client library: connections, transactions,
// queries with bound parameters, stored-procedure calls, exact NUMERIC values
// and a table model for grids. A database name without a host opens the file
// embedded, in-process; "host:/path/BAZA.GDB" goes to a Firebird server.
#include "decimal.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IMessageMetadata;
class IResultSet;
} // namespace Firebird

namespace fb {

namespace detail {
struct Prepared;
}
class Query;
class Transaction;
class StoredProc;

// An error of the server or of the client library, with the server's text.
class Error : public std::runtime_error {
public:
    Error(const QString &message, qint64 gdsCode = 0, int sqlCode = 0, const QVector<qint64> &codes = {});
    QString message() const { return m_message; }
    qint64 gdsCode() const { return m_gds; }
    int sqlCode() const { return m_sql; }
    // Every error code of the server's status, the first one first.
    const QVector<qint64> &codes() const { return m_codes; }
    bool hasCode(qint64 code) const { return m_gds == code || m_codes.contains(code); }
    // Another transaction holds the row (update conflict, lock conflict, deadlock).
    bool isLockConflict() const;
    // An attachment that worked is gone: the network to the server failed,
    // or the server or the database was shut down under it. Its handles are
    // dead; the connection must be opened again.
    bool isConnectionLost() const;
    // Opening found no server answering at the host and port (refused, an
    // unknown host, no route, a timeout).
    bool isServerUnreachable() const;
    // The server refused the account (user name or password).
    bool isLoginRefused() const;
    // The login lacks a right the statement or attachment needs ("no
    // permission for ... access to ...").
    bool isPermissionDenied() const;
    // The server could not create a file because one is there under the name.
    bool isFileExisting() const;
    // The server could not create a file (any cause the system gave).
    bool isFileNotCreated() const;
    // The server could not open the database file (missing, no access).
    bool isFileNotOpened() const;
    // The file opens but is no sound database (a corrupt or unknown page, a
    // bad checksum, the engine's consistency check): a server killed before
    // it wrote out a database it had just made leaves pages of no kind.
    bool isDamagedDatabase() const;

private:
    QString m_message;
    qint64 m_gds;
    int m_sql;
    QVector<qint64> m_codes;
};

// One value of a column or parameter. NULL, 0 and '' stay apart.
class Value {
public:
    using Storage = std::variant<std::monostate, qint64, Decimal, double, QString, QDate, QTime,
                                 QDateTime, bool, QByteArray>;
    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : m_v(qint64(v)) {}
    Value(qint64 v) : m_v(v) {}
    Value(Decimal v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(const QString &v) : m_v(v) {}
    Value(const char *v) : m_v(QString::fromUtf8(v)) {}
    Value(QDate v) { if (v.isValid()) m_v = v; }
    Value(QTime v) { if (v.isValid()) m_v = v; }
    Value(QDateTime v) { if (v.isValid()) m_v = v; }
    Value(bool v) : m_v(v) {}
    Value(const QByteArray &v) : m_v(v) {} // a binary blob or OCTETS text

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    const Storage &storage() const { return m_v; }

    // Conversions; NULL gives 0, an empty text, an invalid date. Parameters
    // are not written through these: a value that does not fit its column,
    // or text that is no number, date or time, is refused with an Error.
    // Time stamps read from the database are wall-clock values in Qt::UTC,
    // so that no local-time gap or overlap can touch them.
    qint64 toInt() const;
    Decimal toDecimal(int scaleIfInteger = 0) const;
    double toDouble() const;
    QString toString() const; // numbers with a point; dates as dd.MM.yyyy
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    bool toBool() const { return toInt() != 0; }

    friend bool operator==(const Value &a, const Value &b) { return a.m_v == b.m_v; }

private:
    Storage m_v;
};

// The role the program names at every attachment to a server: it holds
// every right the program uses (platform/grants.h), and Firebird 3 uses a
// role only when the attachment names it. A login that does not hold it
// comes in with its own rights, as without it. A connection given
// "role=<name>" names that role instead (an empty name: none).
inline const QString kProgramRole = QStringLiteral("DOMSCHET");

// A connection (one attachment).
// How this process names itself to the server (isc_dpb_process_name):
// "<executable> {domschet <schema version, 4 digits> <token>}". A connection
// given "process_name=<text>" names itself so instead (an empty text: not at
// all, as a program before versions did).
QString programIdentity();
// The token of this process in its identity, the same for all its attachments.
QString programToken();
// Where the identity takes the program's schema version from (the schema
// code registers schema::programVersion; without it the version is 0).
void setSchemaVersionSource(int (*version)());

class Database {
public:
    explicit Database(const QString &name = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void setDatabaseName(const QString &name);
    QString databaseName() const { return m_name; }
    // "user_name=...", "password=...", "lc_ctype=..." as the connection takes them.
    void setParams(const QStringList &params) { m_params = params; }
    QStringList params() const { return m_params; }

    void open();
    void close();
    bool isOpen() const { return m_att != nullptr; }
    // true when the name has a host part and so goes to a server.
    static bool isRemoteName(const QString &name);

    // Creates an empty database file (UTF8, 8 KiB pages) and leaves it closed.
    static void create(const QString &name, bool forcedWrites = true);

    Firebird::IAttachment *handle() const;
    // Counts the openings, so that what was learnt of one attachment is not
    // taken for the next (the calculation connection is re-pointed often).
    quint64 openCount() const { return m_openCount; }
    // Releases every statement prepared on this connection and makes the
    // procedure calls learn their inputs anew. DDL run through the layer does
    // this by itself; call it after changing metadata some other way.
    void releasePrepared() { metadataChanged(nullptr); }
    // Grows with every metadata change seen through this connection.
    quint64 metadataGeneration() const { return m_metaGen; }

private:
    friend class Transaction;
    friend class Query;
    friend class StoredProc;
    void metadataChanged(Query *except);
    QString m_name;
    QStringList m_params;
    Firebird::IAttachment *m_att = nullptr;
    // Everything that points at this connection, so that closing it releases
    // their handles and destroying it leaves none of them dangling.
    QList<class Transaction *> m_transactions;
    QList<class Query *> m_queries;
    QList<class Query *> m_prepared; // queries holding a statement of this attachment
    QList<class StoredProc *> m_procs;
    quint64 m_openCount = 0;
    quint64 m_metaGen = 0;
};

// A transaction over one or more connections; parameters as the old
// components named them: "read_committed", "rec_version", "nowait",
// "concurrency", "consistency", "wait", "read", "write", "lock_timeout=N".
class Transaction {
public:
    static QStringList defaultParams();
    explicit Transaction(Database *db = nullptr, const QStringList &params = defaultParams());
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void setDefaultDatabase(Database *db);
    Database *defaultDatabase() const { return m_dbs.value(0); }
    // A second database makes this one distributed transaction (two-phase commit).
    void addDatabase(Database *db);
    void setParams(const QStringList &params) { m_params = params; }

    void start();
    void commit();
    void rollback();
    void commitRetaining();
    // Makes the work of `other`, a transaction of other databases, part of
    // this one: from here one commit (two-phase) or one rollback ends both.
    // Lets two connections work for one transaction on threads of their
    // own, each in a transaction of its own, joined once both are done.
    // Both are started here if they were not; `other` is left without a
    // transaction and without databases, and no statement may still be
    // open in it.
    void join(Transaction &other);
    bool inTransaction() const { return m_tra != nullptr; }
    void startIfNeeded() { if (!m_tra) start(); }
    // Runs a statement without parameters or rows (DDL, as a rule) in this
    // transaction of its one database, prepared and executed in one round
    // to the engine: for many statements one after the other, each seen by
    // the next once committed (commitRetaining keeps the transaction going).
    void executeImmediate(const QString &sql);

    Firebird::ITransaction *handle() const { return m_tra; }

private:
    friend class Database;
    friend class Query;
    friend class StoredProc;
    void detachFrom(Database *db);
    void afterEnd();
    QList<Database *> m_dbs;
    QStringList m_params;
    Firebird::ITransaction *m_tra = nullptr;
    bool m_ranDdl = false;  // metadata changed inside: statements go stale at its end
    bool m_dbLost = false;  // one of its databases was destroyed
    // Those running in it, told when it goes so that none keeps a dangling pointer.
    QList<class Query *> m_users;
    QList<class StoredProc *> m_procUsers;
};

struct Column {
    QString name;  // the alias as the statement gives it
    QString relation;
    int sqlType = 0;
    int scale = 0;
    int length = 0;
    // A count or key: an integer type without decimals.
    bool isWholeNumber() const;
};

// Rows a select gave, kept as the engine handed them over (as copyRows hands
// them on), for an insert of the same columns run afterwards: on another
// connection and thread if need be, while the reading side goes on with the
// next rows into another batch. Its memory stays for the next rows.
class RowBatch {
public:
    RowBatch() = default;
    ~RowBatch();
    RowBatch(const RowBatch &) = delete;
    RowBatch &operator=(const RowBatch &) = delete;
    qint64 size() const { return m_rows; }
    void clear() { m_rows = 0; }

    // The column of the rows' layout that the select named `name`; -1 when
    // none did (or no rows were fetched yet).
    int column(const QString &name) const;
    // The whole number in column `c` of row `r`, a SMALLINT, INTEGER or
    // BIGINT without decimals; false when it is NULL.
    bool integer(qint64 r, int c, qint64 *out) const;
    // Puts a text into column `c` of row `r`, a VARCHAR in UTF8: `utf8`, or
    // NULL when `utf8` is a null QByteArray. Throws when the column is not
    // such a text or the text is longer than it.
    void setText(qint64 r, int c, const QByteArray &utf8);
    // Rounds the NUMERIC(18,x) in column `c` of row `r` to `places` decimals,
    // half to even, in place (the column keeps its own decimals); NULL stays.
    // Throws when the column is not such a number of at least `places`
    // decimals.
    void roundHalfEven(qint64 r, int c, int places);

private:
    friend class Query;
    struct Slot {
        QString name;
        unsigned type = 0, offset = 0, nullOffset = 0, length = 0, charSet = 0;
        int scale = 0;
    };
    const QVector<Slot> &layout() const;
    Firebird::IMessageMetadata *m_meta = nullptr; // the select's row layout, held
    qsizetype m_stride = 0;
    QByteArray m_data;
    qint64 m_rows = 0;
    mutable QVector<Slot> m_slots; // read from m_meta when first asked for
};

// A statement on one database. A query without a transaction of its own makes
// one with the default parameters. `open()` reads all rows at once (the
// program always fetches everything and goes to the first row).
class Query {
public:
    explicit Query(Database *db = nullptr, Transaction *tr = nullptr);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void setDatabase(Database *db);
    Database *database() const { return m_db; }
    Transaction *transaction() const { return m_tr; }

    // Parameters are written ":NAME" (bound by name) or "?" (by position).
    void setSql(const QString &sql);
    void setSql(const QStringList &lines) { setSql(lines.join('\n')); }
    // Off for DDL and PSQL bodies, whose ":name" are variables, not parameters.
    void setParamCheck(bool on) { m_paramCheck = on; }
    QString sql() const { return m_sql; }

    void setParam(const QString &name, const Value &v);
    void setParam(int index, const Value &v);
    Value param(const QString &name) const;
    void clearParams();

    // Runs a select and fetches every row; the cursor stands on the first.
    void open();
    // Runs a select and hands each row to `onRow` as it is fetched, keeping
    // none (columns() is set before the first row): a long result is read
    // once, in one cursor, without holding it in memory. What `onRow`
    // throws closes the cursor and is passed on.
    void openEach(const std::function<void(const QVector<Value> &row)> &onRow);
    // Runs the select `from` (with the parameters set on it) and executes `into` once per
    // row with that row as its parameters, each row handed over as the
    // engine gave it, without turning into values: for copying rows between
    // tables (or databases) of the same columns. Returns the rows copied, or
    // -1 (nothing done) when their numbers differ or a column is a blob;
    // each value is converted to its parameter's type as a value sent by the
    // program would be. `beforeRow` is called before each row with
    // the rows copied so far; what it throws ends the copy and is passed on.
    static qint64 copyRows(Query &from, Query &into, const std::function<void(qint64 row)> &beforeRow = {});
    // copyRows into "insert into <table> (<columns>) values (?, ...)" of
    // `into`'s database and transaction, several rows to a call: an
    // EXECUTE BLOCK whose parameters take the types of `typesFrom`'s columns
    // of the same names inserts as many rows as fit in one message, in the
    // order they were read (the rest one by one). Where the block's
    // parameters are not laid out as the rows are (or the engine refuses
    // the block) the rows go one by one as copyRows sends them. `into` is
    // prepared with the single-row insert and used for those.
    static qint64 insertRows(Query &from, Query &into, const QString &table, const QStringList &columns,
                             const QString &typesFrom, const std::function<void(qint64 row)> &beforeRow = {});
    // copyRows in two halves. fetchRows appends the rows of the select
    // `from` (with the parameters set on it) to `rows`, calling `beforeRow`
    // with the rows it read so far; false, with nothing read, where a
    // column is a blob. insertRows executes `into` once per row of `rows`
    // in their order; false, with nothing done, where its parameters do not
    // match the rows' columns in number or a parameter is a blob. `rows`
    // must have been filled by a statement that is still prepared.
    static bool fetchRows(Query &from, RowBatch &rows, const std::function<void(qint64 row)> &beforeRow = {});
    static bool insertRows(Query &into, const RowBatch &rows);
    // Prepares the statement without running it (starting the transaction
    // if need be); the next run uses it. The attachment loads the metadata
    // of what the statement names the first time one prepared there does.
    void prepareStatement();
    // Runs any other statement (or a select whose rows are not needed).
    void exec();
    // Drops the rows and releases the prepared statement.
    void close();
    bool isOpen() const { return m_open; }
    // open() or exec(), then commit the query's transaction.
    void execCommit();

    // Cursor over the fetched rows.
    bool eof() const { return m_pos >= m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    void first() { m_pos = 0; }
    void last() { m_pos = m_rows.isEmpty() ? 0 : m_rows.size() - 1; }
    void next() { if (m_pos < m_rows.size()) ++m_pos; }
    int recNo() const { return m_pos; }
    void setRecNo(int r) { m_pos = r; }
    int rowCount() const { return m_rows.size(); }
    int rowsAffected() const { return m_affected; }

    const QVector<Column> &columns() const { return m_cols; }
    int fieldIndex(const QString &name) const; // -1 when missing; case-insensitive
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    // The field of the current row; throws when there is no such field.
    Value field(const QString &name) const;
    Value field(int index) const;
    Value value(int row, int col) const { return m_rows.at(row).at(col); }
    const QVector<QVector<Value>> &rows() const { return m_rows; }

private:
    friend class Database;
    friend class Transaction;
    friend class StoredProc;
    void run(bool fetch, const QVector<Value> &params);
    void clearResult();
    // The statement stays prepared between runs of the same text, as the
    // per-row inserts of a recalculation run the same statement many times.
    void releaseStatement();
    void prepare();
    QString paramLabel(int position) const;
    // Puts the parameters set into the prepared statement's input message.
    void writeInputs();
    std::unique_ptr<detail::Prepared> m_prep;
    Database *m_db = nullptr;
    bool m_dbLost = false;
    Transaction *m_tr = nullptr;
    std::unique_ptr<Transaction> m_ownTr;
    QString m_sql;
    QString m_sentSql;
    QStringList m_paramNames; // per "?" position: the name, or empty
    QHash<QString, QVector<int>> m_paramPos; // upper-case name -> its positions
    QStringList m_paramLabels; // names for messages where the text has only "?"
    QVector<Value> m_params;   // per position
    QVector<Column> m_cols;
    QVector<QVector<Value>> m_rows;
    const std::function<void(const QVector<Value> &)> *m_sink = nullptr;
    int m_pos = 0;
    int m_affected = 0;
    bool m_open = false;
    bool m_paramCheck = true;
};

// A call of a stored procedure with parameters by name. The parameter list
// can be set up once (name, type, direction) and filled per call; names not
// set stay NULL. Inputs are passed in the order the server declares them;
// that order is learnt once per attachment and metadata change, and values
// are kept by position from then on.
class StoredProc {
public:
    enum class ParamType { Integer, String, Float, Date, Time, Timestamp, Numeric };
    enum class Direction { Input, Output };
    struct ParamDef {
        QString name;
        ParamType type;
        Direction dir;
    };

    explicit StoredProc(Database *db = nullptr, Transaction *tr = nullptr);
    ~StoredProc();
    StoredProc(const StoredProc &) = delete;
    StoredProc &operator=(const StoredProc &) = delete;

    void setDatabase(Database *db);
    Transaction *transaction() const { return m_tr; }
    void setProcName(const QString &name);
    QString procName() const { return m_name; }

    void clearParams();
    void addParam(const QString &name, ParamType type, Direction dir = Direction::Input);
    const QVector<ParamDef> &paramDefs() const { return m_defs; }
    int paramCount() const { return m_defs.size(); }

    // Sets an input; adds it to the list when it is not there yet.
    void setParam(const QString &name, const Value &v);
    void clearValues();
    // Runs the procedure and keeps its outputs.
    void execProc();
    // execProc(), then commit the component's transaction.
    void execCommit();
    Value output(const QString &name) const;

private:
    friend class Database;
    friend class Transaction;
    bool callIsCurrent() const;
    void learnSignature();
    void forgetSignature();
    void setSlow(const QString &name, const Value &v);
    Database *m_db = nullptr;
    bool m_dbLost = false;
    Transaction *m_tr = nullptr;
    std::unique_ptr<Transaction> m_ownTr;
    QString m_name;
    QVector<ParamDef> m_defs;
    QHash<QString, int> m_defIndex;
    // The declared inputs and the prepared call, kept while the procedure,
    // the database, its attachment and its metadata stay the same.
    QStringList m_inputs;
    QHash<QString, int> m_inputPos; // as given and upper-case -> position
    int m_lastSet = -1;             // the input set last, for the next guess
    QVector<Value> m_inValues;      // per declared input
    QHash<QString, Value> m_pending; // set before the inputs were known, or unknown to them
    QString m_callFor;
    quint64 m_callOpenCount = 0;
    quint64 m_callGen = 0;
    std::unique_ptr<Query> m_call;
    QVector<Column> m_outCols;
    QVector<Value> m_outRow;
};

// Read-only model over the rows a query fetched, for the grids.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    // Takes a copy of the query's columns and rows.
    void load(const Query &q);
    // The title of a column; "upper|lower" is a two-level title (shown as
    // two lines, never with the bar).
    void setHeader(const QString &field, const QString &caption);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    int fieldIndex(const QString &name) const;
    // The column of `name`, or nullptr.
    const Column *column(const QString &name) const;
    Value value(int row, const QString &field) const;
    // The row whose `field` equals `key`, or -1. Numbers compare as numbers
    // (5 finds 5.00); other values by their text.
    int findRow(const QString &field, const Value &key) const;

private:
    QVector<Column> m_cols;
    QVector<QVector<Value>> m_rows;
    QHash<QString, QString> m_headers;
};

// Rolls `tr` back when it is running. A failure of the rollback itself is
// swallowed: it is called while another error is on its way, and must not put
// its own in that error's place (the transaction ends either way).
void rollbackQuietly(Transaction &tr) noexcept;

// Runs `work` in `tr` (started when it is not running yet) and commits it;
// `work` is given the transaction, or nothing, and what it returns is
// returned. When `work` or the commit throws, `tr` is rolled back quietly and
// that error passed on as it came. Work that ends the transaction itself (a
// rollback on a refusal) leaves nothing to commit.
template <class F> auto inTransaction(Transaction &tr, F &&work)
{
    auto run = [&]() -> decltype(auto) {
        if constexpr (std::is_invocable_v<F &, Transaction &>)
            return work(tr);
        else
            return work();
    };
    tr.startIfNeeded();
    try {
        if constexpr (std::is_void_v<decltype(run())>) {
            run();
            tr.commit();
        } else {
            auto result = run();
            tr.commit();
            return result;
        }
    } catch (...) {
        rollbackQuietly(tr);
        throw;
    }
}

// Runs one statement in a transaction of its own and commits it.
void execute(Database &db, const QString &sql, const QList<Value> &params = {});
// The same for DDL and PSQL: the text goes to the server as it stands.
void executeDdl(Database &db, const QString &sql);

} // namespace fb
