// Every small reference book opened through the registry with its caption
// and its seeded rows; then one user's drive through each kind of member:
// plain, protected, read-only, docked by a parent key, and the members whose
// guards stand in an order of their own.
#include "dbtest.h"
#include "testsupport.h"

#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookeditor.h"
#include "refbooks/usagecheck.h"
#include "refbooks/booklist.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QAction>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace refbooks;

namespace {

using testsupport::onNextModal;
using testsupport::run;
using testsupport::scalar;
using testsupport::text;

const QString kArchive = QStringLiteral("В архивной базе нельзя делать изменения");
// Refused outside the administrator mode, with the way into it.
const QString kProtected = QStringLiteral("Элементы этого справочника нельзя редактировать!\n"
                                               "Режим настройки администратора включается в главном окне клавишами "
                                               "Ctrl+Alt+Shift+F12.");
// Refused to everyone: the administrator mode does not help, so it is not named.
const QString kNeverChanged = QStringLiteral("Элементы этого справочника нельзя редактировать!");
const QString kAskDelete = QStringLiteral("Удалить текущую запись?");

BookList *listOf(const QString &table)
{
    return windows::instanceAs<BookList>(QStringLiteral("A_") + table);
}

template <typename T> T *child(QWidget *w, const QString &name)
{
    T *c = w->findChild<T *>(name);
    if (!c)
        qWarning("no child %s", qPrintable(name));
    return c;
}

int rowOf(BookList *l, int key)
{
    for (int r = 0; r < l->rowCount(); ++r)
        if (l->value(r, l->description().keyColumn()).toInt() == key)
            return r;
    return -1;
}

// "key:code:name" of every row, in key order.
QStringList seeded(const QString &table)
{
    const QString stem = table.mid(2);
    fb::Query q(&app().IBDatabase1);
    q.setSql(QStringLiteral("select %1_NPP, %1_ID, %1_NAME from %2 order by 1").arg(stem, table));
    q.open();
    QStringList out;
    for (const auto &r : q.rows())
        out << QStringLiteral("%1:%2:%3").arg(r.at(0).toInt()).arg(r.at(1).toInt()).arg(r.at(2).toString());
    q.transaction()->commit();
    return out;
}

// Adds a row through the list's New as a user does: the name typed, "Ок".
void addThroughList(BookList *list, const QString &name, int code)
{
    onNextModal([&](QWidget *w) {
        auto *ed = qobject_cast<BookEditor *>(w);
        QVERIFY(ed);
        QCOMPARE(ed->windowTitle(), list->windowTitle() + QStringLiteral(" (новый)"));
        if (ed->codeEdit)
            ed->codeEdit->setValue(code);
        ed->nameEdit->setText(name);
        ed->okButton->click();
        QVERIFY(!ed->isVisible());
    });
    QTest::keyClick(list->grid, Qt::Key_Insert);
}

} // namespace

class TestSystemBooks : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

