/*
 * Rebuilds an account's ledger for one period: it reads the account and the result rows of the
 * charge procedures from the main database, writes card, lines, payments and penalties to the
 * charges database and puts closing balances back into the main one. One transaction spans both
 * databases, so the two sides commit or roll back together. RebuildAmountsDue is a thin front; its
 * Impl holds the prepared statements, the current account in acc and the counters. The entry
 * points differ in how many accounts share a transaction, and they meet in rebuild(), whose steps
 * must keep their order. ProcCall, RowBatch and Select carry the values by name.
 */
#include "rebuildamountsdue.h"

#include "saveholders.h"

#include "bankcorrection.h"
#include "indexswitching.h"
#include "recalclock.h"
#include "ledgertexts.h"
#include "money.h"
#include "platform/fbdb.h"
#include "platform/fbhelpers.h"
#include "shell/appcontext.h"
#include "shell/textservices.h"

#include <QByteArray>
#include <QHash>
#include <QVector>
#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#include <cstring>
#include <map>
#include <memory>

namespace billing {
namespace {

// A procedure call kept prepared. The values of a row are put in a fixed
// order with their input names; the first row learns from the names where
// each value goes among the inputs the server declares, so the order in which
// the server declares them does not matter. Inputs never put stay NULL.
class ProcCall {
public:
    // Nothing is asked of the server here; the statement is built by learn() at the first exec().
    // The name is kept as a pointer, so it must outlive the object, as the string literals used in
    // Impl do.
    ProcCall(fb::Database &db, fb::Transaction &tr, const char *name) : m_db(db), m_tr(tr), m_q(&db, &tr), m_name(name) {}

    void put(const char *input, const fb::Value &v)
    {
        // After the first row the order is fixed: the value must come at the same place under the
        // same name, or the call throws before it can store a value under another input. A caller
        // may therefore vary the value it puts, for instance a NULL, but may not skip a put.
        if (m_learned) {
            if (m_at >= m_names.size() || std::strcmp(m_names[m_at].constData(), input) != 0)
                throw fb::Error(QStringLiteral("Процедура %1: значение %2 не на своем месте")
                                    .arg(QString::fromLatin1(m_name), QString::fromLatin1(input)));
        } else {
            m_names << QByteArray(input);
        }
        m_vals << v;
        ++m_at;
    }

    // Runs the call with the values put since the last one.
    void exec()
    {
        // The names are complete only when the first row ends, which is why learning waits until
        // here.
        if (!m_learned)
            learn();
        // A row that stops short would otherwise run with the last values of an earlier row still
        // set in the statement.
        if (m_at != m_names.size())
            throw fb::Error(QStringLiteral("Процедура %1: не все значения заданы").arg(QString::fromLatin1(m_name)));
        // m_pos turns the order of the puts into the order of the server. With inputs declared A,
        // B, C and puts C then A, m_pos is 2, 0: the first value goes to parameter 2, the second
        // to 0, and parameter 1 is not set.
        for (int i = 0; i < m_vals.size(); ++i)
            m_q.setParam(m_pos[i], m_vals[i]);
        // The values are dropped before the call runs, so a call the server refuses leaves nothing
        // behind that the next row would be added to.
        reset();
        m_q.exec();
    }

    // Forgets the values put so far (a run that failed half way through a row).
    void reset()
    {
        m_vals.clear();
        m_at = 0;
    }

    fb::Value output(int i) const { return m_q.field(i); }

private:
    // Reads the input names from the Firebird system tables, maps the names put so far to their
    // positions and builds the statement with one mark per declared input. Type 0 stands for
    // inputs there, and names are stored padded, hence the trim. A put name the procedure does not
    // declare throws, as does a procedure without inputs when values were put. m_learned is set
    // last, so an attempt that throws is not taken for done.
    void learn()
    {
        fb::Query meta(&m_db, &m_tr);
        meta.setSql(QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters "
                                   "where rdb$procedure_name = ? and rdb$parameter_type = 0 "
                                   "order by rdb$parameter_number"));
        meta.setParam(0, QString::fromLatin1(m_name));
        meta.open();
        QStringList inputs;
        for (; !meta.eof(); meta.next())
            inputs << meta.field(0).toString();
        if (inputs.isEmpty() && !m_names.isEmpty())
            throw fb::Error(QStringLiteral("Процедура %1 не найдена в базе данных").arg(QString::fromLatin1(m_name)));
        m_pos.clear();
        for (const QByteArray &n : m_names) {
            const int p = inputs.indexOf(QString::fromLatin1(n));
            if (p < 0)
                throw fb::Error(QStringLiteral("У процедуры %1 нет параметра %2")
                                    .arg(QString::fromLatin1(m_name), QString::fromLatin1(n)));
            m_pos << p;
        }
        QStringList marks;
        for (int i = 0; i < inputs.size(); ++i)
            marks << QStringLiteral("?");
        m_q.setSql(QStringLiteral("execute procedure %1%2")
                       .arg(QString::fromLatin1(m_name), inputs.isEmpty() ? QString() : '(' + marks.join(',') + ')'));
        m_learned = true;
    }

    fb::Database &m_db;
    fb::Transaction &m_tr;
    fb::Query m_q;
    const char *m_name;
    QList<QByteArray> m_names;
    QVector<int> m_pos;
    QVector<fb::Value> m_vals;
    int m_at = 0;
    bool m_learned = false;
};

// The rows of one table written many at a time. A row is put value by value
// with the input names of the table's <TABLE>_I procedure, as a ProcCall is,
// and ended with endRow(); rows gather until a block is full and go to the
// server as one EXECUTE BLOCK of plain INSERTs (one INSERT for a single row),
// so that a row costs the server an insert and not a procedure call.
// Each row writes every input of the procedure (those never put as NULL),
// and its key comes from the table's generator through the key trigger,
// just as the procedure writes it. flush() writes what is left; reset()
// drops rows not yet written.
//
// Blocks pay only for narrow rows: the engine clears and copies the whole
// declared input message on every run, and a text column counts four bytes a
// character there, so wide rows (the amount-due line, the account card) go
// one plain INSERT each (maxRows 1), which costs less than the procedure
// call did. The input message stays within 64 KB; `shared` inputs (values
// the same on every row, such as an account's texts) are declared once per
// block, and rows whose shared values differ never share a block.
class RowBatch {
public:
    // The shared names are kept as text and matched against the inputs in learn(). maxRows is an
    // upper limit only: learn() lowers it when the rows are too wide, and it is raised to at least
    // 1 so that a block always takes a row.
    RowBatch(fb::Database &db, fb::Transaction &tr, const char *table, int maxRows,
             std::initializer_list<const char *> shared = {})
        : m_db(db), m_tr(tr), m_table(table), m_maxRows(qMax(1, maxRows))
    {
        for (const char *c : shared)
            m_sharedNames << QString::fromLatin1(c);
    }

    void put(const char *input, const fb::Value &v)
    {
        if (m_learned) {
            if (m_at >= m_names.size() || std::strcmp(m_names[m_at].constData(), input) != 0)
                throw fb::Error(QStringLiteral("Таблица %1: значение %2 не на своем месте")
                                    .arg(QString::fromLatin1(m_table), QString::fromLatin1(input)));
        } else {
            m_names << QByteArray(input);
        }
        m_cur << v;
        ++m_at;
    }

    // Closes the row under way and moves its values to m_pending, a flat list in which value i of
    // row r stands at r * n + i, n being the values per row. The server may see the row only at a
    // later endRow() or flush(), so an error of the row can surface there and not here.
    void endRow()
    {
        if (!m_learned)
            learn();
        if (m_at != m_names.size())
            throw fb::Error(QStringLiteral("Таблица %1: не все значения заданы").arg(QString::fromLatin1(m_table)));
        m_pending.append(m_cur);
        m_cur.clear();
        m_at = 0;
        // With m_blockRows at 1 this sends the row at once; with 16 the first fifteen rows wait
        // and the sixteenth sends them together.
        if (m_pending.size() / m_names.size() >= m_blockRows)
            flush();
    }

    // Sends the gathered rows in the order they were put, cut into statements of at most
    // m_blockRows rows. If a statement fails, the rows stay in m_pending until reset(), so the
    // caller must reset before using the batch again. With nothing gathered it does nothing, which
    // lets rebuild() call it for batches the account had no rows for.
    void flush()
    {
        const int n = int(m_names.size());
        const int rows = n ? int(m_pending.size() / n) : 0;
        int r0 = 0;
        while (r0 < rows) {
            // Takes the longest run of neighbouring rows with equal shared values. For shared
            // values A, A, B, A and a block of 16 the runs are 2, 1 and 1 rows, so three
            // statements go out; the last A is not pulled forward, which keeps the rows in order.
            int k = 1;
            while (r0 + k < rows && k < m_blockRows && sameShared(r0, r0 + k))
                ++k;
            // The statement is chosen by the number of rows, so a remainder of 5 rows uses one
            // made for exactly 5 and needs no empty rows to fill it up.
            fb::Query &q = statement(k);
            for (int r = 0; r < k; ++r)
                for (int i = 0; i < n; ++i)
                    q.setParam(paramIndex(k, r, m_pos[i]), m_pending[(r0 + r) * n + i]);
            q.exec();
            r0 += k;
        }
        m_pending.clear();
    }

    void reset()
    {
        // Both the row under way and the finished rows are dropped, while the learned order and
        // the prepared statements stay for the next account.
        m_cur.clear();
        m_pending.clear();
        m_at = 0;
    }

private:
    // Compares only shared values that were really put; shared inputs left out are NULL on both
    // rows. Without shared inputs the loop is empty and any two rows may join.
    bool sameShared(int a, int b) const
    {
        const int n = int(m_names.size());
        for (int i : m_sharedPut)
            if (!(m_pending[a * n + i] == m_pending[b * n + i]))
                return false;
        return true;
    }

    // Where input `input` of row `row` goes among the parameters of the
    // statement for `rows` rows: the shared ones first, then row by row.
    int paramIndex(int rows, int row, int input) const
    {
        // A single row goes as a plain INSERT with one mark per input in declared order, so the
        // input number is the parameter number.
        if (rows == 1)
            return input;
        const int slot = m_slot[input];
        // Example: of four inputs number 1 is shared, so the slots are 0, 0, 1, 2 and
        // m_sharedCount is 1. Input 3 of row 2 goes to 1 + 2 * 3 + 2 = 9, the last of the ten
        // parameters of a block of three rows. statement() must declare its parameters in this
        // same order.
        return m_shared[input] ? slot : m_sharedCount + row * (m_inputs - m_sharedCount) + slot;
    }

