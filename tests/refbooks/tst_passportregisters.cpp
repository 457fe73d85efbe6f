// The passport office's four registers of a resident: an untouched new row
// of each stores -1 keys and indices, 0 for yes/no, NULL dates, the
// resident and the account; "Записать" twice inserts once; the relative
// taken from the account; the box "Смена пола"; the copy of the current
// passport; the resident editor hands the account to the docked list.
#include "dbtest.h"
#include "fieldtyping.h"
#include "testsupport.h"

#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "refbooks/bookregistry.h"
#include "refbooks/passportregisters.h"
#include "shell/appcontext.h"
#include "shell/numberedit.h"
#include "shell/windowregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

using namespace refbooks;
using testsupport::onNextModal;
using testsupport::run;
using testsupport::scalar;
using testsupport::text;

namespace {

// Windows are registered under the table name with "A_" before it, so "T_JILREG" is asked for as
// "A_T_JILREG". The result is null when the window under that name is of another class.
ResidentRowsList *listOf(const QString &table)
{
    return qobject_cast<ResidentRowsList *>(windows::instance(QStringLiteral("A_") + table));
}

// Finds an input at any depth below w by its object name, which for the editors' inputs is the
// column they edit. A missing child is named in the log before null is returned, as the tests
// below use the result without checking it.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qWarning("no child %s", name);
    return c;
}

} // namespace

// One database and one host window serve all the tests here, so rows written by one test are still
// there for the next. The tests therefore count relative to what they find, or rely on a resident
// whose register no earlier test has filled: T_JILREG gets rows of resident 41 first, and resident
// 42 starts empty in saveTwiceInsertsOnce. Keep that in mind when adding or reordering tests.
class TestPassportRegisters : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    // The window the register lists are docked into; a member, so that it outlives the single test
    // and the same lists can be docked into it again.
    QWidget m_host;

