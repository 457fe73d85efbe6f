#include "fbdb.h"

#include <firebird/Interface.h>
#include <QRegularExpression>
#include <cstring>

using namespace Firebird;

namespace fb {
namespace {

IMaster *master() { return fb_get_master_interface(); }

IUtil *util() { return master()->getUtilInterface(); }

QString statusText(IStatus *st)
{
    char buf[2048];
    util()->formatStatus(buf, sizeof buf, st);
    return QString::fromUtf8(buf).trimmed();
}

qint64 firstGds(IStatus *st)
{
    const intptr_t *v = st->getErrors();
    if (v && v[0] == isc_arg_gds)
        return v[1];
    return 0;
}

// Wraps a status so that a call throws our Error with the server's message.
class Status {
public:
    Status() : m_st(master()->getStatus()), m_wrap(m_st) {}
    ~Status() { m_st->dispose(); }
    ThrowStatusWrapper *operator&() { return &m_wrap; }

private:
    IStatus *m_st;
    ThrowStatusWrapper m_wrap;
};

template <typename F>
auto guarded(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const FbException &e) {
        IStatus *st = e.getStatus();
        throw Error(statusText(st), firstGds(st), int(isc_sqlcode(st->getErrors())));
    }
}

// Parses ":NAME" placeholders outside strings and comments into "?".
QString translateParams(const QString &sql, QStringList &names)
{
    QString out;
    out.reserve(sql.size());
    names.clear();
    const int n = sql.size();
    for (int i = 0; i < n; ++i) {
        QChar c = sql[i];
        if (c == '\'' || c == '"') {
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            int j = sql.indexOf('\n', i);
            if (j < 0)
                j = n;
            out += sql.mid(i, j - i);
            i = j - 1;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += sql.mid(i, j - i);
            i = j - 1;
        } else if (c == ':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == '_')) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_' || sql[j] == '$'))
                ++j;
            names << sql.mid(i + 1, j - i - 1).toUpper();
            out += '?';
            i = j - 1;
        } else if (c == '?') {
            names << QString();
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

ISC_DATE encodeDate(QDate d) { return util()->encodeDate(d.year(), d.month(), d.day()); }

QDate decodeDate(ISC_DATE v)
{
    unsigned y, m, d;
    util()->decodeDate(v, &y, &m, &d);
    return QDate(int(y), int(m), int(d));
}

ISC_TIME encodeTime(QTime t)
{
    return util()->encodeTime(t.hour(), t.minute(), t.second(), t.msec() * 10);
}

QTime decodeTime(ISC_TIME v)
{
    unsigned h, m, s, frac;
    util()->decodeTime(v, &h, &m, &s, &frac);
    return QTime(int(h), int(m), int(s), int(frac / 10));
}

int columnIndex(const QVector<Column> &cols, const QString &name)
{
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Where blobs are read from and written to.
struct BlobContext {
    IAttachment *att = nullptr;
    ITransaction *tra = nullptr;
};

QByteArray readBlob(const BlobContext &ctx, ISC_QUAD id)
{
    Status st;
    IBlob *blob = ctx.att->openBlob(&st, ctx.tra, &id, 0, nullptr);
    QByteArray out;
    char chunk[32768];
    for (;;) {
        unsigned got = 0;
        const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
        if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
            out.append(chunk, int(got));
        else
            break;
    }
    blob->close(&st);
    return out;
}

ISC_QUAD writeBlob(const BlobContext &ctx, const QByteArray &data)
{
    Status st;
    ISC_QUAD id{};
    IBlob *blob = ctx.att->createBlob(&st, ctx.tra, &id, 0, nullptr);
    for (int pos = 0; pos < data.size(); pos += 32000) {
        const int n = std::min<int>(32000, data.size() - pos);
        blob->putSegment(&st, unsigned(n), data.constData() + pos);
    }
    blob->close(&st);
    return id;
}

// Reads one value from a message buffer as the metadata describes it.
Value readValue(IMessageMetadata *meta, unsigned i, const unsigned char *buf, const BlobContext &ctx)
{
    return guarded([&]() -> Value {
        Status st;
        if (*reinterpret_cast<const short *>(buf + meta->getNullOffset(&st, i)))
            return Value();
        const unsigned char *p = buf + meta->getOffset(&st, i);
        const unsigned type = meta->getType(&st, i) & ~1u;
        const int scale = meta->getScale(&st, i);
        const unsigned len = meta->getLength(&st, i);
        auto integer = [&](qint64 v) -> Value {
            if (scale < 0)
                return Decimal(v, -scale);
            return v * pow10(scale);
        };
        switch (type) {
        case SQL_SHORT: return integer(*reinterpret_cast<const ISC_SHORT *>(p));
        case SQL_LONG: return integer(*reinterpret_cast<const ISC_LONG *>(p));
        case SQL_INT64: return integer(*reinterpret_cast<const ISC_INT64 *>(p));
        case SQL_FLOAT: return double(*reinterpret_cast<const float *>(p));
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return *reinterpret_cast<const double *>(p);
        case SQL_TEXT: {
            QString s = QString::fromUtf8(reinterpret_cast<const char *>(p), len);
            while (s.endsWith(' '))
                s.chop(1);
            return s;
        }
        case SQL_VARYING: {
            const auto l = *reinterpret_cast<const ISC_USHORT *>(p);
            return QString::fromUtf8(reinterpret_cast<const char *>(p + 2), l);
        }
        case SQL_TYPE_DATE: return decodeDate(*reinterpret_cast<const ISC_DATE *>(p));
        case SQL_TYPE_TIME: return decodeTime(*reinterpret_cast<const ISC_TIME *>(p));
        case SQL_TIMESTAMP: {
            auto ts = reinterpret_cast<const ISC_TIMESTAMP *>(p);
            return QDateTime(decodeDate(ts->timestamp_date), decodeTime(ts->timestamp_time));
        }
        case SQL_BOOLEAN: return *reinterpret_cast<const FB_BOOLEAN *>(p) != 0;
        case SQL_BLOB: {
            const QByteArray data = readBlob(ctx, *reinterpret_cast<const ISC_QUAD *>(p));
            if (meta->getSubType(&st, i) == 1)
                return QString::fromUtf8(data);
            return data;
        }
        default:
            throw Error(QStringLiteral("Неподдерживаемый тип поля %1").arg(type));
        }
    });
}

void writeNull(IMessageMetadata *meta, unsigned i, unsigned char *buf, bool isNull)
{
    Status st;
    *reinterpret_cast<short *>(buf + meta->getNullOffset(&st, i)) = isNull ? -1 : 0;
}

// Writes a value into a message buffer, converted to the declared type.
void writeValue(IMessageMetadata *meta, unsigned i, unsigned char *buf, const Value &v,
                const QString &what, const BlobContext &ctx)
{
    guarded([&] {
        Status st;
        if (v.isNull()) {
            writeNull(meta, i, buf, true);
            return;
        }
        writeNull(meta, i, buf, false);
        unsigned char *p = buf + meta->getOffset(&st, i);
        const unsigned type = meta->getType(&st, i) & ~1u;
        const int scale = meta->getScale(&st, i);
        const unsigned len = meta->getLength(&st, i);
        auto scaled = [&]() -> qint64 {
            if (scale >= 0)
                return v.toInt();
            return v.toDecimal().rescaled(-scale).units();
        };
        switch (type) {
        case SQL_SHORT: *reinterpret_cast<ISC_SHORT *>(p) = ISC_SHORT(scaled()); break;
        case SQL_LONG: *reinterpret_cast<ISC_LONG *>(p) = ISC_LONG(scaled()); break;
        case SQL_INT64: *reinterpret_cast<ISC_INT64 *>(p) = scaled(); break;
        case SQL_FLOAT: *reinterpret_cast<float *>(p) = float(v.toDouble()); break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT: *reinterpret_cast<double *>(p) = v.toDouble(); break;
        case SQL_TEXT:
        case SQL_VARYING: {
            QByteArray b = v.toString().toUtf8();
            if (unsigned(b.size()) > len)
                throw Error(QStringLiteral("Слишком длинное значение для %1: %2")
                                .arg(what, v.toString()));
            if (type == SQL_TEXT) {
                std::memset(p, ' ', len);
                std::memcpy(p, b.constData(), b.size());
            } else {
                *reinterpret_cast<ISC_USHORT *>(p) = ISC_USHORT(b.size());
                std::memcpy(p + 2, b.constData(), b.size());
            }
            break;
        }
        case SQL_TYPE_DATE: *reinterpret_cast<ISC_DATE *>(p) = encodeDate(v.toDate()); break;
        case SQL_TYPE_TIME: *reinterpret_cast<ISC_TIME *>(p) = encodeTime(v.toTime()); break;
        case SQL_TIMESTAMP: {
            QDateTime dt = v.toDateTime();
            auto ts = reinterpret_cast<ISC_TIMESTAMP *>(p);
            ts->timestamp_date = encodeDate(dt.date());
            ts->timestamp_time = encodeTime(dt.time());
            break;
        }
        case SQL_BOOLEAN: *reinterpret_cast<FB_BOOLEAN *>(p) = v.toBool() ? 1 : 0; break;
        case SQL_BLOB: {
            const auto *bytes = std::get_if<QByteArray>(&v.storage());
            *reinterpret_cast<ISC_QUAD *>(p) = writeBlob(ctx, bytes ? *bytes : v.toString().toUtf8());
            break;
        }
        default:
            throw Error(QStringLiteral("Неподдерживаемый тип параметра %1").arg(type));
        }
    });
}

// Arrays are asked for as text, so that a message buffer always holds plain values.
IMessageMetadata *plainMetadata(IMessageMetadata *meta)
{
    return guarded([&] {
        Status st;
        const unsigned n = meta->getCount(&st);
        bool change = false;
        for (unsigned i = 0; i < n; ++i) {
            unsigned t = meta->getType(&st, i) & ~1u;
            if (t == SQL_ARRAY)
                change = true;
        }
        if (!change) {
            meta->addRef();
            return meta;
        }
        IMetadataBuilder *b = meta->getBuilder(&st);
        for (unsigned i = 0; i < n; ++i) {
            unsigned t = meta->getType(&st, i) & ~1u;
            if (t == SQL_ARRAY) {
                b->setType(&st, i, SQL_VARYING + 1);
                b->setLength(&st, i, 32000);
                b->setCharSet(&st, i, 4 /* UTF8 */);
            }
        }
        IMessageMetadata *out = b->getMetadata(&st);
        b->release();
        return out;
    });
}

unsigned char *tpbFrom(const QStringList &params, QByteArray &store)
{
    store.clear();
    store.append(char(isc_tpb_version3));
    bool access = false;
    for (QString p : params) {
        p = p.trimmed().toLower();
        if (p == "read_committed") store.append(char(isc_tpb_read_committed));
        else if (p == "rec_version") store.append(char(isc_tpb_rec_version));
        else if (p == "no_rec_version") store.append(char(isc_tpb_no_rec_version));
        else if (p == "nowait") store.append(char(isc_tpb_nowait));
        else if (p == "wait") store.append(char(isc_tpb_wait));
        else if (p == "concurrency") store.append(char(isc_tpb_concurrency));
        else if (p == "consistency") store.append(char(isc_tpb_consistency));
        else if (p == "read") { store.append(char(isc_tpb_read)); access = true; }
        else if (p == "write") { store.append(char(isc_tpb_write)); access = true; }
        else if (p.startsWith("lock_timeout=")) {
            int s = p.mid(13).toInt();
            store.append(char(isc_tpb_lock_timeout));
            store.append(char(4));
            store.append(reinterpret_cast<const char *>(&s), 4);
        } else if (!p.isEmpty())
            throw Error(QStringLiteral("Неизвестный параметр транзакции: %1").arg(p));
    }
    if (!access)
        store.append(char(isc_tpb_write));
    return reinterpret_cast<unsigned char *>(store.data());
}

} // namespace

// ---------------------------------------------------------------- Error

Error::Error(const QString &message, qint64 gdsCode, int sqlCode)
    : std::runtime_error(message.toStdString()), m_message(message), m_gds(gdsCode), m_sql(sqlCode)
{
}

bool Error::isLockConflict() const
{
    return m_gds == isc_lock_conflict || m_gds == isc_update_conflict || m_gds == isc_deadlock
        || m_sql == -913 || (m_sql == -901 && m_message.contains(QLatin1String("lock"), Qt::CaseInsensitive));
}

// ---------------------------------------------------------------- Value

qint64 Value::toInt() const
{
    return std::visit([](const auto &v) -> qint64 {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, qint64>) return v;
        else if constexpr (std::is_same_v<T, Decimal>) return v.rescaled(0).units();
        else if constexpr (std::is_same_v<T, double>) return qRound64(v);
        else if constexpr (std::is_same_v<T, QString>) {
            auto d = Decimal::parse(v);
            return d ? d->rescaled(0).units() : 0;
        } else if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
        else return 0;
    }, m_v);
}

Decimal Value::toDecimal(int scaleIfInteger) const
{
    return std::visit([&](const auto &v) -> Decimal {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, qint64>) return Decimal(v, 0).rescaled(scaleIfInteger);
        else if constexpr (std::is_same_v<T, Decimal>) return v;
        else if constexpr (std::is_same_v<T, double>) return Decimal::fromDouble(v, 6);
        else if constexpr (std::is_same_v<T, QString>) {
            auto d = Decimal::parse(v);
            return d ? *d : Decimal(0, scaleIfInteger);
        } else if constexpr (std::is_same_v<T, bool>) return Decimal(v ? 1 : 0, 0);
        else return Decimal(0, scaleIfInteger);
    }, m_v);
}

