// A subsidy that a recalculation leaves above its service's charge is never
// a silent negative to pay: the rule's cases on the ledger's line, then the
// office's case on the server's own charges. A subsidy of 500.00 spread
// 33.19 on "Вывоз ТБО"; the mass change takes the refuse chute away and the
// full recalculation it offers charges the refuse nothing: the run names the
// account and the service in its log and its closing message; so do the
// card's calculation and the one-account pipeline; the subsidy saved again
// over the new amounts due leaves nothing to tell.
#include "../payments/paymentsfixture.h"

#include "billing/accountcalculation.h"
#include "billing/calculationgaps.h"
#include "billing/fullrecalcwindows.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "selections/masschange.h"
#include "selections/masschangewindow.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "subsidies/accountentries.h"
#include "subsidies/subsidycheck.h"

#include <QComboBox>
#include <QtTest>

using namespace subsidies;
using namespace paytest;

namespace {

// The open period March 2010 (the server's and the program's), house
// Садовая 14, account 101 in flat 5: 54.3 m², three residents, a refuse
// chute. Services by area: "Содержание" (kopeck service) 14.40, "Отопление"
// 17.52 and "Вывоз ТБО" 2.2696 charged only with a refuse chute: 781.92,
// 951.34 and 123.24.
const char *const kOffice[] = {
    "update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 2, GLOBAL_SETTINGS_YEAR = 2010, GLOBAL_SETTINGS_KOLDNEY = 31, "
    " GLOBAL_SETTINGS_NAME = 'Март 2010'",
    "insert into S_STREET (STREET_NPP, STREET_NAME) values (1, 'Садовая')",
    "insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA) values (1, 1, 14)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_TIP, USLUG_KOP, USLUG_SALDO, "
    " USLUG_SUBSID) values (1, 1, 'Содержание', -1, 0, 1, 1, 1)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_TIP, USLUG_KOP, USLUG_SALDO, "
    " USLUG_SUBSID) values (2, 2, 'Отопление', -1, 0, 0, 1, 1)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_TIP, USLUG_KOP, USLUG_SALDO, "
    " USLUG_SUBSID) values (3, 3, 'Вывоз ТБО', -1, 0, 0, 1, 1)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (101, 'Содержание', 1)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (102, 'Отопление', 2)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (103, 'Вывоз ТБО', 3)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD) values (1, 1, 1)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD) values (2, 1, 1)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, USLUG_CALC_PRIZNAK) "
    " values (3, 1, 1, 'LS_MUSPR')",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 14.40, 1, 1)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 17.52, 2, 1)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 2.2696, 3, 1)",
    "insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_KPROG, LS_KPROG_ALL, LS_MUSPR) "
    " values (101, '101', 1, 5, 54.3, 3, 3, 1)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 1, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 2, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 3, 0)",
};

const int kAccount = 101;
const QString kRefuseLine = QStringLiteral(
    "услуга \"Вывоз ТБО\": субсидия 33,19 больше начисления 0,00, к оплате -33,19: распределите субсидию заново");
const QString kHead = QStringLiteral("Л/с 101 (Садовая д.14 кв.5): ");

// The account's whole-account amounts due: service and what it asks.
QStringList toPay()
{
    return rows(QStringLiteral("select KOPLATE_USLUG_NPP, KOPLATE_SUMM_USLUG from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                               "and KOPLATE_DOLI_ID = 0 and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1 "
                               "order by KOPLATE_USLUG_NPP"),
                {kAccount}, &app().IBDatabaseNach);
}

QStringList subsidyDetails()
{
    return rows(QStringLiteral("select SUBSID_NACH_USLUG_ID, SUBSID_NACH_SUMMA from T_SUBSID_NACH "
                               "order by SUBSID_NACH_USLUG_ID"));
}

// "Рассчитать" of the card: the account calculated, its amounts due rebuilt,
// then what the calculation could not charge or leaves to correct.
QStringList calculateCard()
{
    AppContext &a = app();
    QStringList memo;
    const billing::AccountCalculationResult r = billing::CalculateAccount(
        a.IBDatabase1, a.IBDatabaseNach, kAccount, 1, {a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName},
        memo);
    if (!r.calculated)
        qFatal("not calculated: %s", qPrintable(r.error));
    return billing::calculationGaps(a.IBDatabase1, kAccount);
}

