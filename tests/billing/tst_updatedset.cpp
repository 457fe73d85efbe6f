// An office's set of the oldest supported version, worked with by that
// version's own procedures (its month calculated and closed, so that its
// archive is of that version), then brought up to date: the commands of
// today's program give on it, to the kopeck, what they give on a set made
// today with the same office. Before the update they do not (the fixes of
// db/ had not reached it): an away benefit holder still got his benefit.
#include "billing/monthchange.h"
#include "housing/meterimport.h"
#include "payments/paymentstore.h"
#include "billing/raterecalc.h"
#include "billing/raterecalcwindows.h"
#include "billing/rebuildamountsdue.h"
#include "billing/recalcrun.h"
#include "certificates/allcertificates.h"
#include "certificates/certificaterun.h"
#include "dbtest.h"
#include "oldschema.h"
#include "platform/fbdb.h"
#include "platform/reportprepared.h"
#include "program/registerall.h"
#include "reports/epd.h"
#include "reports/frame.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"
#include "platform/schema.h"
#include "platform/schemaupdate.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// March 2010, one house, services ТО (area, social norm), heating (area) and
// cold water (persons; account 102 by its flat meter); account 101 has a
// benefit holder who is away (his row says so) and a present one; balances
// brought in; statements valid on every supported version.
const char *const kOffice[] = {
    "update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 2, GLOBAL_SETTINGS_YEAR = 2010, GLOBAL_SETTINGS_KOLDNEY = 31, "
    "GLOBAL_SETTINGS_NAME = 'март 2010'",
    "insert into T_ADRES (ADRES_NPP, ADRES_DOM_CIFRA) values (1, 1)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) values (1, 2, 'ТО', -1, 1, 0)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) values (2, 3, 'Отопление', -1, 1, 0)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) values (3, 4, 'ХВС', -1, 1, 0)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_NAME_SHORT, USLUGS_USLUG_ID) values (11, 'ТО', 'Содержание', 1)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (12, 'Отопление', 2)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (13, 'ХВС', 3)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT) "
    "values (1, 1, 1, 1, 1)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT) "
    "values (2, 1, 1, 0, 3)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT) "
    "values (3, 2, 1, 0, 4)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 14.37, 1, 1)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (2, 19.84, 1, 1)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 17.52, 2, 1)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 21.60, 3, 1)",
    "insert into T_NORMPOTR (NORMPOTR_ID, NORMPOTR_TARIF, NORMPOTR_USLUG_ID, NORMPOTR_VISIBLE) values (1, 6.935, 3, 1)",
    "insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_KPROG, LS_KPROG_ALL) values (101, 101, 1, 1, 54.3, 3, 3)",
    "insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_KPROG, LS_KPROG_ALL) values (102, 102, 1, 2, 47.8, 2, 2)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 1, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 2, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 3, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (102, 1, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (102, 2, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (102, 3, 2)",
    "insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID, "
    " SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (1, 102, 3, 2, 112.4, 127.65)",
    "insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_TIPPROG_ID, GILEC_PRVLAD) values (501, 101, 0, 1)",
    "insert into S_LG (LG_NPP, LG_NAZVLG, LG_TEHOB_PLOSHAD_ID, LG_TEHOB, LG_OPLG_PLOSHAD_ID, LG_OTOPL_PLOSHAD_ID, "
    " LG_KU_CHEL_ID, LG_KU) values (1, 'Ветеран труда', 1, 0.5, 1, 1, 1, 0.5)",
    "insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, LGOTU_DATNLG) "
    " values (1, 101, 501, 1, 1, '2009-01-01')",
    "insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, SALDO_IN_DOLI_ID) "
    " values (101, 1, 117.40, 11, 0)",
    "insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, SALDO_IN_DOLI_ID) "
    " values (102, 2, 58.03, 12, 0)",
};

// The next month: a resident of account 101 away (his row says so) who
// holds the benefit too.
const char *const kAwayHolder[] = {
    "insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_TIPPROG_ID, GILEC_PRVLAD) values (502, 101, 2, 1)",
    "insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, LGOTU_DATNLG) "
    " values (2, 101, 502, 1, 1, '2009-01-01')",
};

// What the commands leave, to the kopeck: charges, benefits, the ledger of
// the amounts due and the closing balances.
const char *const kFigures[] = {
    "select NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_ZACHTONACH_ID, NACHFULL_NASKOLKONACH, NACHFULL_TARIF, "
    " NACHFULL_SUMMA from T_NACHFULL order by 1, 2, 3, 4, 5, 6",
    "select LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_USLUG_ID, LGPOTERIFULL_GILEC_ID, LGPOTERIFULL_ZACHTONACH_ID, "
    " LGPOTERIFULL_SUMMA from T_LGPOTERIFULL order by 1, 2, 3, 4, 5",
    "select SALDO_OUT_NOMLS_ID, SALDO_OUT_USLUG_ID, SALDO_OUT_SUMMA from T_SALDO_OUT order by 1, 2, 3",
    "select SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA from T_SALDO_IN order by 1, 2, 3",
    "select GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR, GLOBAL_SETTINGS_ARHIVE from T_GLOBAL_SETTINGS",
};
// Kept apart from kFigures because T_KOPLATE is read through the connection to the charges
// database, while the others are read from the main one. Sorting by all seven columns makes two
// dumps comparable whatever order the rows were written in.
const char *const kLedger =
    "select KOPLATE_NOMLS_ID, KOPLATE_USLUG_ID, KOPLATE_NACHFULL, KOPLATE_LGPOTERIFULL, KOPLATE_SALDO_IN, "
    " KOPLATE_SUMM_USLUG, KOPLATE_SUM_SALDO_OUT from T_KOPLATE order by 1, 2, 3, 4, 5, 6, 7";

