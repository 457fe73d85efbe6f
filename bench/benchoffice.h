// The generated office the ledger benchmarks share: accounts, services and
// line selectables that fill every column, so that the rebuild and the full
// recalculation are timed on the same work.
#pragma once

#include "billing/rebuildamountsdue.h"
#include "engineoffice.h"
#include "sourcedir.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "shell/appcontext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

namespace benchoffice {

// The line selectable of the whole account returns one line per service with
// every column filled, computed from the account and the service (benefit and
// subsidy balances on one account in ten); the
// outside-shares one returns nothing (no account has shares); one penalty row.
inline void installOffice(fb::Database &main, int accounts, int services)
{
    fb::Transaction tr(&main);
    fb::Query q(&main, &tr);
    tr.start();
    q.setSql(QStringLiteral("insert into S_USLUG (USLUG_ID, USLUG_NAME) values (?, ?)"));
    for (int s = 1; s <= services; ++s) {
        q.setParam(0, s);
        q.setParam(1, QStringLiteral("Услуга номер %1").arg(s));
        q.exec();
    }
    // Each service's kind and three suppliers, whose names the lines take
    // from the books, as the server's own lines do.
    q.setSql(QStringLiteral("insert into S_USLUGS (USLUGS_USLUG_ID, USLUGS_ID, USLUGS_NAME, USLUGS_NAME_SHORT) "
                            "values ((select USLUG_NPP from S_USLUG where USLUG_ID = ?), ?, ?, ?)"));
    for (int s = 1; s <= services; ++s) {
        q.setParam(0, s);
        q.setParam(1, s);
        q.setParam(2, QStringLiteral("Вид услуги номер %1").arg(s));
        q.setParam(3, QStringLiteral("Услуга %1 в едином документе").arg(s));
        q.exec();
    }
    q.setSql(QStringLiteral("insert into S_POSTAVSHIKS (POSTAVSHIKS_NPP, POSTAVSHIKS_NAME) values (?, ?)"));
    for (int s = 0; s < 3; ++s) {
        q.setParam(0, s);
        q.setParam(1, QStringLiteral("Поставщик услуг номер %1").arg(s + 1));
        q.exec();
    }
    q.setSql(QStringLiteral("insert into S_STREET (STREET_NAME) values (?)"));
    for (int s = 1; s <= 20; ++s) {
        q.setParam(0, QStringLiteral("Улица %1").arg(s));
        q.exec();
    }
    q.setSql(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_KORPUS_CIFRA) values (?, ?, ?)"));
    const int houses = qMax(1, accounts / 100);
    for (int h = 1; h <= houses; ++h) {
        q.setParam(0, 1 + h % 20);
        q.setParam(1, h);
        q.setParam(2, h % 3);
        q.exec();
    }
    q.setSql(QStringLiteral(
        "insert into T_LS (LS_NOMLS, LS_KODPAY, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_GP, LS_KPROG_ALL, LS_TELEFON) "
        "values (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int a = 1; a <= accounts; ++a) {
        q.setParam(0, QString::number(100000 + a));
        q.setParam(1, QStringLiteral("77-%1").arg(a));
        q.setParam(2, 1 + (a - 1) / 100);
        q.setParam(3, 1 + (a - 1) % 100);
        q.setParam(4, Decimal(300000 + a * 7 % 50000, 4));
        q.setParam(5, Decimal(200000 + a * 3 % 40000, 4));
        q.setParam(6, 1 + a % 4);
        q.setParam(7, QStringLiteral("495-%1").arg(a));
        q.exec();
    }
    q.setSql(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_EPD) "
                            "values (?, ?, 'Иван', 'Петрович', ?)"));
    for (int a = 1; a <= accounts; ++a)
        for (int g = 0; g < 2; ++g) {
            q.setParam(0, a);
            q.setParam(1, QStringLiteral("Жилец%1").arg(a));
            q.setParam(2, g);
            q.exec();
        }
    tr.commit();

