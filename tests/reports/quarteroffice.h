// A small office's first quarter as the program itself makes it: its books,
// accounts, residents, shares, meters and opening balances typed in January
// 2024, each month charged by the run over all accounts, its readings,
// payments (spread over the services by the payment writer) and penalty
// entered as a clerk enters them, and the month closed twice by the month
// change, so that March is charged from February's closing balances and
// every document reads a ledger of three months.
//
// Its shape is the one where bills differ by service:
//   - fifteen services under their real names, heating by the houses' meters,
//     cold water by flat meters, the bank's 2 % on the stair cleaning only;
//   - a debtor with a penalty in February and in March whose cold-water
//     meter is not read in March;
//   - an account in credit overall (a large overpayment of heating) that
//     owes on other services;
//   - a flat of four owners by shares 1/2, 1/4, 1/8 and 1/8, printed by
//     share, paid once for the whole flat and once by one share;
//   - a meter unread in January and February whose March reading is wholly
//     set off by what the norm billed;
//   - an account that owes overall with an overpayment of its radio;
//   - a benefit holder, payers who pay their last bill, an account whose
//     only balance is an overpayment of the cleaning;
//   - February's maintenance rate raised after the month closed: the rate
//     recalculation of the debtor, the shared flat and account 2 run in
//     March over February's archive, account 2 paying its bill by the
//     recalculation's barcode;
//   - certificates of absence for February 1-10, recalculated in March
//     over February's archive: a resident of account 16 and the owner of
//     an eighth of the shared flat.
//
// The office is made once per test program (prepare) in a folder of its
// own; a test reads it where it stands (open) or takes a copy to write in
// (openCopy).
#pragma once

#include "dbtest.h"
#include "tablerows.h"
#include "testsupport.h"

#include "billing/fullrecalc.h"
#include "billing/monthchange.h"
#include "billing/raterecalc.h"
#include "billing/raterecalcwindows.h"
#include "billing/recalcrun.h"
#include "certificates/certificaterun.h"
#include "payments/paymentstore.h"
#include "payments/penaltyrules.h"
#include "program/registerall.h"
#include "reports/epd.h"
#include "shell/appcontext.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtTest>

#include <memory>

namespace quarteroffice {

// The services; the cleaning alone carries the bank's percentage.
enum Service {
    Maintenance = 1, Heating, ColdWater, HotWater, Sewerage, Gas, Electricity, Lift, Refuse, Radio, Antenna, Rent,
    Cleaning, Intercom, GasEquipment
};
inline const Decimal kCleaningBankPercent = Decimal::fromInt(2);

// The accounts whose shape the checks look at (keys of T_LS).
struct Keys {
    static constexpr int debtor = 3;     // owes; penalties in February and March; its meter unread in March
    static constexpr int credit = 5;     // in credit overall by its heating, owes on the other services
    static constexpr int shared = 7;     // four owners by shares, printed by share
    static constexpr int setOff = 9;     // read in March only: wholly set off by the norm
    static constexpr int benefit = 11;   // a benefit holder
    static constexpr int lineCredit = 10;  // owes overall, its radio in credit all the quarter
    static constexpr int cleanCredit = 14; // an overpayment of the cleaning alone
    static constexpr int rateBillPaid = 2;  // a February rate recalculation, paid by its own bill
    static constexpr int absent = 16;       // a resident away February 1-10 (a certificate)
    static constexpr int accounts = 16;
    // The open month at the end: March 2024 (months from 0).
    static constexpr int month = 2;
    static constexpr int year = 2024;
    static constexpr int january = 0, february = 1;
};

// The four shares of the shared flat, in the order they were entered.
struct Share {
    int key = 0; // DOLI_NPP
    int numerator = 0, denominator = 0;
    QString owner;
};

class Office {
public:
    // Makes the office, January to March. False with the reason in `why`.
    bool prepare(QString *why)
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        if (!m_set->isValid()) {
            *why = QStringLiteral("no database set");
            return false;
        }
        try {
            openOn(m_set->mainPath(), m_set->chargesPath(), m_set->calcPath());
            program::registerAllWindows();
            books();
            accounts();
            openingBalances();
            // January.
            readings(Keys::january);
            charge();
            if (!closeMonth(why))
                return false;
            // February: the debtor's first penalty.
            readings(Keys::february);
            penalty(Keys::debtor);
            charge();
            pay(Keys::debtor, QDate(2024, 2, 10), "6000.00");
            for (int a : {1, 2, 6, 12})
                pay(a, QDate(2024, 2, 15), lastMonthDue(a));
            pay(Keys::shared, QDate(2024, 2, 19), "6500.00");
            if (!closeMonth(why))
                return false;
            // March: February's maintenance rate recalculated and two
            // absences of February recalculated over its archive.
            readings(Keys::month);
            penalty(Keys::debtor);
            charge();
            if (!rateRecalculation(why) || !absence(Keys::absent, firstResident(Keys::absent), why) ||
                !absence(Keys::shared, m_shareOwners.at(2), why))
                return false;
            charge();
            for (int a : {1, 2})
                pay(a, QDate(2024, 3, 12), lastMonthDue(a));
            pay(Keys::rateBillPaid, QDate(2024, 3, 13), rateDue(Keys::rateBillPaid), -1, m_rateDocument);
            pay(Keys::shared, QDate(2024, 3, 14), "1200.00", m_shares.at(1).key);
            pay(Keys::debtor, QDate(2024, 3, 20), "3000.00");
            if (!m_refusals.isEmpty()) {
                *why = m_refusals.join(QStringLiteral(" / "));
                return false;
            }
        } catch (const std::exception &e) {
            *why = QString::fromUtf8(e.what());
            return false;
        }
        close();
        return true;
    }