double Value::toDouble() const
{
    return std::visit([](const auto &v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, qint64>) return double(v);
        else if constexpr (std::is_same_v<T, Decimal>) return v.toDouble();
        else if constexpr (std::is_same_v<T, double>) return v;
        else if constexpr (std::is_same_v<T, QString>) {
            auto d = Decimal::parse(v);
            return d ? d->toDouble() : 0.0;
        } else if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
        else return 0.0;
    }, m_v);
}

QString Value::toString() const
{
    return std::visit([](const auto &v) -> QString {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, qint64>) return QString::number(v);
        else if constexpr (std::is_same_v<T, Decimal>) return v.toString();
        else if constexpr (std::is_same_v<T, double>) return QString::number(v, 'g', 15);
        else if constexpr (std::is_same_v<T, QString>) return v;
        else if constexpr (std::is_same_v<T, QByteArray>) return QString::fromUtf8(v);
        else if constexpr (std::is_same_v<T, QDate>) return v.toString(QStringLiteral("dd.MM.yyyy"));
        else if constexpr (std::is_same_v<T, QTime>) return v.toString(QStringLiteral("HH:mm:ss"));
        else if constexpr (std::is_same_v<T, QDateTime>) return v.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        else if constexpr (std::is_same_v<T, bool>) return v ? QStringLiteral("1") : QStringLiteral("0");
        else return QString();
    }, m_v);
}

