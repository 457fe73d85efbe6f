// Meter groups by service: which service may stand in which group, the
// group and group-service editors with their refusals, the import marks, the
// services page and the delete that keeps a group still referred to.
#include "housingfixture.h"

#include "housing/metergroups.h"
#include "housing/meterreadings.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "shell/formservices.h"
#include "shell/mainmenu.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

using namespace fixture;
using namespace housing;

namespace {

// Writes the row directly, past the editor and its refusals, so a test can build whatever state it
// needs. A summary of -1 matches no service these tests create, so such a group has no summary
// service. The row's key is not passed in; it is read back afterwards.
int addGroup(const QString &name, int summary = -1)
{
    run("insert into T_SHETCHIKGROUP (SHETCHIKGROUP_ID, SHETCHIKGROUP_NAME, SHETCHIKGROUP_USLUG_ID) values (-1, ?, ?)",
        {name, summary});
    // The highest key belongs to the row just inserted only while keys grow and nobody else adds
    // groups. Each test works on a base started in init().
    return int(scalar("select max(SHETCHIKGROUP_NPP) from T_SHETCHIKGROUP"));
}

// Also bypasses the checks: groupServiceSaveRefusal is not asked, so the caller has to keep the
// pair valid itself.
void addGroupService(int group, int service)
{
    run("insert into T_SHGROUPUSLUG (SHGROUPUSLUG_SHETCHIKGROUP_ID, SHGROUPUSLUG_USLUG_ID) values (?, ?)",
        {group, service});
}

// Finds the list by its window name, so registerMeterReadingWindows() must have run first; init()
// sees to that.
refbooks::BookList *groupList()
{
    return windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_SHETCHIKGROUP"));
}

// Callers rely on repeated calls reaching the same list: the last test docks it through one call,
// then counts and deletes its rows through others.
refbooks::BookList *groupServiceList()
{
    return windows::instanceAs<refbooks::BookList>(QStringLiteral("A_T_SHGROUPUSLUG"));
}

// Fills the key and the shown name of a reference field without opening a selection window.
// Nothing here compares the two, so the caller must pass a name that belongs to the key.
void choose(QWidget *editor, const char *keyName, const char *nameName, int key, const QString &name)
{
    child<QSpinBox>(editor, QLatin1String(keyName))->setValue(key);
    child<QLineEdit>(editor, QLatin1String(nameName))->setText(name);
}

} // namespace

// The tests go from the refusal functions, called directly, to the same rules met through the
// editors and lists. An editor runs modally inside newRow() or editRow(), so its handler is given
// to onNextModal before that call, and checks on the database follow it. A QVERIFY or QCOMPARE
// failing in a handler leaves only the lambda; the test function itself runs on.
class TestMeterGroups : public QObject {
    Q_OBJECT
    Base m_base;
    // Keys of the four services, filled anew by init() before each test and each data row.
    int cold = 0, hot = 0, sewer = 0, heat = 0;

private slots:
    void init()
    {
        m_base.start();
        registerMeterReadingWindows();
        cold = addService(QStringLiteral("ХВС"));
        hot = addService(QStringLiteral("ГВС"));
        sewer = addService(QStringLiteral("Водоотведение"));
        heat = addService(QStringLiteral("Отопление"));
    }
    void cleanup() { m_base.stop(); }

    void theMenuCommandsFindTheirLists()
    {
        // The menu enables a command once its target is registered.
        for (const char *caption : {"Счетчики по группам услуг", "Ввод показания счетчиков"}) {
            // Stays empty when no menu item has the caption, so a renamed command shows up in the
            // check below under its caption.
            QString target;
            for (const mainmenu::Item &item : mainmenu::items())
                if (QString::fromUtf8(item.caption) == QString::fromUtf8(caption))
                    target = QString::fromLatin1(item.target);
            QVERIFY2(windows::isRegistered(target), caption);
        }
        QCOMPARE(groupList()->windowTitle(), QStringLiteral("Счетчик по группе услуг"));
        QCOMPARE(windows::instance(QStringLiteral("A_T_SHVV"))->windowTitle(),
                 QStringLiteral("Показания счетчикиков по л.с."));
    }

