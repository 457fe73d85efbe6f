#pragma once
// What the payment-document tests stand on: a temporary database set as
// the program's two databases, its folder as the data folder, the source
// tree as the program's folder (its Report holds the templates), user 1,
// the bank percentage of each row, no letterhead, the options at their
// defaults and every window and kind registered; and all of it taken back.
#include "dbtest.h"
#include "testsupport.h"

#include "program/registerall.h"
#include "reports/epd.h"
#include "reports/frame.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QFileInfo>
#include <QMap>
#include <QtTest>

#include <memory>

namespace epdfixture {

class Office {
public:
    // False when the set could not be made.
    bool start()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        if (!m_set->isValid())
            return false;
        AppContext &a = app();
        testsupport::openAppOn(*m_set);
        a.CurrentUserId = 1;
        a.DbFolder = m_set->folder();
        a.ProgramFolder = QFileInfo(QFINDTESTDATA("../../Report")).absolutePath() + QLatin1Char('/');
        a.EpdBankPercent = Decimal::fromInt(-1);
        a.EpdHeaderKind = 0;
        a.reportVars.clear();
        reports::epd::state().options = reports::epd::EpdOptions();
        reports::epd::state().PrevMonthSubsidyCharges = Decimal();
        formRichText()->clearLines();
        program::registerAllWindows();
        return true;
    }

    void stop()
    {
        reports::epd::state().ledger.reset();
        for (const reports::KindDescription &k : reports::registeredKinds())
            for (const QString &n : k.names)
                reports::unregisterKind(n);
        for (const QString &n : windows::registeredNames())
            windows::unregister(n);
        formRichText()->hide();
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set.reset();
    }

private:
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
};

// The organisation's payee and bank as "Сведения об организации" holds them
// once filled (key 1 of T_ASSIST and S_BANK): the payment documents print
// without asking for them.
inline void fillRequisites()
{
    testsupport::run(QStringLiteral("insert into S_BANK (BANK_NPP, BANK_ID, BANK_NAME, BANK_KS, BANK_BIK) "
                                    "values (1, 1, 'ПАО Сбербанк', '30101810400000000225', '044525225')"));
    testsupport::run(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_NAMERS, ASSIST_INN, ASSIST_RS, "
                                    "ASSIST_BANK_ID) values (1, 'ООО УК', '7703123457', '40702810938000012345', 1)"));
}

// One month (March 2024) of an office with every kind of ledger row, as the
// rebuild writes them: charges by area, by persons and by meter, benefits
// of a present holder and a certificate of an absent one, subsidies with a
// recalculation, payments with an overpayment, a manual correction, an
// account owned in two shares (the whole account, each share and the part
// outside the shares) with a rate recalculation paid in part, real long
// names and addresses. The accounts are in the main database too (the
// lists that walk the houses read them there).
struct OneMonth {
    qint64 subsidised = 0; // a subsidy recipient and benefit holder with a long name
    qint64 shared = 0;     // owned in two shares (keys 5 and 6), a rate recalculation
    qint64 overpaid = 0;   // a certificate of absence, a correction, an overpayment
    qint64 metered = 0;    // hot water by meter with the bank's part (2 %), nothing paid
    static constexpr int month = 2, year = 2024;
};

struct LedgerLine {
    qint64 account;
    int share, certificate, rate, service;
    const char *in, *charged, *benefit, *recalc, *benefitRecalc, *subsidy, *subsidyRecalc, *paid, *out;
    const char *bankPercent = "0"; // the bank's part of what is due: due / (100 - p) * p
};

inline void addOneMonthLine(const LedgerLine &l, const QString &number, const QString &owner, const QString &address,
                            int flat)
{
    const auto d = [](const char *v) { return *Decimal::parse(QString::fromLatin1(v)); };
    struct Service {
        const char *name;
        bool subsidised;
        const char *rate, *quantity;
    };
    static const QMap<int, Service> services{
        {1, {"Содержание и текущий ремонт общего имущества", true, "19.08", "54.15"}},
        {2, {"Отопление", true, "44.31", "54.15"}},
        {3, {"Холодное водоснабжение и водоотведение", false, "150.00", "3"}},
        {4, {"Горячее водоснабжение (по счетчику)", false, "162.47", "5"}},
    };
    const Service &s = services[l.service];
    const Decimal due = d(l.charged) + d(l.recalc) - d(l.benefit) - d(l.benefitRecalc) - d(l.subsidy) - d(l.subsidyRecalc);
    const QString shareNumber = l.share > 1 ? number + QStringLiteral(", 1/2 доля") : number;
    const Decimal p = d(l.bankPercent);
    const Decimal bank =
        p.isZero() ? Decimal() : Decimal::divide(due * p, Decimal::fromInt(100) - p, 4, Decimal::Rounding::HalfEven);
    testsupport::run(
        QStringLiteral(
            "insert into T_KOPLATE (KOPLATE_SETTINGS_NAME, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
            "KOPLATE_NOMLS_ID, KOPLATE_ADRES_NAME, KOPLATE_ADRES_NPP, KOPLATE_KW_CIFRA, KOPLATE_LS_NOMLS, "
            "KOPLATE_FIOSOBSTVENNIK, KOPLATE_FORMASOBSTV_NAME, KOPLATE_LS_OP, KOPLATE_LS_GP, KOPLATE_LS_KPROG, "
            "KOPLATE_LS_KVPROG, KOPLATE_KOL_LG, KOPLATE_USLUG_NPP, KOPLATE_USLUG_ID, KOPLATE_USLUG_NAME, "
            "KOPLATE_USLUG_NAME_EPD, KOPLATE_SUBSID, KOPLATE_DOBR, KOPLATE_TARIF, KOPLATE_N_NASKOLKONACH, "
            "KOPLATE_SALDO_IN, KOPLATE_NACHFULL, KOPLATE_LGPOTERIFULL, KOPLATE_NACHFULLPER, KOPLATE_LGPOTERIFULLPER, "
            "KOPLATE_NFPERNGOST_SUMMA, KOPLATE_LGPFPNGOST_SUMMA, KOPLATE_SUBSID_NACH, KOPLATE_SUBSIDPER, "
            "KOPLATE_SUMM_USLUG, KOPLATE_USLUGNGOST, KOPLATE_OPLAT_OPLAT, KOPLATE_OPLAT_PERALL, KOPLATE_SUM_SALDO_OUT, "
            "KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID, KOPLATE_BANKPROCENT, "
            "KOPLATE_BANKPROCENT_KOPLATE) "
            "values ('Март 2024', ?, ?, ?, ?, 12, ?, ?, ?, 'Собственность', 54.15, 38.20, 3, 2, 1, ?, ?, ?, ?, ?, 0, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {OneMonth::month, OneMonth::year, l.account, address, flat, shareNumber, owner, l.service, l.service,
         QString::fromUtf8(s.name), QString::fromUtf8(s.name), s.subsidised ? 1 : 0, d(s.rate), d(s.quantity),
         d(l.in), d(l.charged), d(l.benefit), d(l.recalc), d(l.benefitRecalc), d(l.recalc), Decimal() - d(l.benefitRecalc),
         d(l.subsidy), d(l.subsidyRecalc), due, due, d(l.paid), d(l.paid), d(l.out), l.share, l.certificate, l.rate,
         p, bank},
        &app().IBDatabaseNach);
}