    // Finds the inputs, sorts them into shared ones and those of a row, and works out how many
    // rows a block may hold. It runs once, at the end of the first row, when the names put are
    // known.
    void learn()
    {
        // The procedure's inputs are the table's columns by name and type.
        fb::Query meta(&m_db, &m_tr);
        // Inner joins tie an input to the column of the same name; an input without such a column
        // drops out and is not written. The field source leads to the domain, which holds the
        // lengths. The character length is NULL for columns that are not text.
        meta.setSql(QStringLiteral(
            "select trim(pp.rdb$parameter_name), f.rdb$field_length, f.rdb$character_length "
            "from rdb$procedure_parameters pp "
            "join rdb$relation_fields rf on rf.rdb$relation_name = ? and rf.rdb$field_name = pp.rdb$parameter_name "
            "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
            "where pp.rdb$procedure_name = ? and pp.rdb$parameter_type = 0 "
            "order by pp.rdb$parameter_number"));
        meta.setParam(0, QString::fromLatin1(m_table));
        meta.setParam(1, QString::fromLatin1(m_table) + QStringLiteral("_I"));
        meta.open();
        QStringList inputs;
        qint64 rowBytes = 0, sharedBytes = 0;
        m_shared.clear();
        m_slot.clear();
        m_sharedCount = 0;
        int rowSlots = 0;
        for (; !meta.eof(); meta.next()) {
            const QString name = meta.field(0).toString();
            inputs << name;
            // A text takes up to four bytes a character, every value its
            // NULL flag and alignment.
            const fb::Value chars = meta.field(2);
            // An integer of 4 bytes counts 4 + 8 = 12, a text of 100 characters 100 * 4 + 2 + 8 =
            // 410.
            const qint64 bytes = (chars.isNull() ? meta.field(1).toInt() : chars.toInt() * 4 + 2) + 8;
            const bool shared = m_sharedNames.contains(name);
            m_shared << shared;
            // Shared inputs and row inputs are numbered apart, both from 0 in declared order;
            // paramIndex() adds the offsets.
            m_slot << (shared ? m_sharedCount++ : rowSlots++);
            (shared ? sharedBytes : rowBytes) += bytes;
        }
        if (inputs.isEmpty())
            throw fb::Error(QStringLiteral("Процедура %1_I не найдена в базе данных").arg(QString::fromLatin1(m_table)));
        m_pos.clear();
        m_sharedPut.clear();
        for (int i = 0; i < m_names.size(); ++i) {
            const int p = int(inputs.indexOf(QString::fromLatin1(m_names[i])));
            if (p < 0)
                throw fb::Error(QStringLiteral("У таблицы %1 нет поля %2")
                                    .arg(QString::fromLatin1(m_table), QString::fromLatin1(m_names[i])));
            // m_pos holds input numbers for the values put, while m_sharedPut holds places in a
            // put row; sameShared() needs the latter because m_pending is laid out by put order.
            m_pos << p;
            if (m_shared[p])
                m_sharedPut << i;
        }
        m_columns = inputs;
        m_inputs = int(inputs.size());
        const qint64 room = qMax<qint64>(1, kMessageBytes - sharedBytes);
        // Example: a row of 64 bytes without shared inputs would fit 60000 / 64 = 937 times, so a
        // maxRows of 16 decides. A row of 25000 bytes fits twice, and one wider than the room
        // still gets a block of 1.
        m_blockRows = int(qBound<qint64>(1, room / qMax<qint64>(1, rowBytes), qint64(m_maxRows)));
        const int perRow = qMax(1, m_inputs - m_sharedCount);
        // The number of parameters is limited as well: with 5 inputs a row, 1500 / 5 allows 300
        // rows, so here the limit of 16 stands; with 100 inputs it would fall to 15.
        m_blockRows = qMax(1, qMin(m_blockRows, (kMaxInputs - m_sharedCount) / perRow));
        m_learned = true;
    }

    // Returns the statement for this number of rows, building it on first use and keeping it for
    // later blocks of the same size. The map owns the queries, and they are bound to this batch's
    // transaction and database.
    fb::Query &statement(int rows)
    {
        auto &slot = m_statements[rows];
        if (slot)
            return *slot;
        slot = std::make_unique<fb::Query>(&m_db, &m_tr);
        const QString table = QString::fromLatin1(m_table);
        const QString cols = m_columns.join(QStringLiteral(", "));
        if (rows == 1) {
            QStringList marks;
            for (int i = 0; i < m_inputs; ++i)
                marks << QStringLiteral("?");
            slot->setSql(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols, marks.join(',')));
            return *slot;
        }
        // Declared in the order of their parameter indexes.
        QStringList decl;
        auto declare = [&](const QString &name, int input) {
            decl << QStringLiteral("%1 type of column %2.%3 = ?").arg(name, table, m_columns[input]);
        };
        // The shared parameters are declared before the first row's, since paramIndex() counts
        // them from 0.
        for (int i = 0; i < m_inputs; ++i)
            if (m_shared[i])
                declare(QStringLiteral("S%1").arg(i), i);
        QString body;
        for (int r = 0; r < rows; ++r) {
            QStringList vals;
            for (int i = 0; i < m_inputs; ++i) {
                if (m_shared[i]) {
                    vals << QStringLiteral(":S%1").arg(i);
                } else {
                    // The name carries row and input number, such as R2_3, so that parameters of
                    // different rows cannot clash. The type is taken from the table's column, so a
                    // change of the column needs no change here.
                    const QString name = QStringLiteral("R%1_%2").arg(r).arg(i);
                    declare(name, i);
                    vals << ':' + name;
                }
            }
            body += QStringLiteral("  insert into %1 (%2) values (%3);\n").arg(table, cols, vals.join(", "));
        }
        slot->setSql(QStringLiteral("execute block (%1)\nas\nbegin\n%2end").arg(decl.join(QStringLiteral(", ")), body));
        return *slot;
    }

    // Less than the 64 KB limit of the message, because the sizes added up in learn() are
    // estimates.
    static constexpr qint64 kMessageBytes = 60000;
    // Upper bound for the parameters of one block, shared ones included; learn() applies it after
    // the byte limit.
    static constexpr int kMaxInputs = 1500;

    fb::Database &m_db;
    fb::Transaction &m_tr;
    const char *m_table;
    int m_maxRows;
    QStringList m_sharedNames;
    int m_blockRows = 1;
    int m_inputs = 0;
    int m_sharedCount = 0;
    QList<QByteArray> m_names;    // what is put, in the order put
    QVector<int> m_pos;           // input of each value put
    QVector<int> m_sharedPut;     // values put that are shared
    QStringList m_columns;        // the inputs
    QVector<bool> m_shared;       // per input
    QVector<int> m_slot;          // per input: place among the shared or among a row's
    QVector<fb::Value> m_cur;
    QVector<fb::Value> m_pending;
    // Keyed by the number of rows in the statement, so a batch of 16 holds at most sixteen of
    // them.
    std::map<int, std::unique_ptr<fb::Query>> m_statements;
    int m_at = 0;
    bool m_learned = false;
};

// A select kept prepared, its rows read by column name.
class Select {
public:
    // The text is fixed for the life of the object; open() may be called again and again with new
    // parameters, and each open replaces the rows of the one before.
    Select(fb::Database &db, fb::Transaction &tr, const QString &sql) : m_q(&db, &tr) { m_q.setSql(sql); }

    void open(const QList<fb::Value> &params)
    {
        for (int i = 0; i < params.size(); ++i)
            m_q.setParam(i, params[i]);
        m_q.open();
        // The column map is built at the first open only, since the same statement returns the
        // same columns each time. Names are turned to upper case, so callers must ask for them in
        // upper case.
        if (m_cols.isEmpty())
            for (int i = 0; i < m_q.columns().size(); ++i)
                m_cols.insert(m_q.columns()[i].name.toUpper().toLatin1(), i);
    }
    int count() const { return m_q.rowCount(); }
    fb::Value v(int row, const char *name) const
    {
        // The key wraps the caller's text without copying it, which is enough for a lookup and
        // matters because writeLine() asks for dozens of columns per row.
        const auto it = m_cols.constFind(QByteArray::fromRawData(name, int(std::strlen(name))));
        // A missing column throws instead of giving an empty value, so a charge procedure lacking
        // an expected column stops the rebuild and does not store blanks.
        if (it == m_cols.cend())
            throw fb::Error(QStringLiteral("Поле %1 не найдено").arg(QString::fromLatin1(name)));
        return m_q.value(row, *it);
    }
    Decimal dec(int row, const char *name) const { return v(row, name).toDecimal(); }
    Decimal kop(int row, const char *name) const { return money::roundKopecks(dec(row, name)); }
    qint64 i(int row, const char *name) const { return v(row, name).toInt(); }
    QString s(int row, const char *name) const { return v(row, name).toString(); }

private:
    fb::Query m_q;
    QHash<QByteArray, int> m_cols;
};

// The account card as the charges database keeps it per period: the column,
// and how it is copied ('I' integer, 'S' text, 'F' rounded to kopecks, 'D' date).
struct CopyColumn {
    const char *name;
    char type;
};
// copyAccount() walks this table from top to bottom. A name must be a column of T_LS in the main
// database and an input of T_LS_I in the charges database; if either lacks it, the rebuild throws.
// Of the type letters only 'F' changes what is done; the others pass the value through as it is,
// NULL included.
const CopyColumn kAccountCopy[] = {
    {"LS_NPP", 'I'},
    {"LS_NOMLS", 'S'},
    {"LS_KODPAY", 'S'},
    {"LS_ADRES_ID", 'I'},
    {"LS_PD_CIFRA", 'I'},
    {"LS_PD_BUKVA", 'S'},
    {"LS_KW_CIFRA", 'I'},
    {"LS_KW_BUKVA", 'S'},
    {"LS_KPROG", 'I'},
    {"LS_KVPROG", 'I'},
    {"LS_KVVIB", 'I'},
    {"LS_OP", 'F'},
    {"LS_GP", 'F'},
    {"LS_OSNPL", 'F'},
    {"LS_DOPPL", 'F'},
    {"LS_IZLPL", 'F'},
    {"LS_GPS", 'F'},
    {"LS_OPS", 'F'},
    {"LS_RAD", 'I'},
    {"LS_ANT", 'I'},
    {"LS_SPECNACH", 'I'},
    {"LS_TIPZU_ID", 'I'},
    {"LS_NOMDEL", 'S'},
    {"LS_STRAX", 'S'},
    {"LS_DOBROV", 'I'},
    {"LS_KOMKV", 'I'},
    {"LS_KOMLS", 'I'},
    {"LS_ETAJNOST_ID", 'I'},
    {"LS_SDELKA_ID", 'I'},
    {"LS_PRVTORJIL_ID", 'I'},
    {"LS_DRUGGIL", 'I'},
    {"LS_ZAS", 'I'},
    {"LS_ZONA_ID", 'I'},
    {"LS_IZNOS_ID", 'I'},
    {"LS_LIFT", 'I'},
    {"LS_MUSPR", 'I'},
    {"LS_PLITA_ID", 'I'},
    {"LS_GW", 'I'},
    {"LS_GKOL_ID", 'I'},
    {"LS_ELECTRO", 'I'},
    {"LS_VODOPROVOD", 'I'},
    {"LS_KANALIZACIA", 'I'},
    {"LS_CENTROTOPL", 'I'},
    {"LS_VANNADUH", 'I'},
    {"LS_AVARIAKW", 'I'},
    {"LS_SHEMAVODA_ID", 'I'},
    {"LS_TIPKW_ID", 'I'},
    {"LS_VOENGOR", 'I'},
    {"LS_EXISTSUBSID", 'I'},
    {"LS_TIPGILFOND_ID", 'I'},
    {"LS_FORMASOBSTV_ID", 'I'},
    {"LS_GCJS_ID", 'I'},
    {"LS_MEMO", 'S'},
    {"LS_ETAG_CIFRA", 'I'},
    {"LS_ETAG_BUKVA", 'S'},
    {"LS_ORDER", 'S'},
    {"LS_DOGOVOR", 'S'},
    {"LS_KUHN", 'F'},
    {"LS_SUZEL", 'F'},
    {"LS_BALKON", 'F'},
    {"LS_TELEFON", 'S'},
    {"LS_SUZELRAZ", 'I'},
    {"LS_VANNA", 'F'},
    {"LS_TUALET", 'F'},
    {"LS_PRIVAT_ID", 'I'},
    {"LS_VUSOTAPOTOLKA_ID", 'I'},
    {"LS_BALKON_ID", 'I'},
    {"LS_NADCHEMNAHODKW_ID", 'I'},
    {"LS_GAZ", 'I'},
    {"LS_TIPDOMA_ID", 'I'},
    {"LS_KOLVOKANALTV_ID", 'I'},
    {"LS_BALANSST", 'F'},
    {"LS_BALANSSTIS", 'F'},
    {"LS_SUMMPAI", 'F'},
    {"LS_DATEPAI", 'D'},
    {"LS_KARRIDOR_PL", 'F'},
    {"LS_GP_PROJ", 'F'},
    {"LS_KPROG_DOLI", 'I'},
    {"LS_KVPROG_DOLI", 'I'},
    {"LS_KVVIB_DOLI", 'I'},
    {"LS_KPROG_ALL", 'I'},
    {"LS_KVPROG_ALL", 'I'},
    {"LS_KVVIB_ALL", 'I'},
    {"LS_POMETKA", 'I'},
    {"LS_POMETKATEXT", 'S'},
    {"LS_ESTDOLI", 'S'},
    {"LS_ESTLGOTI", 'S'},
    {"LS_ESTKWSHET", 'S'},
    {"LS_ESTDOMSHET", 'S'},
    {"LS_OPSLET", 'F'},
    {"LS_PPODS", 'F'},
    {"LS_EPDPODOLAM", 'I'},
    {"LS_ESTDOLI_ID", 'I'},
    {"LS_ESTLGOTI_ID", 'I'},
    {"LS_ESTKWSHET_ID", 'I'},
    {"LS_ESTDOMSHET_ID", 'I'},
    {"LS_ESTRUKPER", 'S'},
    {"LS_ESTRUKPER_ID", 'I'},
    {"LS_ESTSPRPER", 'S'},
    {"LS_ESTSPRPER_ID", 'I'},
    {"LS_ESTPRAVILA", 'S'},
    {"LS_ESTPRAVILA_ID", 'I'},
    {"LS_RASCHETDOLI", 'I'}
};