// The subsidy charge entry of 500.00 over the account's amounts due, saved as
// its editor saves it.
void saveSubsidy(AccountEntry &e)
{
    payments::EntryDialogue d;
    d.refuse = [](const QString &t) { qFatal("refused: %s", qPrintable(t)); };
    d.chooseLine = [](const QStringList &) { return std::optional<int>(); };
    AccountEntryWriter writer(subsidyChargeEntry());
    if (writer.save(e, {}, d) != SaveResult::Saved)
        qFatal("subsidy not saved");
}

} // namespace

class TestSubsidyCheck : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;

private slots:
    void initTestCase() { program::registerAllWindows(); }
    void init()
    {
        m_db = std::make_unique<Databases>();
        for (const char *sql : kOffice)
            testsupport::run(QString::fromUtf8(sql));
        formRichText()->clearLines();
    }
    void cleanup()
    {
        formRichText()->hide();
        m_db.reset();
    }

    // The rule on the whole account's line: the subsidy (charged and
    // recalculated) above the charge less benefits, or above nothing when
    // the charge is below nothing, is told with what the line asks; a
    // subsidy within its charge, or a line below nothing without a
    // subsidy, is not.
    void aSubsidyAboveItsChargeIsTold_data()
    {
        QTest::addColumn<QString>("charge");
        QTest::addColumn<QString>("recalculation");
        QTest::addColumn<QString>("subsidy");
        QTest::addColumn<QString>("subsidyRecalculation");
        QTest::addColumn<QString>("told");
        QTest::newRow("nothing charged") << "0" << "0" << "33.19" << "0"
                                         << "субсидия 33,19 больше начисления 0,00, к оплате -33,19";
        QTest::newRow("charged less") << "20.00" << "0" << "33.19" << "0"
                                      << "субсидия 33,19 больше начисления 20,00, к оплате -13,19";
        QTest::newRow("a recalculation takes the charge back") << "123.24" << "-123.24" << "33.19" << "0"
                                                               << "субсидия 33,19 больше начисления 0,00, к оплате -33,19";
        QTest::newRow("the subsidy recalculated above it") << "40.00" << "0" << "33.19" << "10.00"
                                                           << "субсидия 43,19 больше начисления 40,00, к оплате -3,19";
        QTest::newRow("the whole charge") << "33.19" << "0" << "33.19" << "0" << "";
        QTest::newRow("no subsidy, a charge given back") << "10.00" << "-30.00" << "0" << "0" << "";
    }
    void aSubsidyAboveItsChargeIsTold()
    {
        QFETCH(QString, charge);
        QFETCH(QString, recalculation);
        QFETCH(QString, subsidy);
        QFETCH(QString, subsidyRecalculation);
        QFETCH(QString, told);
        auto run = [](const char *sql, const QString &sum) {
            if (*Decimal::parse(sum) != Decimal())
                testsupport::run(QString::fromLatin1(sql), {kAccount, *Decimal::parse(sum)});
        };
        run("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, NACHFULL_USLUGS_ID, NACHFULL_SUMMA, "
            "NACHFULL_DOLI_ID, NACHFULL_ZACHTONACH_ID) values (?, 3, 103, ?, 0, 3)",
            charge);
        run("insert into T_NACHFULLPER (NACHFULLPER_NOMLS_ID, NACHFULLPER_USLUG_ID, NACHFULLPER_USLUGS_ID, "
            "NACHFULLPER_SUMMA, NACHFULLPER_DOLI_ID, NACHFULLPER_SPRAVKI_ID, NACHFULLPER_STAVKIPER_ID, "
            "NACHFULLPER_TIPPER_ID, NACHFULLPER_SHET) values (?, 3, 103, ?, -1, -1, -1, 3, 1)",
            recalculation);
        run("insert into T_SUBSID_NACH (SUBSID_NACH_SUBSNACHLS_ID, SUBSID_NACH_NOMLS_ID, SUBSID_NACH_USLUG_ID, "
            "SUBSID_NACH_SUMMA, SUBSID_NACH_USLUGS_ID) values (0, ?, 3, ?, 103)",
            subsidy);
        run("insert into T_SUBSIDPER (SUBSIDPER_NOMLS_ID, SUBSIDPER_USLUG_ID, SUBSIDPER_SUMMA, SUBSIDPER_USLUGS_ID, "
            "SUBSIDPER_SUBSIDPERLS_ID) values (?, 3, ?, 103, 0)",
            subsidyRecalculation);
        const QStringList expected = told.isEmpty() ? QStringList{}
                                                    : QStringList{QStringLiteral("услуга \"Вывоз ТБО\": ") + told
                                                                  + QStringLiteral(": распределите субсидию заново")};
        QCOMPARE(aboveChargeLines(app().IBDatabase1, {kAccount}).value(kAccount), expected);
        // Every account with a subsidy, and the lines the calculations tell.
        QCOMPARE(aboveChargeLines(app().IBDatabase1, {}).value(kAccount), expected);
        QStringList led;
        for (const QString &l : expected)
            led << kHead + l;
        QCOMPARE(billing::calculationChecks(app().IBDatabase1, {kAccount}), led);
    }

    // The office's case through every path that recalculates.
    void aRecalculationThatLeavesTheSubsidyAboveTheChargeTellsIt()
    {
        QVERIFY(calculateCard().isEmpty());
        QCOMPARE(toPay(), (QStringList{"1|781.92", "2|951.34", "3|123.24"}));
        AccountEntry subsidy;
        subsidy.account = kAccount;
        subsidy.amount = dec("500.00");
        subsidy.month = 2;
        subsidy.year = 2010;
        subsidy.periodName = QStringLiteral("Март 2010");
        saveSubsidy(subsidy);
        QCOMPARE(subsidyDetails(), (QStringList{"1|210.59", "2|256.22", "3|33.19"}));

        // The mass change takes the refuse chute away and its offered full
        // recalculation is accepted.
        auto *w = windows::instanceAs<selections::MassChangeWindow>(QStringLiteral("A_T_ZAMENALS"));
        w->clearAll();
        int chute = -1;
        for (int i = 0; i < selections::changeRows().size(); ++i)
            if (selections::changeRows().at(i).caption == QStringLiteral("Мусоропровод"))
                chute = i;
        QVERIFY(chute >= 0);
        const selections::MassChangeWindow::RowControls &r = w->rows[chute];
        r.check->setChecked(true);
        r.yesNo[0]->setCurrentIndex(1);
        r.yesNo[1]->setCurrentIndex(0);
        {
            msg::Script script;
            script.answer(msg::Button::Yes);
            script.answer(msg::Button::Ok);
            script.answer(msg::Button::Yes);
            w->run();
            const QStringList texts = script.texts();
            QCOMPARE(texts.size(), 4);
            QCOMPARE(texts.at(3), billing::kRecalcDoneText + u'\n' + billing::calculationGapsNotice(1));
        }
        QCOMPARE(toPay(), (QStringList{"1|571.33", "2|695.12", "3|-33.19"}));
        QVERIFY2(formRichText()->lines().contains(kHead + kRefuseLine),
                 qPrintable(formRichText()->lines().join(u'\n')));

        // The card's calculation and the one-account pipeline tell it too.
        QCOMPARE(calculateCard(), QStringList{QStringLiteral("У") + kRefuseLine.mid(1)});
        QStringList memo;
        QVERIFY(billing::runRecalcOneAccount(app().IBDatabase1, kAccount, memo));
        QVERIFY2(memo.contains(kHead + kRefuseLine), qPrintable(memo.join(u'\n')));

        // Saved again, the subsidy is spread over what is charged now, and
        // nothing is left to tell.
        saveSubsidy(subsidy);
        QCOMPARE(subsidyDetails(), (QStringList{"1|225.56", "2|274.44", "3|0.00"}));
        QCOMPARE(toPay(), (QStringList{"1|556.36", "2|676.90", "3|0.00"}));
        QVERIFY(calculateCard().isEmpty());
        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsFull());
        QCOMPARE(script.texts(), QStringList{billing::kRecalcDoneText});
    }
};

QTEST_MAIN(TestSubsidyCheck)
#include "tst_subsidycheck.moc"