QDate Value::toDate() const
{
    if (auto d = std::get_if<QDate>(&m_v)) return *d;
    if (auto dt = std::get_if<QDateTime>(&m_v)) return dt->date();
    if (auto s = std::get_if<QString>(&m_v)) {
        QDate d = QDate::fromString(*s, QStringLiteral("dd.MM.yyyy"));
        return d.isValid() ? d : QDate::fromString(*s, Qt::ISODate);
    }
    return {};
}

QTime Value::toTime() const
{
    if (auto t = std::get_if<QTime>(&m_v)) return *t;
    if (auto dt = std::get_if<QDateTime>(&m_v)) return dt->time();
    if (auto s = std::get_if<QString>(&m_v)) return QTime::fromString(*s, Qt::ISODate);
    return {};
}

QDateTime Value::toDateTime() const
{
    if (auto dt = std::get_if<QDateTime>(&m_v)) return *dt;
    if (auto d = std::get_if<QDate>(&m_v)) return QDateTime(*d, QTime(0, 0));
    if (auto s = std::get_if<QString>(&m_v)) return QDateTime::fromString(*s, Qt::ISODate);
    return {};
}

// ---------------------------------------------------------------- Database

Database::Database(const QString &name) : m_name(name)
{
    m_params = {QStringLiteral("lc_ctype=UTF8")};
}