// The place is filled with a procedure's name. The three parameters are the account, the month
// counted from 0 and the year, in the order key3() gives them.
const char *const kLinesSql = "select * from %1(?, ?, ?)";

// The rate and quantity columns of a line, each from the result column of the
// same name. A constant table: lines are written on several threads at once.
struct QuantityColumn {
    const char *line;
    const char *result;
};
// writeLine() rounds these values to kopecks and puts them in the order of this table, between
// fixed columns. A further pair needs only a row here, provided the procedures of the five slices
// return its result column and T_KOPLATE_I has the input.
constexpr QuantityColumn kQuantityColumns[] = {
    {"KOPLATE_N_NASKOLKONACH", "N_NASKOLKONACH"},
    {"KOPLATE_NP_NASKOLKONACH", "NP_NASKOLKONACH"},
    {"KOPLATE_NP_TARIF", "NP_TARIF"},
    {"KOPLATE_NP_NGOST_NASKOLKONACH", "NP_NGOST_NASKOLKONACH"},
    {"KOPLATE_NP_NGOST_TARIF", "NP_NGOST_TARIF"},
    {"KOPLATE_NP_GOST_NASKOLKONACH", "NP_GOST_NASKOLKONACH"},
    {"KOPLATE_NP_GOST_TARIF", "NP_GOST_TARIF"},
    {"KOPLATE_L_NASKOLKONACH", "L_NASKOLKONACH"},
    {"KOPLATE_L_TARIF", "L_TARIF"},
    {"KOPLATE_LP_NASKOLKONACH", "LP_NASKOLKONACH"},
    {"KOPLATE_LP_TARIF", "LP_TARIF"},
    {"KOPLATE_LPNGOST_NASKOLKONACH", "LPNGOST_NASKOLKONACH"},
    {"KOPLATE_LPNGOST_TARIF", "LPNGOST_TARIF"},
    {"KOPLATE_LPGOST_NASKOLKONACH", "LPGOST_NASKOLKONACH"},
    {"KOPLATE_LPGOST_TARIF", "LPGOST_TARIF"},
};

} // namespace

struct RebuildAmountsDue::Impl {
    Impl(fb::Database &m, fb::Database &c, const LedgerPeriod &p)
        : main(m), charges(c), period(p), tr(&m)
    {
        // Joining the charges database to the transaction of the main one is what makes one commit
        // cover both.
        tr.addDatabase(&c);
        const char *const sql[3] = {"SAVEPOINT REBUILD_ACCOUNT", "ROLLBACK TO SAVEPOINT REBUILD_ACCOUNT",
                                    "RELEASE SAVEPOINT REBUILD_ACCOUNT ONLY"};
        // A savepoint statement acts on the database its query is attached to, so each step has
        // one query per database. The order of the texts must match the enum SavepointStep, which
        // indexes them.
        for (int i = 0; i < 3; ++i)
            for (fb::Query &q : savepoints[i])
                q.setSql(QString::fromLatin1(sql[i]));
        // The rebuild names its account in its transaction first, so that a
        // recalculation meeting its rows can say whose save it waits for
        // (see saveholders.h); nothing is written for it.
        marksDelete.setSql(QStringLiteral("EXECUTE BLOCK (LS INTEGER = ?) AS BEGIN\n"
                                          "  RDB$SET_CONTEXT('USER_TRANSACTION', '%1', :LS);\n"
                                          "  DELETE FROM T_LEDGER_CHANGED WHERE LEDGER_CHANGED_LS_ID = :LS;\n"
                                          "END")
                               .arg(kSavingAccountVariable));
        // The main database keeps one stamp per account, the charges database one per account,
        // year and month. isCurrent() relies on this difference.
        mainStamp.setSql(QStringLiteral("update or insert into T_LEDGER_BUILT (LEDGER_BUILT_LS_ID, LEDGER_BUILT_STAMP) "
                                        "values (?, ?) matching (LEDGER_BUILT_LS_ID)"));
        chargesStamp.setSql(QStringLiteral(
            "update or insert into T_LEDGER_BUILT (LEDGER_BUILT_LS_ID, LEDGER_BUILT_YEAR, LEDGER_BUILT_MONTH, "
            "LEDGER_BUILT_STAMP) values (?, ?, ?, ?) matching (LEDGER_BUILT_LS_ID, LEDGER_BUILT_YEAR, LEDGER_BUILT_MONTH)"));
    }

    // The databases and the transaction stand before the statements because members are built in
    // declaration order and the statements below take them in their initialisers.
    fb::Database &main;
    fb::Database &charges;
    LedgerPeriod period;
    fb::Transaction tr;
    // T_KOPLATE lines written by this object over its calls; payments, penalties and cards are not
    // counted.
    qint64 lines = 0;
    // True once the period's row is known to be committed in the charges database. It is set after
    // a commit only, since a rolled back transaction would take the row with it.
    bool periodListed = false;
    bool indexesChecked = false;
    void beforeFirstWrite();

    // Main database: reads.
    Select account{main, tr, QStringLiteral(
        "select T_LS.*, "
        " ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, ADRES_KVARTAL_BUKVA, "
        " ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, "
        " STREET_NAME, STREET_NPP, RAION_NAME, RAION_NPP, OKRUG_NAME, OKRUG_NPP, FORMASOBSTV_NAME, "
        // residents with a benefit that is not archived
        " (select count(distinct LGOTU_GILEC_ID) from T_LGOTU where LGOTU_NOMLS_ID = T_LS.LS_NPP "
        "   and coalesce(LGOTU_ARHIVE, 0) <> 1) as ACC_KOL_LG, "
        // the payer: the last resident in the order of the ЕПД, living before
        // archived, owners last, ... (the whole order reversed, first row)
        " (select first 1 coalesce(GILEC_NAMEF, '') || ' ' || coalesce(GILEC_NAMEI, '') || ' ' || coalesce(GILEC_NAMEO, '') "
        "   from T_GILEC where GILEC_NOMLS_ID = T_LS.LS_NPP "
        "   order by GILEC_EPD desc, GILEC_ARHIVE * -1 desc, GILEC_PRVLAD desc, GILEC_TIPPROG_ID * -1 desc, "
        "   GILEC_DATAROG desc, GILEC_NAMEF desc) as ACC_OWNER, "
        " iif(exists(select 1 from T_DOLI where DOLI_NOMLS_ID = T_LS.LS_NPP), 1, 0) as ACC_HAS_DOLI, "
        " iif(exists(select 1 from T_SPRAVKI where SPRAVKI_NOMLS_ID = T_LS.LS_NPP), 1, 0) as ACC_HAS_SPRAVKI, "
        " iif(exists(select 1 from T_NACHFULLPER where NACHFULLPER_NOMLS_ID = T_LS.LS_NPP and NACHFULLPER_STAVKIPER_ID >= 1) "
        "  or exists(select 1 from T_LGPOTERIFULLPER where LGPOTERIFULLPER_NOMLS_ID = T_LS.LS_NPP "
        "   and LGPOTERIFULLPER_STAVKIPER_ID >= 1), 1, 0) as ACC_HAS_STAVKIPER, "
        // opening balances bound to a share that is gone, and penalty accruals
        " iif(exists(select 1 from T_SALDO_IN where SALDO_IN_NOMLS_ID = T_LS.LS_NPP and SALDO_IN_DOLI_ID >= 1 "
        "   and not exists(select 1 from T_DOLI where DOLI_NPP = T_SALDO_IN.SALDO_IN_DOLI_ID)), 1, 0) as ACC_HAS_ORPHAN, "
        " iif(exists(select 1 from T_PENI_NACH where PENI_NACH_NOMLS_ID = T_LS.LS_NPP), 1, 0) as ACC_HAS_ACCRUAL "
        "from T_LS "
        " left join T_ADRES on (LS_ADRES_ID = ADRES_NPP) "
        " left join S_STREET on (ADRES_STREET_ID = STREET_NPP) "
        " left join S_FORMASOBSTV on (LS_FORMASOBSTV_ID = FORMASOBSTV_NPP) "
        " left join S_RAION on (ADRES_RAION_ID = RAION_NPP) "
        " left join S_OKRUG on (ADRES_OKRUG_ID = OKRUG_NPP) "
        "where LS_NPP = ?")};
    // The first parameter is the account, used by the count of benefit holders in the select list,
    // and the second is the share's key; the order follows the text of the statement.
    Select share{main, tr, QStringLiteral(
        "select DOLI_NPP, DOLI_CHISL, DOLI_ZNAM, DOLI_OP, DOLI_GP, DOLI_PPROG, DOLI_VPROG, DOLI_VVIB, "
        " GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, FORMASOBSTV_NAME, "
        " (select count(distinct l.LGOTU_GILEC_ID) from T_LGOTU l where l.LGOTU_NOMLS_ID = ? "
        "   and coalesce(l.LGOTU_ARHIVE, 0) <> 1 and exists(select 1 from T_GILEC g "
        "   where g.GILEC_NPP = l.LGOTU_GILEC_ID and g.GILEC_DOLI_ID = T_DOLI.DOLI_NPP)) as SHARE_KOL_LG "
        "from T_DOLI "
        " left join T_GILEC on (DOLI_GILEC_ID = GILEC_NPP) "
        " left join S_FORMASOBSTV on (DOLI_FORMASOBSTV_ID = FORMASOBSTV_NPP) "
        "where DOLI_NPP = ?")};
    // Opening balances bound to a share that no longer exists.
    Select orphanBalances{main, tr, QStringLiteral(
        "select SALDO_IN_NPP, SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, "
        " SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID from T_SALDO_IN "
        "where SALDO_IN_NOMLS_ID = ? and SALDO_IN_DOLI_ID >= 1 "
        " and not exists(select 1 from T_DOLI where DOLI_NPP = T_SALDO_IN.SALDO_IN_DOLI_ID) "
        "order by SALDO_IN_NPP")};
    Select accrual{main, tr, QStringLiteral(
        "select * from T_PENI_NACH where PENI_NACH_NOMLS_ID = ? order by PENI_NACH_NPP")};
    // The five selects from here to rates give the slices of the ledger and are read by
    // writeLines(); they must return the same line columns, as writeLine() asks each of them for
    // the same names.
    Select whole{main, tr, QString::fromLatin1(kLinesSql).arg(QStringLiteral("NACH_OPLAT_USL_ONELS"))};
    Select shares{main, tr, QString::fromLatin1(kLinesSql).arg(QStringLiteral("NACH_OPLAT_USL_ONELS_DOLI"))};
    Select outside{main, tr, QString::fromLatin1(kLinesSql).arg(QStringLiteral("NACH_OPLAT_USL_ONELS_NODOLI"))};
    Select certificates{main, tr, QString::fromLatin1(kLinesSql).arg(QStringLiteral("NACH_OPLAT_USL_ONELS_SPRAVKI"))};
    Select rates{main, tr, QString::fromLatin1(kLinesSql).arg(QStringLiteral("NACH_OPLAT_USL_ONELS_STAVKI"))};
    Select payments{main, tr, QString::fromLatin1(kLinesSql).arg(QStringLiteral("OPLAT_USL_ONELS"))};
    Select penalties{main, tr, QString::fromLatin1(kLinesSql).arg(QStringLiteral("NACH_OPLAT_PENI"))};

    // Main database: writes.
    ProcCall saldoInU{main, tr, "T_SALDO_IN_U"};
    // The closing balance and penalty rows are narrow and may go up to sixteen at a time; the
    // batches of the charges database further down are set to one row.
    RowBatch saldoOutI{main, tr, "T_SALDO_OUT", 16};
    RowBatch lgSaldoOutI{main, tr, "T_LG_SALDO_OUT", 16};
    RowBatch subsidSaldoOutI{main, tr, "T_SUBSID_SALDO_OUT", 16};
    RowBatch peniOutI{main, tr, "T_PENI_OUT", 16};
    // These deletes take the account alone, without a period: the main database holds the closing
    // balances of just one period, while the rows in the charges database are deleted by account,
    // month and year.
    ProcCall saldoOutDls{main, tr, "T_SALDO_OUT_D_LS"};
    ProcCall lgSaldoOutDls{main, tr, "T_LG_SALDO_OUT_D_LS"};
    ProcCall subsidSaldoOutDls{main, tr, "T_SUBSID_SALDO_OUT_D_LS"};
    ProcCall peniOutDls{main, tr, "T_PENI_OUT_D_LS"};