// One temporary database set with its connections, and the program's commands wrapped so that a
// test can run them alike on two sets. Commands that can fail return a text, empty on success,
// which lets a test compare it with QString() and see the reason in the failure output. Dumps
// leave out most generated keys, because the two sets number their rows independently.
struct Office {
    // Declared before the connections on purpose: members are destroyed in reverse order, so the
    // connections go before the files they are open on.
    std::unique_ptr<testsupport::TempDatabaseSet> set;
    std::unique_ptr<fb::Database> main, charges;

    // Fills a set made from the template folder `from` with the office of kOffice and leaves both
    // connections open. Only the main database gets rows here. False means that the set itself
    // could not be made.
    bool make(const QString &from)
    {
        set = std::make_unique<testsupport::TempDatabaseSet>(from);
        if (!set->isValid())
            return false;
        open();
        for (const char *sql : kOffice)
            fb::execute(*main, QString::fromUtf8(sql));
        return true;
    }
    // Makes new Database objects, so a reference taken from *main or *charges before this call no
    // longer holds. The character set has to be given before opening, as it is a parameter of the
    // connection; it matches the UTF-8 in which the statements are written here.
    void open()
    {
        main = std::make_unique<fb::Database>(set->mainPath());
        main->setParams({QStringLiteral("lc_ctype=UTF8")});
        main->open();
        charges = std::make_unique<fb::Database>(set->chargesPath());
        charges->setParams({QStringLiteral("lc_ctype=UTF8")});
        charges->open();
    }
    // Destroys the connection objects, unlike main->close(), which keeps the object for a later
    // main->open(). Until open() is called both pointers are null. Calling it twice does no harm,
    // since resetting an empty pointer does nothing.
    void close()
    {
        main.reset();
        charges.reset();
    }
    // Both procedures are stored in the database, so the same two calls run the old code on a set
    // that has not been updated and today's code on one that has. The whole comparison of the two
    // sets rests on this.
    void calculate()
    {
        fb::execute(*main, QStringLiteral("execute procedure RASHET_NACH_LS_ALL"));
        fb::execute(*main, QStringLiteral("execute procedure RASHET_LGOT_LS_ALL"));
    }
    // The length is passed separately because an array given as a pointer no longer carries its
    // size.
    void exec(const char *const *sqls, int n)
    {
        for (int i = 0; i < n; ++i)
            fb::execute(*main, QString::fromUtf8(sqls[i]));
    }
    // Closes the current month and returns an empty text when the change was done, otherwise its
    // error.
    QString changeMonth()
    {
        billing::MonthChange change(*main, billing::DatabaseLocation::forLocalFile(set->mainPath()));
        // The change was given *main by reference, so these callbacks close and reopen the same
        // object. Office::close() would destroy it and leave that reference dangling.
        change.closeMain = [this] { main->close(); };
        change.reopenMain = [this] { main->open(); };
        return change.run({}) == billing::MonthChange::Result::Done ? QString() : change.error;
    }
    // The reverse of changeMonth(), with the same rule for the callbacks: main is closed and
    // reopened as one object, while the charges connection stays open.
    QString goBack()
    {
        billing::MonthBack back(*main, *charges, billing::DatabaseLocation::forLocalFile(set->mainPath()));
        back.closeMain = [this] { main->close(); };
        back.reopenMain = [this] { main->open(); };
        return back.run() == billing::MonthBack::Result::Done ? QString() : back.error;
    }
    // Months count from zero here, so the default 3 is April and goes with the name beside it; a
    // caller that changes one must change the other. The year is fixed at 2010 and the accounts
    // are the two that kOffice creates.
    void rebuild(int month0 = 3, const QString &name = QStringLiteral("апрель 2010"))
    {
        billing::RebuildAmountsDue r(*main, *charges, {month0, 2010, name});
        for (int account : {101, 102})
            r.run(account, false);
    }
    // Joins the dumps of all queries into one list. The "--" after each keeps a row at the end of
    // one result from being matched with a row at the start of the next.
    QStringList figures()
    {
        QStringList out;
        for (const char *sql : kFigures)
            out << testsupport::dump(QString::fromUtf8(sql), {}, main.get()) << QStringLiteral("--");
        return out;
    }
    QStringList ledger() { return testsupport::dump(QString::fromUtf8(kLedger), {}, charges.get()); }
    // A null `db` means the main connection as it is at the moment of the call, so the method
    // keeps working after close() and open() have replaced it.
    QStringList rows(const char *sql, fb::Database *db = nullptr)
    {
        return testsupport::dump(QString::fromUtf8(sql), {}, db ? db : main.get());
    }
    // What the commands of the payments leave: the lines, the registers'
    // totals, then the ledger and the figures.
    QStringList money()
    {
        // Lines and registers are told apart by account, service, sum and register number. No
        // generated key of a payment or register is selected, so sets that number their rows
        // differently can still be equal.
        return rows("select OPLATLS_NOMLS_ID, OPLATLS_SUMM, OPLAT_USLUG_ID, OPLAT_SUMMA, OPLAT_DOLA_ID from T_OPLATLS "
                    "join T_OPLAT on OPLAT_OPLATLS_ID = OPLATLS_NPP order by 1, 2, 3, 4, 5")
               + rows("select PAY_REESTR_NOMPP, PAY_REESTR_SUMMAALL, PAY_REESTR_LSALL from T_PAY_REESTR order by 1, 2, 3")
               + QStringList{QStringLiteral("--")} + ledger() + figures();
    }