    // Qt Test calls this once before init() runs for the rows, when the service keys are still 0.
    // The rows therefore name groups and services by word, and the test turns the words into keys.
    void whereAServiceMayStand_data()
    {
        QTest::addColumn<QString>("target"); // the group the service is added to
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("refusal");
        // The refusal names the group that has the service as its summary, not the group being
        // added to. That is why the first two rows expect the same text although their targets
        // differ.
        const QString summaryOfCold = serviceIsSummaryRefusal(QStringLiteral("Холодная"));
        QTest::newRow("summary of another group") << "Горячая" << "sewer" << summaryOfCold;
        QTest::newRow("summary of its own group") << "Холодная" << "sewer" << summaryOfCold;
        QTest::newRow("twice in one group") << "Холодная" << "cold" << kServiceTwiceInGroupRefusal;
        QTest::newRow("already in another group") << "Горячая" << "cold" << kServiceInOtherGroupRefusal;
        // An empty refusal means the service may be added.
        QTest::newRow("free service") << "Горячая" << "hot" << QString();
    }
    // Every row starts from the same state: "Холодная" has sewer as its summary and cold as its
    // service, "Горячая" has neither. So cold is refused as a repeat in "Холодная" and as taken
    // elsewhere in "Горячая", while hot is free. The function only answers; no row is written.
    void whereAServiceMayStand()
    {
        QFETCH(QString, target);
        QFETCH(QString, service);
        QFETCH(QString, refusal);
        const QHash<QString, int> groups{{QStringLiteral("Холодная"), addGroup(QStringLiteral("Холодная"), sewer)},
                                         {QStringLiteral("Горячая"), addGroup(QStringLiteral("Горячая"))}};
        addGroupService(groups.value(QStringLiteral("Холодная")), cold);
        const QHash<QString, int> services{{"cold", cold}, {"hot", hot}, {"sewer", sewer}};
        QCOMPARE(groupServiceSaveRefusal(app().IBDatabase1, groups.value(target), services.value(service)), refusal);
    }

    void theSummaryNameRunsIntoTheSecondSentence()
    {
        QCOMPARE(serviceIsSummaryRefusal(QStringLiteral("Холодная")),
                 QStringLiteral("Данная услуга указана, как суммарная для группы показаний счетчиков. ХолоднаяУказывать "
                                "эту услугу и в списке услуг и как суммарную одновременно нельзя!"));
    }

    // The proposed summary is compared with the services of group a alone. With cold in a and hot
    // in b, cold is refused, and sewer, which is in no group, passes.
    void aGroupsSummaryIsNotOneOfItsOwnServices()
    {
        const int a = addGroup(QStringLiteral("Холодная"));
        const int b = addGroup(QStringLiteral("Горячая"));
        addGroupService(a, cold);
        addGroupService(b, hot);
        QCOMPARE(meterGroupSaveRefusal(app().IBDatabase1, a, cold), kGroupOwnSummaryRefusal);
        QCOMPARE(meterGroupSaveRefusal(app().IBDatabase1, a, sewer), QString());
        // Another group's service passes here: only the group's own count.
        QCOMPARE(meterGroupSaveRefusal(app().IBDatabase1, a, hot), QString());
    }

