#include "reports/epd.h"

#include "platform/messages.h"
#include "platform/reportengine.h"
#include "platform/reportrtf.h"
#include "reports/accountreports.h"
#include "reports/frame.h"
#include "shell/appcontext.h"
#include "shell/reportlookup.h"
#include "shell/richtextwindow.h"

#include <QDir>
#include <QHash>
#include <QPair>
#include <QSet>

#include <optional>

namespace reports::epd {

namespace {

const QString kLineBand = QStringLiteral("Band1Line");
const QString kEndBand = QStringLiteral("Band1End");
// The lines in a smaller font and lower rows, for a document that would not
// fit its sheet otherwise; the head of each further sheet of one that runs on.
const QString kSmallLineBand = QStringLiteral("Band1LineSmall");
const QString kContinuationBand = QStringLiteral("Band1Cont");
// Below this a band still fits (the engine's own tolerance is far smaller;
// measured heights are sums of many rows).
constexpr double kSlack = 1e-6;

// What one run keeps: the rich texts read once, and the documents that got
// no barcode or no bank part, listed in the log window after the run.
struct Run {
    QHash<QString, QString> rich; // file -> HTML ("" when unreadable, told once)
    QStringList notes;
};
Run &run()
{
    static Run r;
    return r;
}

QString richFrom(const QString &fileName)
{
    Run &r = run();
    const auto it = r.rich.constFind(fileName);
    if (it != r.rich.constEnd())
        return *it;
    // The data folder's Report folder, else the program's (a new set of
    // databases has none of its own).
    QString path = reportTemplatePath(fileName, app().DbFolder, app().ProgramFolder);
    if (path.isEmpty())
        path = dataReportPath(fileName);
    QString error;
    const QString html = report::rtfFileToHtml(path, &error);
    if (html.isEmpty())
        msg::warning(QStringLiteral("Не удается прочитать файл \"%1\" (%2): документы печатаются без него.")
                         .arg(QDir::toNativeSeparators(path), error));
    else if (fileName == letterheadFileName())
        noteSampleLetterhead(html, path);
    r.rich.insert(fileName, html);
    return html;
}

void beforePrint(report::Report &, report::ObjectEvent &e)
{
    if (e.object.kind != report::ObjectKind::Rich)
        return;
    const AppContext &a = app();
    const QString &kind = a.ReportKind;
    if (takesMessage(kind)) {
        // The message prints only when asked; the object stays empty otherwise.
        e.text = state().options.richText ? richFrom(messageFileName()) : QString();
    } else if (isSubsidyKind(kind) &&
               e.object.name.compare(QLatin1String("RichShapka"), Qt::CaseInsensitive) == 0) {
        e.text = a.EpdHeaderKind == 1 ? richFrom(letterheadFileName()) : QString();
    }
}

// Column positions of the ledger rows, found once.
struct Columns {
    int account, share, cert, rate, month, year, period, dobr, subsid, name, service;
    int T, Q, QG, N, L, NP, LP, SN, SP, SU, SI, SO, OP, UNG, UG, BP, BK, nfPerNGost, lgpfpNGost, nfpGost, lgpfpGost;
    int metered;
    int kprog, kvprog, kvvib, kolLg, adr, nomls, fio, forma, op, gp;
    explicit Columns(const fb::Query &q)
    {
        auto c = [&q](const char *n) { return q.fieldIndex(QLatin1String(n)); };
        account = c("KOPLATE_NOMLS_ID");
        share = c("KOPLATE_DOLI_ID");
        cert = c("KOPLATE_SPRAVKI_ID");
        rate = c("KOPLATE_STAVKIPER_ID");
        month = c("KOPLATE_SETTINGS_MONTH");
        year = c("KOPLATE_SETTINGS_YEAR");
        period = c("KOPLATE_SETTINGS_NAME");
        dobr = c("KOPLATE_DOBR");
        subsid = c("KOPLATE_SUBSID");
        name = c("KOPLATE_USLUG_NAME_EPD");
        service = c("KOPLATE_USLUG_NPP");
        T = c("KOPLATE_TARIF");
        Q = c("KOPLATE_N_NASKOLKONACH");
        QG = c("KOPLATE_NP_GOST_NASKOLKONACH");
        N = c("KOPLATE_NACHFULL");
        L = c("KOPLATE_LGPOTERIFULL");
        NP = c("KOPLATE_NACHFULLPER");
        LP = c("KOPLATE_LGPOTERIFULLPER");
        SN = c("KOPLATE_SUBSID_NACH");
        SP = c("KOPLATE_SUBSIDPER");
        SU = c("KOPLATE_SUMM_USLUG");
        SI = c("KOPLATE_SALDO_IN");
        SO = c("KOPLATE_SALDO_OUT");
        OP = c("KOPLATE_OPLAT_OPLAT");
        UNG = c("KOPLATE_USLUGNGOST");
        UG = c("KOPLATE_USLUGGOST");
        BP = c("KOPLATE_BANKPROCENT");
        BK = c("KOPLATE_BANKPROCENT_KOPLATE");
        nfPerNGost = c("KOPLATE_NFPERNGOST_SUMMA");
        lgpfpNGost = c("KOPLATE_LGPFPNGOST_SUMMA");
        nfpGost = c("KOPLATE_NFPGOST_SUMMA");
        lgpfpGost = c("KOPLATE_LGPFPGOST_SUMMA");
        metered = c("KOPLATE_FAKTOBRASH");
        kprog = c("KOPLATE_LS_KPROG");
        kvprog = c("KOPLATE_LS_KVPROG");
        kvvib = c("KOPLATE_LS_KVVIB");
        kolLg = c("KOPLATE_KOL_LG");
        adr = c("KOPLATE_ADRES_NAME");
        nomls = c("KOPLATE_LS_NOMLS");
        fio = c("KOPLATE_FIOSOBSTVENNIK");
        forma = c("KOPLATE_FORMASOBSTV_NAME");
        op = c("KOPLATE_LS_OP");
        gp = c("KOPLATE_LS_GP");
    }
    EpdRow row(const QVector<fb::Value> &values) const
    {
        auto v = [&](int col) { return col < 0 ? fb::Value() : values.at(col); };
        auto d = [&](int col) { return col < 0 ? Decimal() : values.at(col).toDecimal(2); };
        EpdRow r;
        r.account = v(account).toInt();
        r.share = int(v(share).toInt());
        r.certificate = int(v(cert).toInt());
        r.rate = int(v(rate).toInt());
        r.month = int(v(month).toInt());
        r.year = int(v(year).toInt());
        r.periodName = v(period).toString();
        r.voluntary = v(dobr).toInt() == 1;
        r.subsidised = v(subsid).toInt() == 1;
        r.serviceName = v(name).toString();
        r.T = d(T), r.Q = d(Q), r.QG = d(QG), r.N = d(N), r.L = d(L), r.NP = d(NP), r.LP = d(LP);
        r.SN = d(SN), r.SP = d(SP), r.SU = d(SU), r.SI = d(SI), r.SO = d(SO), r.OP = d(OP);
        r.UNG = d(UNG), r.UG = d(UG), r.BP = d(BP), r.BK = d(BK);
        r.nfPerNGost = d(nfPerNGost), r.lgpfpNGost = d(lgpfpNGost), r.nfpGost = d(nfpGost),
        r.lgpfpGost = d(lgpfpGost);
        r.metered = d(metered);
        r.kprog = v(kprog).toInt();
        r.kvprog = v(kvprog).toInt();
        r.kvvib = v(kvvib).toInt();
        r.kolLg = v(kolLg).toInt();
        r.address = v(adr).toString();
        r.accountNumber = v(nomls).toString();
        r.owner = v(fio).toString();
        r.ownership = v(forma).toString();
        r.totalArea = d(op);
        r.livingArea = d(gp);
        return r;
    }
};

Requisites readRequisites()
{
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_ASSIST.*, "),
                         QStringLiteral(" S_STREET1.STREET_NAME as STREET_NAME, "),
                         QStringLiteral(" S_STREET2.STREET_NAME as STREET_NAME_RS, "), QStringLiteral(" BANK_NAME, "),
                         QStringLiteral(" BANK_BIK, "), QStringLiteral(" BANK_KS "), QStringLiteral(" from "),
                         QStringLiteral(" T_ASSIST "),
                         QStringLiteral(" left join S_STREET S_STREET1 on (ASSIST_STREET_ID=S_STREET1.STREET_NPP) "),
                         QStringLiteral(" left join S_STREET S_STREET2 on (ASSIST_RS_STREET_ID=S_STREET2.STREET_NPP) "),
                         QStringLiteral(" left join S_BANK on (ASSIST_BANK_ID=BANK_NPP) ")});
    q.open();
    Requisites r;
    if (!q.isEmpty()) {
        auto s = [&q](const char *n) { return q.field(QLatin1String(n)).toString(); };
        auto i = [&q](const char *n) { return int(q.field(QLatin1String(n)).toInt()); };
        r.nameRs = s("ASSIST_NAMERS");
        r.inn = s("ASSIST_INN");
        r.kbk = s("ASSIST_KBK");
        r.okato = s("ASSIST_OKATO");
        r.rs = s("ASSIST_RS");
        r.bankName = s("BANK_NAME");
        r.bankKs = s("BANK_KS");
        r.bankBik = s("BANK_BIK");
        r.streetRs = s("STREET_NAME_RS");
        r.domCifra = i("ASSIST_RS_DOM_CIFRA");
        r.domBukva = s("ASSIST_RS_DOM_BUKVA");
        r.korpusCifra = i("ASSIST_RS_KORPUS_CIFRA");
        r.korpusBukva = s("ASSIST_RS_KORPUS_BUKVA");
        r.stroenCifra = i("ASSIST_RS_STROEN_CIFRA");
        r.stroenBukva = s("ASSIST_RS_STROEN_BUKVA");
        r.telefon = s("ASSIST_RS_TELEFON");
    }
    q.transaction()->commit();
    return r;
}