    // Charges database.
    Select periodRow{charges, tr, QStringLiteral(
        "select PERIODS_NPP from T_PERIODS where PERIODS_MONTH = ? and PERIODS_YEAR = ?")};
    ProcCall periodsI{charges, tr, "T_PERIODS_I"};
    ProcCall lsDls{charges, tr, "T_LS_DLS"};
    RowBatch lsI{charges, tr, "T_LS", 1};
    ProcCall koplateDls{charges, tr, "T_KOPLATE_DLS"};
    RowBatch koplateI{charges, tr, "T_KOPLATE", 1};
    ProcCall oplatDls{charges, tr, "T_KOPLATEOPLAT_DLS"};
    RowBatch oplatI{charges, tr, "T_KOPLATEOPLAT", 1};
    ProcCall peniDls{charges, tr, "T_PENI_DLS"};
    RowBatch peniI{charges, tr, "T_PENI", 1};
    ProcCall peniNachDls{charges, tr, "T_PENI_NACH_DLS"};
    RowBatch peniNachI{charges, tr, "T_PENI_NACH", 1};

    // The stamp of the account's rebuild (see db/main/s94_ledger_stamp.sql).
    fb::Query marksDelete{&main, &tr};
    // A batch of runBulk clears its accounts' marks in one statement when it
    // begins, and marks again the accounts a failure leaves unbuilt.
    fb::Query batchMarksDelete{&main, &tr};
    fb::Query batchMarksAgain{&main, &tr};
    // Tells rebuild() that runBulk() has already deleted the marks of its whole batch, so that the
    // account's own delete is skipped.
    bool marksCleared = false;
    void clearMarks(const QList<int> &accounts);
    void markAgain(const QList<int> &accounts);
    // A generator works outside transactions, so two rebuilds at the same time get different
    // numbers, and one that rolls back just leaves a gap.
    Select nextStamp{main, tr, QStringLiteral("select gen_id(G_LEDGER_BUILT, 1) as STAMP from rdb$database")};
    fb::Query mainStamp{&main, &tr};
    fb::Query chargesStamp{&charges, &tr};
    // A held recalculation lock counts as a change: the run may be moving
    // in a ledger of its own, read before whatever the account saw since.
    Select mainCurrent{main, tr, QStringLiteral(
        "select LEDGER_BUILT_STAMP, iif(exists(select 1 from T_LEDGER_CHANGED "
        " where LEDGER_CHANGED_LS_ID = LEDGER_BUILT_LS_ID) "
        " or exists(select 1 from T_RECALC_LOCK where LOCK_TOKEN is not null), 1, 0) as MARKED "
        "from T_LEDGER_BUILT where LEDGER_BUILT_LS_ID = ?")};
    Select chargesCurrent{charges, tr, QStringLiteral(
        "select LEDGER_BUILT_STAMP from T_LEDGER_BUILT "
        "where LEDGER_BUILT_LS_ID = ? and LEDGER_BUILT_YEAR = ? and LEDGER_BUILT_MONTH = ?")};
    void stamp();
    bool isCurrent(int accountNpp);

    // The guard of every rebuild's transaction (RecalcLock::enterRebuild):
    // announced before anything is read, taken away before the commit.
    fb::Query guardEnter{&main, &tr};
    fb::Query guardLeave{&main, &tr};
    // Must be called inside an open transaction and before the first read. The matching
    // leaveGuard() comes right before the commit; when a rebuild fails, the rollback undoes what
    // the guard wrote.
    void enterGuard() { RecalcLock::enterRebuild(guardEnter); }
    void leaveGuard() { RecalcLock::leaveRebuild(guardLeave); }

    // What every row of the account carries.
    struct Account {
        // Filled by readAccount() and read by the writing steps; it describes one account at a
        // time, so these steps make sense only after readAccount() in the same rebuild.
        int npp = 0;
        QString number, formName, owner, phone, flatLetter, address;
        QString streetName, houseLetter, korpusLetter, stroenLetter, raionName, okrugName;
        Decimal op, gp;
        qint64 kprog = 0, kvprog = 0, kvvib = 0, benefitHolders = 0, flat = 0, epdByShares = 0;
        qint64 house = 0, street = 0, houseNumber = 0, korpus = 0, stroen = 0, raion = 0, okrug = 0;
        // These flags come with the account's one select and spare the rebuild opening procedures
        // and queries for parts the account does not have.
        bool hasShares = false, hasCertificates = false, hasRateRecalcs = false;
        bool hasOrphanBalances = false, hasAccrual = false;
    } acc;

    // What a share line carries in place of the account's values.
    struct Share {
        qint64 npp = 0;
        QString numberText, formName, holder;
        Decimal op, gp;
        qint64 pprog = 0, vprog = 0, vvib = 0, benefitHolders = 0;
    };
    // Shares already read for the current account; rebuild() empties it at the start, since a
    // share may have changed since the last account or run.
    QHash<qint64, Share> shareCache;

    // Points to the outer object's callback and not to a copy, so one set after construction is
    // still seen. runBulkParallel() hands the same pointer to its workers, so the callback may
    // then run on several threads at once.
    std::function<void(int)> *beforeLine = nullptr;
    // Lines of the account being rebuilt. The callers add it to a total only after rebuild()
    // returned, so a failed account does not count.
    int runLines = 0;

    // Per account of a bulk run, on both databases.
    enum SavepointStep { Set, Undo, Release };
    fb::Query savepoints[3][2] = {{fb::Query(&main, &tr), fb::Query(&charges, &tr)},
                                  {fb::Query(&main, &tr), fb::Query(&charges, &tr)},
                                  {fb::Query(&main, &tr), fb::Query(&charges, &tr)}};

    void run(int accountNpp, bool bulk);
    void runBulk(const QList<int> &accounts, int perCommit, bool emptied = true);
    void runBulkParallel(const QList<int> &accounts, int threads, int perCommit, bool emptied = true);
    // Writes the period's T_PERIODS row unless the charges database has it.
    void listPeriod();
    void replacePeriod(const QList<int> &accounts, const std::function<void(int)> &afterAccount);
    // The steps of one account inside the open transaction; true when it
    // listed the period.
    bool rebuild(int accountNpp, bool bulk);
    void rollback();
    void savepoint(SavepointStep step);
    void resetCalls();
    // Runs `work` in one transaction of its own; a failure also drops what
    // the prepared calls still hold, so the next account starts clean.
    template <class F> auto inOwnTransaction(F &&work)
    {
        // Besides a failed statement this covers an exception from the callback or from the
        // commit. Rows left in a batch would otherwise be written under the next account.
        try {
            return fb::inTransaction(tr, std::forward<F>(work));
        } catch (...) {
            resetCalls();
            throw;
        }
    }
    // A new RowBatch must be added here: rebuild() flushes and resetCalls() clears just the
    // batches in this list, and rows of one left out would stay unwritten or pass into the next
    // account.
    std::array<RowBatch *, 9> rowBatches()
    {
        return {&saldoOutI, &lgSaldoOutI, &subsidSaldoOutI, &peniOutI, &lsI, &koplateI, &oplatI, &peniI, &peniNachI};
    }
    void readAccount(int accountNpp);
    void copyAccount();
    const Share &shareOf(qint64 doliNpp);
    QList<fb::Value> key3() const { return {acc.npp, period.month0, period.year}; }
    void closingBalance(RowBatch &proc, const Decimal &sum, qint64 uslug, qint64 uslugs, const fb::Value &doli);
    void writeLines(Select &sel, int slice, bool wholeAccount);
    void writeLine(const Select &sel, int row, qint64 doli, qint64 spravki, qint64 stavkiper, const Share *share,
                   bool wholeAccount, const Decimal &bank);
    void writePayments();
    void writePenalties();
    void writeAccrual(bool bulk);
};

namespace {
// The slice shows in three key columns of a line, in the order share, certificate, rate
// recalculation: the whole account writes 0, 0, 0, a share its key, 0, 0, the part outside the
// shares 1, 0, 0, a certificate 0, its key, 0 and a rate recalculation 0, 0, its key.
enum Slice { WholeAccount, OneShare, OutsideShares, Certificate, RateRecalc };
}

// Reads the account with its address and flags in one select and spreads it over acc. The row
// stays open in account, from which copyAccount() then takes the card, so nothing may reopen that
// select in between.
void RebuildAmountsDue::Impl::readAccount(int accountNpp)
{
    account.open({accountNpp});
    // The throw rolls back the account's work, including the marks deleted before, so an account
    // that was not found keeps them.
    if (account.count() == 0)
        throw fb::Error(QStringLiteral("Лицевой счет с кодом %1 не найден; начисления не пересчитаны").arg(accountNpp));
    const Select &a = account;
    // A fresh value, so that nothing of the account before can show through.
    acc = Account();
    acc.npp = accountNpp;
    acc.number = a.s(0, "LS_NOMLS");
    acc.formName = a.s(0, "FORMASOBSTV_NAME");
    acc.op = a.kop(0, "LS_OP");
    acc.gp = a.kop(0, "LS_GP");
    acc.kprog = a.i(0, "LS_KPROG_ALL");
    acc.kvprog = a.i(0, "LS_KVPROG_ALL");
    acc.kvvib = a.i(0, "LS_KVVIB_ALL");
    acc.flat = a.i(0, "LS_KW_CIFRA");
    acc.flatLetter = a.s(0, "LS_KW_BUKVA");
    acc.phone = a.s(0, "LS_TELEFON");
    acc.epdByShares = a.i(0, "LS_EPDPODOLAM");
    acc.house = a.i(0, "LS_ADRES_ID");
    acc.streetName = a.s(0, "STREET_NAME");
    acc.street = a.i(0, "STREET_NPP");
    acc.raionName = a.s(0, "RAION_NAME");
    acc.raion = a.i(0, "RAION_NPP");
    acc.okrugName = a.s(0, "OKRUG_NAME");
    acc.okrug = a.i(0, "OKRUG_NPP");
    acc.benefitHolders = a.i(0, "ACC_KOL_LG");
    acc.owner = a.s(0, "ACC_OWNER");
    acc.hasShares = a.i(0, "ACC_HAS_DOLI") != 0;
    acc.hasCertificates = a.i(0, "ACC_HAS_SPRAVKI") != 0;
    acc.hasRateRecalcs = a.i(0, "ACC_HAS_STAVKIPER") != 0;
    acc.hasOrphanBalances = a.i(0, "ACC_HAS_ORPHAN") != 0;
    acc.hasAccrual = a.i(0, "ACC_HAS_ACCRUAL") != 0;

    AddressParts parts;
    parts.street = acc.streetName;
    parts.domCifra = int(a.i(0, "ADRES_DOM_CIFRA"));
    parts.domBukva = a.s(0, "ADRES_DOM_BUKVA");
    parts.kvartalCifra = int(a.i(0, "ADRES_KVARTAL_CIFRA"));
    parts.kvartalBukva = a.s(0, "ADRES_KVARTAL_BUKVA");
    parts.korpusCifra = int(a.i(0, "ADRES_KORPUS_CIFRA"));
    parts.korpusBukva = a.s(0, "ADRES_KORPUS_BUKVA");
    parts.stroenCifra = int(a.i(0, "ADRES_STROEN_CIFRA"));
    parts.stroenBukva = a.s(0, "ADRES_STROEN_BUKVA");
    parts.kwCifra = int(acc.flat);
    parts.kwBukva = acc.flatLetter;
    // The text is built from the untouched parts, before the choice between block and house number
    // below, which concerns the number columns alone.
    acc.address = ledgerAddressText(parts);
    // A block number takes the place of the house number in the number columns.
    acc.houseNumber = parts.kvartalCifra != 0 ? parts.kvartalCifra : parts.domCifra;
    acc.houseLetter = !parts.kvartalBukva.isEmpty() ? parts.kvartalBukva : parts.domBukva;
    acc.korpus = parts.korpusCifra;
    acc.korpusLetter = parts.korpusBukva;
    acc.stroen = parts.stroenCifra;
    acc.stroenLetter = parts.stroenBukva;
}