    // Every numeric output as an expression of the account and the service.
    fb::Query meta(&main);
    meta.setSql(QStringLiteral(
        "select trim(pp.rdb$parameter_name), f.rdb$field_type from rdb$procedure_parameters pp "
        "join rdb$fields f on f.rdb$field_name = pp.rdb$field_source "
        "where pp.rdb$procedure_name = 'NACH_OPLAT_USL_ONELS' and pp.rdb$parameter_type = 1 "
        "order by pp.rdb$parameter_number"));
    meta.open();
    QStringList decl, body;
    for (; !meta.eof(); meta.next()) {
        const QString n = meta.field(0).toString();
        const int type = int(meta.field(1).toInt());
        decl << n + (type == 8 ? QStringLiteral(" INTEGER") : type == 37 ? QStringLiteral(" VARCHAR(250)")
                                                                         : QStringLiteral(" NUMERIC(18,4)"));
        if (n == QLatin1String("USLUG_NPP") || n == QLatin1String("USLUG_ID"))
            body << QStringLiteral("    %1 = U;").arg(n);
        else if (type == 8)
            body << QStringLiteral("    %1 = MOD(U, 3);").arg(n);
        else if (n == QLatin1String("USLUGS_NAME"))
            body << QStringLiteral("    %1 = KNAME;").arg(n);
        else if (n == QLatin1String("USLUG_NAMEEPD"))
            body << QStringLiteral("    %1 = ENAME;").arg(n);
        else if (n == QLatin1String("POSTAVSHIKS_NAME"))
            body << QStringLiteral("    %1 = PNAME;").arg(n);
        else if (type == 37)
            body << QStringLiteral("    %1 = UNAME;").arg(n);
        else if (n == QLatin1String("USLUG_BANKPROCENT"))
            body << QStringLiteral("    %1 = 1.5;").arg(n);
        else if (n == QLatin1String("SUM_LG_SALDO_OUT_SUMMA") || n == QLatin1String("SUMM_SUBSID_SALDO_OUT"))
            // One account in ten has benefits and a subsidy.
            body << QStringLiteral("    %1 = IIF(MOD(NOMLS_ID, 10) = 0, U * 3.1, 0);").arg(n);
        else
            body << QStringLiteral("    %1 = (U * 17.3 + MOD(NOMLS_ID, 97) * 1.37) / 3;").arg(n);
    }
    meta.transaction()->commit();
    // The services with their names as the books give them: the service's
    // own, its first kind's, the document's (the kind's short one) and the
    // supplier's of the line.
    const QString serviceRows = QStringLiteral(
        "SELECT U.USLUG_NPP, U.USLUG_NAME, K.USLUGS_NAME, COALESCE(NULLIF(TRIM(K.USLUGS_NAME_SHORT), ''), U.USLUG_NAME), "
        "P.POSTAVSHIKS_NAME FROM S_USLUG U LEFT JOIN S_USLUGS K ON K.USLUGS_USLUG_ID = U.USLUG_NPP "
        "LEFT JOIN S_POSTAVSHIKS P ON P.POSTAVSHIKS_NPP = MOD(U.USLUG_NPP, 3) ORDER BY U.USLUG_NPP "
        "INTO :U, :UNAME, :KNAME, :ENAME, :PNAME");
    const QString names = QStringLiteral("DECLARE UNAME VARCHAR(150);\nDECLARE KNAME VARCHAR(150);\n"
                                         "DECLARE ENAME VARCHAR(150);\nDECLARE PNAME VARCHAR(250);\n");
    fb::executeDdl(main, QStringLiteral("ALTER PROCEDURE NACH_OPLAT_USL_ONELS (NOMLS_ID INTEGER, SETTINGS_MONTH INTEGER, "
                             "SETTINGS_YEAR INTEGER)\nRETURNS (%1)\nAS\nDECLARE U INTEGER;\n%4"
                             "BEGIN\n  FOR %3 DO\n"
                             "  BEGIN\n%2\n    SUSPEND;\n  END\nEND")
                  .arg(decl.join(QStringLiteral(", ")), body.join('\n'), serviceRows, names));
    // The full recalculation's ledger reads the whole account's lines from
    // RASHET_LINES itself: the same lines there for the whole account's
    // scope, none for a share's or a slice's (no account has them).
    fb::executeDdl(main, QStringLiteral("ALTER PROCEDURE RASHET_LINES (NOMLS_ID INTEGER, SETTINGS_MONTH INTEGER, "
                             "SETTINGS_YEAR INTEGER, MODE INTEGER, SLICE INTEGER)\nRETURNS (%1)\nAS\nDECLARE U INTEGER;\n"
                             "%4BEGIN\n  IF (MODE <> 0) THEN\n    EXIT;\n"
                             "  FOR %3 DO\n"
                             "  BEGIN\n%2\n    SUSPEND;\n  END\nEND")
                  .arg(decl.join(QStringLiteral(", ")), body.join('\n'), serviceRows, names));
    fb::executeDdl(main, QStringLiteral(
        "ALTER PROCEDURE NACH_OPLAT_PENI (NOMLS_ID INTEGER, SETTINGS_MONTH INTEGER, SETTINGS_YEAR INTEGER)\n"
        "RETURNS (PENI_DOLI_ID INTEGER, SUMM_PENI_IN NUMERIC(18,4), SUMM_PENI_NACH NUMERIC(18,4), "
        "SUMM_PENI_OPLAT NUMERIC(18,4), SUMM_PENI_OUT NUMERIC(18,4), SUMM_PENI_NACHNACHTO NUMERIC(18,4), "
        "SUMM_PENI_NACHNACHTOPRED NUMERIC(18,4))\nAS\nBEGIN\n  PENI_DOLI_ID = -1; SUMM_PENI_IN = MOD(NOMLS_ID, 13);\n"
        "  SUMM_PENI_NACH = 1.25; SUMM_PENI_OPLAT = 0; SUMM_PENI_OUT = SUMM_PENI_IN + 1.25;\n"
        "  SUMM_PENI_NACHNACHTO = 10; SUMM_PENI_NACHNACHTOPRED = 5;\n  SUSPEND;\nEND"));
}