void setRequisites(report::Variables &vars, const Requisites &r)
{
    vars.insert(QStringLiteral("rekvizit1"), rekvizit1(r));
    vars.insert(QStringLiteral("rekvizit2"), rekvizit2(r));
    vars.insert(QStringLiteral("adrrashgroup"), adrRashGroup(r));
    vars.insert(QStringLiteral("fiobuhg"), QString());
}

// The share key of the lines of the part of an account outside its shares.
constexpr int kOutsideShares = 1;

struct LastPayment {
    QDate date;
    Decimal sum;
};

// The last payment day and what was paid on it: of every account, and of
// every part of an account billed by shares (each share, and the part
// outside them: what was booked to no share), so that a share's bill shows
// what that share paid and never the account's payment booked elsewhere.
struct LastPayments {
    QHash<qint64, LastPayment> account;
    QHash<QPair<qint64, int>, LastPayment> parts; // (account, share; 0 = booked to no share)

    LastPayment of(const EpdRow &head) const
    {
        if (head.share < 1)
            return account.value(head.account);
        return parts.value({head.account, head.share == kOutsideShares ? 0 : head.share});
    }
};

// One grouped query for the run: the last day of each part, the account's
// last day and its sum taken from its parts.
LastPayments lastPayments(qint64 onlyAccount)
{
    fb::Query q(&app().IBDatabaseNach);
    QString where;
    if (onlyAccount > 0)
        where = QStringLiteral(" where KOPLATEOPLAT_NOMLS_ID=? ");
    q.setSql(QStringLiteral(" with o as (select KOPLATEOPLAT_NOMLS_ID as A, "
                            "   iif(coalesce(KOPLATEOPLAT_DOLI_ID, 0) >= 1, KOPLATEOPLAT_DOLI_ID, 0) as P, "
                            "   KOPLATEOPLAT_PAY_REESTR_DATE as D, KOPLATEOPLAT_OPLAT as S from T_KOPLATEOPLAT %1), "
                            " m as (select A, P, max(D) as D from o group by A, P) "
                            " select o.A, o.P, m.D, sum(o.S) from o join m on (m.A=o.A and m.P=o.P and o.D=m.D) "
                            " group by o.A, o.P, m.D ")
                 .arg(where));
    if (onlyAccount > 0)
        q.setParam(0, onlyAccount);
    q.open();
    LastPayments out;
    for (int i = 0; i < q.rowCount(); ++i) {
        const qint64 account = q.value(i, 0).toInt();
        const LastPayment part{q.value(i, 2).toDate(), q.value(i, 3).toDecimal(2)};
        out.parts.insert({account, int(q.value(i, 1).toInt())}, part);
        auto it = out.account.find(account);
        if (it == out.account.end() || it->date < part.date)
            out.account.insert(account, part);
        else if (it->date == part.date)
            it->sum += part.sum;
    }
    q.transaction()->commit();
    return out;
}