    // The payments of April: a register and a writer on this set's files.
    int newRegister(const char *number)
    {
        // The number is what money() compares between the sets; the returned key serves only for
        // later calls on this same set.
        return key("insert into T_PAY_REESTR (PAY_REESTR_NOMPP, PAY_REESTR_DATE) values (?, ?) returning PAY_REESTR_NPP",
                   {QString::fromLatin1(number), QDate(2010, 4, 15)});
    }
    // Runs a statement that returns a row, such as an insert with "returning", and gives its first
    // column as a number. Parameters are bound from index 0 in the order of the question marks.
    int key(const char *sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(main.get());
        q.setSql(QString::fromUtf8(sql));
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        // Read before the commit, because ending the transaction closes the cursor.
        const int key = int(q.field(0).toInt());
        q.transaction()->commit();
        return key;
    }
    // The writer works on the connections open at the time of the call and books into April, month
    // 3 counted from zero, the same month that rebuild() has as its default.
    std::unique_ptr<payments::PaymentWriter> writer()
    {
        return std::make_unique<payments::PaymentWriter>(*main, *charges,
                                                         billing::LedgerPeriod{3, 2010, QStringLiteral("апрель 2010")});
    }
    // A payment of `amount` on the whole account, spread by the program.
    QString pay(payments::PaymentWriter &w, int reg, int account, qint64 kopecks, int *npp = nullptr)
    {
        // Builds the payment and answers the save dialogue without a user. The result is empty
        // only if the payment was saved and the program had nothing to say; a notice on a saved
        // payment also makes it non-empty, so a test expecting QString() rules out both.
        payments::Payment p;
        p.registerKey = reg;
        p.account = account;
        p.month = 3;
        p.year = 2010;
        p.periodName = QStringLiteral("апрель 2010");
        // The amount comes as whole kopecks, which avoids binary fractions: 123457 is 1234.57.
        p.amount = Decimal::kopecks(kopecks);
        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
        p.date = QDate(2010, 4, 15);
        QStringList told;
        // The answers are fixed so that both sets take the same path: the first line whenever a
        // choice is offered, and no to booking a penalty. Messages are gathered in `told`, which
        // the lambdas hold by reference and which therefore has to outlive the save.
        payments::SaveDialogue d;
        d.emptySpread = [&] { told << QStringLiteral("empty"); };
        d.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
        d.bookPenalty = [] { return false; };
        d.refuse = [&](const QString &t) { told << t; };
        d.notice = [&](const QString &t) { told << t; };
        const payments::SaveResult r = w.save(p, payments::MarkBook(), d);
        // Taken after the save, since nothing above gives p.npp a value. It is passed on even when
        // the payment was not saved, so the returned text has to be looked at first.
        if (npp)
            *npp = p.npp;
        return r == payments::SaveResult::Saved ? told.join(u'\n') : QStringLiteral("not saved: ") + told.join(u'\n');
    }
};

} // namespace

// Runs each command of today's program twice, on an office made today and on one that began as an
// old set and was updated, and requires equal results. init() makes the two offices and
// bringBothToUpdatedApril() takes them through closing March, the update and the calculation of
// April; a test then applies its command to both. No expected sums are written down: today's set
// is the measure. Where two empty results would also be equal, the tests first check that today's
// set produced something.
class TestUpdatedSet : public QObject {
    Q_OBJECT
    Office m_today, m_old;

    // Both offices in April, the old one updated, calculated and its amounts
    // due rebuilt: the start of every command below.
    // How a recalculation run of the office works in its folder: the
    // program's own copying of archives into the calculation database.
    static billing::RecalcRunOptions runOptions(Office &o)
    {
        // The options hold the office by reference and must not outlive it. Paths are taken from
        // its own set, so the runs of the two offices do not share a folder.
        billing::RecalcRunOptions c;
        c.where = billing::DatabaseLocation::forLocalFile(o.set->mainPath());
        c.dbFolder = o.set->folder();
        c.params = {QStringLiteral("lc_ctype=UTF8")};
        // Closes the connection but keeps the object, because the run itself is given *o.main and
        // goes on using it after retakeMain.
        c.releaseMain = [&o] { o.main->close(); };
        c.retakeMain = [&o] { o.main->open(); };
        c.localFullCopy = [](const QString &from, const QString &to) {
            // QFile::copy refuses to overwrite, so a copy left from an earlier month has to go
            // first.
            QFile::remove(to);
            if (!QFile::copy(from, to))
                throw std::runtime_error("cannot copy");
            // QFile::copy carries over the permissions of the source, so the copy of a read-only
            // file would be read-only too; the calculation has to write into it.
            QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        };
        return c;
    }

    // The rows a certificate's recalculation wrote, alike on both sets.
    void compareCertificateRows()
    {
        const auto &rows = kCertificateRows;
        // Without this check, a recalculation that wrote nothing on either set would pass. It is
        // enough to look at today's set, as the loop below requires the old one to be equal.
        QVERIFY(!m_today.rows(rows[0]).isEmpty() || !m_today.rows(rows[1]).isEmpty());
        for (const char *sql : rows)
            QCOMPARE(m_old.rows(sql), m_today.rows(sql));
    }

