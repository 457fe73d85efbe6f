// The generated office the ledger benchmarks share: accounts, services and
// line selectables that fill every column, so that the rebuild and the full
// recalculation are timed on the same work.
#pragma once

#include "billing/rebuildamountsdue.h"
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
    fb::executeDdl(main, QStringLiteral("ALTER PROCEDURE NACH_OPLAT_USL_ONELS (NOMLS_ID INTEGER, SETTINGS_MONTH INTEGER, "
                             "SETTINGS_YEAR INTEGER)\nRETURNS (%1)\nAS\nDECLARE U INTEGER;\nDECLARE UNAME VARCHAR(150);\n"
                             "BEGIN\n  FOR SELECT USLUG_NPP, USLUG_NAME FROM S_USLUG ORDER BY USLUG_NPP INTO :U, :UNAME DO\n"
                             "  BEGIN\n%2\n    SUSPEND;\n  END\nEND")
                  .arg(decl.join(QStringLiteral(", ")), body.join('\n')));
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

// The office of the report benchmarks: a new set in a temporary folder (or
// in `keep`, where it stays), filled by installOffice.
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
        a.ProgramFolder = QStringLiteral(DS_SOURCE_DIR); // its Report/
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

// The engine office: houses of 100 accounts, 12 services on every account
// (by area with the social-norm split, by persons with a norm, by items, by the
// house meter on half the houses, by flat meters on every third account with
// one in ten of them unread, switched by account flags), house rates on every
// other house, flat-range and account rates, two shares on one account in
// twenty, a benefit on one account in ten. The benchmarks of the charge engine
// and of the recalculations over it compute on this one.
inline void installEngineOffice(fb::Database &main, int accounts)
{
    // Services: key, user code, kind, LG, basis, area column, split, benefit category, flag, centre code.
    struct Service {
        int npp, vidnach, lg, baza, ploshad, split, lgkat, gcjs;
        const char *name, *priznak;
        const char *tarif;
        const char *norm;
    };
    const Service services[] = {
        {1, -1, 1, 1, 1, 1, 1, 0, "ТО", nullptr, "14.37", nullptr},
        {2, -1, 1, 1, 1, 0, 3, 0, "Отопление", nullptr, "17.52", nullptr},
        {3, -1, 1, 2, 1, 0, 4, 0, "ХВС", nullptr, "21.60", "6.935"},
        {4, -1, 1, 2, 1, 0, 4, 0, "ГВС", "LS_GW", "95.30", "4.745"},
        {5, -1, 1, 2, 1, 0, 4, 0, "Водоотведение", nullptr, "15.10", "11.68"},
        {6, -1, 1, 2, 1, 0, 4, 0, "Газ", "LS_GAZ", "30.55", nullptr},
        {7, -1, 1, 2, 1, 0, 6, 0, "Электроэнергия", nullptr, "3.02", "50"},
        {8, -1, 0, 1, 1, 0, 0, 0, "Лифт", "LS_LIFT", "2.10", nullptr},
        {9, -1, 1, 2, 1, 0, 5, 0, "Вывоз мусора", nullptr, "45.00", nullptr},
        {10, -1, 1, 5, 1, 0, 7, 9, "Радио", nullptr, "70.00", nullptr},
        {11, -1, 1, 5, 1, 0, 8, 8, "Антенна", nullptr, "95.00", nullptr},
        {12, -1, 1, 1, 2, 0, 2, 0, "Наем", nullptr, "1.25", nullptr},
    };
    for (const Service &s : services) {
        fb::execute(main, QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) "
                                 "values (?, ?, ?, ?, ?, 0)"),
            {s.npp, s.npp + 1, QString::fromUtf8(s.name), s.vidnach, s.lg});
        fb::execute(main, QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME, USLUGS_USLUG_ID) values (?, ?, ?, ?)"),
            {10 + s.npp, s.gcjs, QString::fromUtf8(s.name), s.npp});
        fb::execute(main, QStringLiteral("insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, "
                                 " USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT, USLUG_CALC_PRIZNAK) values (?, ?, ?, ?, ?, ?)"),
            {s.npp, s.baza, s.ploshad, s.split, s.lgkat, s.priznak ? fb::Value(QString::fromLatin1(s.priznak)) : fb::Value()});
        fb::execute(main, QStringLiteral("insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, ?, ?, 1)"),
            {QString::fromLatin1(s.tarif), s.npp});
        if (s.norm)
            fb::execute(main, QStringLiteral("insert into T_NORMPOTR (NORMPOTR_ID, NORMPOTR_TARIF, NORMPOTR_USLUG_ID, NORMPOTR_VISIBLE) "
                                     "values (1, ?, ?, 1)"),
                {QString::fromLatin1(s.norm), s.npp});
    }
    fb::execute(main, QStringLiteral("insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (2, 19.84, 1, 1)"));
    fb::execute(main, QStringLiteral("insert into S_LG (LG_NPP, LG_NAZVLG, LG_TEHOB_PLOSHAD_ID, LG_TEHOB, LG_OPLG_PLOSHAD_ID, LG_OPLG, "
                             " LG_OTOPL_PLOSHAD_ID, LG_KU_CHEL_ID, LG_KU, LG_ELEKTROEN, LG_RADIO, LG_ANTENNA) "
                             "values (1, 'Ветеран труда', 1, 0.5, 1, 0.5, 1, 1, 0.5, 0.5, 0.5, 0.5)"));

    // Houses, accounts, their services, meters, residents, shares and benefits,
    // generated by the server itself.
    fb::execute(main, QStringLiteral(
        "execute block (N integer = ?) as\n"
        "declare a integer = 1; declare h integer; declare kind integer; declare u integer; declare g integer;\n"
        "begin\n"
        "  h = 1;\n"
        "  while (h <= (:N + 99) / 100) do begin\n"
        "    insert into T_ADRES (ADRES_NPP, ADRES_DOM_CIFRA) values (:h, :h);\n"
        "    if (mod(h, 2) = 0) then begin\n"
        "      insert into T_STAVKIDOM (STAVKIDOM_ADRES_ID, STAVKIDOM_USLUG_ID, STAVKIDOM_INTERVALNOMLS_ID, STAVKIDOM_STAVKA_TARIF)\n"
        "        values (:h, 1, 0, 15.10);\n"
        "      insert into T_STAVKIDOM (STAVKIDOM_ADRES_ID, STAVKIDOM_USLUG_ID, STAVKIDOM_INTERVALNOMLS_ID, STAVKIDOM_STAVKA_TARIF,\n"
        "        STAVKIDOM_LS_KWN, STAVKIDOM_LS_KWK) values (:h, 12, 1, 1.40, 1, 20);\n"
        "      insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID,\n"
        "        SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (:h, -1, 2, 1, 1000, 1000 + 40 * :h);\n"
        "    end\n"
        "    h = h + 1;\n"
        "  end\n"
        "  while (a <= :N) do begin\n"
        "    h = (a - 1) / 100 + 1;\n"
        "    insert into T_LS (LS_NPP, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_GP, LS_KPROG, LS_KVPROG, LS_KVVIB,\n"
        "      LS_KPROG_ALL, LS_KVPROG_ALL, LS_KVVIB_ALL, LS_GW, LS_GAZ, LS_LIFT, LS_RAD, LS_ANT, LS_RASCHETDOLI, LS_ZAS)\n"
        "      values (:a, :h, mod(:a - 1, 100) + 1, 30 + mod(:a * 7, 50) + mod(:a, 10) / 10.0, 20 + mod(:a * 3, 30),\n"
        "        1 + mod(:a, 4), mod(:a, 7 * 1) / 6, iif(mod(:a, 13) = 0, 1, 0),\n"
        "        1 + mod(:a, 4), mod(:a, 7 * 1) / 6, iif(mod(:a, 13) = 0, 1, 0),\n"
        "        iif(mod(:a, 5) = 0, 0, 1), mod(:a, 2), iif(mod(:a, 100) > 5, 1, 0), 1, mod(:a, 3),\n"
        "        iif(mod(:a, 20) = 0, 1, 0), iif(mod(:a, 97) = 0, 1, 0));\n"
        "    u = 1;\n"
        "    while (u <= 12) do begin\n"
        "      kind = 0;\n"
        "      if (u = 2 and mod(h, 2) = 0) then kind = 1;\n"
        "      if (u = 3 and mod(a, 3) = 0) then kind = 2;\n"
        "      insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (:a, :u, :kind);\n"
        "      if (kind = 2) then\n"
        "        insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID,\n"
        "          SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (:h, :a, 3, 2, 100, iif(mod(:a, 10) = 0, 0, 100 + mod(:a, 17)));\n"
        "      u = u + 1;\n"
        "    end\n"
        "    if (mod(a, 50) = 7) then\n"
        "      insert into T_STAVKIDOM (STAVKIDOM_ADRES_ID, STAVKIDOM_USLUG_ID, STAVKIDOM_INTERVALNOMLS_ID, STAVKIDOM_NOMLS,\n"
        "        STAVKIDOM_STAVKA_TARIF) values (:h, 1, 2, :a, 12.00);\n"
        "    insert into T_GILEC (GILEC_NOMLS_ID, GILEC_TIPPROG_ID, GILEC_PRVLAD) values (:a, 0, 1) returning GILEC_NPP into :g;\n"
        "    if (mod(a, 20) = 0) then begin\n"
        "      insert into T_DOLI (DOLI_NOMLS_ID, DOLI_OP, DOLI_GP, DOLI_PPROG) values (:a, 10, 8, 1);\n"
        "      insert into T_DOLI (DOLI_NOMLS_ID, DOLI_OP, DOLI_GP, DOLI_PPROG) values (:a, 12.5, 9, 0);\n"
        "    end\n"
        "    if (mod(a, 10) = 3) then\n"
        "      insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, LGOTU_DATNLG)\n"
        "        values (:a, :g, 1, 1 + mod(:a, 2), '2009-01-01');\n"
        "    a = a + 1;\n"
        "  end\n"
        "end"),
        {accounts});
}

} // namespace benchoffice