// Opens a query over one period of the charges database; `sql` carries %1
// where the filter on one account goes (`column`), which is left out when no
// account is asked for.
void openPeriodRows(fb::Query &q, const QString &sql, const char *column, int month, int year, qint64 onlyAccount)
{
    q.setSql(sql.arg(onlyAccount > 0 ? QStringLiteral(" and (%1=?) ").arg(QLatin1String(column)) : QString()));
    q.setParam(0, month);
    q.setParam(1, year);
    if (onlyAccount > 0)
        q.setParam(2, onlyAccount);
    q.open();
}

// The penalty rows of every account of the period, by share key: which of
// them a bill asks is billedPenalty's.
QHash<qint64, QList<PenaltyRow>> penalties(int month, int year, qint64 onlyAccount)
{
    fb::Query q(&app().IBDatabaseNach);
    openPeriodRows(q,
                   QStringLiteral(" select PENI_NOMLS_ID, PENI_DOLI_ID, PENI_NACH, PENI_OUT from T_PENI "
                                  " where (PENI_SETTINGS_MONTH=?) and (PENI_SETTINGS_YEAR=?) %1 "
                                  " order by PENI_NOMLS_ID, PENI_NPP "),
                   "PENI_NOMLS_ID", month, year, onlyAccount);
    QHash<qint64, QList<PenaltyRow>> out;
    const auto d = [&q](int row, int col) {
        return q.value(row, col).isNull() ? Decimal(0, 2) : q.value(row, col).toDecimal(2);
    };
    for (int i = 0; i < q.rowCount(); ++i)
        out[q.value(i, 0).toInt()] << PenaltyRow{q.value(i, 1).isNull() ? 0 : int(q.value(i, 1).toInt()), d(i, 2),
                                                 d(i, 3)};
    q.transaction()->commit();
    return out;
}