    // Leaves both offices open in April, calculated and with the amounts due rebuilt. On the way
    // it shows three states: equal in March, different in April before the update, equal after it.
    // The checks return from this method only, so a caller has to ask QTest::currentTestFailed()
    // before it goes on.
    void bringBothToUpdatedApril()
    {
        // March, calculated and closed: the old office by its own procedures
        // and today's month change, before any update (its archive is a
        // database of the old version).
        m_today.calculate();
        // The old set was calculated in init() and then closed; the today set has been open since
        // make().
        m_old.open();
        // The starting point: with no away holder in March both versions agree, so the difference
        // found in April comes from the rows added then.
        QCOMPARE(m_old.figures(), m_today.figures());
        // Today's month change keeps its archive's mark in a column of a
        // later version: lent to the old set for the change and taken back
        // from it and from the archive it made, which stay of the old
        // version as the old program would have left them.
        fb::executeDdl(*m_old.main, QStringLiteral("alter table T_ARHIV_MONTH add ARHIV_MARK varchar(38)"));
        QCOMPARE(m_old.changeMonth(), QString());
        // The archive's name is read from the main database, where the month change has just
        // recorded it.
        const QStringList archives = m_old.rows("select ARHIV_FILE from T_ARHIV_MONTH");
        // One month was closed, so one archive is expected; first() below relies on that.
        QCOMPARE(archives.size(), 1);
        fb::executeDdl(*m_old.main, QStringLiteral("alter table T_ARHIV_MONTH drop ARHIV_MARK"));
        {
            // The archive is a database file of its own that was made while the borrowed column
            // existed, so dropping the column from the main database does not reach it. The inner
            // block ends this connection before the steps that follow.
            fb::Database archive(QDir(m_old.set->folder()).filePath(archives.first().trimmed()));
            archive.setParams({QStringLiteral("lc_ctype=UTF8")});
            archive.open();
            fb::executeDdl(archive, QStringLiteral("alter table T_ARHIV_MONTH drop ARHIV_MARK"));
        }
        QCOMPARE(m_today.changeMonth(), QString());
        QCOMPARE(m_old.figures(), m_today.figures());

        // April with an away benefit holder: the old code still grants him
        // his utility benefit, today's does not.
        m_old.exec(kAwayHolder, int(std::size(kAwayHolder)));
        m_today.exec(kAwayHolder, int(std::size(kAwayHolder)));
        m_old.calculate();
        m_today.calculate();
        // This is what gives the later comparisons their meaning. If the sets were already equal
        // here, equality after the update would not show that the update changed anything.
        QVERIFY(m_old.figures() != m_today.figures());
        // The update opens the set's databases by itself, so the office gives up both its
        // connections first.
        m_old.close();

        // All three databases of the set, main, charges and calculation, are updated, each through
        // its own connection and according to its kind. Updating the main one alone would leave
        // the ledger in the charges database at the old version.
        for (const auto &d : schema::setDatabases(m_old.set->mainPath(), m_old.set->chargesPath(), m_old.set->calcPath())) {
            fb::Database db(d.name);
            db.open();
            schema::updateDatabase(db, d.kind);
        }
        // close() destroyed the old connection objects, so these are new ones on the updated
        // files.
        m_old.open();

        // The full calculation.
        m_old.calculate();
        // Only the old office is calculated again, now with updated procedures. The figures of
        // today's set still stand from the calculation before the update.
        QCOMPARE(m_old.figures(), m_today.figures());
        // The rebuild of the amounts due, which needs the tables of later
        // versions (the ledger's marks and stamps).
        m_today.rebuild();
        m_old.rebuild();
        // Two empty ledgers would compare as equal.
        QVERIFY(!m_today.ledger().isEmpty());
        QCOMPARE(m_old.ledger(), m_today.ledger());
        // The rebuild was given both connections, so the main database is compared once more after
        // it.
        QCOMPARE(m_old.figures(), m_today.figures());
    }

    // A certificate of the present benefit holder's absence, 1 to 15 March.
    static int halfMarchAbsence(Office &o)
    {
        // The header row comes first because its generated key ties the resident's row below to
        // it. Resident 501 is the present holder from kOffice, not the away one, 502.
        const int cert = o.key("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID, SPRAVKI_LUDIKOL, SPRAVKI_GILEC, SPRAVKI_USLUG, "
                               " SPRAVKI_LGOT, SPRAVKI_LSHAR, SPRAVKI_GOST, SPRAVKI_LUDIPERTIP_ID, SPRAVKI_DATBEG, "
                               " SPRAVKI_DATEND) values (101, 0, 1, 0, 0, 0, 0, -1, '2010-03-01', '2010-03-15') "
                               "returning SPRAVKI_NPP");
        fb::execute(*o.main, QStringLiteral("insert into T_SPRAVKI_GILEC (SPRAVKI_GILEC_NOMLS_ID, SPRAVKI_GILEC_SPRAVKI_ID, "
                                            "SPRAVKI_GILEC_GILEC_ID, SPRAVKI_GILEC_LUDIPERTIP_ID) values (101, %1, 501, 1)")
                                 .arg(cert));
        return cert;
    }
    // The first query reads the recalculated charges, the second the benefits. Both include the
    // certificate's key, so the comparison also needs the two sets to have given the certificate
    // the same number.
    static constexpr const char *kCertificateRows[] = {
        "select NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_SHET, NACHFULLPER_SUMMA, NACHFULLPER_MONTH_A, "
        " NACHFULLPER_DNEY_A, NACHFULLPER_DNEY_M, NACHFULLPER_TIPPER_ID, NACHFULLPER_SPRAVKI_ID from T_NACHFULLPER "
        " order by 1, 2, 3, 4, 5, 6, 7, 8, 9",
        "select LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_USLUG_ID, LGPOTERIFULLPER_SHET, LGPOTERIFULLPER_SUMMA, "
        " LGPOTERIFULLPER_SPRAVKI_ID from T_LGPOTERIFULLPER order by 1, 2, 3, 4, 5",
    };

private slots:
    // Makes both offices afresh for each test from the same statements, one on today's template
    // and one on an older one. The old office's March is calculated here, before anything of
    // today's schema touches it.
    void init()
    {
        QVERIFY(m_today.make(schema::templateFolder()));
        QVERIFY(m_old.make(testsupport::olderSetTemplate(1)));
        // The old office's month as its own program computed it.
        m_old.calculate();
        // Closed until bringBothToUpdatedApril() opens it again with new connection objects.
        m_old.close();
    }
    // Connections go before the files they use. It also works after a test that stopped halfway
    // with an office closed, as the pointers may already be empty.
    void cleanup()
    {
        m_today.close();
        m_old.close();
        m_today.set.reset();
        m_old.set.reset();
    }