    // The app's databases on the office as it stands, in March: for tests
    // that only read it.
    void open() { openOn(m_set->mainPath(), m_set->chargesPath(), m_set->calcPath()); }
    // A copy of the office opened as the app's databases, for a test that
    // writes; the copy goes with the returned set.
    std::unique_ptr<testsupport::TempDatabaseSet> openCopy()
    {
        close();
        auto copy = std::make_unique<testsupport::TempDatabaseSet>(m_set->folder());
        if (copy->isValid())
            openOn(copy->mainPath(), copy->chargesPath(), copy->calcPath());
        return copy;
    }
    void close() { app().closeConnections(); }

    QString folder() const { return m_set ? m_set->folder() : QString(); }
    const QList<Share> &shares() const { return m_shares; }
    // The rate recalculation of February (T_STAVKIPER) and the accounts it
    // recalculated.
    int rateDocument() const { return m_rateDocument; }
    static QList<int> rateAccounts() { return {Keys::debtor, Keys::shared, Keys::rateBillPaid}; }
    QString periodName() const { return m_periodName; }
    // The account's number as printed ("7701003").
    static QString number(int account) { return QStringLiteral("77010%1").arg(account, 2, 10, QLatin1Char('0')); }
    // The service's name in the books and on the bills.
    static QString serviceName(int service) { return serviceNames().value(service - 1); }
    static const QStringList &serviceNames()
    {
        static const QStringList n{
            QStringLiteral("Содержание и текущий ремонт общего имущества"),
            QStringLiteral("Отопление"),
            QStringLiteral("Холодное водоснабжение"),
            QStringLiteral("Горячее водоснабжение"),
            QStringLiteral("Водоотведение"),
            QStringLiteral("Газоснабжение"),
            QStringLiteral("Электроснабжение"),
            QStringLiteral("Техническое обслуживание лифтов"),
            QStringLiteral("Обращение с твёрдыми коммунальными отходами"),
            QStringLiteral("Радиоточка"),
            QStringLiteral("Коллективная антенна"),
            QStringLiteral("Плата за наём"),
            QStringLiteral("Уборка лестничных клеток"),
            QStringLiteral("Обслуживание домофона"),
            QStringLiteral("Техническое обслуживание газового оборудования")};
        return n;
    }
    // The city centre's code of a service (each its own, so every column of
    // a statement by code is one service).
    static int centreCode(int service)
    {
        static const int codes[] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 9, 8, 13, 14, 15, 16};
        return codes[service - 1];
    }

    // What was refused or told while the office was made (nothing, when it
    // was made as meant).
    const QStringList &refusals() const { return m_refusals; }