// The share keys (above 1) of every account's ledger rows of the period:
// the shares its bills of the month are split into (billedPenalty).
QHash<qint64, QSet<int>> ledgerShares(int month, int year, qint64 onlyAccount)
{
    fb::Query q(&app().IBDatabaseNach);
    openPeriodRows(q,
                   QStringLiteral(" select distinct KOPLATE_NOMLS_ID, KOPLATE_DOLI_ID from T_KOPLATE "
                                  " where (KOPLATE_SETTINGS_MONTH=?) and (KOPLATE_SETTINGS_YEAR=?) %1 "
                                  " and (KOPLATE_DOLI_ID>1) "),
                   "KOPLATE_NOMLS_ID", month, year, onlyAccount);
    QHash<qint64, QSet<int>> out;
    for (int i = 0; i < q.rowCount(); ++i)
        out[q.value(i, 0).toInt()].insert(int(q.value(i, 1).toInt()));
    q.transaction()->commit();
    return out;
}

// The certificate and rate-recalculation slices of every account and
// service of the period, added up (their rows are the whole account's, not
// split by share): what each row's bill leaves to them or takes of them
// (billedRow). One grouped read for the run.
using ServiceKey = QPair<qint64, qint64>; // account, service

QHash<ServiceKey, SliceSums> sliceSums(int month, int year, qint64 onlyAccount)
{
    fb::Query q(&app().IBDatabaseNach);
    openPeriodRows(q,
                   QStringLiteral(" select KOPLATE_NOMLS_ID, KOPLATE_USLUG_NPP, sum(KOPLATE_OPLAT_OPLAT), "
                                  " sum(KOPLATE_SALDO_OUT) from T_KOPLATE "
                                  " where (KOPLATE_SETTINGS_MONTH=?) and (KOPLATE_SETTINGS_YEAR=?) %1 "
                                  " and (coalesce(KOPLATE_DOLI_ID,0)<1) "
                                  " and (coalesce(KOPLATE_SPRAVKI_ID,0)>0 or coalesce(KOPLATE_STAVKIPER_ID,0)>0) "
                                  " group by KOPLATE_NOMLS_ID, KOPLATE_USLUG_NPP "),
                   "KOPLATE_NOMLS_ID", month, year, onlyAccount);
    QHash<ServiceKey, SliceSums> out;
    const auto d = [&q](int row, int col) {
        return q.value(row, col).isNull() ? Decimal(0, 2) : q.value(row, col).toDecimal(2);
    };
    for (int i = 0; i < q.rowCount(); ++i)
        out.insert({q.value(i, 0).toInt(), q.value(i, 1).toInt()}, {d(i, 2), d(i, 3)});
    q.transaction()->commit();
    return out;
}

QStringList switchedObjects()
{
    return voluntaryObjects() + voluntaryPenaltyObjects() + bankObjects() + QStringList{kDebtObject};
}

void setObjectsVisible(report::Report &r, const QStringList &names, bool on)
{
    for (const QString &n : names)
        if (report::TemplateObject *o = r.findObject(n))
            o->visible = on;
}

QStringList lineVariableNames(int k)
{
    QStringList out;
    for (const QString &s : lineStems())
        out << s + QLatin1Char('[') + QString::number(k) + QLatin1Char(']');
    return out;
}

// The order the documents print: house, flat, account, then the account's
// slices and services.
const char *const kLedgerOrder = "KOPLATE_ADRES_NPP,KOPLATE_KW_CIFRA,KOPLATE_KW_BUKVA,KOPLATE_NOMLS_ID,"
                                 "KOPLATE_DOLI_ID,KOPLATE_SPRAVKI_ID,KOPLATE_STAVKIPER_ID,KOPLATE_USLUG_NPP";

// The run's select: every value bound, in the order the documents print.
// The engine sorts whole rows as wide as their longest values could be
// (some 11 KB a ledger row, its names being 250 characters each): for the
// whole base that meant gigabytes of sort files, and a run that took longer
// per account the larger the office. So only the order's keys and each
// row's record key are sorted, and each row is read by its record key as
// the sorted keys come, in the same statement and snapshot.
void prepareLedgerSelect(fb::Query &q, const LedgerFilter &f)
{
    QStringList where;
    QList<fb::Value> params;
    ledgerConditions(f, where, params);
    // Every condition's value is a whole number (an account, a period, a
    // slice's key, a user): the block takes them as its inputs, in order.
    QStringList inputs;
    QString conditions = where.join(QStringLiteral(" and "));
    int next = 0;
    for (qsizetype at = conditions.indexOf(QLatin1Char('?')); at >= 0; at = conditions.indexOf(QLatin1Char('?'), at)) {
        const QString name = QStringLiteral(":P%1").arg(next++);
        conditions.replace(at, 1, name);
        at += name.size();
    }
    Q_ASSERT(next == params.size());
    for (int i = 0; i < params.size(); ++i)
        inputs << QStringLiteral("P%1 BIGINT = ?").arg(i);
    const QStringList columns = fb::columnsOf(*q.database(), q.transaction(), QStringLiteral("T_KOPLATE"));
    QStringList returns, into;
    for (const QString &c : columns) {
        returns << QStringLiteral("%1 TYPE OF COLUMN T_KOPLATE.%1").arg(c);
        into << QLatin1Char(':') + c;
    }
    QString sql = QStringLiteral("EXECUTE BLOCK ");
    if (!inputs.isEmpty())
        sql += QLatin1Char('(') + inputs.join(QStringLiteral(", ")) + QStringLiteral(") ");
    sql += QStringLiteral("RETURNS (%1) AS DECLARE K CHAR(8) CHARACTER SET OCTETS; BEGIN "
                          " FOR SELECT RDB$DB_KEY FROM T_KOPLATE WHERE %2 ORDER BY %3 INTO :K DO BEGIN "
                          "  SELECT %4 FROM T_KOPLATE WHERE RDB$DB_KEY = :K INTO %5; "
                          "  SUSPEND; "
                          " END "
                          "END")
               .arg(returns.join(QStringLiteral(", ")), conditions, QLatin1String(kLedgerOrder),
                    columns.join(QStringLiteral(", ")), into.join(QStringLiteral(", ")));
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
}