Database::~Database()
{
    try {
        close();
    } catch (...) {
    }
}

void Database::setDatabaseName(const QString &name)
{
    if (isOpen())
        close();
    m_name = name;
}

bool Database::isRemoteName(const QString &name)
{
    // "host:/path", "host/port:/path" or "host:C:\path"; a drive letter alone ("C:\x") is local.
    static const QRegularExpression re(QStringLiteral("^[^:/\\\\]{2,}(/[0-9]+)?:"));
    return re.match(name).hasMatch() || name.startsWith(QLatin1String("inet://"));
}

namespace {
IXpbBuilder *makeDpb(ThrowStatusWrapper *st, const QString &name, const QStringList &params,
                     bool create)
{
    IXpbBuilder *dpb = util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
    QString user, password;
    QString lcType = QStringLiteral("UTF8");
    for (const QString &p : params) {
        const int eq = p.indexOf('=');
        const QString key = p.left(eq).trimmed().toLower();
        const QString val = eq < 0 ? QString() : p.mid(eq + 1);
        if (key == "user_name") user = val;
        else if (key == "password") password = val;
        else if (key == "lc_ctype") lcType = val;
    }
    // Our data are UTF-8 throughout; an old-style WIN1251 request is served in UTF8.
    lcType = QStringLiteral("UTF8");
    if (Database::isRemoteName(name)) {
        // A server's account never comes from the code: the environment gives it.
        if (user.isEmpty()) user = qEnvironmentVariable("DOMSCHET_DB_USER", qEnvironmentVariable("ISC_USER"));
        if (password.isEmpty())
            password = qEnvironmentVariable("DOMSCHET_DB_PASSWORD", qEnvironmentVariable("ISC_PASSWORD"));
    } else if (user.isEmpty()) {
        user = QStringLiteral("SYSDBA");
    }
    if (!user.isEmpty()) dpb->insertString(st, isc_dpb_user_name, user.toUtf8().constData());
    if (!password.isEmpty()) dpb->insertString(st, isc_dpb_password, password.toUtf8().constData());
    dpb->insertString(st, isc_dpb_lc_ctype, lcType.toUtf8().constData());
    if (create) {
        dpb->insertInt(st, isc_dpb_page_size, 8192);
        dpb->insertString(st, isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(st, isc_dpb_sql_dialect, 3);
    }
    return dpb;
}
} // namespace

void Database::open()
{
    if (m_att)
        return;
    if (m_name.isEmpty())
        throw Error(QStringLiteral("Не задано имя базы данных"));
    guarded([&] {
        Status st;
        IXpbBuilder *dpb = makeDpb(&st, m_name, m_params, false);
        IProvider *prov = master()->getDispatcher();
        ++m_openCount;
        try {
            m_att = prov->attachDatabase(&st, m_name.toUtf8().constData(), dpb->getBufferLength(&st),
                                         dpb->getBuffer(&st));
        } catch (...) {
            dpb->dispose();
            prov->release();
            throw;
        }
        dpb->dispose();
        prov->release();
    });
}

void Database::close()
{
    if (!m_att)
        return;
    for (Query *q : QList<Query *>(m_prepared))
        q->releaseStatement();
    for (Transaction *t : QList<Transaction *>(m_transactions)) {
        if (t->inTransaction()) {
            try {
                t->rollback();
            } catch (...) {
            }
        }
    }
    IAttachment *att = m_att;
    m_att = nullptr;
    try {
        guarded([&] {
            Status st;
            att->detach(&st);
        });
    } catch (...) {
        att->release();
        throw;
    }
}

void Database::create(const QString &name, bool forcedWrites)
{
    guarded([&] {
        Status st;
        IXpbBuilder *dpb = makeDpb(&st, name, {}, true);
        if (!forcedWrites)
            dpb->insertInt(&st, isc_dpb_force_write, 0);
        IProvider *prov = master()->getDispatcher();
        IAttachment *att = prov->createDatabase(&st, name.toUtf8().constData(),
                                                dpb->getBufferLength(&st), dpb->getBuffer(&st));
        dpb->dispose();
        prov->release();
        att->detach(&st);
    });
}

IAttachment *Database::handle() const
{
    if (!m_att)
        throw Error(QStringLiteral("База данных не подключена: %1").arg(m_name));
    return m_att;
}

// ---------------------------------------------------------------- Transaction

QStringList Transaction::defaultParams()
{
    return {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
}

Transaction::Transaction(Database *db, const QStringList &params) : m_params(params)
{
    if (db)
        addDatabase(db);
}

Transaction::~Transaction()
{
    if (m_tra) {
        try {
            rollback();
        } catch (...) {
        }
    }
    for (Database *db : m_dbs)
        db->m_transactions.removeAll(this);
}

void Transaction::setDefaultDatabase(Database *db)
{
    if (m_dbs.value(0) == db)
        return;
    if (m_tra)
        rollback();
    for (Database *d : m_dbs)
        d->m_transactions.removeAll(this);
    m_dbs.clear();
    if (db)
        addDatabase(db);
}

void Transaction::addDatabase(Database *db)
{
    if (m_dbs.contains(db))
        return;
    m_dbs << db;
    db->m_transactions << this;
}

void Transaction::detachFrom(Database *db) { m_dbs.removeAll(db); }

void Transaction::start()
{
    if (m_tra)
        return;
    if (m_dbs.isEmpty())
        throw Error(QStringLiteral("У транзакции нет базы данных"));
    QByteArray tpb;
    unsigned char *p = tpbFrom(m_params, tpb);
    guarded([&] {
        Status st;
        if (m_dbs.size() == 1) {
            m_tra = m_dbs[0]->handle()->startTransaction(&st, tpb.size(), p);
        } else {
            IDtc *dtc = master()->getDtc();
            IDtcStart *b = dtc->startBuilder(&st);
            for (Database *db : m_dbs)
                b->addWithTpb(&st, db->handle(), tpb.size(), p);
            m_tra = b->start(&st); // disposes the builder
        }
    });
}

void Transaction::commit()
{
    if (!m_tra)
        return;
    guarded([&] {
        Status st;
        m_tra->commit(&st);
    });
    m_tra = nullptr;
}

void Transaction::rollback()
{
    if (!m_tra)
        return;
    ITransaction *t = m_tra;
    m_tra = nullptr;
    try {
        guarded([&] {
            Status st;
            t->rollback(&st);
        });
    } catch (...) {
        t->release();
        throw;
    }
}

void Transaction::commitRetaining()
{
    if (!m_tra)
        return;
    guarded([&] {
        Status st;
        m_tra->commitRetaining(&st);
    });
}

// ---------------------------------------------------------------- Query

Query::Query(Database *db, Transaction *tr) : m_db(db), m_tr(tr)
{
    if (!m_tr) {
        m_ownTr = std::make_unique<Transaction>(db);
        m_tr = m_ownTr.get();
    }
}

Query::~Query() { releaseStatement(); }

void Query::releaseStatement()
{
    if (!m_stmt)
        return;
    if (m_stmtDb)
        m_stmtDb->m_prepared.removeAll(this);
    m_stmt->release();
    m_stmt = nullptr;
    m_stmtDb = nullptr;
}

void Query::setDatabase(Database *db)
{
    releaseStatement();
    m_db = db;
    if (m_ownTr)
        m_ownTr->setDefaultDatabase(db);
}

void Query::setSql(const QString &sql)
{
    close();
    releaseStatement();
    m_sql = sql;
    if (m_paramCheck) {
        m_sentSql = translateParams(sql, m_paramNames);
    } else {
        m_sentSql = sql;
        m_paramNames.clear();
    }
    m_params = QVector<Value>(m_paramNames.size());
    m_named.clear();
}

void Query::setParam(const QString &name, const Value &v)
{
    const QString key = name.toUpper();
    if (!m_paramNames.contains(key))
        throw Error(QStringLiteral("Нет параметра %1 в запросе").arg(name));
    m_named.insert(key, v);
}

void Query::setParam(int index, const Value &v)
{
    if (index < 0 || index >= m_params.size())
        throw Error(QStringLiteral("Нет параметра номер %1 в запросе").arg(index));
    m_params[index] = v;
}

Value Query::param(const QString &name) const { return m_named.value(name.toUpper()); }

void Query::clearParams()
{
    m_params = QVector<Value>(m_paramNames.size());
    m_named.clear();
}

void Query::open() { run(true); }

void Query::exec() { run(false); }

void Query::execCommit()
{
    run(false);
    m_tr->commit();
}

void Query::close()
{
    m_open = false;
    m_rows.clear();
    m_cols.clear();
    m_pos = 0;
}

int Query::fieldIndex(const QString &name) const { return columnIndex(m_cols, name); }

Value Query::field(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("Поле %1 не найдено").arg(name));
    return field(i);
}

Value Query::field(int index) const
{
    if (m_pos >= m_rows.size())
        return Value();
    return m_rows[m_pos].value(index);
}

void Query::run(bool fetch)
{
    close();
    if (!m_db)
        throw Error(QStringLiteral("Запросу не задана база данных"));
    m_tr->startIfNeeded();
    guarded([&] {
        Status st;
        if (m_stmt && m_stmtDb != m_db)
            releaseStatement();
        if (!m_stmt) {
            QByteArray sqlText = m_sentSql.toUtf8();
            m_stmt = m_db->handle()->prepare(&st, m_tr->handle(), 0, sqlText.constData(), 3,
                                             IStatement::PREPARE_PREFETCH_METADATA);
            m_stmtDb = m_db;
            m_db->m_prepared << this;
        }
        IStatement *stmt = m_stmt;
        IMessageMetadata *inMeta = nullptr, *outMeta = nullptr, *outPlain = nullptr;
        IResultSet *rs = nullptr;
        auto cleanup = [&] {
            if (rs) rs->release();
            if (outPlain) outPlain->release();
            if (outMeta) outMeta->release();
            if (inMeta) inMeta->release();
        };
        try {
            const BlobContext blobs{m_db->handle(), m_tr->handle()};
            inMeta = stmt->getInputMetadata(&st);
            const unsigned nIn = inMeta->getCount(&st);
            QByteArray inBuf(int(inMeta->getMessageLength(&st)), '\0');
            for (unsigned i = 0; i < nIn; ++i) {
                const QString name = m_paramNames.value(int(i));
                Value v = name.isEmpty() ? m_params.value(int(i)) : m_named.value(name);
                writeValue(inMeta, i, reinterpret_cast<unsigned char *>(inBuf.data()), v,
                           name.isEmpty() ? QString::number(i + 1) : name, blobs);
            }
            outMeta = stmt->getOutputMetadata(&st);
            outPlain = plainMetadata(outMeta);
            const unsigned nOut = outPlain->getCount(&st);
            for (unsigned i = 0; i < nOut; ++i) {
                Column c;
                c.name = QString::fromUtf8(outPlain->getAlias(&st, i));
                c.relation = QString::fromUtf8(outPlain->getRelation(&st, i));
                c.sqlType = int(outPlain->getType(&st, i) & ~1u);
                c.scale = outPlain->getScale(&st, i);
                c.length = int(outPlain->getLength(&st, i));
                m_cols << c;
            }
            const unsigned type = stmt->getType(&st);
            const bool isSelect = type == isc_info_sql_stmt_select
                || type == isc_info_sql_stmt_select_for_upd;
            QByteArray outBuf(int(outPlain->getMessageLength(&st)), '\0');
            auto *ob = reinterpret_cast<unsigned char *>(outBuf.data());
            if (isSelect) {
                rs = stmt->openCursor(&st, m_tr->handle(), inMeta, inBuf.data(), outPlain, 0);
                if (fetch) {
                    while (rs->fetchNext(&st, ob) == IStatus::RESULT_OK) {
                        QVector<Value> row(static_cast<qsizetype>(nOut));
                        for (unsigned i = 0; i < nOut; ++i)
                            row[int(i)] = readValue(outPlain, i, ob, blobs);
                        m_rows << row;
                    }
                }
                rs->close(&st);
                rs = nullptr;
            } else {
                stmt->execute(&st, m_tr->handle(), inMeta, inBuf.data(), nOut ? outPlain : nullptr,
                              nOut ? ob : nullptr);
                if (nOut) {
                    QVector<Value> row(static_cast<qsizetype>(nOut));
                    for (unsigned i = 0; i < nOut; ++i)
                        row[int(i)] = readValue(outPlain, i, ob, blobs);
                    m_rows << row;
                }
                m_affected = int(stmt->getAffectedRecords(&st));
            }
        } catch (...) {
            cleanup();
            throw;
        }
        cleanup();
    });
    m_open = true;
    m_pos = 0;
}

// ---------------------------------------------------------------- StoredProc

StoredProc::StoredProc(Database *db, Transaction *tr) : m_db(db), m_tr(tr)
{
    if (!m_tr) {
        m_ownTr = std::make_unique<Transaction>(db);
        m_tr = m_ownTr.get();
    }
}

StoredProc::~StoredProc() = default;

void StoredProc::setDatabase(Database *db)
{
    m_db = db;
    if (m_ownTr)
        m_ownTr->setDefaultDatabase(db);
}

void StoredProc::setProcName(const QString &name)
{
    m_name = name.toUpper();
    m_outputs.clear();
}

void StoredProc::clearParams()
{
    m_defs.clear();
    m_values.clear();
    m_outputs.clear();
}

void StoredProc::addParam(const QString &name, ParamType type, Direction dir)
{
    const QString key = name.toUpper();
    for (auto &d : m_defs)
        if (d.name == key) {
            d.type = type;
            d.dir = dir;
            return;
        }
    m_defs.append(ParamDef{key, type, dir});
}

void StoredProc::setParam(const QString &name, const Value &v)
{
    const QString key = name.toUpper();
    bool known = false;
    for (const auto &d : m_defs)
        if (d.name == key) {
            if (d.dir == Direction::Output)
                throw Error(QStringLiteral("Параметр %1 процедуры %2 выходной").arg(name, m_name));
            known = true;
        }
    if (!known)
        m_defs.append(ParamDef{key, ParamType::String, Direction::Input});
    m_values.insert(key, v);
}

void StoredProc::clearValues() { m_values.clear(); }

void StoredProc::execProc()
{
    if (!m_db)
        throw Error(QStringLiteral("Процедуре не задана база данных"));
    if (m_name.isEmpty())
        throw Error(QStringLiteral("Не задано имя процедуры"));
    if (!m_call || m_callFor != m_name || m_call->database() != m_db || m_callOpenCount != m_db->openCount()) {
        m_call.reset();
        // The server's declared input order decides the positions.
        Query meta(m_db, m_tr);
        meta.setSql(QStringLiteral(
            "select trim(rdb$parameter_name) from rdb$procedure_parameters "
            "where rdb$procedure_name = :P and rdb$parameter_type = 0 and rdb$package_name is null "
            "order by rdb$parameter_number"));
        meta.setParam(QStringLiteral("P"), m_name);
        meta.open();
        if (meta.isEmpty()) {
            Query exists(m_db, m_tr);
            exists.setSql(QStringLiteral("select 1 from rdb$procedures where rdb$procedure_name = :P"));
            exists.setParam(QStringLiteral("P"), m_name);
            exists.open();
            if (exists.isEmpty())
                throw Error(QStringLiteral("Процедура %1 не найдена в базе данных").arg(m_name));
        }
        m_inputs.clear();
        for (meta.first(); !meta.eof(); meta.next())
            m_inputs << meta.field(0).toString();
        QStringList marks;
        for (int i = 0; i < m_inputs.size(); ++i)
            marks << QStringLiteral("?");
        auto call = std::make_unique<Query>(m_db, m_tr);
        call->setSql(QStringLiteral("execute procedure %1%2")
                         .arg(m_name, m_inputs.isEmpty() ? QString() : '(' + marks.join(',') + ')'));
        m_call = std::move(call);
        m_callFor = m_name;
        m_callOpenCount = m_db->openCount();
    }
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (!m_inputs.contains(it.key()))
            throw Error(QStringLiteral("У процедуры %1 нет параметра %2").arg(m_name, it.key()));
    for (int i = 0; i < m_inputs.size(); ++i)
        m_call->setParam(i, m_values.value(m_inputs[i]));
    m_call->exec();
    m_outputs.clear();
    if (!m_call->isEmpty())
        for (int i = 0; i < m_call->columns().size(); ++i)
            m_outputs.insert(m_call->columns()[i].name.toUpper(), m_call->field(i));
}

void StoredProc::execCommit()
{
    execProc();
    m_tr->commit();
}

Value StoredProc::output(const QString &name) const { return m_outputs.value(name.toUpper()); }

// ---------------------------------------------------------------- QueryModel

void QueryModel::load(const Query &q)
{
    beginResetModel();
    m_cols = q.columns();
    m_rows = q.rows();
    endResetModel();
}

void QueryModel::setHeader(const QString &field, const QString &caption)
{
    m_headers.insert(field.toUpper(), caption);
    const int i = fieldIndex(field);
    if (i >= 0)
        emit headerDataChanged(Qt::Horizontal, i, i);
}

void QueryModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int QueryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows.size(); }

int QueryModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_cols.size(); }

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Value &v = m_rows[index.row()][index.column()];
    if (role == Qt::DisplayRole) {
        if (auto d = std::get_if<Decimal>(&v.storage()))
            return d->toStringComma();
        return v.toString();
    }
    if (role == Qt::TextAlignmentRole) {
        const auto &s = v.storage();
        if (std::holds_alternative<qint64>(s) || std::holds_alternative<Decimal>(s)
            || std::holds_alternative<double>(s))
            return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_cols.size())
        return {};
    return m_headers.value(m_cols[section].name.toUpper(), m_cols[section].name);
}

int QueryModel::fieldIndex(const QString &name) const { return columnIndex(m_cols, name); }

Value QueryModel::value(int row, const QString &field) const
{
    const int c = fieldIndex(field);
    if (c < 0 || row < 0 || row >= m_rows.size())
        return Value();
    return m_rows[row][c];
}

int QueryModel::findRow(const QString &field, const Value &key) const
{
    const int c = fieldIndex(field);
    if (c < 0)
        return -1;
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r][c].toString() == key.toString())
            return r;
    return -1;
}

// ---------------------------------------------------------------- helpers

void execute(Database &db, const QString &sql, const QList<Value> &params)
{
    Query q(&db);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    try {
        q.execCommit();
    } catch (...) {
        q.transaction()->rollback();
        throw;
    }
}

void executeDdl(Database &db, const QString &sql)
{
    Query q(&db);
    q.setParamCheck(false);
    q.setSql(sql);
    try {
        q.execCommit();
    } catch (...) {
        q.transaction()->rollback();
        throw;
    }
}

} // namespace fb