// Writes the month; every own line's closing balance holds its slices
// (in + due - paid, with the slices' due less their payments).
inline OneMonth fillOneMonth()
{
    using testsupport::scalar;
    OneMonth m;
    testsupport::run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) "
                                    "values (1, 1, 'Семёновская набережная')"));
    const int street = 1;
    const int house = int(scalar(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA, "
                                                "ADRES_KORPUS_CIFRA, ADRES_STROEN_CIFRA) values (?, 12, 2, 1) "
                                                "returning ADRES_NPP"),
                                 {street}));
    const auto account = [house](const char *number, int flat) {
        return scalar(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (?, ?, ?) "
                                     "returning LS_NPP"),
                      {QString::fromLatin1(number), house, flat});
    };
    m.subsidised = account("1200145", 145);
    m.shared = account("1200146", 146);
    m.overpaid = account("1200147", 147);
    m.metered = account("1200148", 148);
    const QString address = QStringLiteral("Семёновская набережная д.12 кор.2 стр.1 кв.%1");
    const auto write = [&](qint64 acc, const char *number, const QString &owner, int flat,
                           std::initializer_list<LedgerLine> lines) {
        for (LedgerLine l : lines) {
            l.account = acc;
            addOneMonthLine(l, QString::fromLatin1(number), owner, address.arg(flat), flat);
        }
    };
    // in, charged, benefit, recalc, benefit recalc, subsidy, subsidy recalc, paid, out
    write(m.subsidised, "1200145", QStringLiteral("Константинопольская-Щедрина Александра-Елизавета Вячеславовна"), 145,
          {{0, 0, 0, 0, 1, "318.62", "1033.20", "619.92", "0", "0", "94.66", "0", "318.62", "318.62"},
           {0, 0, 0, 0, 2, "1000.00", "2500.00", "500.00", "0", "0", "1045.34", "-10.00", "1000.00", "964.66"},
           {0, 0, 0, 0, 3, "0", "450.00", "90.00", "0", "0", "0", "0", "0", "360.00"}});
    // The whole account, the part outside the shares (key 1) and the two
    // shares; the rate recalculation (64,51, paid 27,63) belongs to the
    // part outside the shares.
    write(m.shared, "1200146", QStringLiteral("Благовещенский-Оболенский Никифор-Ярослав Святополкович"), 146,
          {{0, 0, 0, 0, 2, "1000.76", "2400.00", "0", "0", "0", "0", "0", "2000.00", "1437.64"},
           {0, 0, 0, 2, 2, "0", "0", "0", "64.51", "0", "0", "0", "27.63", "36.88"},
           {0, 1, 0, 0, 2, "700.76", "0", "0", "0", "0", "0", "0", "0", "737.64"},
           {0, 5, 0, 0, 2, "150.00", "1200.00", "0", "0", "0", "0", "0", "1000.00", "350.00"},
           {0, 6, 0, 0, 2, "150.00", "1200.00", "0", "0", "0", "0", "0", "1000.00", "350.00"}});
    // An overpayment before and in the month, a correction of 25,00, and a
    // certificate of the benefit holder's absence.
    write(m.overpaid, "1200147", QStringLiteral("Ростиславова-Голенищева Евдокия-Мария Феоктистовна"), 147,
          {{0, 0, 0, 0, 3, "-500.00", "450.00", "90.00", "25.00", "0", "0", "0", "1000.00", "-1261.54"},
           {0, 0, 7, 0, 3, "0", "0", "0", "-156.54", "-10.00", "0", "0", "0", "-146.54"}});
    write(m.metered, "1200148", QStringLiteral("Иванов Иван Иванович"), 148,
          {{0, 0, 0, 0, 4, "0", "812.35", "0", "0", "0", "0", "0", "0", "812.35", "2"}});
    return m;
}

} // namespace epdfixture