// Writes the card for the period from the row readAccount() left open. For an existing card of the
// same period the caller must have deleted it first, as this only inserts.
void RebuildAmountsDue::Impl::copyAccount()
{
    for (const CopyColumn &c : kAccountCopy) {
        fb::Value v = account.v(0, c.name);
        // A NULL stays NULL and does not become 0.00.
        if (c.type == 'F' && !v.isNull())
            v = money::roundKopecks(v.toDecimal());
        lsI.put(c.name, v);
    }
    lsI.put("LS_SETTINGS_MONTH", period.month0);
    lsI.put("LS_SETTINGS_YEAR", period.year);
    lsI.put("LS_SETTINGS_NAME", period.name);
    lsI.endRow();
}

// Returns the share's values for its lines and penalties, reading each share once per account
// however many services it has. Use the reference before the next call, as an insert into the hash
// may move its values.
const RebuildAmountsDue::Impl::Share &RebuildAmountsDue::Impl::shareOf(qint64 doliNpp)
{
    auto it = shareCache.constFind(doliNpp);
    if (it != shareCache.cend())
        return *it;
    share.open({acc.npp, doliNpp});
    Share s;
    s.npp = doliNpp;
    // When the share's row is gone, the lines carry the plain account number with empty names and
    // zero quantities; this result is cached too, so the query is not repeated.
    if (share.count() > 0) {
        s.numberText = shareNumberText(acc.number, share.i(0, "DOLI_CHISL"), share.i(0, "DOLI_ZNAM"));
        s.formName = share.s(0, "FORMASOBSTV_NAME");
        s.op = share.dec(0, "DOLI_OP");
        s.gp = share.dec(0, "DOLI_GP");
        s.pprog = share.i(0, "DOLI_PPROG");
        s.vprog = share.i(0, "DOLI_VPROG");
        s.vvib = share.i(0, "DOLI_VVIB");
        s.benefitHolders = share.i(0, "SHARE_KOL_LG");
        // Without either name there is no holder to show, as when the left join finds no resident,
        // and the text stays empty.
        if (!share.v(0, "GILEC_NAMEF").isNull() || !share.v(0, "GILEC_NAMEI").isNull())
            s.holder = fullNameText(share.s(0, "GILEC_NAMEF"), share.s(0, "GILEC_NAMEI"), share.s(0, "GILEC_NAMEO"));
    } else {
        s.numberText = acc.number;
    }
    return *shareCache.insert(doliNpp, s);
}

// Puts one closing balance into the table its batch belongs to. The address of the batch decides
// the column names, and a batch that is neither the subsidy nor the benefit one gets the SALDO_OUT
// names. The callers round first, so a sum of 0.004 arrives as 0.00 and leaves no row.
void RebuildAmountsDue::Impl::closingBalance(RowBatch &proc, const Decimal &sum, qint64 uslug, qint64 uslugs,
                                             const fb::Value &doli)
{
    // A balance of nothing leaves no row.
    if (sum.isZero())
        return;
    // The subsidy table is written without a share, so doli is ignored here.
    if (&proc == &subsidSaldoOutI) {
        proc.put("SUBSID_SALDO_OUT_NOMLS_ID", acc.npp);
        proc.put("SUBSID_SALDO_OUT_USLUG_ID", uslug);
        proc.put("SUBSID_SALDO_OUT_SUMMA", sum);
        proc.put("SUBSID_SALDO_OUT_USLUGS_ID", uslugs);
    } else if (&proc == &lgSaldoOutI) {
        proc.put("LG_SALDO_OUT_NOMLS_ID", acc.npp);
        proc.put("LG_SALDO_OUT_USLUG_ID", uslug);
        proc.put("LG_SALDO_OUT_SUMMA", sum);
        proc.put("LG_SALDO_OUT_USLUGS_ID", uslugs);
        proc.put("LG_SALDO_OUT_DOLI_ID", doli);
    } else {
        proc.put("SALDO_OUT_NOMLS_ID", acc.npp);
        proc.put("SALDO_OUT_USLUG_ID", uslug);
        proc.put("SALDO_OUT_SUMMA", sum);
        proc.put("SALDO_OUT_USLUGS_ID", uslugs);
        proc.put("SALDO_OUT_DOLI_ID", doli);
    }
    proc.endRow();
}

// Writes the lines of one slice and, for the whole account and for shares, the closing balances.
// The select must be open already. Other statements run while its rows are read, which works
// because they are fetched by row number from a query of their own.
void RebuildAmountsDue::Impl::writeLines(Select &sel, int slice, bool wholeAccount)
{
    const int n = sel.count();
    QVector<BankLine> bank;
    bank.reserve(n);
    for (int r = 0; r < n; ++r)
        bank << BankLine{sel.dec(r, "USLUG_BANKPROCENT"), sel.dec(r, "SUMM_USLUG"), sel.dec(r, "BANKPROCENT_KOPLATE")};
    // The correction looks at the rows of the slice together, so it has to be done before the
    // first line is written; the result has one value per row, in the same order.
    const QVector<Decimal> bankCorrected = correctedBankPercent(bank);

    for (int r = 0; r < n; ++r) {
        const qint64 uslug = sel.i(r, "USLUG_NPP");
        const qint64 uslugs = sel.i(r, "USLUGS_ID");
        switch (slice) {
        case WholeAccount:
            // The account's closing balance comes from SUM_SALDO_OUT_LS, while the line itself
            // stores SUM_SALDO_OUT. The -1 marks a balance of the account as a whole, the same
            // value the orphaned opening balances are moved to in rebuild().
            closingBalance(saldoOutI, sel.kop(r, "SUM_SALDO_OUT_LS"), uslug, uslugs, -1);
            closingBalance(lgSaldoOutI, sel.kop(r, "SUM_LG_SALDO_OUT_SUMMA"), uslug, uslugs, -1);
            closingBalance(subsidSaldoOutI, sel.kop(r, "SUMM_SUBSID_SALDO_OUT"), uslug, uslugs, fb::Value());
            writeLine(sel, r, 0, 0, 0, nullptr, wholeAccount, bankCorrected[r]);
            break;
        case OneShare: {
            const qint64 doli = sel.i(r, "DOLI_NPP");
            // Benefit and subsidy balances are kept for the whole account only.
            closingBalance(saldoOutI, sel.kop(r, "SUM_SALDO_OUT"), uslug, uslugs, doli);
            writeLine(sel, r, doli, 0, 0, &shareOf(doli), wholeAccount, bankCorrected[r]);
            break;
        }
        // This slice and the two after it write lines only; a closing balance from them would be
        // stored besides that of the account and its shares.
        case OutsideShares:
            writeLine(sel, r, 1, 0, 0, nullptr, wholeAccount, bankCorrected[r]);
            break;
        case Certificate:
            writeLine(sel, r, 0, sel.i(r, "SPRAVKI_NPP"), 0, nullptr, wholeAccount, bankCorrected[r]);
            break;
        case RateRecalc:
            writeLine(sel, r, 0, 0, sel.i(r, "STAVKIPER_NPP"), nullptr, wholeAccount, bankCorrected[r]);
            break;
        }
    }
}

// Puts one ledger line into the batch. With sh set, number, owner, form, quantities and benefit
// holders come from the share, the rest from the account. The puts must stay the same in number
// and order on every line, which is why the choices are made on the values and not on whether a
// put happens.
void RebuildAmountsDue::Impl::writeLine(const Select &sel, int r, qint64 doli, qint64 spravki, qint64 stavkiper,
                                        const Share *sh, bool wholeAccount, const Decimal &bank)
{
    // Called before the first put with the number of lines the account has so far, 0 for the
    // first. If it throws, no half row has been started, and the rebuild of the account is undone.
    if (beforeLine && *beforeLine)
        (*beforeLine)(runLines);
    RowBatch &k = koplateI;
    // Charged amounts pass unrounded on the whole account's lines only.
    auto asReturnedOnWhole = [&](const char *col) -> fb::Value {
        // A charge of 10.126 is stored as 10.126 on the whole account's line and as 10.13 on the
        // lines of the other slices.
        return wholeAccount ? sel.dec(r, col) : sel.kop(r, col);
    };
    k.put("KOPLATE_RASPRED", 1);
    k.put("KOPLATE_RASPREDSUMMA", Decimal(0, 2));
    k.put("KOPLATE_SETTINGS_NAME", period.name);
    k.put("KOPLATE_SETTINGS_MONTH", period.month0);
    k.put("KOPLATE_SETTINGS_YEAR", period.year);
    k.put("KOPLATE_NOMLS_ID", acc.npp);
    k.put("KOPLATE_ADRES_NAME", acc.address);
    // A share line shows the number with its fraction here, while KOPLATE_LS_CODE next to it keeps
    // the plain account number, so both kinds of line can be found by the code.
    k.put("KOPLATE_LS_NOMLS", sh ? sh->numberText : acc.number);
    k.put("KOPLATE_LS_CODE", acc.number);
    k.put("KOPLATE_FORMASOBSTV_NAME", sh ? sh->formName : acc.formName);
    k.put("KOPLATE_LS_OP", sh ? sh->op : acc.op);
    k.put("KOPLATE_LS_GP", sh ? sh->gp : acc.gp);
    k.put("KOPLATE_LS_KPROG", sh ? sh->pprog : acc.kprog);
    k.put("KOPLATE_LS_KVPROG", sh ? sh->vprog : acc.kvprog);
    k.put("KOPLATE_KOL_LG", sh ? sh->benefitHolders : acc.benefitHolders);
    k.put("KOPLATE_FIOSOBSTVENNIK", sh ? sh->holder : acc.owner);
    k.put("KOPLATE_USLUG_NPP", sel.v(r, "USLUG_NPP"));
    k.put("KOPLATE_USLUG_ID", sel.v(r, "USLUG_ID"));
    k.put("KOPLATE_USLUG_NAME", sel.v(r, "USLUG_NAME"));
    k.put("KOPLATE_LGPOTERIFULL", asReturnedOnWhole("SUMMA_LGPOTERIFULL_SUMMA"));
    k.put("KOPLATE_LGPOTERIFULLPER", sel.kop(r, "SUMMA_LGPOTERIFULLPER_SUMMA"));
    k.put("KOPLATE_NACHFULL", asReturnedOnWhole("SUMMA_NACHFULL_SUMMA"));
    k.put("KOPLATE_TARIF", sel.kop(r, "NACHFULL_TARIF"));
    k.put("KOPLATE_NACHFULLPER", sel.kop(r, "SUMMA_NACHFULLPER_SUMMA"));
    k.put("KOPLATE_SALDO_IN", sel.kop(r, "SUM_SALDO_IN_SUMMA"));
    k.put("KOPLATE_SUBSID_NACH", asReturnedOnWhole("SUM_SUBSID_NACH_SUMMA"));
    k.put("KOPLATE_SUMM_USLUG", sel.kop(r, "SUMM_USLUG"));
    k.put("KOPLATE_SUM_SALDO_OUT", sel.kop(r, "SUM_SALDO_OUT"));
    k.put("KOPLATE_SUBSID_OPLAT", sel.kop(r, "SUM_SUBSID_OPLAT_SUMMA"));
    k.put("KOPLATE_OPLAT_OPLAT", sel.kop(r, "SUM_OPLAT_OPLAT_SUMMA"));
    k.put("KOPLATE_DOLG_JILOPLATE", sel.kop(r, "SUMM_DOLG_JILOPLATE"));
    k.put("KOPLATE_SUBSIDPER", sel.kop(r, "SUM_SUBSIDPER_SUMMA"));
    k.put("KOPLATE_SUBSID_SALDO_IN", sel.kop(r, "SUM_SUBSID_SALDO_IN_SUMMA"));
    k.put("KOPLATE_SUBSID_SALDO_OUT", sel.kop(r, "SUMM_SUBSID_SALDO_OUT"));
    k.put("KOPLATE_LGOPLAT", sel.kop(r, "SUMM_LGOPLAT"));
    k.put("KOPLATE_OPLAT_PEROTER", sel.dec(r, "SUMM_OPLAT_PEROTER"));
    k.put("KOPLATE_OPLAT_PERPER", sel.dec(r, "SUMM_OPLAT_PERPER"));
    k.put("KOPLATE_OPLAT_OTERPER", sel.dec(r, "SUMM_OPLAT_OTERPER"));
    k.put("KOPLATE_OPLAT_PERALL", sel.dec(r, "SUMM_OPLAT_PERALL"));
    k.put("KOPLATE_VIDNACH_ID", sel.v(r, "VIDNACH_ID"));
    k.put("KOPLATE_GOST", 0);
    k.put("KOPLATE_DOLI_ID", doli);
    k.put("KOPLATE_NFPERNGOST_SUMMA", sel.dec(r, "SUMMA_NFPERNGOST_SUMMA"));
    k.put("KOPLATE_NFPGOST_SUMMA", sel.dec(r, "SUMMA_NFPGOST_SUMMA"));
    k.put("KOPLATE_LGPFPNGOST_SUMMA", sel.dec(r, "SUMMA_LGPFPNGOST_SUMMA"));
    k.put("KOPLATE_LGPFPGOST_SUMMA", sel.dec(r, "SUMMA_LGPFPGOST_SUMMA"));
    k.put("KOPLATE_USLUGNGOST", asReturnedOnWhole("SUMM_USLUGNGOST"));
    k.put("KOPLATE_USLUGGOST", sel.dec(r, "SUMM_USLUGGOST"));
    for (const QuantityColumn &c : kQuantityColumns)
        k.put(c.line, sel.kop(r, c.result));
    k.put("KOPLATE_SPRAVKI_ID", spravki);
    k.put("KOPLATE_STAVKIPER_ID", stavkiper);
    k.put("KOPLATE_USLUGS_ID", sel.v(r, "USLUGS_ID"));
    k.put("KOPLATE_USLUGS_ID_GCJS", sel.v(r, "USLUGS_ID_GCJS"));
    k.put("KOPLATE_USLUGS_NAME", sel.v(r, "USLUGS_NAME"));
    k.put("KOPLATE_BANKPROCENT", sel.kop(r, "USLUG_BANKPROCENT"));
    k.put("KOPLATE_SALDO", sel.v(r, "USLUG_SALDO"));
    k.put("KOPLATE_DOBR", sel.v(r, "USLUG_DOBR"));
    k.put("KOPLATE_SUBSID", sel.v(r, "USLUG_SUBSID"));
    k.put("KOPLATE_BANKPROCENT_KOPLATE", bank);
    k.put("KOPLATE_BANKPROCENT_OPLAT", sel.kop(r, "BANKPROCENT_OPLAT"));
    k.put("KOPLATE_FAKTOBRASH", sel.dec(r, "FAKTOBRASH"));
    k.put("KOPLATE_KW_CIFRA", acc.flat);
    k.put("KOPLATE_KW_BUKVA", acc.flatLetter);
    k.put("KOPLATE_USLUG_NAME_EPD", sel.v(r, "USLUG_NAMEEPD"));
    k.put("KOPLATE_LG_SALDO_OUT_SUMMA", sel.kop(r, "SUM_LG_SALDO_OUT_SUMMA"));
    k.put("KOPLATE_LG_SALDO_IN_SUMMA", sel.kop(r, "SUM_LG_SALDO_IN_SUMMA"));
    k.put("KOPLATE_LG_OPLAT_SUMMA", sel.kop(r, "SUM_LG_OPLAT_SUMMA"));
    k.put("KOPLATE_LG", sel.v(r, "USLUG_LG"));
    k.put("KOPLATE_TELEFON", acc.phone);
    k.put("KOPLATE_LS_KVVIB", sh ? sh->vvib : acc.kvvib);
    k.put("KOPLATE_ADRES_NPP", acc.house);
    k.put("KOPLATE_ULICA_NAME", acc.streetName);
    k.put("KOPLATE_ULICA_NPP", acc.street);
    k.put("KOPLATE_DOM_CIFRA", acc.houseNumber);
    k.put("KOPLATE_DOM_BUKVA", acc.houseLetter);
    k.put("KOPLATE_KORPUS_CIFRA", acc.korpus);
    k.put("KOPLATE_KORPUS_BUKVA", acc.korpusLetter);
    k.put("KOPLATE_STROEN_CIFRA", acc.stroen);
    k.put("KOPLATE_STROEN_BUKVA", acc.stroenLetter);
    k.put("KOPLATE_RAION_NAME", acc.raionName);
    k.put("KOPLATE_RAION_NPP", acc.raion);
    k.put("KOPLATE_OKRUG_NAME", acc.okrugName);
    k.put("KOPLATE_OKRUG_NPP", acc.okrug);
    k.put("KOPLATE_POSTAVSHIKS_ID", sel.v(r, "POSTAVSHIKS_ID"));
    k.put("KOPLATE_POSTAVSHIKS_NAME", sel.v(r, "POSTAVSHIKS_NAME"));
    k.put("KOPLATE_USLUGS_TARIFPOST", sel.dec(r, "USLUGS_TARIFPOST"));
    k.put("KOPLATE_LS_EPDPODOLAM", acc.epdByShares);
    k.endRow();
    // Counted after the row has been accepted, so the callback sees finished lines.
    ++runLines;
}