    // Takes both offices back from April to March, then calculates and rebuilds there. This is the
    // path on which a main database of the old version comes back after the set has been updated.
    void commandsGiveTodaysFiguresOnTheUpdatedSet()
    {
        bringBothToUpdatedApril();
        // A failed check inside the helper returned from the helper alone; without this the test
        // would go on with offices in an unknown state.
        if (QTest::currentTestFailed())
            return;

        // Back to March: the old set's archive was made by the old version;
        // its copy becomes a main database of today's.
        QCOMPARE(m_old.goBack(), QString());
        QCOMPARE(m_today.goBack(), QString());
        QCOMPARE(m_old.figures(), m_today.figures());
        // Going back has put a copy of the old version's archive in place of the main database, so
        // the version of the whole set is checked again. An empty text means that checkSet found
        // nothing to report.
        QCOMPARE(schema::checkSet(m_old.set->folder()), QString());
        m_old.calculate();
        m_today.calculate();
        QCOMPARE(m_old.figures(), m_today.figures());
        // The offices stand in March again, so the April default of rebuild() would be the wrong
        // month: 2 is March when counted from zero.
        m_today.rebuild(2, QStringLiteral("март 2010"));
        m_old.rebuild(2, QStringLiteral("март 2010"));
        QCOMPARE(m_old.ledger(), m_today.ledger());
    }

    // A payment saved into a register and then deleted: the lines its spread
    // wrote, the register's totals and the ledger rebuilt after each step.
    void paymentSavedAndDeletedGivesTodaysFigures()
    {
        bringBothToUpdatedApril();
        if (QTest::currentTestFailed())
            return;
        // Each set generates its own payment key, so the two are kept apart and each is deleted
        // through its own writer.
        int oldPayment = 0, todayPayment = 0;
        {
            auto oldWriter = m_old.writer();
            auto todayWriter = m_today.writer();
            const int oldReg = m_old.newRegister("7"), todayReg = m_today.newRegister("7");
            // The payment is 1234.57 on account 101. An empty result means that it was saved with
            // no message.
            QCOMPARE(m_old.pay(*oldWriter, oldReg, 101, 123457, &oldPayment), QString());
            QCOMPARE(m_today.pay(*todayWriter, todayReg, 101, 123457, &todayPayment), QString());
            // Makes sure that the payment was spread over more than one line; a single line would
            // hardly test the spreading.
            QVERIFY(m_today.rows("select 1 from T_OPLAT").size() > 1);
            QCOMPARE(m_old.money(), m_today.money());

            oldWriter->deletePayment(oldPayment);
            todayWriter->deletePayment(todayPayment);
        }
        // The payment is gone but its register stays, so the comparison below still covers the
        // register's totals after the deletion.
        QVERIFY(m_today.rows("select 1 from T_OPLATLS").isEmpty());
        QCOMPARE(m_old.money(), m_today.money());
    }

    // A register of payments of both accounts deleted whole.
    void registerDeletedGivesTodaysFigures()
    {
        bringBothToUpdatedApril();
        if (QTest::currentTestFailed())
            return;
        auto oldWriter = m_old.writer();
        auto todayWriter = m_today.writer();
        const int oldReg = m_old.newRegister("8"), todayReg = m_today.newRegister("8");
        // Register 9 is there to survive. Account 102 pays into both registers, so deleting
        // register 8 has to take 512.34 off its payments and leave the 30.03 of register 9.
        const int oldKept = m_old.newRegister("9"), todayKept = m_today.newRegister("9");
        for (const auto &[account, kopecks] : {std::pair{101, 80015LL}, std::pair{102, 51234LL}}) {
            QCOMPARE(m_old.pay(*oldWriter, oldReg, account, kopecks), QString());
            QCOMPARE(m_today.pay(*todayWriter, todayReg, account, kopecks), QString());
        }
        QCOMPARE(m_old.pay(*oldWriter, oldKept, 102, 3003), QString());
        QCOMPARE(m_today.pay(*todayWriter, todayKept, 102, 3003), QString());
        // Compared before the deletion too, so a difference in saving is not mistaken for one in
        // deleting.
        QCOMPARE(m_old.money(), m_today.money());

        oldWriter->deleteRegister(oldReg);
        todayWriter->deleteRegister(todayReg);
        // Checked on today's set alone, because money() includes the register numbers and so holds
        // the old set to the same result.
        QCOMPARE(m_today.rows("select PAY_REESTR_NOMPP from T_PAY_REESTR"), QStringList{QStringLiteral("9")});
        QCOMPARE(m_old.money(), m_today.money());
    }