// Prints the documents of a run one due slice at a time, as the ledger
// rows come: what the whole run needs (requisites, payments, penalties) is
// read at its first row, and a slice's rows go once its document is printed.
class Printer {
public:
    Printer(report::Report &r, const LedgerFilter &f, const Requisites &requisites)
        : m_r(r), m_vars(r.variables()), m_a(app()), m_st(state()), m_kind(m_a.ReportKind), m_filter(f),
          m_requisites(requisites),
          m_subsidy(isSubsidyKind(m_kind))
    {
    }

    // One row, in the order of the ledger.
    void add(const QVector<fb::Value> &values)
    {
        if (!m_cols)
            start();
        EpdRow row = m_cols->row(values);
        ++m_st.ledgerRowsRead;
        if (!m_slice.isEmpty() && !row.sameSlice(m_slice.first())) {
            print();
            m_slice.clear();
        }
        // Every kind reads the row as its bill asks it: the account's own
        // bill without its slices, a share's with its part of them.
        const auto sl = m_slices.constFind({row.account, values.at(m_cols->service).toInt()});
        m_slice.append(billedRow(row, sl != m_slices.constEnd() ? *sl : SliceSums()));
        m_st.ledgerRowsHeldPeak = std::max(m_st.ledgerRowsHeldPeak, int(m_slice.size()));
    }

    void finish()
    {
        if (!m_slice.isEmpty())
            print();
        m_slice.clear();
    }

    // The query whose rows come (its columns are known at the first row).
    void readFrom(const fb::Query &q) { m_query = &q; }

private:
    void start()
    {
        m_cols.emplace(*m_query);
        m_vars.insert(QStringLiteral("tip_epd"), 1);
        setRequisites(m_vars, m_requisites);
        // One account asked for: its payments and penalty alone are read.
        const qint64 only = m_filter.account > 0 ? m_filter.account : -1;
        m_payments = lastPayments(only);
        m_peni = penalties(m_filter.month, m_filter.year, only);
        m_slices = sliceSums(m_filter.month, m_filter.year, only);
        m_shares = ledgerShares(m_filter.month, m_filter.year, only);
    }