    void aNewGroupIsWrittenWithItsMarks()
    {
        msg::Script script;
        refbooks::BookList *list = groupList();
        list->show();
        // Must be set before newRow() below, which returns only once the editor is done.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<MeterGroupEditor *>(w);
            QVERIFY(ed);
            QCOMPARE(ed->coldWaterBox->text(),
                     QStringLiteral("ХВС для ввода показаний из файла по формату НПО \"Текон-Автоматика\""));
            QCOMPARE(ed->hotWaterBox->text(),
                     QStringLiteral("ГВС для ввода показаний из файла по формату НПО \"Текон-Автоматика\""));
            typeInto(ed->nameEdit, QStringLiteral("Холодная"));
            choose(ed, "SHETCHIKGROUP_USLUG_ID", "USLUG_NAME", sewer, QStringLiteral("Водоотведение"));
            QTest::mouseClick(ed->coldWaterBox, Qt::LeftButton);
            QVERIFY(forms::captionMarked(ed->windowTitle()));
            ed->ok();
            // ok() closes the editor only after a successful save; a refused one leaves it open,
            // as the services page test shows.
            QVERIFY(!ed->isVisible());
        });
        list->newRow();
        // Joining with || gives null if any part is null, so this one comparison also proves that
        // every column was filled, the unticked hot-water mark with 0 included.
        QCOMPARE(text("select SHETCHIKGROUP_NAME || '|' || SHETCHIKGROUP_USLUG_ID || '|' || SHETCHIKGROUP_HVS || '|' || "
                      "SHETCHIKGROUP_GVS || '|' || SHETCHIKGROUP_ID from T_SHETCHIKGROUP"),
                 QStringLiteral("Холодная|%1|1|0|-1").arg(sewer));
        QCOMPARE(list->rowCount(), 1);
        QVERIFY(script.shown().isEmpty());
        list->hide();
    }

    void theGroupEditorRefusesItsOwnServiceAsSummary()
    {
        msg::Script script;
        const int a = addGroup(QStringLiteral("Холодная"));
        addGroupService(a, cold);
        refbooks::BookList *list = groupList();
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<MeterGroupEditor *>(w);
            choose(ed, "SHETCHIKGROUP_USLUG_ID", "USLUG_NAME", cold, QStringLiteral("ХВС"));
            // A refused save() leaves the editor in use, so the same handler can correct the field
            // and save again.
            QVERIFY(!ed->save());
            QCOMPARE(script.texts(), QStringList{kGroupOwnSummaryRefusal});
            QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
            QCOMPARE(script.shown().first().icon, msg::Icon::Warning);
            // Another summary service lets it save.
            choose(ed, "SHETCHIKGROUP_USLUG_ID", "USLUG_NAME", sewer, QStringLiteral("Водоотведение"));
            QVERIFY(ed->save());
        });
        list->editRow();
        QCOMPARE(scalar("select SHETCHIKGROUP_USLUG_ID from T_SHETCHIKGROUP"), sewer);
        list->hide();
    }

    void servicesAreAddedOnTheServicesPage()
    {
        msg::Script script;
        const int a = addGroup(QStringLiteral("Холодная"));
        // Only this group's name matters later, in the refusal for sewer, so its key is not kept.
        addGroup(QStringLiteral("Горячая"), sewer);
        refbooks::BookList *list = groupList();
        list->show();
        // editRow() works on the current row, and with two groups in the list it has to be set to
        // a.
        list->setCurrentRow(rowOf(list, a));
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<MeterGroupEditor *>(w);
            // Turning to the page is what docks the service list into the editor's panel, so the
            // list is fetched afterwards.
            ed->pages->setCurrentWidget(ed->servicesPage);
            refbooks::BookList *services = groupServiceList();
            QVERIFY(services->isDocked());
            QCOMPARE(services->parentWidget(), ed->servicesPanel);
            QCOMPARE(services->windowTitle(), QStringLiteral("Список услуг для счетчика"));
            // Opens a second modal editor while the group editor is still open, hence a handler of
            // its own. The result stays false if that handler stops early.
            auto addOne = [&](int service, const QString &name) {
                bool written = false;
                onNextModal([&](QWidget *e) {
                    auto *se = qobject_cast<GroupServiceEditor *>(e);
                    QVERIFY(se);
                    // The new row already carries the key of the group whose page is open; the
                    // user picks only the service.
                    QCOMPARE(child<QSpinBox>(se, "SHGROUPUSLUG_SHETCHIKGROUP_ID")->value(), a);
                    choose(se, "SHGROUPUSLUG_USLUG_ID", "USLUG_NAME", service, name);
                    written = se->save();
                });
                services->newRow();
                return written;
            };
            QVERIFY(addOne(cold, QStringLiteral("ХВС")));
            QCOMPARE(services->rowCount(), 1);
            // Messages add up in the script, so it is emptied before each attempt to compare that
            // attempt's message alone.
            script.clear();
            // The summary service of "Горячая" cannot be a service here.
            QVERIFY(!addOne(sewer, QStringLiteral("Водоотведение")));
            QCOMPARE(script.texts(), QStringList{serviceIsSummaryRefusal(QStringLiteral("Горячая"))});
            script.clear();
            QVERIFY(!addOne(cold, QStringLiteral("ХВС")));
            QCOMPARE(script.texts(), QStringList{kServiceTwiceInGroupRefusal});
            script.clear();
            // Reopening the written row and pressing "Ок" unchanged is refused too.
            onNextModal([&](QWidget *e) {
                auto *se = qobject_cast<GroupServiceEditor *>(e);
                se->ok();
                QVERIFY(se->isVisible());
                // The refusal has left the editor open, and its content is not going to be saved.
                se->CloseWithoutAsking = true;
            });
            services->editRow();
            QCOMPARE(script.texts(), QStringList{kServiceTwiceInGroupRefusal});
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->editRow();
        // Of three additions and one re-save, only the first addition left a row.
        QCOMPARE(scalar("select count(*) from T_SHGROUPUSLUG"), 1);
        QCOMPARE(scalar("select SHGROUPUSLUG_SHETCHIKGROUP_ID from T_SHGROUPUSLUG"), a);
        list->hide();
    }

    // Service rows store their group's key, and a group not yet written has no row to refer to.
    // Turning to the page therefore asks first; after "No" the editor is back on its first page
    // and the service list stays undocked.
    void aNewGroupAsksToBeSavedBeforeItsServices()
    {
        msg::Script script;
        script.answer(msg::Button::No);
        refbooks::BookList *list = groupList();
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<MeterGroupEditor *>(w);
            ed->pages->setCurrentWidget(ed->servicesPage);
            QCOMPARE(ed->pages->currentIndex(), 0);
            QCOMPARE(script.shown().size(), 1);
            QVERIFY(!groupServiceList()->isDocked());
        });
        list->newRow();
        list->hide();
    }

    // The table name serves twice: it selects which reference the test creates and which table is
    // emptied before the second delete.
    void aGroupStillReferredToIsKept_data()
    {
        QTest::addColumn<QString>("referrer");
        QTest::newRow("one of its services") << "T_SHGROUPUSLUG";
        QTest::newRow("a reading") << "T_SHVV";
    }
    // Deletes the same group twice. With the reference in place the confirmed delete shows its
    // findings and keeps the row; once the referring table is empty, it goes through.
    void aGroupStillReferredToIsKept()
    {
        QFETCH(QString, referrer);
        msg::Script script;
        const int a = addGroup(QStringLiteral("Холодная"));
        if (referrer == QLatin1String("T_SHVV")) {
            addAccount(10, -1);
            run("insert into T_SHVV (SHVV_NOMLS_ID, SHVV_SHETCHIKGROUP_ID) values (10, ?)", {a});
        } else {
            addGroupService(a, cold);
        }
        refbooks::BookList *list = groupList();
        list->show();
        QStringList findings;
        // The lines are copied while the window is open, since the shared text is empty again by
        // the time deleteRow() returns.
        onNextModal([&](QWidget *log) {
            if (auto *rich = qobject_cast<FormRichText *>(log))
                findings = rich->lines();
        });
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QVERIFY(!findings.isEmpty());
        QVERIFY(formRichText()->lines().isEmpty()); // cleared after it was shown
        QCOMPARE(scalar("select count(*) from T_SHETCHIKGROUP"), 1);
        run(QStringLiteral("delete from ") + referrer);
        // The second delete asks for confirmation again and needs an answer of its own.
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(scalar("select count(*) from T_SHETCHIKGROUP"), 0);
        list->hide();
    }

    void aGroupServiceIsDeletedWithoutAReferenceCheck()
    {
        msg::Script script;
        const int a = addGroup(QStringLiteral("Холодная"));
        addGroupService(a, cold);
        QWidget panel;
        // Docking into a bare panel with the key of a takes the place of the editor's services
        // page.
        groupServiceList()->dock(&panel, a);
        QCOMPARE(groupServiceList()->rowCount(), 1);
        script.answer(msg::Button::Yes);
        groupServiceList()->deleteRow();
        QCOMPARE(script.shown().first().text, QStringLiteral("Удалить текущую запись?"));
        QCOMPARE(scalar("select count(*) from T_SHGROUPUSLUG"), 0);
    }
};

// Supplies main() with the application object that widgets need, and runs each private slot
// between init() and cleanup(). The moc include that follows is needed because the Q_OBJECT class
// is defined in a source file.
QTEST_MAIN(TestMeterGroups)
#include "tst_metergroups.moc"