private slots:
    void initTestCase()
    {
        // The set has to live as long as the connection opened on it, which is until
        // cleanupTestCase.
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openMainOn(*m_set);
        registerBooks();
        // Resident 41 has sex 1 and a complete document. Her birth date 12.03.1980 is the bound
        // that fieldsKeepOrRefuse measures against, and her document is what
        // currentPassportIsCopied expects to see copied. Firebird reads a date written with dots
        // as day.month.year.
        run("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_POL_ID, "
            "GILEC_DATAROG, GILEC_DATAPROPIS, GILEC_DOCUDLICHNOST_ID, GILEC_DOCUDLICHNOST_SER, "
            "GILEC_DOCUDLICHNOST_NOMER, GILEC_DOCUDLICHNOST_DATE, GILEC_DOCUDLICHNOST_KEM) values "
            "(41, 9, 'Сидорова', 'Анна', 'Петровна', 1, '12.03.1980', '01.02.2001', 1, '45 01', '123456', "
            "'05.06.2002', 'ОВД Центрального района')");
        // Resident 42 shares account 9 with resident 41, so the account offers two people to
        // choose a relative from. His sex is 0, which differs from the -1 of an untouched row and
        // so shows that it was copied.
        run("insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_POL_ID, "
            "GILEC_DATAROG, GILEC_DATAPROPIS) values (42, 9, 'Сидоров', 'Олег', 'Иванович', 0, '02.07.2010', "
            "'03.08.2010')");
        // Works whether or not the new database already holds a row with key 1. The documents of
        // resident 41 point at this key, and the copy test expects its name.
        run("update or insert into S_DOCUDLICHNOST (DOCUDLICHNOST_NPP, DOCUDLICHNOST_ID, DOCUDLICHNOST_NAME) "
            "values (1, 1, 'Паспорт') matching (DOCUDLICHNOST_NPP)");
        // A child widget is visible only while its ancestors are, so the host is shown before a
        // list is docked into it and sent keys.
        m_host.resize(600, 400);
        m_host.show();
    }
    // The flag belongs to the application and not to a window, so it is put back before each test.
    void init() { app().ArchiveMode = false; }
    void cleanupTestCase()
    {
        // The connection is closed before the set it was opened on is destroyed.
        app().IBDatabase1.close();
        m_set.reset();
    }

    // "Ок" on an untouched new row: -1 keys and indices, 0 for the boxes,
    // NULL dates, 0 for numbers, the docking resident and account.
    void untouchedNewRowsStoreTheBlanks_data()
    {
        // The check column is an SQL condition on the row just written; the test joins it to its
        // own condition on key, resident and account.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("check");
        // The issuer is compared with an empty string on purpose: in SQL a NULL would not satisfy
        // "= ''", so the row also proves that a blank text is stored as text while a blank date is
        // stored as NULL.
        QTest::newRow("documents") << "T_OBMENPASP" << "История смены документов"
                                   << "OBMENPASP_TIPOPERACII = -1 and OBMENPASP_PERVL = -1 and "
                                      "OBMENPASP_PRICHINAZAMENI_ID = -1 and OBMENPASP_DOCUDLICHNOST_ID = -1 and "
                                      "OBMENPASP_DOCUDLICHNOST_DATE is null and OBMENPASP_DOCUDLICHNOST_KEM = ''";
        // The untouched relative's key is -1 here. It becomes 0 only once the box has been ticked
        // and unticked, which relativeTakenFromTheAccount checks.
        QTest::newRow("kinship") << "T_NESDETI" << "Родственные отношения"
                                 << "NESDETI_POL_ID = -1 and NESDETI_RODSTVO_ID = -1 and NESDETI_GILECLS = 0 and "
                                    "NESDETI_GILECLS_ID = -1 and NESDETI_DATAROG is null and NESDETI_DATAPROPIS is null";
        QTest::newRow("registration") << "T_JILREG" << "История регистрации"
                                      << "JILREG_PRIBUBIT = -1 and JILREG_GOSUD_ID = -1 and JILREG_STREET_ID = -1 and "
                                         "JILREG_PRICHINAREG_ID = -1 and JILREG_DOM_CIFRA = 0 and JILREG_KW_CIFRA = 0 and "
                                         "JILREG_DATEREG is null and JILREG_DATEENDREGVR is null and "
                                         "JILREG_DATESNSUCHETA is null";
        // The yes/no flags of this register are 0 on a blank row, unlike the -1 of the keys and
        // indices in the other three.
        QTest::newRow("name changes") << "T_GILSMENAFIO" << "Смена ФИО, г.р"
                                      << "GILSMENAFIO_POL = 0 and GILSMENAFIO_POLMG = 0 and GILSMENAFIO_POLGM = 0 and "
                                         "GILSMENAFIO_DATAREG is null and GILSMENAFIO_DATAROG is null";
    }
    void untouchedNewRowsStoreTheBlanks()
    {
        QFETCH(QString, table);
        QFETCH(QString, caption);
        QFETCH(QString, check);
        // Collects the messages shown while it lives, so that the test can prove there were none.
        msg::Script script;
        ResidentRowsList *list = listOf(table);
        QVERIFY(list);
        QCOMPARE(list->windowTitle(), caption);
        list->dockResident(&m_host, 41, 9);
        // Taken before the insert, so the check holds whatever rows the resident already has.
        const int before = list->rowCount();
        int key = -1;
        // The handler is set before the key that opens the editor, because that key press returns
        // only after the editor has closed. What the checks below need is carried out through
        // captured variables.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QVERIFY(ed);
            QCOMPARE(ed->windowTitle(), caption + QStringLiteral(" (новый)"));
            ed->okButton->click();
            // Read after Ok, since saving is what puts the new row's key into the field.
            key = ed->keyEdit->value();
        });
        QTest::keyClick(list->grid, Qt::Key_Insert);
        QVERIFY(script.texts().isEmpty());
        QVERIFY(key > 0);
        QCOMPARE(list->rowCount(), before + 1);
        // Column names start with the table name without its two-character prefix: "T_JILREG"
        // gives "JILREG", hence JILREG_NPP and JILREG_GILEC_ID.
        const QString stem = table.mid(2);
        // The count is 1 only if the row with this key belongs to the docked resident and account
        // and meets each blank of the data row; a single wrong default makes it 0.
        QCOMPARE(scalar(QStringLiteral("select count(*) from %1 where %2_NPP = ? and %2_GILEC_ID = 41 and "
                                       "%2_NOMLS_ID = 9 and %3")
                            .arg(table, stem, check),
                        {key}),
                 1);
    }

    // "Записать" twice inserts once, then updates the same row.
    void saveTwiceInsertsOnce()
    {
        msg::Script script;
        ResidentRowsList *list = listOf("T_JILREG");
        // Resident 42 has no registration rows at this point. The queries below select by resident
        // alone and expect a single row, so an earlier insert for him into this table would break
        // them.
        list->dockResident(&m_host, 42, 9);
        QCOMPARE(list->rowCount(), 0);
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            // Index 0 is a real choice, distinct from the -1 of an untouched box, and must come
            // back as 0 from the table.
            child<QComboBox>(ed, "JILREG_PRIBUBIT")->setCurrentIndex(0);
            auto *house = child<IntegerEdit>(ed, "JILREG_DOM_CIFRA");
            // Emptied first, so that the digits typed do not join the number already shown.
            house->clear();
            QTest::keyClicks(house, "5000"); // beyond the range: refused on saving, nothing written
            QCOMPARE(house->text(), QStringLiteral("5000"));
            ed->saveButton->click();
            // value(0) yields an empty string when no message was shown, so the comparison fails
            // plainly instead of reading past the end of the list.
            QCOMPARE(script.texts().value(0),
                     QStringLiteral("В поле \"Номер дома\" значение должно быть от 0 до 1000"));
            QCOMPARE(scalar("select count(*) from T_JILREG where JILREG_GILEC_ID = 42"), 0);
            house->setValue(12);
            child<QLineEdit>(ed, "JILREG_DOCREGREKV")->setText(QStringLiteral("ордер 17"));
            ed->saveButton->click();
            const int first = ed->keyEdit->value();
            // A positive key and the title "(изменить)" mark the switch from a new row to an
            // existing one; the next save depends on it to update rather than insert.
            QVERIFY(first > 0);
            QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" (изменить)")));
            house->setValue(14);
            ed->saveButton->click();
            // The key is unchanged, so 14 has replaced 12 in the same row.
            QCOMPARE(ed->keyEdit->value(), first);
            ed->closeButton->click();
        });
        list->newRow();
        // Three saves were tried: the first refused, the second inserted, the third updated. One
        // row holding 14 is the only outcome that fits.
        QCOMPARE(scalar("select count(*) from T_JILREG where JILREG_GILEC_ID = 42"), 1);
        QCOMPARE(scalar("select JILREG_DOM_CIFRA from T_JILREG where JILREG_GILEC_ID = 42"), 14);
        QCOMPARE(scalar("select JILREG_PRIBUBIT from T_JILREG where JILREG_GILEC_ID = 42"), 0);
        QCOMPARE(text("select JILREG_DOCREGREKV from T_JILREG where JILREG_GILEC_ID = 42"), QStringLiteral("ордер 17"));
        QCOMPARE(list->rowCount(), 1);
    }

    // The address parts stand in "Место жительства", each number with its
    // letter; the document and the dates stay outside; Tab walks the fields
    // in their order across the group's border.
    void residencePlaceGroup()
    {
        msg::Script script;
        ResidentRowsList *list = listOf("T_JILREG");
        list->dockResident(&m_host, 42, 9);
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            auto *box = ed->findChild<QGroupBox *>(QStringLiteral("GroupBoxPlace"));
            QVERIFY(box);
            QCOMPARE(box->title(), QStringLiteral("Место жительства"));
            // isAncestorOf looks through all levels, so the inputs may sit in containers of their
            // own inside the group.
            for (const char *name : {"GOSUD_NAME", "STREET_NAME", "JILREG_DOM_CIFRA", "JILREG_DOM_BUKVA", "JILREG_KW_CIFRA",
                                     "JILREG_KW_BUKVA"})
                QVERIFY2(box->isAncestorOf(ed->findChild<QWidget *>(QLatin1String(name))), name);
            for (const char *name : {"JILREG_PRIBUBIT", "PRICHINAREG_NAME", "JILREG_DOCREGREKV", "JILREG_DATEREG"})
                QVERIFY2(!box->isAncestorOf(ed->findChild<QWidget *>(QLatin1String(name))), name);
            // A number and its letter share their direct parent, which is what keeps the pair
            // together in one row of the group.
            QCOMPARE(child<IntegerEdit>(ed, "JILREG_DOM_CIFRA")->parentWidget(),
                     ed->findChild<QWidget *>(QStringLiteral("JILREG_DOM_BUKVA"))->parentWidget());
            // The next stop of Tab after a field (its own inner editor passed over).
            auto nextStop = [](QWidget *from) {
                QWidget *n = from->nextInFocusChain();
                // The focus chain is a ring, so the walk ends at the starting widget if nothing
                // else accepts Tab. Children of the start are passed over, because an input made
                // of several widgets counts as one stop, and so are widgets that take focus by
                // other means only.
                while (n != from && (from->isAncestorOf(n) || !(n->focusPolicy() & Qt::TabFocus)))
                    n = n->nextInFocusChain();
                return n;
            };
            // The first check stays inside the group, from the flat's number to its letter. The
            // second one crosses the border, from a field outside the group to the first one
            // inside it.
            QCOMPARE(nextStop(child<IntegerEdit>(ed, "JILREG_KW_CIFRA")), ed->findChild<QWidget *>(QStringLiteral("JILREG_KW_BUKVA")));
            QCOMPARE(nextStop(ed->findChild<QWidget *>(QStringLiteral("JILREG_PRIBUBIT"))),
                     ed->findChild<QWidget *>(QStringLiteral("GOSUD_NAME")));
            ed->closeButton->click();
        });
        list->newRow();
    }

    // A relative taken from the account's residents copies the names, dates
    // and sex and keeps the resident's key; unticking the box sets it to 0.
    void relativeTakenFromTheAccount()
    {
        msg::Script script;
        ResidentRowsList *list = listOf("T_NESDETI");
        list->dockResident(&m_host, 41, 9);
        int key = -1;
        QStringList offered;
        // Two modal windows are nested here. The handler for the choice dialog is set inside the
        // editor's handler, just before the button that opens the dialog, so each handler meets
        // its own window.
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<KinshipEditor *>(w);
            QVERIFY(ed);
            onNextModal([&](QWidget *d) {
                auto *dlg = qobject_cast<ItemChoiceDialog *>(d);
                QVERIFY(dlg);
                QCOMPARE(dlg->windowTitle(), QStringLiteral("Выбор"));
                // The names are gathered in the order of the box, so an index found in the
                // gathered list is valid in the box too.
                for (int i = 0; i < dlg->nameBox->count(); ++i)
                    offered << dlg->nameBox->itemText(i);
                dlg->nameBox->setCurrentIndex(offered.indexOf(QStringLiteral("Сидоров Олег Иванович")));
                dlg->okButton->click();
            });
            // Returns after the dialog has closed, so the fields can be checked at once.
            ed->takeResidentButton->click();
            QCOMPARE(child<QLineEdit>(ed, "NESDETI_NAMEF")->text(), QStringLiteral("Сидоров"));
            // The stored '02.07.2010' is the second of July; reading day and month the wrong way
            // round would give 7 February.
            QCOMPARE(child<BlankDateEdit>(ed, "NESDETI_DATAROG")->date(), QDate(2010, 7, 2));
            QCOMPARE(child<BlankDateEdit>(ed, "NESDETI_DATAPROPIS")->date(), QDate(2010, 8, 3));
            QCOMPARE(child<QSpinBox>(ed, "NESDETI_POL_ID")->value(), 0);
            QVERIFY(ed->livesHereBox->isChecked());
            QCOMPARE(ed->relativeKey->value(), 42);
            QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" *")));
            // The row is first saved with the box ticked and the key 42, then saved again
            // unticked. The final zeros are thus written over real values and are not just the
            // defaults of a row never filled.
            ed->saveButton->click();
            key = ed->keyEdit->value();
            ed->livesHereBox->click(); // unticked by hand
            QCOMPARE(ed->relativeKey->value(), 0);
            ed->okButton->click();
        });
        list->newRow();
        // Both residents of account 9 are offered, the docked resident included.
        QCOMPARE(offered.size(), 2);
        // Unticking clears only the link to the resident: the name and the birth date copied from
        // him stay in the row.
        QCOMPARE(scalar("select count(*) from T_NESDETI where NESDETI_NPP = ? and NESDETI_NAMEI = 'Олег' and "
                        "NESDETI_DATAROG = '02.07.2010' and NESDETI_GILECLS = 0 and NESDETI_GILECLS_ID = 0",
                        {key}),
                 1);

        // Cancelling the choice leaves the editor as it was.
        onNextModal([&](QWidget *w) {
            // The list still stands on the row just written, which the surname confirms before the
            // cancel is tried.
            auto *ed = qobject_cast<KinshipEditor *>(w);
            QCOMPARE(child<QLineEdit>(ed, "NESDETI_NAMEF")->text(), QStringLiteral("Сидоров"));
            onNextModal([](QWidget *d) { qobject_cast<ItemChoiceDialog *>(d)->cancelButton->click(); });
            ed->takeResidentButton->click();
            QVERIFY(!ed->livesHereBox->isChecked());
            QCOMPARE(ed->relativeKey->value(), 0);
            ed->closeButton->click();
        });
        list->editRow();
    }

    // "Смена пола" enables the two directions; unticked, both are saved 0.
    void sexChangeBox()
    {
        msg::Script script;
        ResidentRowsList *list = listOf("T_GILSMENAFIO");
        list->dockResident(&m_host, 42, 9);
        int key = -1;
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<NameChangeEditor *>(w);
            QVERIFY(ed);
            // Neither direction can be chosen until the box is ticked.
            QVERIFY(!ed->toFemale->isEnabled() && !ed->toMale->isEnabled());
            ed->sexChangeBox->click();
            QVERIFY(ed->toFemale->isEnabled());
            ed->toFemale->click();
            // Choosing the second direction must release the first, so that no row says both.
            ed->toMale->click();
            QVERIFY(!ed->toFemale->isChecked());
            ed->saveButton->click();
            key = ed->keyEdit->value();
            // Folds three flags into one number, a decimal digit each. 101 reads as POL 1, POLMG
            // 0, POLGM 1; had the other direction been saved, it would be 110.
            QCOMPARE(scalar("select GILSMENAFIO_POLGM + 10 * GILSMENAFIO_POLMG + 100 * GILSMENAFIO_POL from "
                            "T_GILSMENAFIO where GILSMENAFIO_NPP = ?",
                            {key}),
                     101);
            // Unticking has to clear the chosen direction as well as disable it, or the next save
            // would keep a direction without a change of sex.
            ed->sexChangeBox->click();
            QVERIFY(!ed->toMale->isChecked() && !ed->toMale->isEnabled());
            ed->okButton->click();
        });
        list->newRow();
        // The flags are not negative, so a sum of 0 means that each of the three is 0.
        QCOMPARE(scalar("select GILSMENAFIO_POLGM + 10 * GILSMENAFIO_POLMG + 100 * GILSMENAFIO_POL from "
                        "T_GILSMENAFIO where GILSMENAFIO_NPP = ?",
                        {key}),
                 0);
        // The list shows the flag in words. The expected word is read from S_DANET and not written
        // here, so the check does not depend on its wording.
        QCOMPARE(list->value(list->currentRow(), "DANET_GM").toString(), text("select DANET_NAME from S_DANET where DANET_ID = 0"));
    }

    // Each register's fields as the passport clerk types them (the resident
    // was born on 12.03.1980): a value no office means is refused in words
    // naming the field, kept whole and focused, nothing written; a sound one
    // is stored as typed.
    void fieldsKeepOrRefuse_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("preset"); // "COLUMN=ddMMyyyy": a date typed first
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // the start of the message; empty: kept
        // Computed from today, as a fixed date would in time stop being in the future. Dates are
        // typed as digits only, hence no dots in the format.
        const QString future = QDate::currentDate().addYears(1).toString(QStringLiteral("ddMMyyyy"));
        QTest::newRow("letters in a passport's number")
            << "T_OBMENPASP" << "" << "OBMENPASP_DOCUDLICHNOST_NOMER" << "12А456"
            << "Поле \"Номер\": номер паспорта состоит только из цифр, введено \"12А456\"";
        QTest::newRow("a passport's number") << "T_OBMENPASP" << "" << "OBMENPASP_DOCUDLICHNOST_NOMER" << "654321" << "";
        QTest::newRow("issued before the birth")
            << "T_OBMENPASP" << "" << "OBMENPASP_DOCUDLICHNOST_DATE" << "01011979"
            << "Поле \"Дата выдачи\": дата 01.01.1979 раньше, чем \"Дата рождения\" 12.03.1980";
        QTest::newRow("issued at twenty") << "T_OBMENPASP" << "" << "OBMENPASP_DOCUDLICHNOST_DATE" << "12032000" << "";
        // This row and the next stand on both sides of the limit: 200 characters are kept, 201 are
        // refused.
        QTest::newRow("issuer as long as its column")
            << "T_OBMENPASP" << "" << "OBMENPASP_DOCUDLICHNOST_KEM" << QString(200, QChar(u'о')) << "";
        QTest::newRow("issuer one sign longer") << "T_OBMENPASP" << "" << "OBMENPASP_DOCUDLICHNOST_KEM"
                                                << QString(201, QChar(u'о'))
                                                << "Поле \"Кем выдан\" не может быть длиннее 200 символов";
        // The expected text stops before the date itself, since that changes with the day the test
        // is run.
        QTest::newRow("a relative born next year") << "T_NESDETI" << "" << "NESDETI_DATAROG" << future
                                                   << "Поле \"Дата рождения\": дата";
        // The removal is one day before the registration typed first, the smallest gap that must
        // be refused.
        QTest::newRow("removed before registered")
            << "T_JILREG" << "JILREG_DATEREG=01022005" << "JILREG_DATESNSUCHETA" << "31012005"
            << "Поле \"Дата снятия с рег. учета\": дата 31.01.2005 раньше, чем \"Дата регистрации\" 01.02.2005";
        QTest::newRow("registered before the birth") << "T_JILREG" << "" << "JILREG_DATEREG" << "01011970"
                                                     << "Поле \"Дата регистрации\": дата 01.01.1970";
        QTest::newRow("removed after registered")
            << "T_JILREG" << "JILREG_DATEREG=01022005" << "JILREG_DATESNSUCHETA" << "01022006" << "";
        QTest::newRow("a changed birth date to come") << "T_GILSMENAFIO" << "" << "GILSMENAFIO_DATAROG" << future
                                                      << "Поле \"Смененная дата рожд.\": дата";
    }
    void fieldsKeepOrRefuse()
    {
        QFETCH(QString, table);
        QFETCH(QString, preset);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        ResidentRowsList *list = listOf(table);
        list->dockResident(&m_host, 41, 9);
        // Counted over the whole table, so a row written for any other resident would be noticed
        // too.
        const qint64 rows = scalar(QStringLiteral("select count(*) from ") + table);
        // Types as a keyboard does, Cyrillic included.
        auto typeInto = [](QLineEdit *e, const QString &t) {
            e->setFocus();
            // What the field holds is selected, so the typing replaces it instead of adding to it.
            e->selectAll();
            for (QChar c : t) {
                // keyClick with a char serves ASCII only. Other letters go as a key event whose
                // text carries the character; Qt::Key_A merely fills the place of the key code.
                if (c.unicode() < 128) {
                    QTest::keyClick(e, char(c.unicode()));
                    continue;
                }
                QTest::sendKeyEvent(QTest::Press, e, Qt::Key_A, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, e, Qt::Key_A, QString(c), Qt::NoModifier);
            }
        };
        // Without this flag the test could pass with no editor opened at all, since the checks
        // live inside the handler.
        bool ran = false;
        onNextModal([&](QWidget *w) {
            ran = true;
            auto *ed = qobject_cast<BookEditor *>(w);
            QVERIFY(ed);
            // The digits-only rule in the data is worded for a passport, so the document type is
            // set first, with both its key and the name shown, as a choice from the book would
            // leave them.
            if (table == QLatin1String("T_OBMENPASP")) {
                child<QSpinBox>(ed, "OBMENPASP_DOCUDLICHNOST_ID")->setValue(1);
                child<QLineEdit>(ed, "DOCUDLICHNOST_NAME")->setText(QStringLiteral("Паспорт"));
            }
            // "JILREG_DATEREG=01022005" splits into the field to type into and the text to type.
            if (!preset.isEmpty())
                typeInto(ed->findChild<QLineEdit *>(preset.section(QLatin1Char('='), 0, 0)), preset.section(QLatin1Char('='), 1));
            auto *field = ed->findChild<QLineEdit *>(column);
            QVERIFY(field);
            typeInto(field, typed);
            // Taken before the save, so that the check can tell whether a refusal left the field's
            // text as it was.
            const QString shown = field->text();
            msg::Script script;
            ed->saveButton->click();
            testsupport::checkSaveAnswer(script, refusal, ed, field, shown);
            // After a refusal the editor still holds unsaved input, and closing it would ask a
            // question that nothing here answers.
            ed->CloseWithoutAsking = true;
            ed->close();
        });
        list->newRow();
        QVERIFY(ran);
        if (!refusal.isEmpty()) {
            QCOMPARE(scalar(QStringLiteral("select count(*) from ") + table), rows);
            return;
        }
        QCOMPARE(scalar(QStringLiteral("select count(*) from ") + table), rows + 1);
        const QString stem = table.mid(2);
        // Takes the row with the greatest key as the one just written; the count above has shown
        // that exactly one was added.
        const QString last = QStringLiteral(" from %1 where %2_NPP = (select max(%2_NPP) from %1)").arg(table, stem);
        // A date is put back into the digits it was typed as: 12.03.2000 gives "12" || "03" ||
        // "2000". The branch goes by "DATE" in the column name, so a DATAROG column would take the
        // plain one; such columns appear only in refused rows, which have returned by now.
        const QString stored = column.contains(QLatin1String("DATE"))
                                   ? text(QStringLiteral("select lpad(extract(day from %1), 2, '0') || "
                                                         "lpad(extract(month from %1), 2, '0') || extract(year from %1)")
                                              .arg(column) + last)
                                   : text(QStringLiteral("select %1").arg(column) + last);
        QCOMPARE(stored, typed);
    }

    // The copy button fills the current document from the resident and writes nothing.
    void currentPassportIsCopied()
    {
        msg::Script script;
        ResidentRowsList *list = listOf("T_OBMENPASP");
        list->dockResident(&m_host, 41, 9);
        const qint64 rows = scalar("select count(*) from T_OBMENPASP");
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<DocumentHistoryEditor *>(w);
            QVERIFY(ed);
            // A surname typed by hand before the copy. The copy fills the document's own fields
            // and must leave this one alone, which is checked after them.
            child<QLineEdit>(ed, "OBMENPASP_DOCUDLICHNOST_NAMEF")->setText(QStringLiteral("Иванова"));
            ed->copyButton->click();
            QCOMPARE(child<QSpinBox>(ed, "OBMENPASP_DOCUDLICHNOST_ID")->value(), 1);
            QCOMPARE(child<QLineEdit>(ed, "DOCUDLICHNOST_NAME")->text(), QStringLiteral("Паспорт"));
            QCOMPARE(child<QLineEdit>(ed, "OBMENPASP_DOCUDLICHNOST_SER")->text(), QStringLiteral("45 01"));
            QCOMPARE(child<QLineEdit>(ed, "OBMENPASP_DOCUDLICHNOST_NOMER")->text(), QStringLiteral("123456"));
            QCOMPARE(child<BlankDateEdit>(ed, "OBMENPASP_DOCUDLICHNOST_DATE")->date(), QDate(2002, 6, 5));
            QCOMPARE(child<QLineEdit>(ed, "OBMENPASP_DOCUDLICHNOST_KEM")->text(), QStringLiteral("ОВД Центрального района"));
            QCOMPARE(child<QLineEdit>(ed, "OBMENPASP_DOCUDLICHNOST_NAMEF")->text(), QStringLiteral("Иванова"));
            // Copying only fills the fields; the table changes on a save, and none has been made.
            QCOMPARE(scalar("select count(*) from T_OBMENPASP"), rows);
            // The answer is queued before the click, because the question is asked during it.
            script.answer(msg::Button::No);
            ed->closeButton->click();
        });
        list->newRow();
        // Exactly one question in the whole test: the copied values counted as a change, and the
        // copy itself showed no message.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Сохранить изменения ?")});
        QCOMPARE(scalar("select count(*) from T_OBMENPASP"), rows);
    }
};

QTEST_MAIN(TestPassportRegisters)
#include "tst_passportregisters.moc"