// A new local set in March 2010 (no forced writes: the benchmarks time the
// work, not the disk), with both databases open in UTF8.
struct Set {
    explicit Set(const QString &folder)
        : main((create(folder), QDir(folder).filePath(schema::kMainFile)))
        , nach(QDir(folder).filePath(schema::kChargesFile))
    {
        main.setParams({QStringLiteral("lc_ctype=UTF8")});
        nach.setParams({QStringLiteral("lc_ctype=UTF8")});
        main.open();
        nach.open();
    }
    fb::Database main;
    fb::Database nach;

private:
    static void create(const QString &folder)
    {
        schema::CreateOptions opt;
        opt.forcedWrites = false;
        opt.periodYear = 2010;
        opt.periodMonth0 = 2;
        schema::createDatabaseSet(folder, opt);
    }
};

inline qint64 count(fb::Database &db, const QString &sql)
{
    fb::Query q(&db);
    q.setSql(sql);
    q.open();
    const qint64 n = q.field(0).toInt();
    q.transaction()->commit();
    return n;
}

inline qint64 count(fb::Database &db, const char *sql)
{
    return count(db, QString::fromLatin1(sql));
}

// Accounts 1 .. `accounts` on `user`'s report account list.
inline void listAccounts(fb::Database &nach, int user, int accounts)
{
    fb::Transaction tr(&nach);
    tr.start();
    fb::Query q(&nach, &tr);
    q.setSql(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID, "
                            "OTBORLS_REPORT_OTBOR_ID) values (?, ?, 1)"));
    for (int a = 1; a <= accounts; ++a) {
        q.setParam(0, user);
        q.setParam(1, a);
        q.exec();
    }
    tr.commit();
}

// The number at argv[i], or `fallback` when the command line stops before it.
inline int argOr(int argc, char **argv, int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; }

// The ledger of March 2010 of accounts 1..`accounts`, rebuilt in bulk; the
// lines written.
inline qint64 rebuildMarch2010(fb::Database &main, fb::Database &nach, int accounts)
{
    QList<int> all;
    for (int a = 1; a <= accounts; ++a)
        all << a;
    billing::RebuildAmountsDue rebuild(main, nach, billing::LedgerPeriod{2, 2010, QStringLiteral("Март 2010")});
    rebuild.runBulk(all);
    return rebuild.linesWritten();
}

// The organisation's payee and bank as "Сведения об организации" holds them,
// every number in its real form with its check digits right (the account
// numbers' keys agree with the bank's identifier, the taxpayer's number's
// own): a document that finds them missing asks whether to print all the
// same, and a benchmark has nobody to answer.
inline void installRequisites(fb::Database &main)
{
    fb::Transaction tr(&main);
    tr.start();
    fb::Query q(&main, &tr);
    q.setSql(QStringLiteral("insert into S_BANK (BANK_NPP, BANK_ID, BANK_NAME, BANK_KS, BANK_BIK) "
                            "values (1, 1, 'ПАО Сбербанк', '30101810400000000225', '044525225')"));
    q.exec();
    q.setSql(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_NAMEFULL, ASSIST_NAMERS, ASSIST_INN, ASSIST_KPP, "
                            "ASSIST_RS, ASSIST_BANK_ID) values (1, 'ООО Управляющая компания', 'ООО Управляющая компания', "
                            "'7703123457', '770301001', '40702810938000012345', 1)"));
    q.exec();
    tr.commit();
}

// The office of the report benchmarks: a new set in a temporary folder (or
// in `keep`, where it stays), filled by installOffice, with the
// organisation's requisites.
class ReportOffice {
public:
    ReportOffice(int accountCount, int serviceCount, const QString &keep = {})
        : accounts(accountCount)
        , services(serviceCount)
        , folder(keep.isEmpty() ? m_tmp.path() + QStringLiteral("/office") : keep)
        , set(folder)
    {
        QElapsedTimer t;
        t.start();
        installOffice(set.main, accounts, services);
        installRequisites(set.main);
        madeSeconds = t.elapsed() / 1000.0;
    }

