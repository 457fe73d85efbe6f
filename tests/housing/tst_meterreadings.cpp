// Meter readings per account: the meter rows, kinds of charge and summary row
// a reading writes and its delete rebuilds, each in one transaction; the
// refusals; the answer to the question about an existing meter row; the
// editor's typed account number and the list's account filter.
#include "housingfixture.h"

#include "housing/meterreadings.h"
#include "housing/meters.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/formservices.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>

using namespace fixture;
using namespace housing;

namespace {

int addGroup(const QString &name, int summary, const QList<int> &services)
{
    run("insert into T_SHETCHIKGROUP (SHETCHIKGROUP_ID, SHETCHIKGROUP_NAME, SHETCHIKGROUP_USLUG_ID) values (-1, ?, ?)",
        {name, summary});
    const int group = int(scalar("select max(SHETCHIKGROUP_NPP) from T_SHETCHIKGROUP"));
    for (int s : services)
        run("insert into T_SHGROUPUSLUG (SHGROUPUSLUG_SHETCHIKGROUP_ID, SHGROUPUSLUG_USLUG_ID) values (?, ?)",
            {group, s});
    return group;
}

// "old/new" of the account's flat-meter rows of a service, in key order.
QString meterRows(int account, int service)
{
    fb::Query q(&app().IBDatabase1);
    q.setSql("select SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW from T_SHETCHIK "
             "where SHETCHIK_NOMLS_ID = ? and SHETCHIK_USLUG_ID = ? and SHETCHIK_TIPSHETCHIK_ID = 2 order by SHETCHIK_NPP");
    q.setParam(0, account);
    q.setParam(1, service);
    q.open();
    QStringList out;
    for (const auto &r : q.rows())
        out << plainNumber(r.at(0).toDecimal()) + QLatin1Char('/') + plainNumber(r.at(1).toDecimal());
    q.transaction()->commit();
    return out.join(QLatin1Char(' '));
}

Decimal dec(const char *s)
{
    return *Decimal::parse(QString::fromLatin1(s));
}

MeterReading reading(int account, int group, const char *o, const char *n, int npp = -1)
{
    MeterReading r;
    r.npp = npp;
    r.account = account;
    r.group = group;
    r.oldValue = dec(o);
    r.newValue = dec(n);
    return r;
}

ReadingList *readingList()
{
    return windows::instanceAs<ReadingList>(QStringLiteral("A_T_SHVV"));
}

struct Injected : std::runtime_error {
    Injected() : std::runtime_error("injected") {}
};

} // namespace

class TestMeterReadings : public QObject {
    Q_OBJECT
    Base m_base;
    int cold = 0, hot = 0, sewer = 0;
    int coldGroup = 0, hotGroup = 0;

    qint64 count(const char *table) { return scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)); }

