// What a calculation could not charge, told the same way wherever it is
// asked: a rate not used in calculations (its flag off, or a number other
// than 1) and a resident counted nowhere for want of a residence type are
// listed after the account's "Рассчитать", counted by the account card's
// check, and listed with their count in the full recalculation's log, whose
// closing message says how many there are. The log comes in front of the
// maximised main window that started the run.
#include "accounts/accountstore.h"
#include "billing/calculationgaps.h"
#include "billing/fullrecalcwindows.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/richtextwindow.h"
#include "dbtest.h"
#include "testsupport.h"

#include <QApplication>
#include <QMainWindow>
#include <QtTest>

namespace {

const QString kHead = QStringLiteral("Л/с 1001 (Садовая д.14 кв.5): ");
const QString kRateGap = QStringLiteral("услуга \"Отопление\": нет тарифа");
const QString kResidentGap =
    QStringLiteral("жилец \"Иванов Иван Иванович\": не указан тип проживания, в расчете не учтен");

QString upperFirst(QString s)
{
    s[0] = s[0].toUpper();
    return s;
}

} // namespace

class TestCalculationGaps : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    int m_account = 0;
    int m_rate = 0;

    qint64 run(const QString &sql, const QList<fb::Value> &params = {})
    {
        return testsupport::scalar(sql, params, &app().IBDatabase1);
    }

private slots:
    void initTestCase() { forms::installInputRules(); }

    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        AppContext &a = app();
        const QList<QPair<fb::Database *, QString>> dbs{{&a.IBDatabase1, m_set->mainPath()},
                                                        {&a.IBDatabaseNach, m_set->chargesPath()},
                                                        {&a.IBDatabaseArhive, m_set->calcPath()}};
        for (const auto &d : dbs) {
            d.first->setDatabaseName(d.second);
            d.first->setParams({QStringLiteral("lc_ctype=UTF8")});
            d.first->open();
        }
        testsupport::setOpenPeriod(0, 2024, QStringLiteral("Январь 2024"));
        a.ArchiveMode = false;
        const int street = int(run(QStringLiteral("insert into S_STREET (STREET_NAME) values ('Садовая') returning STREET_NPP")));
        const int house = int(run(QStringLiteral("insert into T_ADRES (ADRES_STREET_ID, ADRES_DOM_CIFRA) values (?, 14) "
                                                 "returning ADRES_NPP"),
                                  {street}));
        // One person living permanently, one listed without a type.
        m_account = int(run(QStringLiteral("insert into T_LS (LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_KPROG_ALL, LS_KPROG) "
                                           "values ('1001', ?, 5, 1, 1) returning LS_NPP"),
                            {house}));
        run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_TIPPROG_ID) "
                           "values (?, 'Петрова', 'Анна', 'Ивановна', 0) returning GILEC_NPP"),
            {m_account});
        run(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO) "
                           "values (?, 'Иванов', 'Иван', 'Иванович') returning GILEC_NPP"),
            {m_account});
        const int heat = int(run(QStringLiteral("insert into S_USLUG (USLUG_NAME) values ('Отопление') returning USLUG_NPP")));
        run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID) values (?, ?) returning LS_USLUG_NPP"),
            {m_account, heat});
        m_rate = int(run(QStringLiteral("insert into T_STAVKI (STAVKI_NAME, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) "
                                        "values ('Отопление', 25.5, ?, 1) returning STAVKI_NPP"),
                         {heat}));
        formRichText()->clearLines();
        formRichText()->hide();
    }

    void cleanup()
    {
        formRichText()->hide();
        app().closeConnections();
        m_set.reset();
    }

    // The rate's flag "Используемая в расчетах ставка": only 1 makes it used.
    void aRateNotUsedIsToldWhereverAsked_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("rateGap");
        QTest::newRow("used") << 1 << false;
        QTest::newRow("not used") << 0 << true;
        QTest::newRow("a number other than 1") << 2 << true;
    }
    void aRateNotUsedIsToldWhereverAsked()
    {
        QFETCH(int, flag);
        QFETCH(bool, rateGap);
        testsupport::run(QStringLiteral("update T_STAVKI set STAVKI_VISIBLE = ? where STAVKI_NPP = ?"), {flag, m_rate});
        QStringList own;
        if (rateGap)
            own << upperFirst(kRateGap);
        own << upperFirst(kResidentGap);

        // The account's "Рассчитать".
        QCOMPARE(billing::calculationGaps(app().IBDatabase1, m_account), own);

        // The account card's check lists and counts them.
        accounts::Card card{{QStringLiteral("LS_KPROG_ALL"), 1}, {QStringLiteral("LS_KPROG"), 1}};
        const QStringList check = accounts::consistencyCheck(app().IBDatabase1, card, m_account);
        for (const QString &l : own)
            QVERIFY2(check.contains(l), qPrintable(check.join(u'\n')));
        QCOMPARE(check.last(), QStringLiteral("Найдено %1 ошибок(-ка,-ки) в заполнении Л/Счета").arg(check.size() - 1));

        // The full recalculation: the log lists each with its account and
        // the count, the closing message says how many.
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Домсчёт"));
        main.showMaximized();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsFull());
        QCOMPARE(script.texts(), QStringList{billing::kRecalcDoneText + u'\n' + billing::calculationGapsNotice(own.size())});
        QVERIFY(billing::calculationGapsNotice(own.size()).contains(QString::number(own.size())));
        const QStringList lines = formRichText()->lines();
        QStringList listed;
        for (const QString &l : own)
            listed << kHead + l.at(0).toLower() + l.mid(1);
        for (const QString &l : listed)
            QVERIFY2(lines.contains(l), qPrintable(lines.join(u'\n')));
        QCOMPARE(lines.filter(kHead).size(), listed.size());
        QVERIFY2(lines.contains(QStringLiteral("Не начислено или не учтено (нет тарифа, норматива, типа проживания): %1")
                                    .arg(own.size())),
                 qPrintable(lines.join(u'\n')));
        // The log is shown in front of the main window, and takes the input.
        FormRichText *log = formRichText();
        QVERIFY(log->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(log));
    }

    // Nothing missing: the run says just that it is done.
    void nothingMissingIsABareDone()
    {
        testsupport::run(QStringLiteral("update T_GILEC set GILEC_TIPPROG_ID = 1 where GILEC_TIPPROG_ID = -1"));
        QVERIFY(billing::calculationGaps(app().IBDatabase1, m_account).isEmpty());
        QVERIFY(billing::calculationGapsNotice(0).isEmpty());
        msg::Script script;
        QVERIFY(billing::runRecalcAllAccountsFull());
        QCOMPARE(script.texts(), QStringList{billing::kRecalcDoneText});
        QVERIFY(formRichText()->lines().filter(kHead).isEmpty());
    }
};

QTEST_MAIN(TestCalculationGaps)
#include "tst_calculationgaps.moc"