// Writes the payments of the period, one row for each result row. Old rows must be gone already:
// rebuild() deletes them for a single account, and replacePeriod() empties the month. The owner
// and number are the account's even where a row names a share.
void RebuildAmountsDue::Impl::writePayments()
{
    payments.open(key3());
    const Select &p = payments;
    for (int r = 0; r < p.count(); ++r) {
        RowBatch &o = oplatI;
        o.put("KOPLATEOPLAT_SETTINGS_NAME", period.name);
        o.put("KOPLATEOPLAT_SETTINGS_MONTH", period.month0);
        o.put("KOPLATEOPLAT_SETTINGS_YEAR", period.year);
        o.put("KOPLATEOPLAT_NOMLS_ID", acc.npp);
        o.put("KOPLATEOPLAT_ADRES_NAME", acc.address);
        o.put("KOPLATEOPLAT_KW_CIFRA", acc.flat);
        o.put("KOPLATEOPLAT_KW_BUKVA", acc.flatLetter);
        o.put("KOPLATEOPLAT_LS_NOMLS", acc.number);
        o.put("KOPLATEOPLAT_LS_CODE", acc.number);
        o.put("KOPLATEOPLAT_FORMASOBSTV_NAME", acc.formName);
        o.put("KOPLATEOPLAT_FIOSOBSTVENNIK", acc.owner);
        o.put("KOPLATEOPLAT_USLUG_NPP", p.v(r, "USLUG_NPP"));
        o.put("KOPLATEOPLAT_USLUG_ID", p.v(r, "USLUG_ID"));
        o.put("KOPLATEOPLAT_USLUG_NAME", p.v(r, "USLUG_NAME"));
        o.put("KOPLATEOPLAT_OPLAT", p.kop(r, "SUM_OPLAT_OPLAT_SUMMA"));
        // The four PER sums are rounded to kopecks here, while writeLine() stores its columns of
        // this kind as returned.
        o.put("KOPLATEOPLAT_OPLAT_PEROTER", p.kop(r, "SUMM_OPLAT_PEROTER"));
        o.put("KOPLATEOPLAT_OPLAT_PERPER", p.kop(r, "SUMM_OPLAT_PERPER"));
        o.put("KOPLATEOPLAT_OPLAT_OTERPER", p.kop(r, "SUMM_OPLAT_OTERPER"));
        o.put("KOPLATEOPLAT_OPLAT_PERALL", p.kop(r, "SUMM_OPLAT_PERALL"));
        o.put("KOPLATEOPLAT_USLUGS_ID", p.v(r, "USLUGS_ID"));
        o.put("KOPLATEOPLAT_USLUGS_ID_GCJS", p.v(r, "USLUGS_ID_GCJS"));
        o.put("KOPLATEOPLAT_USLUGS_NAME", p.v(r, "USLUGS_NAME"));
        o.put("KOPLATEOPLAT_BANKPROCENT", p.kop(r, "BANKPROCENT_OPLAT"));
        o.put("KOPLATEOPLAT_USLUG_NAME_EPD", p.v(r, "USLUG_NAMEEPD"));
        o.put("KOPLATEOPLAT_PAY_REESTR_NPP", p.v(r, "PAY_REESTR_NPP"));
        o.put("KOPLATEOPLAT_PAY_REESTR_DATE", p.v(r, "PAY_REESTR_DATE"));
        o.put("KOPLATEOPLAT_OPLATLS_ID", p.v(r, "OPLATLS_ID"));
        const qint64 month0 = p.i(r, "OPLAT_MONTH");
        // Months are counted from 0 in the data and from 1 by the name function: month 0 of 2024
        // asks for the name of month 1 and adds 2024.
        o.put("KOPLATEOPLAT_OPLAT_NAME",
              MonthNameNominative(int(month0) + 1) + QLatin1Char(' ') + QString::number(p.i(r, "OPLAT_YEAR")));
        o.put("KOPLATEOPLAT_OPLAT_MONTH", p.v(r, "OPLAT_MONTH"));
        o.put("KOPLATEOPLAT_OPLAT_YEAR", p.v(r, "OPLAT_YEAR"));
        o.put("KOPLATEOPLAT_DOLI_ID", p.v(r, "DOLI_ID"));
        o.endRow();
    }
}

// Replaces the penalties of the account and their closing balances. It takes no bulk flag because
// the old rows are deleted in either case: replacePeriod() empties neither T_PENI nor T_PENI_OUT,
// so without these deletes a bulk rebuild would add a second set.
void RebuildAmountsDue::Impl::writePenalties()
{
    penalties.open(key3());
    peniDls.put("NOMLS_ID", acc.npp);
    peniDls.put("SETTINGS_MONTH", period.month0);
    peniDls.put("SETTINGS_YEAR", period.year);
    peniDls.exec();
    peniOutDls.put("PENI_OUT_NOMLS_ID", acc.npp);
    peniOutDls.exec();
    const Select &p = penalties;
    for (int r = 0; r < p.count(); ++r) {
        const qint64 doli = p.i(r, "PENI_DOLI_ID");
        const Decimal out = p.kop(r, "SUMM_PENI_OUT");
        // A zero closing penalty leaves no row in T_PENI_OUT, but the T_PENI row below is still
        // written, with its 0.00, since it also shows what was accrued and paid.
        if (!out.isZero()) {
            peniOutI.put("PENI_OUT_NOMLS_ID", acc.npp);
            peniOutI.put("PENI_OUT_SUMMA", out);
            peniOutI.put("PENI_OUT_DOLI_ID", p.v(r, "PENI_DOLI_ID"));
            peniOutI.put("PENI_OUT_NACHNACHTO", p.kop(r, "SUMM_PENI_NACHNACHTO"));
            peniOutI.put("PENI_OUT_NACHNACHTOPRED", p.kop(r, "SUMM_PENI_NACHNACHTOPRED"));
            peniOutI.endRow();
        }
        RowBatch &n = peniI;
        n.put("PENI_SETTINGS_NAME", period.name);
        n.put("PENI_SETTINGS_MONTH", period.month0);
        n.put("PENI_SETTINGS_YEAR", period.year);
        n.put("PENI_NOMLS_ID", acc.npp);
        n.put("PENI_ADRES_NAME", acc.address);
        n.put("PENI_LS_NOMLS", acc.number);
        n.put("PENI_LS_CODE", acc.number);
        // A key from 1 up names a share, and its holder is shown; for values such as 0 or -1 it is
        // the account's owner.
        n.put("PENI_FIOSOBSTVENNIK", doli >= 1 ? shareOf(doli).holder : acc.owner);
        n.put("PENI_KW_CIFRA", acc.flat);
        n.put("PENI_KW_BUKVA", acc.flatLetter);
        n.put("PENI_TELEFON", acc.phone);
        n.put("PENI_ADRES_NPP", acc.house);
        n.put("PENI_ULICA_NAME", acc.streetName);
        n.put("PENI_ULICA_NPP", acc.street);
        n.put("PENI_DOM_CIFRA", acc.houseNumber);
        n.put("PENI_DOM_BUKVA", acc.houseLetter);
        n.put("PENI_KORPUS_CIFRA", acc.korpus);
        n.put("PENI_KORPUS_BUKVA", acc.korpusLetter);
        n.put("PENI_STROEN_CIFRA", acc.stroen);
        n.put("PENI_STROEN_BUKVA", acc.stroenLetter);
        n.put("PENI_RAION_NAME", acc.raionName);
        n.put("PENI_RAION_NPP", acc.raion);
        n.put("PENI_OKRUG_NAME", acc.okrugName);
        n.put("PENI_OKRUG_NPP", acc.okrug);
        n.put("PENI_DOLI_ID", p.v(r, "PENI_DOLI_ID"));
        n.put("PENI_NACH", p.kop(r, "SUMM_PENI_NACH"));
        n.put("PENI_OPLAT", p.kop(r, "SUMM_PENI_OPLAT"));
        n.put("PENI_IN", p.kop(r, "SUMM_PENI_IN"));
        n.put("PENI_OUT", out);
        n.endRow();
    }
}