    // The ledger of March 2010 of every account, rebuilt in bulk; the lines
    // written.
    qint64 rebuildLedger()
    {
        QElapsedTimer t;
        t.start();
        const qint64 lines = rebuildMarch2010(set.main, set.nach, accounts);
        madeSeconds += t.elapsed() / 1000.0;
        return lines;
    }

    // Last month's opening balances, as a running office has them from its
    // last month change: what that change carried from the closing rows the
    // recalculation of installOffice's lines writes (a balance per account
    // and service, a benefit and a subsidy balance per service on one
    // account in ten, a penalty per account), in the same order, with last
    // month's sums. Made by the server in one statement per table, so the
    // month change carries into a full opening table, not an empty one.
    void addOpeningBalances()
    {
        QElapsedTimer t;
        t.start();
        fb::Transaction tr(&set.main);
        tr.start();
        const auto exec = [&](const char *sql) {
            fb::Query q(&set.main, &tr);
            q.setSql(QString::fromLatin1(sql));
            q.exec();
        };
        // Every account marked once, as the month change does, rather than
        // a mark looked up for each of the rows.
        exec("execute procedure LEDGER_ALL_CHANGED");
        exec("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, SALDO_IN_USLUGS_ID, "
             "SALDO_IN_SALDO_IN_LS_ID, SALDO_IN_DOLI_ID, SALDO_IN_SALDOPERRUK_ID) "
             "select L.LS_NPP, U.USLUG_NPP, (U.USLUG_NPP * 15.1 + MOD(L.LS_NPP, 89) * 1.21) / 3, MOD(U.USLUG_NPP, 3), "
             "0, -1, -1 from T_LS L cross join S_USLUG U order by L.LS_NPP, U.USLUG_NPP");
        exec("insert into T_LG_SALDO_IN (LG_SALDO_IN_NOMLS_ID, LG_SALDO_IN_USLUG_ID, LG_SALDO_IN_SUMMA, "
             "LG_SALDO_IN_USLUGS_ID, LG_SALDO_IN_LS_ID, LG_SALDO_IN_DOLI_ID) "
             "select L.LS_NPP, U.USLUG_NPP, U.USLUG_NPP * 2.9, MOD(U.USLUG_NPP, 3), 0, -1 "
             "from T_LS L cross join S_USLUG U where MOD(L.LS_NPP, 10) = 0 order by L.LS_NPP, U.USLUG_NPP");
        exec("insert into T_SUBSID_SALDO_IN (SUBSID_SALDO_IN_NOMLS_ID, SUBSID_SALDO_IN_USLUG_ID, "
             "SUBSID_SALDO_IN_SUMMA, SUBSID_SALDO_IN_USLUGS_ID, SUBSID_SALDO_IN_LS_ID) "
             "select L.LS_NPP, U.USLUG_NPP, U.USLUG_NPP * 2.9, MOD(U.USLUG_NPP, 3), 0 "
             "from T_LS L cross join S_USLUG U where MOD(L.LS_NPP, 10) = 0 order by L.LS_NPP, U.USLUG_NPP");
        exec("insert into T_PENI_IN (PENI_IN_NOMLS_ID, PENI_IN_SUMMA, PENI_IN_DOLI_ID, PENI_IN_NACHNACHTO, "
             "PENI_IN_NACHNACHTOPRED) select LS_NPP, MOD(LS_NPP, 13) - 0.25, -1, 5, 2.5 from T_LS order by LS_NPP");
        tr.commit();
        madeSeconds += t.elapsed() / 1000.0;
    }

    // The program's state on this office: both databases in UTF8, the data
    // folder, the source tree's Report as the program's, user 1.
    void attachApp()
    {
        AppContext &a = app();
        a.IBDatabase1.setDatabaseName(set.main.databaseName());
        a.IBDatabase1.setParams({QStringLiteral("lc_ctype=UTF8")});
        a.IBDatabase1.open();
        a.IBDatabaseNach.setDatabaseName(set.nach.databaseName());
        a.IBDatabaseNach.setParams({QStringLiteral("lc_ctype=UTF8")});
        a.IBDatabaseNach.open();
        a.DbFolder = folder;
        a.ProgramFolder = benchSourceDir(); // its Report/
        a.CurrentUserId = 1;
    }

    // A file the benchmark writes: in the kept folder, else in the
    // temporary one.
    QString file(const QString &name) const { return QDir(folder).filePath(name); }

private:
    QTemporaryDir m_tmp;

public:
    const int accounts;
    const int services;
    const QString folder;
    Set set;
    double madeSeconds = 0; // the office made and its ledger rebuilt
};

// The engine office of tests/support, which the tests share.
using testsupport::installEngineOffice;

} // namespace benchoffice