    // The meter readings' import of a small file over both houses' flats,
    // then the full calculation over what it entered.
    void meterImportGivesTodaysFigures()
    {
        bringBothToUpdatedApril();
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pokaz.csv"));
        {
            // The inner block closes the file, which writes out its buffer before the import reads
            // it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Fields are parted by semicolons, fractions use a decimal comma and lines end in CR
            // LF, so the import has to handle all three.
            f.write("1;3,5;8,25\r\n2;4;131,4\r\n");
        }
        // The groups are tied to services by S_USLUG key. Group 2 goes to service 3, the cold
        // water of kOffice; group 1 goes to service 2, which is the heating there, as the office
        // has no hot water service.
        const char *const groups[] = {
            "insert into T_SHETCHIKGROUP (SHETCHIKGROUP_NPP, SHETCHIKGROUP_NAME, SHETCHIKGROUP_HVS, SHETCHIKGROUP_GVS) "
            " values (1, 'Горячая', 0, 1)",
            "insert into T_SHETCHIKGROUP (SHETCHIKGROUP_NPP, SHETCHIKGROUP_NAME, SHETCHIKGROUP_HVS, SHETCHIKGROUP_GVS) "
            " values (2, 'Холодная', 1, 0)",
            "insert into T_SHGROUPUSLUG (SHGROUPUSLUG_SHETCHIKGROUP_ID, SHGROUPUSLUG_USLUG_ID) values (1, 2)",
            "insert into T_SHGROUPUSLUG (SHGROUPUSLUG_SHETCHIKGROUP_ID, SHGROUPUSLUG_USLUG_ID) values (2, 3)",
        };
        // Puts the number of entered readings in front of the log, so one comparison covers both.
        // The clock is fixed, or a time written during the import could differ between the two
        // runs, and the question about replacing is answered yes on both.
        const auto import = [&](Office &o, const QString &folder) {
            o.exec(groups, int(std::size(groups)));
            housing::MeterImport i(*o.main, folder);
            i.clock = [] { return QDateTime(QDate(2010, 4, 20), QTime(10, 0, 0)); };
            i.askReplace = [] { return true; };
            const QStringList log = i.run(path);
            return QStringList{QString::number(i.entered())} + log;
        };
        // Each import has a folder of its own, so nothing that one leaves there can influence the
        // other.
        QTemporaryDir oldFolder, todayFolder;
        const QStringList todayLog = import(m_today, todayFolder.path());
        // An import that rejected every line would still give equal logs on both sets, hence the
        // check that something was entered.
        QVERIFY(todayLog.first().toInt() > 0);
        QCOMPARE(import(m_old, oldFolder.path()), todayLog);
        const char *const meters[] = {
            "select SHVV_NOMLS_ID, SHVV_SHETCHIKGROUP_ID, SHVV_POKAZ_OLD, SHVV_POKAZ_NEW from T_SHVV order by 1, 2, 3, 4",
            "select SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW "
            " from T_SHETCHIK order by 1, 2, 3, 4, 5",
        };
        // The stored readings are compared before the calculation, so that a failure points to the
        // import and not to the charges computed from it.
        for (const char *sql : meters)
            QCOMPARE(m_old.rows(sql), m_today.rows(sql));
        m_old.calculate();
        m_today.calculate();
        m_old.rebuild();
        m_today.rebuild();
        QCOMPARE(m_old.ledger(), m_today.ledger());
        QCOMPARE(m_old.figures(), m_today.figures());
    }

    // A new rate of ТО from March: March is computed in a copy of its
    // archive (made by the old version), April in a copy of the main
    // database; then the ledger is rebuilt over the recalculation's rows.
    // The ЕПД of April, as the program prints it on each set: every text of
    // every document alike, but the date it was printed.
    void epdGivesTodaysFigures()
    {
        bringBothToUpdatedApril();
        if (QTest::currentTestFailed())
            return;
        // The program has one application context, so the sets are printed in turn: the office
        // gives up its connections, the context is opened on its files, and at the end everything
        // is released and the office is opened again. Whatever is left in global state after the
        // first print could change the second.
        const auto printed = [](Office &o) {
            o.rebuild();
            o.close();
            testsupport::openAppOn(*o.set);
            AppContext &a = app();
            a.CurrentUserId = 1;
            a.DbFolder = o.set->folder();
            a.ProgramFolder = QFileInfo(QFINDTESTDATA("../../Report")).absolutePath() + QLatin1Char('/');
            // These fields and the report state below are set explicitly on both runs, so the
            // second does not inherit values from the first.
            a.EpdBankPercent = Decimal::fromInt(-1);
            a.reportVars.clear();
            reports::epd::state().options = reports::epd::EpdOptions();
            program::registerAllWindows();
            reports::epd::OpenEpdLedgerRows({.month = 3, .year = 2010, .share = 0});
            // The set has no organisation: the bills go out without its
            // requisites, as the user chooses when asked.
            reports::epd::state().requisitesAccepted = true;
            // The result may be null; the list of texts then stays empty, and the check for the
            // account numbers after the first print fails.
            const std::shared_ptr<report::PreparedReport> r =
                reports::prepareKind(QStringLiteral("EPDGostFull"), QStringLiteral("epd.frf"));
            // The state is global, so the acceptance is withdrawn as soon as the report is
            // prepared.
            reports::epd::state().requisitesAccepted = false;
            QStringList texts;
            if (r)
                for (const QString &t : r->texts())
                    if (!t.startsWith(QStringLiteral("Дата печати")))
                        texts << t;
            // The ledger rows were opened from the context's databases, so they are dropped before
            // those are closed below.
            reports::epd::state().ledger.reset();
            // registerAllWindows() runs again for the second set, so the report kinds and then the
            // windows are unregistered here.
            for (const reports::KindDescription &k : reports::registeredKinds())
                for (const QString &n : k.names)
                    reports::unregisterKind(n);
            for (const QString &n : windows::registeredNames())
                windows::unregister(n);
            a.IBDatabase1.close();
            a.IBDatabaseNach.close();
            a.IBDatabaseArhive.close();
            // Gives the office back as it was found, with both connections open.
            o.open();
            return texts;
        };
        const QStringList today = printed(m_today);
        const QString all = today.join(QLatin1Char('|'));
        // Both accounts must have a bill in the output; otherwise two empty or partial reports
        // could pass as equal. On failure the texts themselves are shown.
        QVERIFY2(all.contains(QStringLiteral("Лицевой счет: 101")) && all.contains(QStringLiteral("Лицевой счет: 102")),
                 qPrintable(all));
        QCOMPARE(printed(m_old), today);
    }