    void print()
    {
        const EpdOptions &o = m_st.options;
        const EpdRow &head = m_slice.first();
        EpdDocument doc(m_kind, o, m_a.EpdBankPercent, m_st.PrevMonthSubsidyCharges);
        // The penalty of the bill's part of the account (none on a slice's).
        const BilledPenalty pen = billedPenalty(head, m_peni.value(head.account), m_shares.value(head.account));
        const bool takesPenalty = pen.any;
        if (takesPenalty)
            doc.setPenalty(pen.charged, pen.closing);
        for (const EpdRow &row : std::as_const(m_slice))
            doc.addRow(row);

        // Every document starts from nothing of the one before.
        for (int k = 1; k <= m_linesSet; ++k)
            for (const QString &v : lineVariableNames(k))
                m_vars.insert(v, QString());
        for (const QString &v : documentVariables())
            m_vars.insert(v, QString());
        setObjectsVisible(m_r, switchedObjects(), false);

        m_vars.insert(QStringLiteral("KPROG"), head.kprog);
        m_vars.insert(QStringLiteral("KVPROG"), head.kvprog);
        m_vars.insert(QStringLiteral("PROJIV"), residentsLiving(head));
        m_vars.insert(QStringLiteral("KOL_LG"), head.kolLg);
        m_vars.insert(QStringLiteral("SQU_ALL"), 0);
        m_vars.insert(QStringLiteral("SQU_JIL"), 0);
        m_vars.insert(QStringLiteral("DATE"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        m_vars.insert(QStringLiteral("adr"), head.address);
        m_vars.insert(QStringLiteral("cod"), head.accountNumber);
        m_vars.insert(QStringLiteral("fio"), head.owner);
        m_vars.insert(QStringLiteral("LS_OP"), reports::moneyText(head.totalArea));
        m_vars.insert(QStringLiteral("LS_GP"), reports::moneyText(head.livingArea));
        m_vars.insert(QStringLiteral("period"), o.ownPeriod ? o.periodName : head.periodName);
        m_vars.insert(QStringLiteral("SOBSTV"), head.ownership);
        const LastPayment lp = m_payments.of(head);
        const QMap<QString, QString> lpv = lastPaymentValues(o.summaOplati, lp.date, lp.sum);
        for (auto it = lpv.cbegin(); it != lpv.cend(); ++it)
            m_vars.insert(it.key(), it.value());

        const QList<EpdLine> &lines = doc.lines();
        report::RecordsDataSource lineRows(lineStems());
        for (int k = 0; k < lines.size(); ++k) {
            QVariantList row;
            for (const QString &s : lineStems()) {
                const QString v = lines[k].value(s);
                m_vars.insert(s + QLatin1Char('[') + QString::number(k + 1) + QLatin1Char(']'), v);
                row << v;
            }
            lineRows.append(row);
        }
        m_linesSet = std::max(m_linesSet, int(lines.size()));
        m_vars.insert(QStringLiteral("tip_epd"), doc.tipEpd());
        for (auto it = doc.values().cbegin(); it != doc.values().cend(); ++it)
            m_vars.insert(it.key(), it.value());
        // No penalty for this document (none charged to its part, or a
        // slice's bill): "Пени: 0,00", never a caption alone.
        if (!takesPenalty)
            m_vars.insert(QStringLiteral("pena"), QStringLiteral("0,00"));
        setObjectsVisible(m_r, voluntaryObjects(), doc.voluntaryShown());
        setObjectsVisible(m_r, voluntaryPenaltyObjects(), doc.voluntaryPenaltyShown());
        setObjectsVisible(m_r, bankObjects(), doc.bankShown());
        setObjectsVisible(m_r, {kDebtObject}, doc.debtShown());
        for (const QString &note : doc.notes())
            run().notes << note;

        const bool hidden = doc.hidden();
        if (!m_firstDocument && (m_subsidy || !hidden))
            m_r.newPage();
        if (m_subsidy) {
            m_r.showBand(QStringLiteral("MasterData1"));
            m_r.showBand(m_a.EpdHeaderKind == 1 ? QStringLiteral("BandShapka") : QStringLiteral("MasterData2"));
            m_firstDocument = false;
        }
        if (hidden)
            return;
        m_firstDocument = false;
        if (!doc.barcode().ok())
            run().notes << QStringLiteral("л.с. %1 (доля %2, справка %3, перерасчет по ставке %4): штрих-код не "
                                          "напечатан: %5")
                               .arg(head.accountNumber)
                               .arg(head.share)
                               .arg(head.certificate)
                               .arg(head.rate)
                               .arg(doc.barcode().reason);
        showDocument(lineRows, o.richText && !m_subsidy);
        if (o.richText && m_subsidy)
            m_r.showBand(QStringLiteral("MasterData1"));
    }

    // The document on one sheet: its lines as they are when they fit, else
    // in the smaller font and rows of the compact line band. Only a document
    // that fits neither runs on, and then every sheet starts with its head
    // (the payer, the account, the address and the barcode), so no sheet of
    // it can be told from another account's.
    void showDocument(const report::RecordsDataSource &lineRows, bool message)
    {
        const int count = lineRows.rowCount();
        const auto linesHeight = [&](const QString &band) {
            double h = 0;
            for (int k = 0; k < count; ++k) {
                m_r.setCurrentRow(&lineRows, k);
                h += m_r.bandHeight(band);
            }
            m_r.setCurrentRow(nullptr, 0);
            return h;
        };
        const double room = m_r.freeSpace() + kSlack;
        const double fixed = m_r.bandHeight(QStringLiteral("Band1")) + m_r.bandHeight(kEndBand);
        const double withMessage = message ? m_r.bandHeight(QStringLiteral("MasterData1")) : 0.0;
        const bool hasSmall = m_r.findBand(kSmallLineBand) != nullptr;
        QString lineBand = kLineBand;
        bool runsOn = false;
        const double normal = linesHeight(kLineBand);
        if (fixed + normal + withMessage > room && hasSmall) {
            const double small = linesHeight(kSmallLineBand);
            // The message gives way first: the document alone on its sheet.
            if (fixed + small + withMessage <= room || fixed + normal > room)
                lineBand = kSmallLineBand;
            runsOn = fixed + small > room && fixed + normal > room;
        } else if (!hasSmall) {
            runsOn = fixed + normal > room;
        }
        int sheet = 1;
        const auto head = [&] {
            m_vars.insert(QStringLiteral("epdsheet"), sheet);
            m_r.showBand(kContinuationBand);
        };
        const auto roomFor = [&](double h) {
            if (runsOn && h > m_r.freeSpace() + kSlack) {
                m_r.newPage();
                ++sheet;
                head();
            }
        };
        if (runsOn)
            head();
        m_r.showBand(QStringLiteral("Band1"));
        for (int k = 0; k < count; ++k) {
            m_r.setCurrentRow(&lineRows, k);
            roomFor(m_r.bandHeight(lineBand));
            m_r.showBand(lineBand);
        }
        m_r.setCurrentRow(nullptr, 0);
        roomFor(m_r.bandHeight(kEndBand));
        m_r.showBand(kEndBand);
        if (message)
            m_r.showBand(QStringLiteral("MasterData1"));
    }

    report::Report &m_r;
    report::Variables &m_vars;
    AppContext &m_a;
    EpdState &m_st;
    const QString m_kind;
    const LedgerFilter m_filter;
    const Requisites m_requisites;
    const bool m_subsidy;
    const fb::Query *m_query = nullptr;
    std::optional<Columns> m_cols;
    LastPayments m_payments;
    QHash<qint64, QList<PenaltyRow>> m_peni;
    QHash<ServiceKey, SliceSums> m_slices;
    QHash<qint64, QSet<int>> m_shares;
    QList<EpdRow> m_slice; // the rows of the slice being read
    int m_linesSet = 16; // the line variables the template may print
    bool m_firstDocument = true;
};

void build(report::Report &r)
{
    EpdState &st = state();
    run() = Run();
    st.ledgerRowsRead = 0;
    st.ledgerRowsHeldPeak = 0;

    const QString refusal = percentRefusal(app().EpdBankPercent, st.options);
    if (!refusal.isEmpty()) {
        msg::warning(refusal);
        return;
    }
    if (!st.filter)
        return;
    // Every document of this build carries the organisation's requisites:
    // without the payee's or the bank's it could not be paid, so the user
    // is asked first, told what is missing (once for a command's passes).
    const Requisites requisites = readRequisites();
    // A requisite filled wrong is no question: the documents could not be
    // paid, so none is printed until its field is mended.
    if (const QString wrong = wrongRequisitesRefusal(requisites); !wrong.isEmpty()) {
        msg::warning(wrong);
        throw KindRefused(QStringLiteral("реквизиты организации неверны"));
    }
    if (const QStringList missing = missingRequisites(requisites); !missing.isEmpty() && !st.requisitesAccepted) {
        if (!msg::askYesNo(missingRequisitesQuestion(missing)))
            throw KindRefused(QStringLiteral("реквизиты организации не заполнены"));
    }

    // One cursor over the run's rows, in a read-only transaction that sees
    // what was committed when it started.
    Printer printer(r, *st.filter, requisites);
    fb::Transaction tr(&app().IBDatabaseNach, {QStringLiteral("read"), QStringLiteral("concurrency"),
                                                QStringLiteral("nowait")});
    fb::Query q(&app().IBDatabaseNach, &tr);
    prepareLedgerSelect(q, *st.filter);
    printer.readFrom(q);
    q.openEach([&printer](const QVector<fb::Value> &row) { printer.add(row); });
    tr.commit();
    printer.finish();

    if (!run().notes.isEmpty()) {
        FormRichText *log = formRichText();
        log->clearLines();
        log->addLine(QStringLiteral("ЕПД: документы без штрих-кода или без части банка"));
        for (const QString &l : std::as_const(run().notes))
            log->addLine(l);
        log->showInFront();
        st.notesShown = true;
    }
}

} // namespace

EpdState &state()
{
    static EpdState s;
    return s;
}

void bringNotesInFront()
{
    EpdState &st = state();
    if (!st.notesShown)
        return;
    st.notesShown = false;
    FormRichText *log = formRichText();
    if (log->isVisible())
        log->showInFront();
}

void ledgerConditions(const LedgerFilter &f, QStringList &where, QList<fb::Value> &params)
{
    // The current user's list only, and by EXISTS: another user's list adds
    // no account, and an account listed twice still prints once.
    if (f.selection) {
        const selections::SqlPart in =
            selections::selectionExists(QStringLiteral("KOPLATE_NOMLS_ID"), app().CurrentUserId);
        where << QStringLiteral("(%1)").arg(in.sql.trimmed());
        params << in.params;
    }
    if (f.account >= 0) {
        where << QStringLiteral("(KOPLATE_NOMLS_ID=?)");
        params << fb::Value(f.account);
    }
    where << QStringLiteral("(KOPLATE_SETTINGS_MONTH=?)") << QStringLiteral("(KOPLATE_SETTINGS_YEAR=?)");
    params << fb::Value(f.month) << fb::Value(f.year);
    const auto slice = [&](const char *column, int filter) {
        const QString c = QLatin1String(column);
        if (filter == -2) {
            where << QStringLiteral("(%1>0)").arg(c);
        } else if (filter > 0) {
            where << QStringLiteral("(%1=?)").arg(c);
            params << fb::Value(filter);
        } else if (filter == -1) {
            where << QStringLiteral("(coalesce(%1,0)=0)").arg(c);
        }
    };
    slice("KOPLATE_DOLI_ID", f.share);
    slice("KOPLATE_SPRAVKI_ID", f.certificate);
    slice("KOPLATE_STAVKIPER_ID", f.rate);
    if (f.epdByShares == -1)
        where << QStringLiteral("(KOPLATE_LS_EPDPODOLAM is null or KOPLATE_LS_EPDPODOLAM<>1)");
    else if (f.epdByShares == -2)
        where << QStringLiteral("(KOPLATE_LS_EPDPODOLAM=1)");
}

void selectLedgerRows(const LedgerFilter &f)
{
    EpdState &st = state();
    st.ledger.reset();
    st.filter = f;
}

bool hasLedgerRows(const LedgerFilter &f)
{
    QStringList where;
    QList<fb::Value> params;
    ledgerConditions(f, where, params);
    fb::Query q(&app().IBDatabaseNach);
    q.setSql(QStringLiteral(" select first 1 1 from T_KOPLATE where ") + where.join(QStringLiteral(" and ")));
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const bool any = !q.isEmpty();
    q.transaction()->commit();
    return any;
}

fb::Query &OpenEpdLedgerRows(const LedgerFilter &f)
{
    selectLedgerRows(f);
    EpdState &st = state();
    st.ledger = std::make_unique<fb::Query>(&app().IBDatabaseNach);
    fb::Query &q = *st.ledger;
    prepareLedgerSelect(q, f);
    q.open();
    q.transaction()->commit();
    q.first();
    return q;
}

Decimal subsidyChargeBase(fb::Database &nach, qint64 account, int month, int year)
{
    fb::Query q(&nach);
    q.setSql(QStringLiteral(" select sum(coalesce(KOPLATE_NACHFULL,0)-coalesce(KOPLATE_LGPOTERIFULL,0)) "
                            " from T_KOPLATE "
                            " where KOPLATE_NOMLS_ID=? and KOPLATE_SETTINGS_MONTH=? and KOPLATE_SETTINGS_YEAR=? "
                            " and KOPLATE_SUBSID=1 "
                            " and coalesce(KOPLATE_NACHFULL,0)-coalesce(KOPLATE_LGPOTERIFULL,0)>=0 "));
    q.setParam(0, account);
    q.setParam(1, month);
    q.setParam(2, year);
    q.open();
    const Decimal s = q.isEmpty() ? Decimal() : q.field(0).toDecimal(2);
    q.transaction()->commit();
    return s;
}

QString templateFor(const QString &kind, const EpdOptions &o, bool oneAccount)
{
    if (isSubsidyKind(kind))
        return QStringLiteral("EPDSUBSID.frf");
    if (oneAccount || o.oneSheet)
        return o.peni ? QStringLiteral("epd_onels_pena.frf") : QStringLiteral("epd_onels.frf");
    return o.peni ? QStringLiteral("epd_pena.frf") : QStringLiteral("epd.frf");
}

QString messageFileName() { return QStringLiteral("сообщение для епд.rtf"); }
QString letterheadFileName() { return QStringLiteral("шапка.rtf"); }

QString dataReportPath(const QString &fileName)
{
    return QDir(app().DbFolder).filePath(QStringLiteral("Report/") + fileName);
}

QStringList bands()
{
    return {kContinuationBand, QStringLiteral("Band1"), kLineBand, kSmallLineBand, kEndBand, QStringLiteral("MasterData1")};
}

QStringList objects()
{
    return switchedObjects() + QStringList{QStringLiteral("code128")};
}

void registerEpdKinds()
{
    KindDescription k;
    k.names = kinds();
    k.templates = {QStringLiteral("epd.frf"), QStringLiteral("epd_pena.frf"), QStringLiteral("epd_onels.frf"),
                   QStringLiteral("epd_onels_pena.frf")};
    k.bands = bands();
    k.objects = objects();
    QStringList vars = documentVariables();
    vars << QStringLiteral("tip_epd") << QStringLiteral("rekvizit1") << QStringLiteral("rekvizit2")
         << QStringLiteral("adrrashgroup") << QStringLiteral("fiobuhg") << QStringLiteral("estoplat")
         << QStringLiteral("oplatname") << QStringLiteral("dateoplatname") << QStringLiteral("oplat")
         << QStringLiteral("dateoplat") << QStringLiteral("fio") << QStringLiteral("adr") << QStringLiteral("cod")
         << QStringLiteral("SOBSTV") << QStringLiteral("LS_OP") << QStringLiteral("LS_GP")
         << QStringLiteral("KPROG") << QStringLiteral("KVPROG") << QStringLiteral("PROJIV") << QStringLiteral("KOL_LG")
         << QStringLiteral("SQU_ALL") << QStringLiteral("SQU_JIL") << QStringLiteral("epdsheet");
    for (int i = 1; i <= 16; ++i)
        vars << lineVariableNames(i);
    k.variables = vars;
    k.build = build;
    k.beforePrint = beforePrint;
    // The subsidy certificates print with a template of their own.
    KindDescription certificate = k;
    certificate.names = {QStringLiteral("EPDSUBSID"), QStringLiteral("EPDSUBSIDNODOLG")};
    certificate.templates = {QStringLiteral("EPDSUBSID.frf")};
    certificate.bands << QStringLiteral("MasterData2") << QStringLiteral("BandShapka");
    certificate.objects << QStringLiteral("RichShapka");
    k.names.removeAll(QStringLiteral("EPDSUBSID"));
    k.names.removeAll(QStringLiteral("EPDSUBSIDNODOLG"));
    registerKind(k);
    registerKind(certificate);
}

} // namespace reports::epd