// Copies the penalty accrual into the charges database under the current period. The delete comes
// after the check for rows, so an account without accrual loses nothing there.
void RebuildAmountsDue::Impl::writeAccrual(bool bulk)
{
    if (!acc.hasAccrual)
        return; // the charges database keeps its earlier copy
    accrual.open({acc.npp});
    const Select &a = accrual;
    if (a.count() == 0)
        return;
    // In a bulk rebuild the caller has emptied the month already, and one delete per account would
    // cost time for nothing.
    if (!bulk) {
        peniNachDls.put("PENI_NACH_NOMLS_ID", acc.npp);
        peniNachDls.put("PENI_NACH_SETTINGS_MONTH", period.month0);
        peniNachDls.put("PENI_NACH_SETTINGS_YEAR", period.year);
        peniNachDls.exec();
    }
    for (int r = 0; r < a.count(); ++r) {
        const qint64 doli = a.i(r, "PENI_NACH_DOLI_ID");
        RowBatch &n = peniNachI;
        n.put("PENI_NACH_SETTINGS_NAME", period.name);
        n.put("PENI_NACH_SETTINGS_MONTH", period.month0);
        n.put("PENI_NACH_SETTINGS_YEAR", period.year);
        n.put("PENI_NACH_NOMLS_ID", a.v(r, "PENI_NACH_NOMLS_ID"));
        n.put("PENI_NACH_ADRES_NAME", acc.address);
        n.put("PENI_NACH_LS_NOMLS", acc.number);
        n.put("PENI_NACH_LS_CODE", acc.number);
        n.put("PENI_NACH_FIOSOBSTVENNIK", doli >= 1 ? shareOf(doli).holder : acc.owner);
        n.put("PENI_NACH_KW_CIFRA", acc.flat);
        n.put("PENI_NACH_KW_BUKVA", acc.flatLetter);
        n.put("PENI_NACH_TELEFON", acc.phone);
        n.put("PENI_NACH_ADRES_NPP", acc.house);
        n.put("PENI_NACH_ULICA_NAME", acc.streetName);
        n.put("PENI_NACH_ULICA_NPP", acc.street);
        n.put("PENI_NACH_DOM_CIFRA", acc.houseNumber);
        n.put("PENI_NACH_DOM_BUKVA", acc.houseLetter);
        n.put("PENI_NACH_KORPUS_CIFRA", acc.korpus);
        n.put("PENI_NACH_KORPUS_BUKVA", acc.korpusLetter);
        n.put("PENI_NACH_STROEN_CIFRA", acc.stroen);
        n.put("PENI_NACH_STROEN_BUKVA", acc.stroenLetter);
        n.put("PENI_NACH_RAION_NAME", acc.raionName);
        n.put("PENI_NACH_RAION_NPP", acc.raion);
        n.put("PENI_NACH_OKRUG_NAME", acc.okrugName);
        n.put("PENI_NACH_OKRUG_NPP", acc.okrug);
        // These columns have the same names in both databases and are copied as they are, without
        // rounding.
        for (const char *col : {"PENI_NACH_DOLI_ID", "PENI_NACH_SUMMA", "PENI_NACH_KOLDNZ", "PENI_NACH_STAVKAREF",
                                "PENI_NACH_NACH_IN_SUMMA", "PENI_NACH_PENI_IN_SUMMA", "PENI_NACH_NACHPRED_IN_SUMMA",
                                "PENI_NACH_DOLGFIRST", "PENI_NACH_DOLGLAST", "PENI_NACH_DAYFIRST",
                                "PENI_NACH_DAYLAST", "PENI_NACH_ZADOLJ"})
            n.put(col, a.v(r, col));
        n.endRow();
    }
}

// Writes one new number to both databases inside the rebuild's transaction. Example: March gets
// 101 on both sides; a later rebuild for April writes 102 to the main database and to the April
// row, so March still has 101 and no longer matches.
void RebuildAmountsDue::Impl::stamp()
{
    nextStamp.open({});
    const fb::Value value = nextStamp.v(0, "STAMP");
    mainStamp.setParam(0, acc.npp);
    mainStamp.setParam(1, value);
    mainStamp.exec();
    chargesStamp.setParam(0, acc.npp);
    chargesStamp.setParam(1, period.year);
    chargesStamp.setParam(2, period.month0);
    chargesStamp.setParam(3, value);
    chargesStamp.exec();
}

// True when the last rebuild of the account was for this period and nothing has marked it since. A
// missing stamp on either side, a mark or a held recalculation lock gives false, which costs a
// rebuild at worst. It reads in a transaction of its own, so the answer holds for that moment
// only.
bool RebuildAmountsDue::Impl::isCurrent(int accountNpp)
{
    return inOwnTransaction([&] {
        mainCurrent.open({accountNpp});
        if (mainCurrent.count() == 0 || mainCurrent.i(0, "MARKED") != 0)
            return false;
        chargesCurrent.open({accountNpp, period.year, period.month0});
        return chargesCurrent.count() > 0
               && chargesCurrent.i(0, "LEDGER_BUILT_STAMP") == mainCurrent.i(0, "LEDGER_BUILT_STAMP");
    });
}

// Rebuilds one account in one transaction. periodListed and lines change only after
// inOwnTransaction() has returned, that is after the commit, so a failure leaves both as they
// were.
void RebuildAmountsDue::Impl::run(int accountNpp, bool bulk)
{
    if (inOwnTransaction([&] {
            enterGuard();
            const bool listed = rebuild(accountNpp, bulk);
            leaveGuard();
            return listed;
        }))
        periodListed = true;
    lines += runLines;
}

void RebuildAmountsDue::Impl::rollback()
{
    // The connection may be gone; the server drops what it held.
    fb::rollbackQuietly(tr);
}

// Runs the step on the main database and then on the charges one. If the second fails the two
// sides no longer match, and runBulk() answers by rolling back the whole batch.
void RebuildAmountsDue::Impl::savepoint(SavepointStep step)
{
    for (fb::Query *q : {&savepoints[step][0], &savepoints[step][1]})
        q->exec();
}

// Must name every ProcCall of Impl; one left out would keep the values of a half put row and
// refuse the next account's.
void RebuildAmountsDue::Impl::resetCalls()
{
    for (ProcCall *c : {&saldoInU, &saldoOutDls, &lgSaldoOutDls, &subsidSaldoOutDls, &peniOutDls, &periodsI, &lsDls,
                        &koplateDls, &oplatDls, &peniDls, &peniNachDls})
        c->reset();
    for (RowBatch *b : rowBatches())
        b->reset();
}

namespace {

// Builds a statement with n parameter marks, so its text depends on the number of accounts.
QString listOf(const QString &head, qsizetype n, const QString &tail)
{
    return head + fb::placeholders(n) + tail;
}

void prepareFor(fb::Query &q, const QString &sql, const QList<int> &accounts)
{
    // A batch of the same size finds its statement prepared.
    if (q.sql() != sql)
        q.setSql(sql);
    for (int i = 0; i < accounts.size(); ++i)
        q.setParam(i, accounts[i]);
}

} // namespace

// Takes a batch with at least one account, which runBulk() ensures; an empty list would leave
// nothing between the brackets.
void RebuildAmountsDue::Impl::clearMarks(const QList<int> &accounts)
{
    prepareFor(batchMarksDelete,
               listOf(QStringLiteral("delete from T_LEDGER_CHANGED where LEDGER_CHANGED_LS_ID in ("), accounts.size(),
                      QStringLiteral(")")),
               accounts);
    batchMarksDelete.exec();
}

void RebuildAmountsDue::Impl::markAgain(const QList<int> &accounts)
{
    if (accounts.isEmpty())
        return;
    // The accounts are selected from T_LS and not inserted by value, so one that has been deleted
    // meanwhile gets no mark. The mark carries the number of the current transaction.
    prepareFor(batchMarksAgain,
               listOf(QStringLiteral("insert into T_LEDGER_CHANGED (LEDGER_CHANGED_LS_ID, LEDGER_CHANGED_TX) "
                                     "select LS_NPP, current_transaction from T_LS where LS_NPP in ("),
                      accounts.size(), QStringLiteral(")")),
               accounts);
    batchMarksAgain.exec();
}

// Rebuilds the accounts in transactions of perCommit accounts, with a savepoint around each. On a
// failure the accounts finished before it are kept and the error goes on to the caller; later
// accounts are not tried. With emptied set, rebuild() deletes nothing and writes no stamps, so the
// period must really be empty.
void RebuildAmountsDue::Impl::runBulk(const QList<int> &accounts, int perCommit, bool emptied)
{
    int inTransaction = 0;
    bool listedNow = false;
    QList<int> unbuilt; // the open batch's accounts not rebuilt yet
    // The guard has to be taken away inside the transaction it was announced in. periodListed
    // follows the commit for the reason given at the flag, and stays false if the commit throws.
    auto commit = [&] {
        leaveGuard();
        tr.commit();
        inTransaction = 0;
        if (listedNow)
            periodListed = true;
    };
    // Puts marksCleared back however the function is left, by return or by exception; left true, a
    // later run() would skip deleting its account's marks.
    struct Cleared {
        bool &flag;
        ~Cleared() { flag = false; }
    } cleared{marksCleared};
    try {
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            const int account = accounts[i];
            // A transaction is opened for the first account and again after each commit, and the
            // guard must be entered anew each time.
            if (!tr.inTransaction()) {
                tr.start();
                enterGuard();
            }
            // inTransaction counts the finished accounts of the open transaction, so 0 means that
            // a batch begins.
            if (!emptied && inTransaction == 0) {
                // The marks of the whole batch go before anything is read,
                // as one account's rebuild deletes its own (over an emptied
                // period they stay: the accounts keep no stamp).
                unbuilt = accounts.mid(i, perCommit);
                clearMarks(unbuilt);
                marksCleared = true;
            }
            savepoint(Set);
            try {
                // rebuild() stands first in the condition; the other way round it would be skipped
                // as soon as listedNow is true.
                listedNow = rebuild(account, emptied) || listedNow;
            } catch (...) {
                resetCalls();
                // Only this account's work is undone; the accounts before it
                // stay, the others of the batch keep a mark.
                try {
                    // The marks were deleted before the savepoint was set, so undoing to it does
                    // not bring them back. Example with accounts 1 to 5, three per commit and a
                    // failure at 4: 1 to 3 are committed, 4 is undone, and 4 and 5 are marked
                    // again and that is committed.
                    savepoint(Undo);
                    if (!emptied)
                        markAgain(unbuilt);
                    commit();
                } catch (...) {
                    // If even keeping the finished accounts fails, the whole batch goes back; its
                    // marks return with it, since their delete is undone too.
                    rollback();
                }
                // The original error is passed on, not one met while tidying up.
                throw;
            }
            // The failing account stays in the list until its rebuild has succeeded, so it is
            // among those marked again.
            if (!unbuilt.isEmpty())
                unbuilt.removeFirst();
            savepoint(Release);
            lines += runLines;
            if (++inTransaction >= perCommit)
                commit();
        }
        // Commits the last batch when it has fewer than perCommit accounts.
        if (tr.inTransaction())
            commit();
    } catch (...) {
        // Reached with an open transaction when something outside the rebuild failed, such as
        // setting a savepoint or a commit; after the handling above the transaction is normally
        // closed already.
        if (tr.inTransaction())
            rollback();
        throw;
    }
}

// Empties the period and rebuilds the given accounts in one transaction, so other connections see
// the old ledger until the commit and a failure brings it back whole. Accounts not in the list end
// up without rows for the period. No stamps are written and the marks stay.
void RebuildAmountsDue::Impl::replacePeriod(const QList<int> &accounts, const std::function<void(int)> &afterAccount)
{
    bool listedNow = false;
    qint64 written = 0;
    inOwnTransaction([&] {
        enterGuard();
        auto empty = [&](const char *proc, const char *monthParam, const char *yearParam) {
            fb::StoredProc p(&charges, &tr);
            p.setProcName(QString::fromLatin1(proc));
            p.setParam(QString::fromLatin1(monthParam), period.month0);
            p.setParam(QString::fromLatin1(yearParam), period.year);
            p.execProc();
        };
        for (const char *proc : {"T_LS_DLSA", "T_KOPLATE_DLSA", "T_KOPLATEOPLAT_D_ALLMONTH"})
            empty(proc, "SETTINGS_MONTH", "SETTINGS_YEAR");
        // This procedure names its parameters differently from the three above, hence the separate
        // call.
        empty("T_PENI_NACH_DLSA", "PENI_NACH_SETTINGS_MONTH", "PENI_NACH_SETTINGS_YEAR");
        // The closing balances too: the rebuild in bulk adds each account's
        // without deleting, and they go with the old ledger at one commit.
        for (const char *proc : {"T_SALDO_OUT_DALL", "T_LG_SALDO_OUT_DALL", "T_SUBSID_SALDO_OUT_DALL"}) {
            fb::StoredProc p(&main, &tr);
            p.setProcName(QString::fromLatin1(proc));
            p.execProc();
        }
        for (int i = 0; i < accounts.size(); ++i) {
            listedNow = rebuild(accounts[i], true) || listedNow;
            written += runLines;
            // Receives the number of accounts done, from 1. It runs inside the transaction, so an
            // exception thrown by it undoes the whole replacement.
            if (afterAccount)
                afterAccount(i + 1);
        }
        leaveGuard();
    });
    if (listedNow)
        periodListed = true;
    lines += written;
}