private:
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    QList<Share> m_shares;
    QList<int> m_shareOwners; // the residents owning the shares, in the shares' order
    int m_rateDocument = 0;
    QString m_periodName;
    QStringList m_refusals;
    int m_register = 0;

    static fb::Database &main() { return app().IBDatabase1; }
    static fb::Database &charges() { return app().IBDatabaseNach; }
    static void exec(const QString &sql, const QList<fb::Value> &params = {}) { fb::execute(main(), sql, params); }
    static qint64 insertKey(const QString &sql, const QList<fb::Value> &params = {})
    {
        return testsupport::scalar(sql, params);
    }

    void openOn(const QString &mainPath, const QString &chargesPath, const QString &calcPath)
    {
        AppContext &a = app();
        a.closeConnections();
        const billing::LedgerPeriod period{Keys::month, Keys::year, m_periodName};
        testsupport::openAppSet({mainPath, chargesPath, calcPath}, period);
        const billing::Period open = billing::readOpenPeriod(main());
        QString name;
        {
            fb::Query q(&main());
            q.setSql(QStringLiteral("select first 1 GLOBAL_SETTINGS_NAME from T_GLOBAL_SETTINGS"));
            q.open();
            name = q.isEmpty() ? QString() : q.field(0).toString();
            q.transaction()->commit();
        }
        testsupport::setOpenPeriod(open.month0, open.year, name);
        a.CurrentUserId = 1;
        a.DbFolder = QFileInfo(mainPath).absolutePath();
        a.ProgramFolder = QFileInfo(QFINDTESTDATA("../../Report")).absolutePath() + QLatin1Char('/');
        a.EpdBankPercent = Decimal::fromInt(-1);
        a.EpdHeaderKind = 0;
        if (open.month0 == Keys::month && open.year == Keys::year)
            m_periodName = name;
    }

    // The books: the organisation, the streets and houses, the services with
    // their rates, norms and the bank's percentage, the benefit.
    void books()
    {
        exec(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 0, GLOBAL_SETTINGS_YEAR = 2024, "
                            "GLOBAL_SETTINGS_NAME = 'Январь 2024', GLOBAL_SETTINGS_KOLDNEY = 31, "
                            "GLOBAL_SETTINGS_STAVKAREFEN = 16"));
        testsupport::setOpenPeriod(0, 2024, QStringLiteral("Январь 2024"));
        exec(QStringLiteral("insert into S_BANK (BANK_NPP, BANK_ID, BANK_NAME, BANK_KS, BANK_BIK) "
                            "values (1, 1, 'ПАО Сбербанк', '30101810400000000225', '044525225')"));
        exec(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_NAMEFULL, ASSIST_NAMERS, ASSIST_INN, ASSIST_RS, "
                            "ASSIST_BANK_ID) values (1, ?, ?, '7703123457', '40702810938000012345', 1)"),
             {QStringLiteral("ООО «Управляющая компания „Садовое кольцо“»"), QStringLiteral("ООО «УК „Садовое кольцо“»")});
        exec(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (301, 301, 'Садовая')"));
        exec(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA) values (1, 301, 5)"));
        exec(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA) values (2, 301, 7)"));

        // key, basis (1 area, 2 persons, 5 items), area (1 total, 2 living),
        // benefit category, benefit flag, switch column, rate, norm.
        struct Def {
            int npp, baza, ploshad, lgkat, lg;
            const char *priznak, *tarif, *norm;
        };
        const Def defs[] = {
            {Maintenance, 1, 1, 1, 1, nullptr, "28.30", nullptr},
            {Heating, 1, 1, 3, 1, nullptr, "2650.00", nullptr},
            {ColdWater, 2, 1, 4, 1, nullptr, "42.30", "6.935"},
            {HotWater, 2, 1, 4, 1, "LS_GW", "201.78", "4.745"},
            {Sewerage, 2, 1, 4, 1, nullptr, "33.76", "11.68"},
            {Gas, 2, 1, 4, 1, "LS_GAZ", "82.30", nullptr},
            {Electricity, 2, 1, 6, 1, nullptr, "5.47", "50"},
            {Lift, 1, 1, 0, 0, "LS_LIFT", "4.10", nullptr},
            {Refuse, 2, 1, 5, 1, nullptr, "95.00", nullptr},
            {Radio, 5, 1, 7, 1, nullptr, "80.00", nullptr},
            {Antenna, 5, 1, 8, 1, nullptr, "110.00", nullptr},
            {Rent, 1, 2, 2, 1, nullptr, "1.25", nullptr},
            {Cleaning, 1, 1, 1, 1, nullptr, "2.85", nullptr},
            {Intercom, 5, 1, 0, 0, nullptr, "55.00", nullptr},
            {GasEquipment, 5, 1, 0, 0, nullptr, "48.60", nullptr},
        };
        for (const Def &d : defs) {
            const QString name = serviceName(d.npp);
            exec(QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, "
                                "USLUG_TIP, USLUG_BANKPROCENT) values (?, ?, ?, -1, ?, 0, ?)"),
                 {d.npp, d.npp + 1, name, d.lg, d.npp == Cleaning ? kCleaningBankPercent : Decimal()});
            exec(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME, USLUGS_USLUG_ID) "
                                "values (?, ?, ?, ?)"),
                 {10 + d.npp, centreCode(d.npp), name, d.npp});
            exec(QStringLiteral("insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, "
                                "USLUG_CALC_SOCNORMA, USLUG_CALC_LGKAT, USLUG_CALC_PRIZNAK) values (?, ?, ?, 0, ?, ?)"),
                 {d.npp, d.baza, d.ploshad, d.lgkat,
                  d.priznak ? fb::Value(QString::fromLatin1(d.priznak)) : fb::Value()});
            exec(QStringLiteral("insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) "
                                "values (1, ?, ?, 1)"),
                 {QString::fromLatin1(d.tarif), d.npp});
            if (d.norm)
                exec(QStringLiteral("insert into T_NORMPOTR (NORMPOTR_ID, NORMPOTR_TARIF, NORMPOTR_USLUG_ID, "
                                    "NORMPOTR_VISIBLE) values (1, ?, ?, 1)"),
                     {QString::fromLatin1(d.norm), d.npp});
        }
        exec(QStringLiteral("insert into S_LG (LG_NPP, LG_NAZVLG, LG_TEHOB_PLOSHAD_ID, LG_TEHOB, LG_OPLG_PLOSHAD_ID, "
                            "LG_OPLG, LG_OTOPL_PLOSHAD_ID, LG_KU_CHEL_ID, LG_KU, LG_ELEKTROEN, LG_RADIO, LG_ANTENNA) "
                            "values (1, 'Ветеран труда', 1, 0.5, 1, 0.5, 1, 1, 0.5, 0.5, 0.5, 0.5)"));
    }

    // The accounts, their services, residents, meters, the shares and the
    // benefit.
    void accounts()
    {
        struct Acc {
            int npp, house, flat;
            const char *op, *gp;
            int permanent, temporary;
            bool meter;
            const char *payer;
        };
        const Acc accs[] = {
            {1, 1, 1, "54.30", "38.20", 2, 0, true, "Смирнов Алексей Петрович"},
            {2, 1, 2, "43.10", "28.40", 1, 0, false, "Кузнецова Мария Ивановна"},
            {Keys::debtor, 1, 3, "62.70", "44.10", 3, 0, true, "Попов Сергей Николаевич"},
            {4, 1, 4, "35.60", "19.80", 1, 1, false, "Васильева Ольга Викторовна"},
            {Keys::credit, 1, 5, "71.20", "50.60", 2, 0, false, "Соколов Дмитрий Андреевич"},
            {6, 1, 6, "48.90", "33.00", 2, 0, true, "Михайлова Елена Сергеевна"},
            {Keys::shared, 1, 7, "80.00", "56.00", 0, 0, false, nullptr},
            {8, 1, 8, "39.40", "24.10", 1, 0, false, "Новиков Андрей Павлович"},
            {Keys::setOff, 1, 9, "52.80", "36.30", 2, 0, true, "Фёдорова Татьяна Юрьевна"},
            {10, 1, 10, "66.00", "45.20", 3, 0, false, "Морозов Игорь Владимирович"},
            {Keys::benefit, 2, 1, "45.50", "30.10", 2, 0, false, "Волкова Нина Григорьевна"},
            {12, 2, 2, "58.20", "40.00", 2, 0, true, "Алексеев Павел Олегович"},
            {13, 2, 3, "33.30", "18.70", 1, 0, false, "Лебедева Анна Михайловна"},
            {Keys::cleanCredit, 2, 4, "74.60", "52.40", 4, 0, false, "Семёнов Виктор Ильич"},
            {15, 2, 5, "41.80", "27.60", 2, 0, false, "Егорова Светлана Петровна"},
            {16, 2, 6, "60.10", "42.00", 3, 0, false, "Павлов Константин Юрьевич"},
        };
        for (const Acc &a : accs) {
            exec(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_GP, LS_KPROG, "
                                "LS_KVPROG, LS_KVVIB, LS_GW, LS_GAZ, LS_LIFT, LS_RAD, LS_ANT, LS_RASCHETDOLI, "
                                "LS_EPDPODOLAM) values (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, 1, ?, ?, ?)"),
                 {a.npp, number(a.npp), a.house, a.flat, QString::fromLatin1(a.op), QString::fromLatin1(a.gp),
                  a.permanent, a.temporary, a.flat % 4 == 0 ? 0 : 1, a.npp % 2, a.house == 1 ? 1 : 0,
                  a.npp % 2 == 0 ? 1 : 0, a.npp == Keys::shared ? 1 : 0, a.npp == Keys::shared ? 1 : 0});
            for (int u = Maintenance; u <= GasEquipment; ++u) {
                int kind = 0;
                if (u == Heating)
                    kind = 1; // by the house's meter
                if (u == ColdWater && a.meter)
                    kind = 2; // by the flat's meter
                exec(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                                    "values (?, ?, ?)"),
                     {a.npp, u, kind});
            }
            if (a.meter)
                exec(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                                    "SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_NOMER, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) "
                                    "values (?, ?, ?, 2, ?, ?, 0)"),
                     {a.house, a.npp, int(ColdWater), QStringLiteral("ХВ-%1").arg(a.npp), 100 + 10 * a.npp});
            if (!a.payer)
                continue;
            const QStringList fio = QString::fromUtf8(a.payer).split(QLatin1Char(' '));
            for (int i = 0; i < a.permanent + a.temporary; ++i)
                exec(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                                    "GILEC_TIPPROG_ID, GILEC_PRVLAD, GILEC_EPD) values (?, ?, ?, ?, ?, ?, ?)"),
                     {a.npp, fio[0], i == 0 ? fio[1] : QStringLiteral("Член семьи %1").arg(i), fio[2],
                      i < a.permanent ? 0 : 1, i == 0 ? 1 : 0, i == 0 ? 1 : 0});
        }
        // The houses' heat meters.
        for (int h : {1, 2})
            exec(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                                "SHETCHIK_TIPSHETCHIK_ID, SHETCHIK_NOMER, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) "
                                "values (?, -1, ?, 1, ?, ?, 0)"),
                 {h, int(Heating), QStringLiteral("ОДПУ-%1").arg(h), h == 1 ? 5000 : 3000});

        // The shared flat: four owners, each living on his share.
        const struct {
            int numerator, denominator;
            const char *op, *gp, *owner;
        } parts[] = {{1, 2, "40.00", "28.00", "Орлов Николай Степанович"},
                     {1, 4, "20.00", "14.00", "Орлова Галина Николаевна"},
                     {1, 8, "10.00", "7.00", "Орлов Артём Николаевич"},
                     {1, 8, "10.00", "7.00", "Орлова Дарья Николаевна"}};
        for (const auto &p : parts) {
            const QStringList fio = QString::fromUtf8(p.owner).split(QLatin1Char(' '));
            const qint64 owner = insertKey(
                QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                               "GILEC_TIPPROG_ID, GILEC_PRVLAD, GILEC_EPD) values (?, ?, ?, ?, 0, 1, ?) "
                               "returning GILEC_NPP"),
                {Keys::shared, fio[0], fio[1], fio[2], m_shares.isEmpty() ? 1 : 0});
            const qint64 share = insertKey(
                QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_CHISL, DOLI_ZNAM, DOLI_OP, DOLI_GP, "
                               "DOLI_PPROG) values (?, ?, ?, ?, ?, ?, 1) returning DOLI_NPP"),
                {Keys::shared, owner, p.numerator, p.denominator, QString::fromLatin1(p.op), QString::fromLatin1(p.gp)});
            exec(QStringLiteral("update T_GILEC set GILEC_DOLI_ID = ? where GILEC_NPP = ?"), {share, owner});
            m_shares << Share{int(share), p.numerator, p.denominator, QString::fromUtf8(p.owner)};
            m_shareOwners << int(owner);
        }

        // The benefit of the holder and one of his family.
        const qint64 holder = testsupport::scalar(
            QStringLiteral("select min(GILEC_NPP) from T_GILEC where GILEC_NOMLS_ID = ?"), {Keys::benefit});
        exec(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, "
                            "LGOTU_DATNLG) values (?, ?, 1, 2, '2009-01-01')"),
             {Keys::benefit, holder});
    }

    // What the accounts owed or had overpaid when the office began.
    void openingBalances()
    {
        const struct {
            int account, service;
            const char *sum;
        } rows[] = {
            {Keys::debtor, Maintenance, "9870.45"}, {Keys::debtor, Heating, "21340.10"},
            {Keys::debtor, ColdWater, "3410.75"},   {Keys::debtor, Refuse, "1240.00"},
            {Keys::debtor, Cleaning, "1190.20"},    {Keys::credit, Heating, "-67357.48"},
            {Keys::credit, Maintenance, "6120.35"}, {Keys::credit, HotWater, "4810.13"},
            {Keys::lineCredit, Maintenance, "1200.00"}, {Keys::lineCredit, Radio, "-500.00"},
            {Keys::cleanCredit, Cleaning, "-300.00"},
        };
        for (const auto &r : rows)
            exec(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, "
                                "SALDO_IN_USLUGS_ID) values (?, ?, ?, ?)"),
                 {r.account, r.service, QString::fromLatin1(r.sum), 10 + r.service});
    }

    // The month's readings as typed: the houses' heat meters every month;
    // the flat meters read every month, the debtor's but in March, and the
    // set-off flat's in March only (14 m³ against the two months of the norm).
    static void readings(int month)
    {
        // The houses' heat in Gcal: 10, 9 and 8 for the first, 6, 5 and 4
        // for the second.
        exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_NEW = SHETCHIK_POKAZ_OLD + ? "
                            "where SHETCHIK_NOMLS_ID = -1 and SHETCHIK_ADRES_ID = 1"),
             {10 - month});
        exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_NEW = SHETCHIK_POKAZ_OLD + ? "
                            "where SHETCHIK_NOMLS_ID = -1 and SHETCHIK_ADRES_ID = 2"),
             {6 - month});
        for (int a : {1, 6, 12})
            exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_NEW = SHETCHIK_POKAZ_OLD + ? "
                                "where SHETCHIK_NOMLS_ID = ?"),
                 {7 + (a + month) % 5, a});
        if (month != Keys::month)
            exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_NEW = SHETCHIK_POKAZ_OLD + 16 "
                                "where SHETCHIK_NOMLS_ID = ?"),
                 {Keys::debtor});
        if (month == Keys::month)
            exec(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_NEW = SHETCHIK_POKAZ_OLD + 14 "
                                "where SHETCHIK_NOMLS_ID = ?"),
                 {Keys::setOff});
    }

    // The run over all accounts, as "Пересчитать начисления всех л.с" runs it.
    static void charge() { billing::FullRecalc().RecalcAllAccountsFull(); }

    // The month closed as "Переход на новый месяц" closes it: the
    // exclusive mark, the archive, the balances carried, the next period.
    bool closeMonth(QString *why)
    {
        AppContext &a = app();
        billing::ExclusiveMark mark(main());
        if (!mark.take()) {
            *why = QStringLiteral("no exclusive mark for the month change");
            return false;
        }
        const billing::DatabaseLocation where = billing::DatabaseLocation::forLocalFile(m_set->mainPath());
        billing::MonthChange change(main(), where);
        change.charges = &charges();
        change.ledgerPeriod = billing::LedgerPeriod{a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName};
        const billing::MonthChange::Result r = change.run(billing::MonthChangeOptions{});
        mark.release();
        if (r != billing::MonthChange::Result::Done) {
            *why = QStringLiteral("month change: ") + change.error;
            return false;
        }
        const billing::Period open = billing::readOpenPeriod(main());
        testsupport::setOpenPeriod(open.month0, open.year,
                                   testsupport::text(QStringLiteral("select first 1 GLOBAL_SETTINGS_NAME from T_GLOBAL_SETTINGS")));
        if (open.month0 == Keys::month)
            m_periodName = a.CurrentPeriodName;
        return true;
    }

    // What the account was asked for last month (its amounts due).
    static QString lastMonthDue(int account)
    {
        const AppContext &a = app();
        const billing::Period last = billing::Period{a.CurrentPeriodMonth, a.CurrentPeriodYear}.previous();
        return testsupport::text(QStringLiteral("select sum(KOPLATE_SUMM_USLUG) from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                                                "and KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? "
                                                "and KOPLATE_DOLI_ID = 0 and KOPLATE_SPRAVKI_ID = 0 "
                                                "and KOPLATE_STAVKIPER_ID = 0"),
                                 {account, last.month0, last.year}, &charges());
    }

    // A payment as the cashier saves it: into the day's register, spread by
    // the payment writer over the account's amounts due (or one share's).
    void pay(int account, const QDate &day, const QString &sum, int share = -1, int rate = -1)
    {
        const AppContext &a = app();
        const int reg = int(insertKey(QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NOMPP, PAY_REESTR_DATE) "
                                                     "values (?, ?) returning PAY_REESTR_NPP"),
                                      {QString::number(++m_register), day}));
        payments::Payment p;
        p.registerKey = reg;
        p.account = account;
        p.month = a.CurrentPeriodMonth;
        p.year = a.CurrentPeriodYear;
        p.periodName = a.CurrentPeriodName;
        p.amount = *Decimal::parse(sum);
        p.slice = accounts::DueSlice{QString(), share, -1, rate};
        p.date = day;
        payments::SaveDialogue d;
        d.emptySpread = [this, account] { m_refusals << QStringLiteral("л/с %1: оплата не распределилась").arg(account); };
        d.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
        d.bookPenalty = [] { return false; };
        d.refuse = [this](const QString &t) { m_refusals << t; };
        d.notice = [this](const QString &t) { m_refusals << t; };
        payments::PaymentWriter writer;
        if (writer.save(p, payments::MarkBook(), d) != payments::SaveResult::Saved)
            m_refusals << QStringLiteral("л/с %1: оплата %2 не сохранена").arg(account).arg(sum);
    }
    void pay(int account, const QDate &day, const char *sum, int share = -1)
    {
        pay(account, day, QString::fromLatin1(sum), share);
    }

    // What the account's rate recalculation asks this month.
    QString rateDue(int account) const
    {
        const AppContext &a = app();
        return testsupport::text(QStringLiteral("select sum(KOPLATE_SUMM_USLUG) from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                                                "and KOPLATE_SETTINGS_MONTH = ? and KOPLATE_SETTINGS_YEAR = ? "
                                                "and KOPLATE_STAVKIPER_ID = ?"),
                                 {account, a.CurrentPeriodMonth, a.CurrentPeriodYear, m_rateDocument}, &charges());
    }

    // The copies of closed months the recalculations compute in: files of
    // the set's folder, copied (nothing else holds the set).
    billing::RecalcRunOptions runOptions() const
    {
        billing::RecalcRunOptions c;
        c.where = billing::DatabaseLocation::forLocalFile(m_set->mainPath());
        c.dbFolder = m_set->folder();
        c.params = {QStringLiteral("lc_ctype=UTF8")};
        c.releaseMain = [] { main().close(); };
        c.retakeMain = [] { main().open(); };
        c.localFullCopy = [](const QString &from, const QString &to) {
            QFile::remove(to);
            if (!QFile::copy(from, to))
                throw std::runtime_error("cannot copy");
            QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        };
        return c;
    }

    // February's maintenance at 29,80 in place of 28,30, recalculated in
    // March as "Перерасчет ставок" runs it, over the accounts of the
    // user's list.
    bool rateRecalculation(QString *why)
    {
        const qint64 rate = testsupport::scalar(
            QStringLiteral("select STAVKI_NPP from T_STAVKI where STAVKI_USLUG_ID = ? and STAVKI_ID = 1"), {int(Maintenance)});
        m_rateDocument = int(insertKey(QStringLiteral("insert into T_STAVKIPER (STAVKIPER_STAVKIPER, STAVKIPER_DATBEG, "
                                                      "STAVKIPER_DATEND, STAVKIPER_OTBOR_ID) values (?, '2024-02-01', "
                                                      "'2024-02-29', -1) returning STAVKIPER_NPP"),
                                       {QStringLiteral("Содержание с 1 февраля 2024")}));
        exec(QStringLiteral("insert into T_STAVKIPER_STAVKI (STAVKIPER_STAVKI_STAVKIPER_ID, STAVKIPER_STAVKI_STAVKI_ID, "
                            "STAVKIPER_STAVKI_TARIF) values (?, ?, 29.80)"),
             {m_rateDocument, rate});
        const AppContext &a = app();
        exec(QStringLiteral("delete from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = ?"), {a.CurrentUserId});
        for (int account : rateAccounts())
            exec(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) "
                                "values (?, ?)"),
                 {a.CurrentUserId, account});
        billing::RateMonthRow february;
        february.year = Keys::year;
        february.month = Keys::february + 1;
        february.firstDay = 1;
        february.lastDay = february.days = february.monthDays = 29;
        february.calculate = february.fileFound = 1;
        february.periodName = QStringLiteral("Февраль 2024");
        february.fileName = billing::Period{Keys::february, Keys::year}.archiveFileName();
        const std::unique_ptr<billing::RateCopies> copies = billing::rateCopies(runOptions());
        billing::RateRunOptions r;
        r.user = a.CurrentUserId;
        r.current = billing::Period{a.CurrentPeriodMonth, a.CurrentPeriodYear};
        r.copies = copies.get();
        fb::Database run(m_set->mainPath());
        run.setParams({QStringLiteral("lc_ctype=UTF8")});
        const billing::RateRunOutcome out = billing::runRateRecalc(run, m_rateDocument, {february}, r);
        exec(QStringLiteral("delete from T_OTBORLS_REPORT where OTBORLS_REPORT_USER_ID = ?"), {a.CurrentUserId});
        if (!out.written) {
            *why = QStringLiteral("rate recalculation: ") + out.refusal + out.error;
            return false;
        }
        return true;
    }

    static int firstResident(int account)
    {
        return int(testsupport::scalar(QStringLiteral("select min(GILEC_NPP) from T_GILEC where GILEC_NOMLS_ID = ?"),
                                       {account}));
    }

    // A certificate of the resident's absence from February 1 to 10,
    // recalculated over February's archive as the certificate's window runs
    // it.
    bool absence(int account, int resident, QString *why)
    {
        const int cert = int(insertKey(QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID, SPRAVKI_LUDIKOL, "
                                                      "SPRAVKI_GILEC, SPRAVKI_USLUG, SPRAVKI_LGOT, SPRAVKI_LSHAR, "
                                                      "SPRAVKI_GOST, SPRAVKI_LUDIPERTIP_ID, SPRAVKI_DATBEG, "
                                                      "SPRAVKI_DATEND) values (?, 0, 1, 0, 0, 0, 0, -1, '2024-02-01', "
                                                      "'2024-02-10') returning SPRAVKI_NPP"),
                                       {account}));
        exec(QStringLiteral("insert into T_SPRAVKI_GILEC (SPRAVKI_GILEC_NOMLS_ID, SPRAVKI_GILEC_SPRAVKI_ID, "
                            "SPRAVKI_GILEC_GILEC_ID, SPRAVKI_GILEC_LUDIPERTIP_ID) values (?, ?, ?, 1)"),
             {account, cert, resident});
        exec(QStringLiteral("insert into T_SPRAVKI_RASHET (SPRAVKI_RASHET_NOMLS_ID, SPRAVKI_RASHET_SPRAVKI_ID, "
                            "SPRAVKI_RASHET_YEAR_A, SPRAVKI_RASHET_MONTH_A, SPRAVKI_RASHET_DATEN_A, "
                            "SPRAVKI_RASHET_DATEE_A, SPRAVKI_RASHET_DNEY_A, SPRAVKI_RASHET_DNEY_M, "
                            "SPRAVKI_RASHET_NAMEPERIOD_A, SPRAVKI_RASHET_NAMEFILE_A, SPRAVKI_RASHET_NAMEPUT_A, "
                            "SPRAVKI_RASHET_RASCHET_A, SPRAVKI_RASHET_FILEDA, SPRAVKI_RASHET_GOST) "
                            "values (?, ?, ?, ?, 1, 10, 10, 29, 'Февраль 2024', ?, '', 1, 1, 0)"),
             {account, cert, Keys::year, Keys::february + 1,
              billing::Period{Keys::february, Keys::year}.archiveFileName()});
        const certificates::RecalcOutcome out =
            certificates::recalculateCertificate(main(), cert, certificates::programRecalcOptions());
        if (!out.written) {
            *why = QStringLiteral("certificate of л/с %1: ").arg(account) + out.refusal + out.error;
            return false;
        }
        return true;
    }

    // The month's penalty of the account, as the penalty window computes it
    // ("Получить все значения автоматически").
    static void penalty(int account)
    {
        const AppContext &a = app();
        const billing::Period current{a.CurrentPeriodMonth, a.CurrentPeriodYear};
        const payments::AutomaticValues v = payments::readAutomaticValues(main(), charges(), account, -1, current);
        const payments::PenaltyResult r =
            payments::penaltyByFormula(v.rate, v.days, payments::automaticBase(v.balanceP, v.balanceB, v.penaltyIn));
        const payments::PenaltyPeriods pp = payments::penaltyPeriods(current);
        exec(QStringLiteral("insert into T_PENI_NACH (PENI_NACH_NOMLS_ID, PENI_NACH_DOLI_ID, PENI_NACH_SUMMA, "
                            "PENI_NACH_KOLDNZ, PENI_NACH_STAVKAREF, PENI_NACH_NACH_IN_SUMMA, PENI_NACH_NACHPRED_IN_SUMMA, "
                            "PENI_NACH_PENI_IN_SUMMA, PENI_NACH_DAYFIRST, PENI_NACH_DAYLAST, PENI_NACH_DOLGFIRST, "
                            "PENI_NACH_DOLGLAST) values (?, -1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {account, r.penalty, v.days, v.rate, v.balanceP, v.balanceB, v.penaltyIn, pp.p.firstDay(), pp.p.lastDay(),
              pp.b.firstDay(), pp.b.lastDay()});
    }
};

} // namespace quarteroffice