    // The document raises rate 1 of service 1 from 14.37 to 16.05 for March and April 2010. The
    // recalculated rows are compared first, then the ledger rebuilt over them.
    void rateRecalculationGivesTodaysFigures()
    {
        bringBothToUpdatedApril();
        if (QTest::currentTestFailed())
            return;
        // Months count from one in these rows, so 3 is March, while billing::Period counts from
        // zero and has 3 for April. Both forms meet in the call of runRateRecalc below.
        const auto month = [](int m, int days) {
            billing::RateMonthRow r;
            r.year = 2010;
            r.month = m;
            r.firstDay = 1;
            // The whole month is covered, so the last day, the days counted and the length of the
            // month are one number: month(3, 31) runs from day 1 to day 31 of 31.
            r.lastDay = r.days = r.monthDays = days;
            r.calculate = r.fileFound = 1;
            r.periodName = QStringLiteral("%1.2010").arg(m);
            return r;
        };
        const auto recalc = [&](Office &o) {
            const int doc = o.key("insert into T_STAVKIPER (STAVKIPER_STAVKIPER, STAVKIPER_DATBEG, STAVKIPER_DATEND, "
                                  " STAVKIPER_OTBOR_ID) values ('Тариф', '2010-03-01', '2010-04-30', -1) "
                                  "returning STAVKIPER_NPP");
            // The rate's row key is generated, so it is looked up by service and rate number
            // instead of being written in.
            fb::execute(*o.main, QStringLiteral("insert into T_STAVKIPER_STAVKI (STAVKIPER_STAVKI_STAVKIPER_ID, "
                                                "STAVKIPER_STAVKI_STAVKI_ID, STAVKIPER_STAVKI_TARIF) select %1, STAVKI_NPP, "
                                                "16.05 from T_STAVKI where STAVKI_USLUG_ID = 1 and STAVKI_ID = 1")
                                     .arg(doc));
            // The accounts to recalculate are listed per user; the 3 here has to agree with r.user
            // below.
            for (int account : {101, 102})
                fb::execute(*o.main, QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, "
                                                    "OTBORLS_REPORT_NOMLS_ID) values (3, %1)")
                                         .arg(account));
            const billing::RecalcRunOptions c = runOptions(o);
            // The run options take a plain pointer to the copies, so this owner must live until
            // the run is over.
            const std::unique_ptr<billing::RateCopies> copies = billing::rateCopies(c);
            billing::RateRunOptions r;
            r.user = 3;
            r.current = billing::Period{3, 2010};
            r.copies = copies.get();
            const billing::RateRunOutcome out = billing::runRateRecalc(*o.main, doc, {month(3, 31), month(4, 30)}, r);
            // Written flag, refusal, error and number of charge rows. A run that succeeded starts
            // with "1||": written, with no refusal and no error.
            return QStringLiteral("%1|%2|%3|%4").arg(int(out.written)).arg(out.refusal, out.error).arg(out.chargeRows);
        };
        const QString today = recalc(m_today);
        QVERIFY2(today.startsWith(QStringLiteral("1||")), qPrintable(today));
        QCOMPARE(recalc(m_old), today);
        const char *const rows[] = {
            "select NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_SHET, NACHFULLPER_SUMMA, NACHFULLPER_MONTH_A, "
            " NACHFULLPER_DNEY_A, NACHFULLPER_DNEY_M, NACHFULLPER_TIPPER_ID, NACHFULLPER_TARIF from T_NACHFULLPER "
            " order by NACHFULLPER_YEAR_A, NACHFULLPER_MONTH_A, 1, 2, 3, 4, 9",
            "select LGPOTERIFULLPER_NOMLS_ID, LGPOTERIFULLPER_SHET, LGPOTERIFULLPER_SUMMA, LGPOTERIFULLPER_SUMMAOLD, "
            " LGPOTERIFULLPER_SUMMANEW from T_LGPOTERIFULLPER order by LGPOTERIFULLPER_YEAR_A, LGPOTERIFULLPER_MONTH_A, "
            " 1, 2, 3, 4, 5",
        };
        // Guards against two runs that both report success but write no charges.
        QVERIFY(!m_today.rows(rows[0]).isEmpty());
        for (const char *sql : rows)
            QCOMPARE(m_old.rows(sql), m_today.rows(sql));
        m_old.rebuild();
        m_today.rebuild();
        QCOMPARE(m_old.ledger(), m_today.ledger());
        QCOMPARE(m_old.figures(), m_today.figures());
    }

    // A certificate of the benefit holder's absence for half of March: the
    // month is computed from its archive, a database of the old version.
    void recalculationByCertificateOverTheOldArchiveGivesTodaysFigures()
    {
        bringBothToUpdatedApril();
        if (QTest::currentTestFailed())
            return;
        // Period counts months from zero, so 2 is March, the month of the absence.
        const QString archive = billing::Period{2, 2010}.archiveFileName();
        const auto recalc = [&](Office &o) {
            // Returned as text because QVERIFY holds a plain return and cannot stand in a lambda
            // that gives a value. The check on the result then shows this message.
            if (!QFile::exists(QDir(o.set->folder()).filePath(archive)))
                return QStringLiteral("no archive ") + archive;
            const int cert = halfMarchAbsence(o);
            // The interval to compute is entered by hand here: days 1 to 15, so 15 of the 31 days
            // of March. Its month is 3, counted from one, unlike the Period above.
            o.key("insert into T_SPRAVKI_RASHET (SPRAVKI_RASHET_NOMLS_ID, SPRAVKI_RASHET_SPRAVKI_ID, "
                  " SPRAVKI_RASHET_YEAR_A, SPRAVKI_RASHET_MONTH_A, SPRAVKI_RASHET_DATEN_A, SPRAVKI_RASHET_DATEE_A, "
                  " SPRAVKI_RASHET_DNEY_A, SPRAVKI_RASHET_DNEY_M, SPRAVKI_RASHET_NAMEPERIOD_A, SPRAVKI_RASHET_NAMEFILE_A, "
                  " SPRAVKI_RASHET_NAMEPUT_A, SPRAVKI_RASHET_RASCHET_A, SPRAVKI_RASHET_FILEDA, SPRAVKI_RASHET_GOST) "
                  "values (101, ?, 2010, 3, 1, 15, 15, 31, 'Март 2010', ?, 'D:/data/', 1, 1, 0) "
                  "returning SPRAVKI_RASHET_NPP",
                  {cert, archive});
            certificates::RecalcOptions r;
            r.calcDatabase = o.set->calcPath();
            r.calcParams = r.sourceParams = {QStringLiteral("lc_ctype=UTF8")};
            const QString folder = o.set->folder();
            // Turns the archive's file name into a path in this office's own folder, so each
            // office reads the archive that its own month change made.
            r.sourceName = [folder](const QString &file) { return QDir(folder).filePath(file); };
            const certificates::RecalcOutcome out = certificates::recalculateCertificate(*o.main, cert, r);
            return QStringLiteral("%1|%2|%3|%4").arg(int(out.written)).arg(out.refusal, out.error).arg(out.rowsWritten);
        };
        const QString today = recalc(m_today);
        QVERIFY2(today.startsWith(QStringLiteral("1||")), qPrintable(today));
        QCOMPARE(recalc(m_old), today);
        compareCertificateRows();
        // compareCertificateRows() is a helper with checks of its own, so a failure there has to
        // be asked for here as well.
        if (QTest::currentTestFailed())
            return;
        // Recalculating a single certificate is followed by an explicit rebuild here; in the run
        // over all certificates the rebuildAccounts callback does this part.
        m_old.rebuild();
        m_today.rebuild();
        QCOMPARE(m_old.ledger(), m_today.ledger());
        QCOMPARE(m_old.figures(), m_today.figures());
    }

    // The same absence by all certificates: March from its old archive,
    // each account's amounts due rebuilt by the run.
    void recalculationByAllCertificatesOverTheOldArchiveGivesTodaysFigures()
    {
        bringBothToUpdatedApril();
        if (QTest::currentTestFailed())
            return;
        const auto recalc = [&](Office &o) {
            // Only the certificate is entered. Unlike the test above, no T_SPRAVKI_RASHET row is
            // written by hand, so the run has to find the interval to compute.
            halfMarchAbsence(o);
            const QString folder = o.set->folder();
            certificates::AllRecalcOptions a;
            a.run = runOptions(o);
            a.planFolder = folder + u'/';
            a.current = billing::Period{3, 2010};
            // The run asks with months counted from one, hence the subtraction: 3 becomes Period
            // 2, March, whose archive the month change left in the folder.
            a.archiveExists = [folder](int month, int year) {
                return QFileInfo::exists(QDir(folder).filePath(billing::Period{month - 1, year}.archiveFileName()));
            };
            // Rebuilds April for the accounts that the run hands over, on the office's own
            // connections.
            a.rebuildAccounts = [&o](const QList<int> &accounts) {
                billing::RebuildAmountsDue r(*o.main, *o.charges, {3, 2010, QStringLiteral("апрель 2010")});
                for (int account : accounts)
                    r.run(account, false);
            };
            const certificates::AllRecalcOutcome out = certificates::recalculateAllCertificates(*o.main, a);
            // Skipped months and intervals are part of the summary, so two runs that wrote equally
            // many rows but covered different months are still told apart.
            return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                .arg(int(out.written))
                .arg(out.refusal, out.error)
                .arg(out.monthsDone)
                .arg(out.monthsSkipped.join(u','))
                .arg(out.intervals)
                .arg(out.rowsWritten);
        };
        const QString today = recalc(m_today);
        QVERIFY2(today.startsWith(QStringLiteral("1||")), qPrintable(today));
        QCOMPARE(recalc(m_old), today);
        compareCertificateRows();
        if (QTest::currentTestFailed())
            return;
        // No rebuild is called before this comparison; the ledger is as the run's own callback
        // left it.
        QCOMPARE(m_old.ledger(), m_today.ledger());
        QCOMPARE(m_old.figures(), m_today.figures());
    }
};

// Written out in place of QTEST_MAIN. The path macro is what lets QFINDTESTDATA find the Report
// folder from this source file. The test object is declared after the application and so is
// destroyed before it.
int main(int argc, char **argv)
{
    QApplication qa(argc, argv);
    TestUpdatedSet tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_updatedset.moc"