// Commits the period's row on its own, ahead of the accounts. It stays even if the rebuild that
// follows fails.
void RebuildAmountsDue::Impl::listPeriod()
{
    if (periodListed)
        return;
    inOwnTransaction([&] {
        periodRow.open({period.month0, period.year});
        if (periodRow.count() == 0) {
            periodsI.put("PERIODS_NAME", period.name);
            periodsI.put("PERIODS_MONTH", period.month0);
            periodsI.put("PERIODS_YEAR", period.year);
            periodsI.exec();
        }
    });
    periodListed = true;
}

// Splits the accounts among threads, each with its own connections and its own Impl, and waits for
// them. After a failure the other threads finish the batch they are in and stop; what was
// committed stays. The first error recorded is thrown again at the end.
void RebuildAmountsDue::Impl::runBulkParallel(const QList<int> &accounts, int threads, int perCommit, bool emptied)
{
    // More threads than accounts would leave some with nothing to do. An empty list gives 0 and
    // takes the plain path, which then does nothing.
    threads = int(qMin<qsizetype>(threads, accounts.size()));
    if (threads <= 1) {
        runBulk(accounts, perCommit, emptied);
        return;
    }
    // Two threads listing the period at once would both find it missing.
    listPeriod();

    // Names and parameters are copied before the threads start, so that no thread touches the
    // caller's connections.
    const QString mainName = main.databaseName(), chargesName = charges.databaseName();
    const QStringList mainParams = main.params(), chargesParams = charges.params();
    std::atomic<bool> stop{false};
    std::atomic<qint64> written{0};
    std::mutex failureLock;
    std::exception_ptr failure;

    auto work = [&](QList<int> part) {
        try {
            // Nothing of the data layer crosses threads: the connections, the
            // transaction and the prepared statements all belong to this one.
            fb::Database m(mainName), c(chargesName);
            m.setParams(mainParams);
            c.setParams(chargesParams);
            m.open();
            c.open();
            {
                // The inner block ends the life of the statements and the transaction before the
                // connections they use are closed.
                Impl w(m, c, period);
                // listPeriod() has committed the row, so the worker must neither look for it nor
                // insert it.
                w.periodListed = true;
                w.beforeLine = beforeLine;
                try {
                    // Each call gets at most one batch, so it ends with its commit and stop is
                    // looked at between transactions, not in the middle of one.
                    for (qsizetype at = 0; at < part.size() && !stop.load(); at += perCommit) {
                        w.runBulk(part.mid(at, perCommit), perCommit, emptied);
                    }
                } catch (...) {
                    // The lines of accounts finished before the failure are counted as well.
                    written += w.lines;
                    throw;
                }
                written += w.lines;
            }
            m.close();
            c.close();
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is caught here
            // and carried over. stop is set before the lock is taken, to hold the others back as
            // early as possible.
            stop = true;
            std::lock_guard<std::mutex> g(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(size_t(threads));
    const qsizetype n = accounts.size();
    for (int t = 0; t < threads; ++t) {
        // Ten accounts on three threads give the ranges 0 to 3, 3 to 6 and 6 to 10, that is 3, 3
        // and 4 accounts: each part begins where the one before ends and the last ends at n.
        const qsizetype from = n * t / threads, to = n * (t + 1) / threads;
        pool.emplace_back(work, accounts.mid(from, to - from));
    }
    // The threads use local variables of this function by reference, so it must not leave before
    // they have all ended.
    for (std::thread &th : pool)
        th.join();
    lines += written.load();
    if (failure)
        std::rethrow_exception(failure);
}

// Expects an open transaction with the guard entered, and leaves the commit to the caller. bulk
// promises that the period has been emptied: the deletes are skipped and no stamp is written, so
// rows still present would end up double. The result tells the caller to set periodListed once the
// commit has succeeded.
bool RebuildAmountsDue::Impl::rebuild(int accountNpp, bool bulk)
{
    runLines = 0;
    shareCache.clear();
    {
        // 1. The marks of changes this rebuild sees go before anything is
        // read: a change committed later keeps its mark.
        if (!bulk && !marksCleared) {
            marksDelete.setParam(0, accountNpp);
            marksDelete.exec();
        }
        // 2. The account, its owner, benefit holders and which slices it has.
        readAccount(accountNpp);
        // 3-4. Its card as of this period.
        if (!bulk) {
            lsDls.put("LS_NPP", acc.npp);
            lsDls.put("SETTINGS_MONTH", period.month0);
            lsDls.put("SETTINGS_YEAR", period.year);
            lsDls.exec();
        }
        copyAccount();
        // 7. The period is listed once.
        bool listedNow = false;
        if (!periodListed) {
            periodRow.open({period.month0, period.year});
            if (periodRow.count() == 0) {
                periodsI.put("PERIODS_NAME", period.name);
                periodsI.put("PERIODS_MONTH", period.month0);
                periodsI.put("PERIODS_YEAR", period.year);
                periodsI.exec();
            }
            // Set when the row was found as well as when it was inserted; either way it need not
            // be looked for again after the commit.
            listedNow = true;
        }
        // 8. Old lines and closing balances.
        if (!bulk) {
            koplateDls.put("NOMLS_ID", acc.npp);
            koplateDls.put("SETTINGS_MONTH", period.month0);
            koplateDls.put("SETTINGS_YEAR", period.year);
            koplateDls.exec();
            saldoOutDls.put("SALDO_OUT_NOMLS_ID", acc.npp);
            saldoOutDls.exec();
            lgSaldoOutDls.put("LG_SALDO_OUT_NOMLS_ID", acc.npp);
            lgSaldoOutDls.exec();
            subsidSaldoOutDls.put("SUBSID_SALDO_OUT_NOMLS_ID", acc.npp);
            subsidSaldoOutDls.exec();
        }
        // 9. Opening balances of a share that is gone belong to the whole
        // account; the link to a manual balance entry stays.
        if (acc.hasOrphanBalances)
            orphanBalances.open({acc.npp});
        // The row is written back whole with only the share changed, because an input of the
        // update procedure that is not put would go as NULL. This comes before the slices are
        // opened, so whatever their procedures read of the opening balances already carries the
        // -1.
        for (int r = 0; acc.hasOrphanBalances && r < orphanBalances.count(); ++r) {
            const Select &o = orphanBalances;
            saldoInU.put("SALDO_IN_NPP", o.v(r, "SALDO_IN_NPP"));
            saldoInU.put("SALDO_IN_NOMLS_ID", o.v(r, "SALDO_IN_NOMLS_ID"));
            saldoInU.put("SALDO_IN_USLUG_ID", o.v(r, "SALDO_IN_USLUG_ID"));
            saldoInU.put("SALDO_IN_SUMMA", o.v(r, "SALDO_IN_SUMMA"));
            saldoInU.put("SALDO_IN_USLUGS_ID", o.v(r, "SALDO_IN_USLUGS_ID"));
            saldoInU.put("SALDO_IN_SALDO_IN_LS_ID", o.v(r, "SALDO_IN_SALDO_IN_LS_ID"));
            saldoInU.put("SALDO_IN_DOLI_ID", -1);
            saldoInU.put("SALDO_IN_SALDOPERRUK_ID", o.v(r, "SALDO_IN_SALDOPERRUK_ID"));
            saldoInU.exec();
        }
        // 10-14. The lines per slice.
        whole.open(key3());
        writeLines(whole, WholeAccount, true);
        if (acc.hasShares) {
            shares.open(key3());
            writeLines(shares, OneShare, false);
        }
        // Opened without a flag, so it runs for an account without shares too.
        outside.open(key3());
        writeLines(outside, OutsideShares, false);
        if (acc.hasCertificates) {
            certificates.open(key3());
            writeLines(certificates, Certificate, false);
        }
        if (acc.hasRateRecalcs) {
            rates.open(key3());
            writeLines(rates, RateRecalc, false);
        }
        // 15. Payments.
        if (!bulk) {
            oplatDls.put("NOMLS_ID", acc.npp);
            oplatDls.put("SETTINGS_MONTH", period.month0);
            oplatDls.put("SETTINGS_YEAR", period.year);
            oplatDls.exec();
        }
        writePayments();
        // 16-17. Penalties and the penalty accrual.
        writePenalties();
        writeAccrual(bulk);
        // What is still gathered goes now, inside the account's own work.
        for (RowBatch *b : rowBatches())
            b->flush();
        // 18. The stamp, last: in a bulk run over an emptied period the
        // account's old stamp went with its card, and its marks stay.
        if (!bulk)
            stamp();
        return listedNow;
    }
}

// Works on the program's own connections and its current period. The period is copied, so a later
// change of it in the program does not reach this object.
RebuildAmountsDue::RebuildAmountsDue()
{
    AppContext &a = app();
    d = std::make_unique<Impl>(a.IBDatabase1, a.IBDatabaseNach,
                               LedgerPeriod{a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName});
    d->beforeLine = &beforeLine;
}

// Keeps references to the two databases, so they must outlive the object.
RebuildAmountsDue::RebuildAmountsDue(fb::Database &main, fb::Database &charges, const LedgerPeriod &period)
    : d(std::make_unique<Impl>(main, charges, period))
{
    // Impl keeps the address of this object's member, so a callback assigned later takes effect
    // without another call.
    d->beforeLine = &beforeLine;
}

// Defined here because Impl is complete only in this file, and unique_ptr needs the complete type
// to delete it.
RebuildAmountsDue::~RebuildAmountsDue() = default;

void RebuildAmountsDue::Impl::beforeFirstWrite()
{
    if (indexesChecked)
        return;
    // The flag is set before the attempt, so there is one try per object whatever comes of it. The
    // workers of runBulkParallel() do not come through here; the call is made once before they
    // start.
    indexesChecked = true;
    // Indexes a killed bulk load left off are switched on before the ledger
    // is written again.
    restoreSwitchedIndexesQuietly(main, charges);
}

// With Bulk set the account's old rows are not deleted and its marks and stamp are left alone, so
// it suits only a period emptied beforehand.
void RebuildAmountsDue::run(int AccountNpp, bool Bulk)
{
    d->beforeFirstWrite();
    d->run(AccountNpp, Bulk);
}

void RebuildAmountsDue::runBulk(const QList<int> &accounts, int accountsPerCommit, bool periodEmptied)
{
    d->beforeFirstWrite();
    // A batch size of 0 or less becomes 1, which commits after each account.
    d->runBulk(accounts, qMax(1, accountsPerCommit), periodEmptied);
}

void RebuildAmountsDue::runBulkParallel(const QList<int> &accounts, int threads, int accountsPerCommit,
                                        bool periodEmptied)
{
    d->beforeFirstWrite();
    // The lower bound of 1 matters more here: the workers step through their part by this number,
    // and a step of 0 would never end.
    d->runBulkParallel(accounts, threads, qMax(1, accountsPerCommit), periodEmptied);
}

void RebuildAmountsDue::replacePeriod(const QList<int> &accounts, const std::function<void(int)> &afterAccount)
{
    d->beforeFirstWrite();
    d->replacePeriod(accounts, afterAccount);
}

// Writes nothing, so the check of the switched indexes is not made.
bool RebuildAmountsDue::isCurrent(int AccountNpp)
{
    return d->isCurrent(AccountNpp);
}

// The reference stays good as long as this object lives.
const LedgerPeriod &RebuildAmountsDue::period() const { return d->period; }

// The total over the calls made on this object, not the count of the last one.
qint64 RebuildAmountsDue::linesWritten() const { return d->lines; }

} // namespace billing