private slots:
    void init()
    {
        m_base.start();
        registerMeterReadingWindows();
        app().FirstAccountNumber.clear();
        addHouse(1, 1);
        addAccount(10, 1);
        addAccount(11, 1);
        cold = addService(QStringLiteral("ХВС"), 0);
        hot = addService(QStringLiteral("ГВС"), 0);
        sewer = addService(QStringLiteral("Водоотведение"), 0);
        coldGroup = addGroup(QStringLiteral("Холодная"), sewer, {cold});
        hotGroup = addGroup(QStringLiteral("Горячая"), sewer, {hot});
    }
    void cleanup() { m_base.stop(); }

    void twoGroupsSumIntoTheirSummaryService()
    {
        msg::Script script;
        MeterReadings r(app().IBDatabase1);
        QVERIFY(r.save(reading(10, coldGroup, "100", "108")).written);
        QCOMPARE(meterRows(10, sewer), QStringLiteral("100/108"));
        QVERIFY(r.save(reading(10, hotGroup, "40", "43.5")).written);
        QCOMPARE(meterRows(10, cold), QStringLiteral("100/108"));
        QCOMPARE(meterRows(10, hot), QStringLiteral("40/43.5"));
        QCOMPARE(meterRows(10, sewer), QStringLiteral("140/151.5"));
        for (int s : {cold, hot, sewer}) {
            QCOMPARE(rowsOf(10, s), 1);
            QCOMPARE(kindOf(10, s), 2);
        }
        QCOMPARE(scalar("select min(SHETCHIK_ADRES_ID) from T_SHETCHIK"), 1);
        QCOMPARE(scalar("select count(*) from T_SHETCHIK where SHETCHIK_NOMLS_ID <> 10"), 0);
        QVERIFY(script.shown().isEmpty()); // no meter row existed before
    }

    void deletesRebuildTheSummaryRow()
    {
        msg::Script script;
        MeterReadings r(app().IBDatabase1);
        const int c = r.save(reading(10, coldGroup, "100", "108")).npp;
        const int h = r.save(reading(10, hotGroup, "40", "43.5")).npp;
        QVERIFY(r.remove(h));
        QCOMPARE(meterRows(10, hot), QString());
        QCOMPARE(meterRows(10, sewer), QStringLiteral("100/108"));
        QVERIFY(r.remove(c));
        QCOMPARE(count("T_SHETCHIK"), 0);
        QCOMPARE(count("T_SHVV"), 0);
        // The kinds of charge stay as the readings left them.
        QCOMPARE(kindOf(10, sewer), 2);
        QVERIFY(!r.remove(c));
    }

    // The summary meter is one meter from one reading to the next: its row
    // takes the new sums in place (the engine sets off the norm billed while
    // a meter waited only against that same row's reading), a second row of
    // the summary service goes, and the row goes only with its last sum.
    void theSummaryMeterKeepsItsRow()
    {
        msg::Script script;
        MeterReadings r(app().IBDatabase1);
        r.answer = ReplaceAnswer::Replace;
        auto summaryRows = [&] {
            fb::Query q(&app().IBDatabase1);
            q.setSql("select SHETCHIK_NPP from T_SHETCHIK where SHETCHIK_NOMLS_ID = 10 and SHETCHIK_USLUG_ID = ? "
                     "order by SHETCHIK_NPP");
            q.setParam(0, sewer);
            q.open();
            QList<qint64> out;
            for (const auto &row : q.rows())
                out << row.at(0).toInt();
            q.transaction()->commit();
            return out;
        };
        const int c = r.save(reading(10, coldGroup, "100", "108")).npp;
        const QList<qint64> first = summaryRows();
        QCOMPARE(first.size(), 1);
        QVERIFY(r.save(reading(10, coldGroup, "100", "109", c)).written);
        QCOMPARE(summaryRows(), first);
        QCOMPARE(meterRows(10, sewer), QStringLiteral("100/109"));
        // A second row of the summary service, made by hand, goes at the next save.
        run("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_POKAZ_OLD, "
            "SHETCHIK_POKAZ_NEW, SHETCHIK_TIPSHETCHIK_ID) values (1, 10, ?, 1, 2, 2)",
            {sewer});
        const int h = r.save(reading(10, hotGroup, "40", "43.5")).npp;
        QCOMPARE(summaryRows(), first);
        QCOMPARE(meterRows(10, sewer), QStringLiteral("140/152.5"));
        QVERIFY(r.remove(h));
        QCOMPARE(summaryRows(), first);
        QCOMPARE(meterRows(10, sewer), QStringLiteral("100/109"));
        QVERIFY(r.remove(c));
        QVERIFY(summaryRows().isEmpty());
    }

    void aFailureMidwayLeavesNothingWritten()
    {
        msg::Script script;
        MeterReadings r(app().IBDatabase1);
        r.midway = [] { throw Injected(); };
        QVERIFY_THROWS_EXCEPTION(Injected, r.save(reading(10, coldGroup, "100", "108")));
        QCOMPARE(count("T_SHVV"), 0);
        QCOMPARE(count("T_SHETCHIK"), 0);
        QCOMPARE(count("T_LS_USLUG"), 0);

        r.midway = nullptr;
        const int npp = r.save(reading(10, coldGroup, "100", "108")).npp;
        r.midway = [] { throw Injected(); };
        QVERIFY_THROWS_EXCEPTION(Injected, r.remove(npp));
        QCOMPARE(count("T_SHVV"), 1);
        QCOMPARE(meterRows(10, cold), QStringLiteral("100/108"));
        QCOMPARE(meterRows(10, sewer), QStringLiteral("100/108"));
    }

    void badReadingsAreRefused_data()
    {
        QTest::addColumn<QString>("oldValue");
        QTest::addColumn<QString>("newValue");
        QTest::addColumn<int>("account");
        QTest::addColumn<bool>("sameGroup");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("old above new") << "8" << "7.999" << 11 << false << kReadingOrderRefusal;
        QTest::newRow("equal readings pass") << "8" << "8" << 11 << false << QString();
        QTest::newRow("second reading of the account and group") << "1" << "2" << 10 << true << kReadingTwiceRefusal;
        QTest::newRow("same group, another account") << "1" << "2" << 11 << true << QString();
        QTest::newRow("no account") << "1" << "2" << 0 << false << kReadingRequiredRefusal;
    }
    void badReadingsAreRefused()
    {
        QFETCH(QString, oldValue);
        QFETCH(QString, newValue);
        QFETCH(int, account);
        QFETCH(bool, sameGroup);
        QFETCH(QString, refusal);
        msg::Script script;
        MeterReadings r(app().IBDatabase1);
        QVERIFY(r.save(reading(10, coldGroup, "100", "108")).written);
        const qint64 meters = count("T_SHETCHIK");
        MeterReading typed = reading(account, sameGroup ? coldGroup : hotGroup, "0", "0");
        typed.oldValue = *Decimal::parse(oldValue);
        typed.newValue = *Decimal::parse(newValue);
        const ReadingSaveResult result = r.save(typed);
        QCOMPARE(result.refusal, refusal);
        QCOMPARE(result.written, refusal.isEmpty());
        QCOMPARE(count("T_SHVV"), refusal.isEmpty() ? 2 : 1);
        if (!refusal.isEmpty())
            QCOMPARE(count("T_SHETCHIK"), meters);
    }

    void editingAReadingIsNotCountedAgainstItself()
    {
        MeterReadings r(app().IBDatabase1);
        r.answer = ReplaceAnswer::Replace;
        const int npp = r.save(reading(10, coldGroup, "100", "108")).npp;
        const ReadingSaveResult edited = r.save(reading(10, coldGroup, "100", "110", npp));
        QVERIFY(edited.written);
        QCOMPARE(edited.npp, npp);
        QCOMPARE(count("T_SHVV"), 1);
        QCOMPARE(meterRows(10, cold), QStringLiteral("100/110"));
        QCOMPARE(meterRows(10, sewer), QStringLiteral("100/110"));
    }

    void anExistingMeterRowFollowsTheAnswer_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("scripted"); // the answer to the question, with Ask
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<int>("boxes");
        QTest::newRow("asked, yes") << int(ReplaceAnswer::Ask) << int(msg::Button::Yes) << true << 2;
        QTest::newRow("asked, no") << int(ReplaceAnswer::Ask) << int(msg::Button::No) << false << 2;
        QTest::newRow("import replaces") << int(ReplaceAnswer::Replace) << 0 << true << 0;
        QTest::newRow("import keeps") << int(ReplaceAnswer::Keep) << 0 << false << 0;
    }
    void anExistingMeterRowFollowsTheAnswer()
    {
        QFETCH(int, policy);
        QFETCH(int, scripted);
        QFETCH(bool, replaced);
        QFETCH(int, boxes);
        // The account has a meter row of cold water, charged by the house meter.
        run("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID, "
            "SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (1, 10, ?, 2, 5, 7.25)",
            {cold});
        addKind(10, cold, 1);
        msg::Script script;
        script.answer(msg::Button::Ok);
        if (scripted)
            script.answer(msg::Button(scripted));
        MeterReadings r(app().IBDatabase1);
        r.answer = ReplaceAnswer(policy);
        QVERIFY(r.save(reading(10, coldGroup, "100", "108")).written);
        QCOMPARE(script.shown().size(), boxes);
        if (boxes) {
            QCOMPARE(script.shown().at(0).text,
                     QStringLiteral("Внимание! По услуге ХВС уже присутствуют показания по счетчику. Вы можете "
                                    "сохранить старые показания (интервал с 5 по 7.25). Или заменить их текущими?"));
            QCOMPARE(script.shown().at(0).caption, QStringLiteral("Орвета:Кверант"));
            QCOMPARE(script.shown().at(1).text, kReplaceQuestion);
            QCOMPARE(script.shown().at(1).buttons, int(msg::Button::Yes) | int(msg::Button::No));
        }
        QCOMPARE(meterRows(10, cold), replaced ? QStringLiteral("100/108") : QStringLiteral("5/7.25"));
        QCOMPARE(kindOf(10, cold), replaced ? 2 : 1);
        // The summary row sums what the meter row holds now.
        QCOMPARE(meterRows(10, sewer), replaced ? QStringLiteral("100/108") : QStringLiteral("5/7.25"));
    }

    void aSecondServiceOfAGroupIsNotSummed()
    {
        const int drain = addService(QStringLiteral("Подогрев"), 0);
        run("insert into T_SHGROUPUSLUG (SHGROUPUSLUG_SHETCHIKGROUP_ID, SHGROUPUSLUG_USLUG_ID) values (?, ?)",
            {hotGroup, drain});
        MeterReadings r(app().IBDatabase1);
        QVERIFY(r.save(reading(10, hotGroup, "40", "43.5")).written);
        QCOMPARE(meterRows(10, drain), QStringLiteral("40/43.5"));
        QCOMPARE(meterRows(10, sewer), QStringLiteral("40/43.5"));
    }

    void theEditorLooksTheTypedNumberUp()
    {
        msg::Script script;
        app().FirstAccountNumber = QStringLiteral("1");
        ReadingList *list = readingList();
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<ReadingEditor *>(w);
            QVERIFY(ed);
            QCOMPARE(ed->accountEdit->text(), QStringLiteral("1"));
            typeInto(ed->accountEdit, QStringLiteral("0"));
            QCOMPARE(ed->accountEdit->text(), QStringLiteral("10"));
            QCOMPARE(ed->accountKey->value(), 10);
            QCOMPARE(ed->houseKey->value(), 1);
            auto *meters = ed->metersPanel->findChild<MeterList *>();
            QVERIFY(meters && meters->isVisible());
            typeInto(ed->accountEdit, QStringLiteral("5"));
            QCOMPARE(ed->accountKey->value(), 0);
            QCOMPARE(ed->addressLabel->text(), QStringLiteral("Нет л.с. за № 105"));
            QVERIFY(!meters->isVisible());
            // A quote is only a character of the number.
            typeInto(ed->accountEdit, QStringLiteral("' or ''='"));
            QCOMPARE(ed->accountKey->value(), 0);
            ed->accountEdit->clear();
            typeInto(ed->accountEdit, QStringLiteral("10"));
            QCOMPARE(ed->accountKey->value(), 10);
            ed->groupKey->setValue(coldGroup);
            ed->groupEdit->setText(QStringLiteral("Холодная"));
            typeInto(ed->oldEdit, QStringLiteral("1x00"));
            typeInto(ed->newEdit, QStringLiteral("108,5"));
            {
                // Numbers only: refused as typed, kept for mending.
                msg::Script refusal;
                refusal.answer(msg::Button::Ok);
                QVERIFY(!ed->save());
                QCOMPARE(refusal.texts(), QStringList{QStringLiteral("В поле \"Входящие показания\" допускаются только "
                                                                     "цифры и десятичный разделитель (запятая или точка)")});
                QCOMPARE(ed->oldEdit->text(), QStringLiteral("1x00"));
            }
            ed->oldEdit->setText(QStringLiteral("100"));
            QVERIFY(ed->save());
            QVERIFY(forms::captionIsEdit(ed->windowTitle()));
            // The docked meters show the rows just written.
            QCOMPARE(meters->rowCount(), 2);
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->newRow();
        QVERIFY(script.shown().isEmpty());
        QCOMPARE(meterRows(10, cold), QStringLiteral("100/108.5"));
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->value(0, QStringLiteral("NOMLS_NAME")).toString(), QStringLiteral("10"));
        list->hide();
    }

    void theEditorRefusesAndWritesNothing()
    {
        msg::Script script;
        ReadingList *list = readingList();
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<ReadingEditor *>(w);
            typeInto(ed->accountEdit, QStringLiteral("10"));
            ed->groupKey->setValue(coldGroup);
            typeInto(ed->oldEdit, QStringLiteral("9"));
            typeInto(ed->newEdit, QStringLiteral("8"));
            QVERIFY(!ed->save());
            QCOMPARE(script.texts(), QStringList{kReadingOrderRefusal});
            QCOMPARE(script.shown().first().caption, QStringLiteral("Ошибка"));
            script.clear();
            app().ArchiveMode = true;
            ed->newEdit->setText(QStringLiteral("10"));
            QVERIFY(!ed->save());
            QCOMPARE(script.texts(), QStringList{QStringLiteral("В архивной базе нельзя делать изменения")});
            app().ArchiveMode = false;
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->newRow();
        QCOMPARE(count("T_SHVV"), 0);
        QCOMPARE(count("T_SHETCHIK"), 0);
        list->hide();
    }

    void anExistingReadingKeepsItsAccountAndGroup()
    {
        MeterReadings r(app().IBDatabase1);
        r.save(reading(10, coldGroup, "100", "108"));
        msg::Script script;
        script.answer(msg::Button::Ok);
        script.answer(msg::Button::Yes);
        ReadingList *list = readingList();
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<ReadingEditor *>(w);
            QVERIFY(ed->accountEdit->isReadOnly());
            QVERIFY(!ed->groupEdit->buttonAction()->isEnabled());
            QCOMPARE(ed->accountEdit->text(), QStringLiteral("10"));
            QCOMPARE(ed->groupEdit->text(), QStringLiteral("Холодная"));
            ed->groupEdit->setFocus();
            QTest::keyClick(ed->groupEdit, Qt::Key_Delete);
            QCOMPARE(ed->groupKey->value(), coldGroup);
            QCOMPARE(ed->groupEdit->text(), QStringLiteral("Холодная"));
            QCOMPARE(ed->oldEdit->text(), QStringLiteral("100,000"));
            ed->newEdit->setText(QStringLiteral("120"));
            QVERIFY(ed->save());
        });
        list->editRow();
        QCOMPARE(count("T_SHVV"), 1);
        QCOMPARE(meterRows(10, cold), QStringLiteral("100/120"));
        QCOMPARE(script.shown().size(), 2); // the notice and the question
        list->hide();
    }

    // After months without a reading the meter row keeps its last closing
    // reading as its opening one; a new reading offers it, so that the use
    // is measured from it and not from zero. A typed opening is the user's.
    void aNewReadingStartsFromTheLastClosingOne()
    {
        run("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, SHETCHIK_TIPSHETCHIK_ID, "
            "SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW) values (1, 10, ?, 2, 121.65, 0)",
            {cold});
        msg::Script script;
        script.answer(msg::Button::Ok);  // the notice of the meter row's readings
        script.answer(msg::Button::Yes); // replace them
        ReadingList *list = readingList();
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<ReadingEditor *>(w);
            QVERIFY(ed);
            // A flat without a meter row: nothing to offer.
            typeInto(ed->accountEdit, QStringLiteral("11"));
            ed->groupKey->setValue(coldGroup);
            QVERIFY(ed->oldEdit->isBlank());
            // The metered flat: its last closing reading, also when the
            // group comes before the account.
            ed->accountEdit->clear();
            typeInto(ed->accountEdit, QStringLiteral("10"));
            QCOMPARE(ed->oldEdit->text(), QStringLiteral("121,650"));
            ed->groupKey->setValue(hotGroup);
            QVERIFY(ed->oldEdit->isBlank());
            ed->groupKey->setValue(coldGroup);
            QCOMPARE(ed->oldEdit->text(), QStringLiteral("121,650"));
            // What the user typed stays whatever he picks after.
            ed->oldEdit->setText(QStringLiteral("120"));
            ed->groupKey->setValue(hotGroup);
            ed->groupKey->setValue(coldGroup);
            QCOMPARE(ed->oldEdit->text(), QStringLiteral("120"));
            ed->oldEdit->setText(QStringLiteral("121,65"));
            typeInto(ed->newEdit, QStringLiteral("130"));
            QVERIFY(ed->save());
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->newRow();
        QCOMPARE(meterRows(10, cold), QStringLiteral("121.65/130"));
        list->hide();
    }

    void theListFiltersByTheTypedAccount()
    {
        MeterReadings r(app().IBDatabase1);
        r.save(reading(10, coldGroup, "1", "2"));
        r.save(reading(11, coldGroup, "3", "4"));
        r.save(reading(11, hotGroup, "5", "6"));
        ReadingList *list = readingList();
        list->show();
        QCOMPARE(list->rowCount(), 3);
        typeInto(list->accountEdit, QStringLiteral("11"));
        QCOMPARE(list->accountKey->value(), 11);
        QCOMPARE(list->rowCount(), 2);
        typeInto(list->accountEdit, QStringLiteral("'"));
        QCOMPARE(list->accountKey->value(), 0);
        QCOMPARE(list->addressLabel->text(), QStringLiteral("Нет л.с. за № 11'"));
        QCOMPARE(list->rowCount(), 2); // keeps its rows
        list->accountEdit->setFocus();
        QTest::keyClick(list->accountEdit, Qt::Key_Delete);
        QCOMPARE(list->accountEdit->text(), QString());
        QCOMPARE(list->rowCount(), 3);
        list->hide();
    }

    void theListDeletesAReadingWithItsMeterRows()
    {
        MeterReadings r(app().IBDatabase1);
        r.save(reading(10, coldGroup, "100", "108"));
        r.save(reading(10, hotGroup, "40", "43.5"));
        msg::Script script;
        script.answer(msg::Button::Yes);
        ReadingList *list = readingList();
        list->show();
        list->setCurrentRow(1);
        const int hotRow = list->value(1, QStringLiteral("SHVV_SHETCHIKGROUP_ID")).toInt() == hotGroup ? 1 : 0;
        list->setCurrentRow(hotRow);
        list->grid->setFocus();
        QTest::keyClick(list->grid, Qt::Key_Delete);
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(meterRows(10, hot), QString());
        QCOMPARE(meterRows(10, sewer), QStringLiteral("100/108"));
        list->hide();
    }
};

QTEST_MAIN(TestMeterReadings)
#include "tst_meterreadings.moc"