private slots:
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openMainOn(*m_set);
        registerBooks();
        formRichText()->clearLines();
    }
    void cleanup()
    {
        for (const QString &n : windows::registeredNames())
            if (n.startsWith(QLatin1String("A_S_")) || n.startsWith(QLatin1String("A_T_")))
                windows::unregister(n);
        app().ArchiveMode = false;
        app().AdminSetupMode = false;
        app().IBDatabase1.close();
        m_set.reset();
    }

    void everyBookOpensWithItsCaptionAndRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("isProtected");
        QTest::addColumn<QStringList>("rows");
        auto row = [](const char *t, const char *c, bool p, QStringList rows = {}) {
            QTest::newRow(t) << QString::fromLatin1(t) << QString::fromUtf8(c) << p << rows;
        };
        row("S_DANET", "Да/Нет", true, {"1:0:нет", "2:1:да"});
        row("S_INTERVALNOMLS", "Интервал л/с", true,
            {"0:0:По всему адресу", "1:1:По интервалу квартир(Л/Счетов)", "2:2:По лицевому счету"});
        row("S_DOLGNOST", "Должности", false);
        row("S_RULLS", "Права пользователей", false);
        row("S_POL", "Пол", true, {"0:0:мужской", "1:1:женский"});
        row("S_RODSTVO", "Родство", false);
        row("S_DOCUDLICHNOST", "Документы, удостоверяющие личность", false,
            {"1:1:Паспорт гражданина РФ", "2:2:Свидетельство о рождении", "3:3:Паспорт гражданина СССР",
             "4:4:Военный билет", "5:5:Вид на жительство", "6:6:Заграничный паспорт",
             "7:7:Временное удостоверение личности", "9:9:Иной документ"});
        row("S_PRUB", "Причина убытия", false);
        row("S_PRIZL", "Признак на излишки", true,
            {"0:0:нет", "3:3:ребенок до 16 лет", "4:4:ребенок сирота до 18 лет"});
        row("S_TIPPROG", "Тип проживания", true,
            {"0:0:Постоянно проживающий", "1:1:Временно проживающий", "2:2:Временно отсутствующий", "3:3:Выбывший",
             "4:4:Без регистрации"});
        row("S_PRVTORJIL", "Признак второго жилья", true, {"0:0:нет", "1:1:второе жилье"});
        row("S_FORMASOBSTV", "Форма собственности", true,
            {"1:1:муниципальная", "2:2:приватизированная", "3:3:частная"});
        row("S_SDELKA", "Сделка", true);
        row("S_TIPGILFOND", "Тип жилфонда", true);
        row("S_CELIISPJILFOND", "Цели использования жилфонда", false);
        row("S_ETAJNOST", "Тип этажа", true);
        row("S_IZNOS", "Износ", true);
        row("S_ZONA", "Зона", true);
        row("S_MATERIAL", "Материалы", false);
        row("S_HARAKTERS", "Характеристики", false);
        row("S_GKOL", "Тип газовой колонки", true);
        row("S_PLITA", "Тип плиты", true);
        row("S_SHEMAVODA", "Схема подключения воды", true);
        row("S_TIPKW", "Тип квартиры", true);
        row("S_TIPKOMNAT", "Тип комнаты", false);
        row("S_TIPZASELEN", "Тип заселения", true);
        row("S_TIPZU", "Тип запирающего устройства", true);
        row("S_VIDJILPOM", "Тип жилых помещений", true);
        row("S_VIDJILCPECJIL", "Цели использования помещений", true);
    }
    void everyBookOpensWithItsCaptionAndRows()
    {
        QFETCH(QString, table);
        QFETCH(QString, caption);
        QFETCH(bool, isProtected);
        QFETCH(QStringList, rows);
        QCOMPARE(seeded(table), rows);
        BookList *list = listOf(table);
        QVERIFY(list);
        list->show();
        QCOMPARE(list->windowTitle(), caption);
        QCOMPARE(list->rowCount(), rows.size());
        const QString stem = table.mid(2);
        // The grid shows code and name only.
        QStringList titles;
        for (int c = 0; c < list->grid->model()->columnCount(); ++c)
            if (!list->grid->isColumnHidden(c))
                titles << list->grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, QStringList({QStringLiteral("Код"), QStringLiteral("Наименование")}));
        QCOMPARE(list->description().isProtected(CmdNew), isProtected);

        // New: a protected book refuses outside administrator setup mode;
        // the others open the editor with the list's caption.
        msg::Script script;
        if (isProtected || table == QLatin1String("S_DOCUDLICHNOST")) {
            list->newRow();
            QCOMPARE(script.texts(), QStringList{table == QLatin1String("S_DOCUDLICHNOST") ? kNeverChanged : kProtected});
            QCOMPARE(seeded(table), rows);
        } else {
            addThroughList(list, QStringLiteral("Новая"), 77);
            QCOMPARE(script.shown().size(), 0);
            QCOMPARE(scalar(QStringLiteral("select count(*) from %1 where %2_NAME = 'Новая' and %2_ID = 77")
                                .arg(table, stem)),
                     1);
            // The generator starts above the seeded keys.
            int maxSeeded = -1;
            for (const QString &r : rows)
                maxSeeded = qMax(maxSeeded, r.section(':', 0, 0).toInt());
            QVERIFY(list->currentKey() > maxSeeded);
        }
        list->hide();
    }

    // Both databases keep the yes/no values and the months.
    void yesNoAndMonthsInBothDatabases()
    {
        for (const QString &path : {m_set->mainPath(), m_set->chargesPath()}) {
            fb::Database db;
            db.setDatabaseName(path);
            db.open();
            {
                fb::Query q(&db);
                q.setSql("select (select list(DANET_ID || '=' || DANET_NAME, ',') from "
                         "(select * from S_DANET order by DANET_ID)), (select count(*) from S_MONTH) "
                         "from rdb$database");
                q.open();
                QCOMPARE(q.field(0).toString(), QStringLiteral("0=нет,1=да"));
                QCOMPARE(q.field(1).toInt(), 12);
                q.transaction()->commit();
            }
            db.close();
        }
    }

    // A plain book: new, edit, copy and delete as a user does them; a kind of
    // kinship still named elsewhere is not deleted.
    void plainBookNewEditCopyDelete()
    {
        msg::Script script;
        BookList *list = listOf("S_RODSTVO");
        list->show();
        addThroughList(list, QStringLiteral("сын"), 1);
        const int son = list->currentKey();
        QCOMPARE(text("select RODSTVO_NAME from S_RODSTVO where RODSTVO_NPP = ?", {son}), QStringLiteral("сын"));

        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Родство (изменить)"));
            QCOMPARE(ed->nameEdit->text(), QStringLiteral("сын"));
            ed->nameEdit->setText(QStringLiteral("сын (внук)"));
            ed->okButton->click();
        });
        QTest::keyClick(list->grid, Qt::Key_Return);
        QCOMPARE(text("select RODSTVO_NAME from S_RODSTVO where RODSTVO_NPP = ?", {son}), QStringLiteral("сын (внук)"));

        int copy = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("Родство (новый)"));
            QCOMPARE(ed->codeEdit->value(), 1);
            ed->saveButton->click();
            copy = ed->keyEdit->value();
            ed->okButton->click();
        });
        list->copyAction->trigger();
        QVERIFY(copy > son);
        // Codes are not kept unique: the copy has the same code and name.
        QCOMPARE(scalar("select count(*) from S_RODSTVO where RODSTVO_ID = 1 and RODSTVO_NAME = 'сын (внук)'"), 2);
        QCOMPARE(script.shown().size(), 0);

        // Named by a relative: refused with the log.
        run("insert into T_NESDETI (NESDETI_NPP, NESDETI_RODSTVO_ID) values (8, ?)", {son});
        list->setCurrentRow(rowOf(list, son));
        QStringList logged;
        onNextModal([&](QWidget *w) {
            logged = qobject_cast<FormRichText *>(w)->lines();
            w->close();
        });
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList{kAskDelete});
        QVERIFY(logged.contains(QStringLiteral("указан в справочнике  Родственные отношения жильцов")));
        QVERIFY(logged.contains(QStringLiteral("8")));
        QCOMPARE(scalar("select count(*) from S_RODSTVO"), 2);

        // The copy nobody names goes.
        list->setCurrentRow(rowOf(list, copy));
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(scalar("select count(*) from S_RODSTVO where RODSTVO_NPP = ?", {copy}), 0);
        QCOMPARE(list->currentKey(), son);
        list->hide();
    }

    // A protected book: refused to the user, free to the administrator even in
    // an archive database, with no usage check before its delete.
    void protectedBookWorksOnlyForTheAdministrator()
    {
        msg::Script script;
        BookList *list = listOf("S_TIPPROG");
        list->show();
        list->setCurrentRow(rowOf(list, 1));
        list->newRow();
        list->editRow();
        list->copyRow();
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList(4, kProtected));
        // Choosing works whatever the protection, and returns the key.
        run("update S_TIPPROG set TIPPROG_ID = 7 where TIPPROG_NPP = 1");
        list->refresh();
        list->setCurrentRow(rowOf(list, 1));
        list->LookupMode = true;
        list->chooseRow();
        QVERIFY(list->Chosen);
        QCOMPARE(list->ChosenNpp, 1);

        script.clear();
        app().AdminSetupMode = true;
        app().ArchiveMode = true;
        list->show(); // the choice closed it
        addThroughList(list, QStringLiteral("Прочий"), 9);
        const int added = int(scalar("select max(TIPPROG_NPP) from S_TIPPROG"));
        QCOMPARE(added, 5);
        list->setCurrentRow(rowOf(list, added));
        // Residents carrying the key do not stop the administrator's delete.
        run("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_TIPPROG_ID) values (1, ?)", {added});
        script.answer(msg::Button::Yes);
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList{kAskDelete});
        QCOMPARE(scalar("select count(*) from S_TIPPROG"), 5);
        list->hide();
    }

    // The yes/no values refuse Copy and Delete even on an empty list; the
    // account-range kinds say nothing there.
    void protectionOrderOnAnEmptyList()
    {
        msg::Script script;
        run("delete from S_DANET");
        run("delete from S_INTERVALNOMLS");
        BookList *yesNo = listOf("S_DANET");
        yesNo->show();
        yesNo->copyRow();
        yesNo->deleteRow();
        QCOMPARE(script.texts(), QStringList(2, kProtected));
        yesNo->hide();
        script.clear();
        BookList *ranges = listOf("S_INTERVALNOMLS");
        ranges->show();
        ranges->copyRow();
        ranges->deleteRow();
        QCOMPARE(script.shown().size(), 0);
        ranges->hide();
    }

    // The identity-document kinds are never changed, administrator or not.
    void identityDocumentKindsNeverChange()
    {
        msg::Script script;
        BookList *list = listOf("S_DOCUDLICHNOST");
        list->show();
        app().AdminSetupMode = true;
        list->newRow();
        list->editRow();
        list->copyRow();
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList(4, kNeverChanged));
        QCOMPARE(scalar("select count(*) from S_DOCUDLICHNOST"), 8);
        // Outside that mode an archive database speaks first for New and Copy.
        app().AdminSetupMode = false;
        app().ArchiveMode = true;
        script.clear();
        list->newRow();
        list->copyRow();
        QCOMPARE(script.texts(), QStringList(2, kArchive));
        // Choosing still works.
        app().ArchiveMode = false;
        list->LookupMode = true;
        list->setCurrentRow(rowOf(list, 4));
        list->chooseRow();
        QCOMPARE(list->ChosenName, QStringLiteral("Военный билет"));
        // An empty list: Edit says nothing, Delete still refuses.
        run("delete from S_DOCUDLICHNOST");
        list->refresh();
        script.clear();
        list->editRow();
        list->deleteRow();
        QCOMPARE(script.texts(), QStringList{kNeverChanged});
        list->hide();
    }

    // Guards in orders of their own.
    void copyAndDeleteGuardsOfSingleBooks()
    {
        msg::Script script;
        // Forms of ownership: Copy is refused in an archive database even to
        // the administrator, while New works; the deals copy there.
        app().AdminSetupMode = true;
        app().ArchiveMode = true;
        BookList *forms = listOf("S_FORMASOBSTV");
        forms->show();
        forms->copyRow();
        QCOMPARE(script.texts(), QStringList{kArchive});
        addThroughList(forms, QStringLiteral("общая долевая"), 4);
        QCOMPARE(scalar("select count(*) from S_FORMASOBSTV"), 4);
        forms->hide();
        run("insert into S_SDELKA (SDELKA_ID, SDELKA_NAME) values (1, 'купля-продажа')");
        BookList *deals = listOf("S_SDELKA");
        deals->show();
        script.clear();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->nameEdit->text(), QStringLiteral("купля-продажа"));
            ed->okButton->click();
        });
        deals->copyRow();
        QCOMPARE(scalar("select count(*) from S_SDELKA"), 2);
        QCOMPARE(script.shown().size(), 0);
        deals->hide();

        // Outside that mode, in an archive database: an empty materials list
        // refuses Delete with the archive message, an empty floor-type list
        // says nothing; an empty room-type list's Copy says nothing either.
        app().AdminSetupMode = false;
        for (const char *t : {"S_MATERIAL", "S_ETAJNOST", "S_TIPKOMNAT"}) {
            script.clear();
            BookList *l = listOf(t);
            l->show();
            l->deleteRow();
            l->copyRow();
            // (The materials' Copy keeps the family's order: the archive first.)
            const QStringList expected = QLatin1String(t) == QLatin1String("S_MATERIAL")
                ? QStringList{kArchive, kArchive}
                : QStringList{};
            QCOMPARE(script.texts(), expected);
            l->hide();
        }
        run("insert into S_TIPKOMNAT (TIPKOMNAT_ID, TIPKOMNAT_NAME) values (1, 'жилая')");
        BookList *rooms = listOf("S_TIPKOMNAT");
        rooms->show();
        script.clear();
        rooms->copyRow();
        QCOMPARE(script.texts(), QStringList{kArchive});
        rooms->hide();
    }

    // A material that is only the roof of a house, and a substation a house
    // names, are not deleted: the log lists the referring rows.
    void usedSupplyPointAndMaterialAreKept_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("referrer");
        QTest::addColumn<QString>("insert");
        QTest::newRow("roof material") << "S_MATERIAL"
                                       << "T_ADRES"
                                       << "insert into T_ADRES (ADRES_NPP, ADRES_MATERIALKR_ID) values (31, ?)";
        QTest::newRow("substation") << "S_CTPS"
                                    << "T_CTPT"
                                    << "insert into T_CTPT (CTPT_NPP, CTPT_ADRES_ID, CTPT_CTPS_ID) values (31, 1, ?)";
        QTest::newRow("input") << "S_VVODS"
                               << "T_VVODT"
                               << "insert into T_VVODT (VVODT_NPP, VVODT_ADRES_ID, VVODT_VVODS_ID) values (31, 1, ?)";
    }
    void usedSupplyPointAndMaterialAreKept()
    {
        QFETCH(QString, table);
        QFETCH(QString, referrer);
        QFETCH(QString, insert);
        msg::Script script;
        const QString stem = table.mid(2);
        run(QStringLiteral("insert into %1 (%2_ID, %2_NAME) values (1, 'первый')").arg(table, stem));
        const int key = int(scalar(QStringLiteral("select max(%1_NPP) from %2").arg(stem, table)));
        run(insert, {key});
        BookList *list = listOf(table);
        list->show();
        QStringList logged;
        onNextModal([&](QWidget *w) {
            logged = qobject_cast<FormRichText *>(w)->lines();
            w->close();
        });
        script.answer(msg::Button::Yes);
        QTest::keyClick(list->grid, Qt::Key_Delete);
        QCOMPARE(script.texts(), QStringList{kAskDelete});
        QVERIFY(logged.contains(QStringLiteral("указан в справочнике  ") + usage::TableRusName(app().IBDatabase1, referrer)));
        QVERIFY(logged.contains(QStringLiteral("31")));
        QVERIFY(formRichText()->lines().isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from %1").arg(table)), 1);
        list->hide();
    }

    // A substation with its number and supplier; the list shows no number.
    void substationKeepsNumberAndSupplier()
    {
        msg::Script script;
        run("insert into S_POSTAVSHIKS (POSTAVSHIKS_NPP, POSTAVSHIKS_ID, POSTAVSHIKS_NAME) values (40, 1, 'Теплосеть')");
        BookList *list = listOf("S_CTPS");
        list->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(ed->windowTitle(), QStringLiteral("ЦТП (новый)"));
            QCOMPARE(child<QSpinBox>(ed, "CTPS_POSTAVSHIKS_ID")->value(), -1);
            ed->nameEdit->setText(QStringLiteral("ЦТП-5"));
            child<QLineEdit>(ed, "CTPS_NOMER")->setText(QStringLiteral("5а"));
            ed->okButton->click();
        });
        list->newRow();
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->value(0, "POSTAVSHIKS_NAME").toString(), QString());
        QCOMPARE(scalar("select CTPS_POSTAVSHIKS_ID from S_CTPS"), -1);
        run("update S_CTPS set CTPS_POSTAVSHIKS_ID = 40");
        list->refresh();
        QCOMPARE(list->value(0, "POSTAVSHIKS_NAME").toString(), QStringLiteral("Теплосеть"));
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(child<QLineEdit>(ed, "CTPS_NOMER")->text(), QStringLiteral("5а"));
            QCOMPARE(child<LookupEdit>(ed, "POSTAVSHIKS_NAME")->text(), QStringLiteral("Теплосеть"));
            ed->okButton->click();
        });
        list->copyRow();
        QCOMPARE(scalar("select count(*) from S_CTPS where CTPS_NOMER = '5а' and CTPS_POSTAVSHIKS_ID = 40"), 2);
        QCOMPARE(script.shown().size(), 0);
        list->hide();
    }

    // Employees: no name is required; from the menu a new one belongs to no
    // supplier and the list shows everybody; docked in a supplier's editor
    // it shows that supplier's and gives new ones its key.
    void employeesFromTheMenuAndDocked()
    {
        msg::Script script;
        run("insert into S_POSTAVSHIKS (POSTAVSHIKS_NPP, POSTAVSHIKS_ID, POSTAVSHIKS_NAME) values (40, 1, 'Теплосеть')");
        run("insert into S_DOLGNOST (DOLGNOST_ID, DOLGNOST_NAME) values (1, 'мастер')");
        const int master = int(scalar("select max(DOLGNOST_NPP) from S_DOLGNOST"));
        run("insert into S_SOTRUDNIK (SOTRUDNIK_POSTAVSHIKS_ID, SOTRUDNIK_DOLGNOST_ID, SOTRUDNIK_FAMILIA_INICIALU) "
            "values (40, ?, 'Иванов И.И.')",
            {master});
        BookList *list = listOf("S_SOTRUDNIK");
        list->show();
        QCOMPARE(list->windowTitle(), QStringLiteral("Сотрудник"));
        QCOMPARE(list->value(0, "DOLGNOST_NAME").toString(), QStringLiteral("мастер"));
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QVERIFY(!ed->codeEdit);
            QCOMPARE(child<QSpinBox>(ed, "SOTRUDNIK_DOLGNOST_ID")->value(), -1);
            ed->okButton->click(); // nothing typed: still written
            QVERIFY(!ed->isVisible());
        });
        list->newRow();
        QCOMPARE(script.shown().size(), 0);
        QCOMPARE(scalar("select count(*) from S_SOTRUDNIK where SOTRUDNIK_POSTAVSHIKS_ID = 0 "
                        "and SOTRUDNIK_DOLGNOST_ID = -1"),
                 1);
        QCOMPARE(list->rowCount(), 2);
        list->hide();

        // Docked in the editor of supplier 40.
        // The host is made first so that it is destroyed after the list it holds.
        QWidget host;
        host.show();
        BookList docked(*registeredBook("S_SOTRUDNIK"));
        docked.dock(&host, 40);
        QCOMPARE(docked.rowCount(), 1);
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QCOMPARE(child<QSpinBox>(ed, "SOTRUDNIK_POSTAVSHIKS_ID")->value(), 40);
            child<QLineEdit>(ed, "SOTRUDNIK_FAMILIA_INICIALU")->setText(QStringLiteral("Петров П.П."));
            ed->okButton->click();
        });
        docked.newRow();
        QCOMPARE(scalar("select SOTRUDNIK_POSTAVSHIKS_ID from S_SOTRUDNIK "
                        "where SOTRUDNIK_FAMILIA_INICIALU = 'Петров П.П.'"),
                 40);
        QCOMPARE(docked.rowCount(), 2);
        // The menu's list still shows everybody.
        list->show();
        QCOMPARE(list->rowCount(), 3);
        list->hide();
    }
};

QTEST_MAIN(TestSystemBooks)
#include "tst_books_system.moc"
