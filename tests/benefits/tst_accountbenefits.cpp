// The benefits of an account: the list docked by the account editor with its
// archive view and its delete (archive offer, the chooser's delete mode, the
// reference check), the card's rules in their order, what a save writes in
// one transaction (first spreads, a new owner's spreads, the archive state),
// a calculated benefit's lock, the closing test, and the register of benefit
// payments by benefit.
#include "benefitsfixture.h"

#include "accounts/accountlist.h"
#include "accounts/editorpages.h"
#include "benefits/accountbenefits.h"
#include "benefits/accountbenefitswindows.h"
#include "benefits/benefitreceipts.h"
#include "benefits/calculatedbenefits.h"
#include "benefits/registry.h"
#include "platform/formwidgets.h"
#include "refbooks/bookregistry.h"
#include "shell/mainmenu.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>

using namespace benefitstest;
using benefits::AccountBenefit;
using benefits::AccountBenefitEditor;
using benefits::AccountBenefitsList;
using benefits::CardContext;
using benefits::CardMode;
using benefits::SaveAction;
namespace texts = benefits::texts;
using refbooks::BookList;
using testsupport::scalar;

namespace {

// Expected from a save while the archive mode is on and the administrator mode is off.
const QString kArchiveRefusal = QStringLiteral("В архивной базе нельзя делать изменения");

// Chooses the resident `key` in the card as the user does.
void chooseResident(AccountBenefitEditor *ed, int key)
{
    // The boxes of keys and names run in parallel, so the index found by key is used in the box of
    // names. Setting the index from code does not emit activated(), which Qt reserves for a user's
    // choice, so the signal is emitted by hand. Without it the card would not react to the change
    // of resident.
    const int i = ed->resident.keys->findText(QString::number(key));
    QVERIFY(i >= 0);
    ed->resident.names->setCurrentIndex(i);
    emit ed->resident.names->activated(i);
}

} // namespace

// Every test starts from the rows init() puts into a fresh database set: one account with three
// residents, a share, a benefit and a document kind. Tests reach the code in two ways. inCard()
// opens the real card from the docked list and runs a step inside its modal loop, while stored()
// and the direct calls use the same write without a window. Results are read back from the tables,
// mostly as the lines spreads() builds, and compared with those of ku() and doli(). Windows
// outlive a test, so cleanup() has to put them back.
class TestAccountBenefits : public QObject {
    Q_OBJECT
    std::unique_ptr<Databases> m_db;
    // The parent of the docked list. It has to exist before list() is called, and init() makes a
    // new one for each test.
    std::unique_ptr<QWidget> m_panel;
    // Keys of the rows that init() inserts, valid for the running test only. The son is archived,
    // only the holder has a share, and the other account exists to show that its rows stay out.
    int m_account = 0, m_other = 0, m_holder = 0, m_wife = 0, m_son = 0, m_share = 0, m_benefit = 0, m_document = 0;

    // Docking again also puts the archive view back to its first entry, so after each call the
    // list shows live benefits only.
    AccountBenefitsList *list()
    {
        auto *l = windows::instanceAs<AccountBenefitsList>(QStringLiteral("A_T_LGOTUN"));
        l->dock(m_panel.get(), m_account);
        return l;
    }
    // A benefit as the card would hold it: one person, the first document.
    AccountBenefit values(int holder, int persons = 1) const
    {
        // The key is left unset, which suits a new benefit; cardOf() adds it for an existing one.
        // Only the first of the three document slots is filled, which is enough for the rules.
        AccountBenefit b;
        b.account = m_account;
        b.holder = holder;
        b.benefit = m_benefit;
        b.persons = persons;
        b.documents[0].kind = m_document;
        b.documents[0].number = QStringLiteral("77");
        return b;
    }
    // A benefit stored through the card's write, with its first spreads.
    int stored(int holder, int persons = 1, int calculated = 0)
    {
        // An insert with an untouched CardContext, as for a new card. It returns the new key. With
        // calculated set to 1 the benefit starts out locked, as several tests need. The rules are
        // not run here, so a test can store a combination that the card would refuse.
        AccountBenefit b = values(holder, persons);
        b.calculated = calculated;
        return benefits::writeAccountBenefit(app().IBDatabase1, b, SaveAction::Insert, CardContext{});
    }
    // Puts one more utility row beside those the card wrote, without going through the card. The
    // member is the person the row is for, and the holder is always m_holder. Tests use it to
    // bring the number of rows to or above the number of people.
    int utilityRow(int lgotu, int member)
    {
        return insertKey(QStringLiteral("insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, LGOTUKU_GILEC_ID, "
                                        "LGOTUKU_GILECNAKOGO_ID, LGOTUKU_KU) values (?, ?, ?, ?, 1) returning LGOTUKU_NPP"),
                         {m_account, lgotu, m_holder, member});
    }
    // Fills a new card: benefit, resident, people, and the first document.
    void fill(AccountBenefitEditor *ed, int holder, int persons, bool withDocument)
    {
        // Keys and shown names are set separately, because no book is opened from which the card
        // could take both. Without a document the slot stays as the new card had it.
        ed->benefitKey->setValue(m_benefit);
        ed->benefitName->setText(QStringLiteral("Ветеран труда"));
        chooseResident(ed, holder);
        ed->persons->setValue(persons);
        if (withDocument) {
            ed->documents[0].key->setValue(m_document);
            ed->documents[0].name->setText(QStringLiteral("Удостоверение"));
        }
    }
    // Opens the card from the list on `npp` (-1: new) and runs `step` in it.
    void inCard(int npp, bool editMode, std::function<void(AccountBenefitEditor *)> step)
    {
        // The step must be queued before the list opens the card: newRow(), editRow() and
        // copyRow() return only once the modal card is closed, and the step runs in the meantime.
        // That is also why it may hold references to local variables. If the step leaves the card
        // open, onNextModal() closes it without asking.
        AccountBenefitsList *l = list();
        bool ran = false;
        onNextModal([&](QWidget *w) {
            ran = true;
            auto *ed = qobject_cast<AccountBenefitEditor *>(w);
            // A failed check inside the step ends only the step. The card is still closed
            // afterwards and the test goes on from there.
            QVERIFY(ed);
            step(ed);
        });
        if (npp == -1) {
            l->newRow();
        } else {
            // Shows live and archived benefits together, so that an archived one can be found by
            // key as well.
            l->archiveView->setCurrentIndex(1);
            for (int r = 0; r < l->rowCount(); ++r)
                if (l->value(r, QStringLiteral("LGOTU_NPP")).toInt() == npp)
                    l->setCurrentRow(r);
            // If the key was not found, the card would open on some other benefit; this check
            // stops before that.
            QCOMPARE(l->currentKey(), npp);
            if (editMode)
                l->editRow();
            else
                l->copyRow();
        }
        // Catches the case where the list opened no card at all, in which none of the checks in
        // the step would have run.
        QVERIFY(ran);
    }
    QStringList spreads(int lgotu)
    {
        // Utility rows come first and share rows after them, each in the order of their keys. The
        // leading word tells the two kinds apart, so one comparison covers number, order, owner
        // and archive state of both.
        return dump(QStringLiteral("select 'ku', LGOTUKU_GILEC_ID, LGOTUKU_GILECNAKOGO_ID, LGOTUKU_KU, LGOTUKU_MUSOR, "
                                   "LGOTUKU_ARHIVE from T_LGOTUKU where LGOTUKU_LGOTU_ID = ? order by LGOTUKU_NPP"),
                    {lgotu})
               + dump(QStringLiteral("select 'doli', LGOTUDOLI_DOLA_ID, LGOTUDOLI_RASPOPLG, LGOTUDOLI_RASTTEHOB, "
                                     "LGOTUDOLI_RASPOTOPL, LGOTUDOLI_RASPKU, LGOTUDOLI_GILEC_ID, LGOTUDOLI_GILEC_DOLI_ID, "
                                     "LGOTUDOLI_ARHIVE from T_LGOTUDOLI where LGOTUDOLI_LGOTU_ID = ? order by LGOTUDOLI_NPP"),
                      {lgotu});
    }
    QString ku(int holder, int member, int archived = 0) const
    {
        // The line spreads() gives for one utility row: first the beneficiary, then the person the
        // row is for, and at the end the archive state.
        return QStringLiteral("ku|%1|%2|1|1|%3").arg(holder).arg(member).arg(archived);
    }
    QString doli(int holder, int archived = 0) const
    {
        // The beneficiary stands twice in the line because two columns hold him. The share is
        // always m_share, so the line fits only benefits of the resident who has that share.
        return QStringLiteral("doli|%1|1|1|1|1|%2|%2|%3").arg(m_share).arg(holder).arg(archived);
    }
    AccountBenefit cardOf(int npp) const
    {
        // The stored benefit of the holder as a card would load it. Tests change a copy of it and
        // keep the original as the key values at load.
        AccountBenefit b = values(m_holder);
        b.npp = npp;
        return b;
    }

private slots:
    void initTestCase()
    {
        // Registration is done once for the whole run, before any test asks for a window by name.
        refbooks::registerBooks();
        accounts::registerWindows();
        benefits::registerWindows();
    }
    void init()
    {
        // Comes first, because the inserts below go through the application's connections, which
        // this opens on the new set.
        m_db = std::make_unique<Databases>();
        m_panel = makePanel();
        // Two living permanently and one temporarily: three people at most.
        m_account = insertKey(QStringLiteral("insert into T_LS (LS_NOMLS, LS_KPROG_ALL, LS_KVPROG_ALL) values ('100', 2, 1) "
                                             "returning LS_NPP"));
        m_other = insertKey(QStringLiteral("insert into T_LS (LS_NOMLS, LS_KPROG_ALL) values ('200', 5) returning LS_NPP"));
        // Type 0 makes a resident one of those who live there, and the last argument archives him.
        // The initials are the same for all, so the holder is shown as "Петров Иван И.".
        auto resident = [&](int account, const char *f, const char *i, int archived) {
            return insertKey(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                                            "GILEC_TIPPROG_ID, GILEC_ARHIVE, GILEC_PRVLAD) values (?, ?, ?, 'И.', 0, ?, 1) "
                                            "returning GILEC_NPP"),
                             {account, QString::fromUtf8(f), QString::fromUtf8(i), archived});
        };
        m_holder = resident(m_account, "Петров", "Иван", 0);
        m_wife = resident(m_account, "Петрова", "Анна", 0);
        m_son = resident(m_account, "Петров", "Олег", 1);
        m_share = insertKey(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_NOMER, DOLI_CHISL, "
                                           "DOLI_ZNAM) values (?, ?, 1, 1, 2) returning DOLI_NPP"),
                            {m_account, m_holder});
        // Share and resident refer to each other, so the share is inserted with its owner first
        // and the resident gets the share's key afterwards.
        testsupport::run(QStringLiteral("update T_GILEC set GILEC_DOLI_ID = ? where GILEC_NPP = ?"), {m_share, m_holder});
        m_benefit = insertKey(QStringLiteral("insert into S_LG (LG_NAZVLG, LG_NOMLG, LG_KU_CHEL_ID, LG_MUSOR) "
                                             "values ('Ветеран труда', 12, 1, 1) returning LG_NPP"));
        m_document = insertKey(QStringLiteral("insert into S_DOCLGS (DOCLGS_NAME) values ('Удостоверение') "
                                              "returning DOCLGS_NPP"));
    }
    void cleanup()
    {
        // Waiting steps go first, before windows are hidden, so that no timer can still act on one
        // of them.
        dropPendingSteps();
        for (const QString &n : windows::registeredNames())
            if (QWidget *w = windows::isWindow(n) ? windows::instance(n) : nullptr)
                w->hide();
        // The visible delete item is what puts the chooser into delete mode. The chooser lives on
        // between tests, so the item is hidden again, or a later test would delete where it
        // expects the archive question.
        if (auto *chooser = windows::instanceAs<accounts::AccountList>(QStringLiteral("A_T_LS")))
            if (auto *a = chooser->findChild<QAction *>(QString::fromLatin1(mainmenu::kAccountDeleteItem)))
                a->setVisible(false);
        // The panel goes, with whatever is still docked in it, before the database set, whose
        // destructor closes the connections.
        m_panel.reset();
        benefits::registerWindows();
        m_db.reset();
    }

    void theAccountEditorDocksTheListWithoutTheArchive()
    {
        // Two benefits on the same account, one live and one archived, give each of the three
        // archive views a different result. Both get the zero date 30.12.1899 as their start.
        const int live = stored(m_holder);
        const int archived = stored(m_wife);
        testsupport::run(QStringLiteral("update T_LGOTU set LGOTU_ARHIVE = 1, LGOTU_DATNLG = '1899-12-30', "
                                        "LGOTU_DATKLG = '2026-01-31' where LGOTU_NPP = ?"),
                         {archived});
        testsupport::run(QStringLiteral("update T_LGOTU set LGOTU_DATNLG = '1899-12-30' where LGOTU_NPP = ?"), {live});
        // Another account's benefit never shows.
        testsupport::run(QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_LG_ID) values (?, ?)"), {m_other, m_benefit});

        // If no docking has this button, the description stays empty and the comparison of the
        // caption fails.
        accounts::DockingDescription button;
        for (const accounts::DockingDescription &d : accounts::inputPageDockings())
            if (d.button == QLatin1String("sBitBtn4"))
                button = d;
        QCOMPARE(button.caption, QStringLiteral("Льготы"));
        accounts::DockingHost host(QStringLiteral("Panel_ALL"));
        host.resize(900, 400);
        host.show();
        QVERIFY(host.dockList(button, m_account, 0));
        auto *l = qobject_cast<AccountBenefitsList *>(host.front());
        QVERIFY(l);
        QCOMPARE(l->archiveView->currentText(), QStringLiteral("без архива"));
        // Only the live benefit is there: the archived one is filtered out by the view and the
        // third belongs to the other account.
        QCOMPARE(column(l, QStringLiteral("LGOTU_NPP")), QStringList{QString::number(live)});
        QCOMPARE(column(l, QStringLiteral("LG_NAZVLG")), QStringList{QStringLiteral("Ветеран труда")});
        QCOMPARE(column(l, QStringLiteral("DANET_SOBSTVENNIK")), QStringList{QStringLiteral("да")});
        // The holder's share was stored as numerator 1 and denominator 2.
        QCOMPARE(column(l, QStringLiteral("DOLI_CHISLZNAM")), QStringList{QStringLiteral("1/2")});
        QCOMPARE(column(l, QStringLiteral("DANET_ESTRASHCET")), QStringList{QStringLiteral("нет")});
        // A docked list is there for editing, not for choosing a row for some other window.
        QVERIFY(!l->chooseAction->isVisible());
        // A zero date is drawn empty.
        auto *delegate = qobject_cast<QStyledItemDelegate *>(l->grid->itemDelegate());
        QVERIFY(delegate);
        QCOMPARE(delegate->displayText(QStringLiteral("30.12.1899"), QLocale()), QString());
        QCOMPARE(delegate->displayText(QStringLiteral("31.01.2026"), QLocale()), QStringLiteral("31.01.2026"));

        // Entry 0 shows live benefits only, 1 shows both and 2 the archive alone, hence two rows
        // here and only the archived one next.
        l->archiveView->setCurrentIndex(1);
        QCOMPARE(l->rowCount(), 2);
        l->archiveView->setCurrentIndex(2);
        QCOMPARE(column(l, QStringLiteral("LGOTU_NPP")), QStringList{QString::number(archived)});
        // Docked again: without the archive.
        QVERIFY(host.dockList(button, m_account, 0));
        QCOMPARE(l->archiveView->currentIndex(), 0);
        QCOMPARE(l->rowCount(), 1);
    }

    void aCardWithoutDocumentsStoresNothing()
    {
        msg::Script script;
        inCard(-1, true, [&](AccountBenefitEditor *ed) {
            QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" (новый)")));
            QCOMPARE(ed->archiveBox->currentText(), QStringLiteral("рассчитывать льготу"));
            // The archived son is offered too and is told apart by the mark after his name.
            QCOMPARE(ed->resident.names->count(), 3);
            QCOMPARE(ed->resident.names->itemText(2), QStringLiteral("%1 Петров Олег И. (АРХИВ)").arg(m_son));
            fill(ed, m_holder, 1, true);
            // Delete empties a document slot: its kind becomes 0.
            ed->activateWindow();
            ed->documents[0].name->setFocus();
            // Focus arrives through the event loop, so the test waits for it; a key sent earlier
            // could reach another field.
            QTRY_COMPARE(ed->focusWidget(), ed->documents[0].name);
            QTest::keyClick(ed->documents[0].name, Qt::Key_Delete);
            QCOMPARE(ed->documents[0].key->value(), 0);
            QVERIFY(ed->documents[0].name->text().isEmpty());
            QVERIFY(!ed->save());
            QVERIFY(ed->windowTitle().contains(QStringLiteral(" (новый)")));
            // Two messages from one save: the first is a notice that there are no documents, the
            // second the refusal that stops the save.
            QCOMPARE(script.texts(), (QStringList{texts::noDocument(), texts::noFirstDocument()}));
            QCOMPARE(script.shown().first().caption, QStringLiteral("ВНИМАНИЕ"));
            // Delete empties the benefit too: its key becomes -1, and the
            // save asks for a benefit first.
            ed->benefitName->setFocus();
            QTRY_COMPARE(ed->focusWidget(), ed->benefitName);
            QTest::keyClick(ed->benefitName, Qt::Key_Delete);
            QCOMPARE(ed->benefitKey->value(), -1);
            QVERIFY(ed->benefitName->text().isEmpty());
            script.clear();
            QVERIFY(!ed->save());
            // The document is still missing as well, yet only the benefit is reported, because the
            // check for it comes first and ends the save.
            QCOMPARE(script.texts(), QStringList{texts::noBenefit()});
        });
        QCOMPARE(scalar("select count(*) from T_LGOTU"), 0);
        QCOMPARE(scalar("select count(*) from T_LGOTUKU"), 0);
    }

    void theFirstSaveWritesTheFirstSpreads()
    {
        // The working month and year are taken from the settings when the benefit is saved; the
        // result below shows 4 and 2025.
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 4, GLOBAL_SETTINGS_YEAR = 2025"));
        msg::Script script;
        int key = 0;
        inCard(-1, true, [&](AccountBenefitEditor *ed) {
            fill(ed, m_holder, 2, true);
            ed->starts->setText(QStringLiteral("01.05.2025"));
            QVERIFY(ed->save());
            // After the first save the same card goes on as an edit of the stored row, so its key
            // can be read from it now.
            QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" (изменить)")));
            key = ed->keyEdit->value();
        });
        QVERIFY(script.texts().isEmpty());
        QVERIFY(key > 0);
        // The expected keys are subtracted in the query, so a matching key reads as 0 and the
        // expected line needs no generated numbers. The casts give Firebird a type for the
        // placeholders, and args follows their order.
        const QString row = QStringLiteral("select LGOTU_NOMLS_ID - cast(? as integer), LGOTU_GILEC_ID - cast(? as integer), "
                                           "LGOTU_KOLVOCHEL, LGOTU_MONTH, LGOTU_YEAR, LGOTU_KOLCHELLG, LGOTU_ARHIVE, "
                                           "LGOTU_ESTRASHCET, LGOTU_DOCLGS1_ID - cast(? as integer), LGOTU_DOCLGS2_ID, "
                                           "LGOTU_DATNLG, LGOTU_DATKLG from T_LGOTU where LGOTU_NPP = ?");
        const QList<fb::Value> args{m_account, m_holder, m_document, key};
        // Read from the left: account and holder match, 2 people, month 4 of 2025, then 0 in
        // LGOTU_KOLCHELLG, live, not calculated, the first document matches, the second is -1, the
        // start date, and an empty end.
        QCOMPARE(dump(row, args), QStringList{QStringLiteral("0|0|2|4|2025|0|0|0|0|-1|01.05.2025|")});
        QCOMPARE(spreads(key), (QStringList{ku(m_holder, m_holder), doli(m_holder)}));
        QCOMPARE(column(list(), QStringLiteral("LGOTU_NPP")), QStringList{QString::number(key)});

        // A beneficiary without a share gets the utility row alone.
        inCard(-1, true, [&](AccountBenefitEditor *ed) {
            fill(ed, m_wife, 1, true);
            QVERIFY(ed->save());
            QCOMPARE(spreads(ed->keyEdit->value()), QStringList{ku(m_wife, m_wife)});
        });

        // A second family member, saved again: the benefit reaches two.
        utilityRow(key, m_wife);
        // The month moves on between the saves, which shows that an edit writes the current month
        // again: the line below has 5 in place of 4. LGOTU_KOLCHELLG turns from 0 to 2, for the
        // holder's row and the wife's.
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 5"));
        inCard(key, true, [&](AccountBenefitEditor *ed) { QVERIFY(ed->save()); });
        QCOMPARE(dump(row, args), QStringList{QStringLiteral("0|0|2|5|2025|2|0|0|0|-1|01.05.2025|")});
    }

    void rulesBeforeTheDates_data()
    {
        // A small command for the test body: the first word picks what to change in a valid
        // benefit and the following ones are its values. An empty text changes nothing. For
        // documents the three digits stand for the three slots, 1 for filled and 0 for empty.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("valid") << "" << "";
        QTest::newRow("no benefit") << "benefit -1" << texts::noBenefit();
        QTest::newRow("no people") << "persons 0" << texts::noPersons();
        // Two permanent and one temporary resident on the account make three, so 3 passes and 4 is
        // one too many.
        QTest::newRow("all living people") << "persons 3" << "";
        // The message names the residents who are not archived, so the son is missing although the
        // allowed number is three.
        const QStringList living{QStringLiteral("Петров Иван И."), QStringLiteral("Петрова Анна И.")};
        QTest::newRow("one more than living") << "persons 4" << texts::personsOverResidents(3, living);
        // A resident saved without a type is named as the one not counted.
        QTest::newRow("one more, a resident without type")
            << "untyped 4" << texts::personsOverResidents(3, living, {QStringLiteral("Сидоров Петр И.")});
        QTest::newRow("no document, a book of documents") << "documents 0 0 0" << texts::noFirstDocument();
        // A new office's empty book of documents demands none.
        QTest::newRow("no document, an empty book") << "no book" << "";
        QTest::newRow("no beneficiary") << "holder 0" << texts::noBeneficiary();
        QTest::newRow("second without first") << "documents 0 1 0" << texts::noFirstDocument();
        QTest::newRow("third without second") << "documents 1 0 1" << texts::thirdWithoutSecond();
        // The digit is the archive state of the other benefit and the last word tells whether the
        // checked one is new or edited. Only a live benefit of the same kind and holder stands in
        // the way, in both modes.
        QTest::newRow("live duplicate, new") << "duplicate 0 new" << texts::duplicate();
        QTest::newRow("archived duplicate, new") << "duplicate 1 new" << "";
        QTest::newRow("live duplicate, edited") << "duplicate 0 edit" << texts::duplicate();
        QTest::newRow("archived duplicate, edited") << "duplicate 1 edit" << "";
        // An edited benefit must not be taken for a duplicate of its own stored row.
        QTest::newRow("the benefit itself, edited") << "itself" << "";
        QTest::newRow("more utility rows than people") << "rows 2" << texts::moreSpreadRowsThanPersons();
    }
    void rulesBeforeTheDates()
    {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        const QStringList words = change.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Starts as a benefit that passes every rule, so a refusal can come only from the one
        // change made below.
        AccountBenefit b = values(m_holder);
        CardContext ctx;
        const QString what = words.value(0);
        if (what == QLatin1String("benefit"))
            b.benefit = words[1].toInt();
        else if (what == QLatin1String("persons"))
            b.persons = words[1].toInt();
        else if (what == QLatin1String("holder"))
            b.holder = words[1].toInt();
        else if (what == QLatin1String("documents"))
            for (int n = 0; n < 3; ++n)
                b.documents[n].kind = words[n + 1] == QLatin1String("1") ? m_document : 0;
        // The extra resident has type -1. He does not raise the limit of three, so 4 people are
        // still refused, and the message names him separately.
        if (what == QLatin1String("untyped")) {
            insertKey(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, "
                                     "GILEC_TIPPROG_ID) values (?, 'Сидоров', 'Петр', 'И.', -1) returning GILEC_NPP"),
                      {m_account});
            b.persons = words[1].toInt();
        }
        if (what == QLatin1String("no book")) {
            testsupport::run(QStringLiteral("delete from S_DOCLGS"));
            for (int n = 0; n < 3; ++n)
                b.documents[n].kind = -1;
        }
        if (what == QLatin1String("duplicate")) {
            // This is the benefit in the way: same kind, same holder, with the archive state taken
            // from the data row.
            const int other = stored(m_holder);
            testsupport::run(QStringLiteral("update T_LGOTU set LGOTU_ARHIVE = ? where LGOTU_NPP = ?"), {words[1].toInt(), other});
            if (words[2] == QLatin1String("edit")) {
                // Stored for the wife first, because it must exist as a row of its own, then given
                // to the holder so that it meets the other one.
                b.npp = stored(m_wife);
                b.holder = m_holder; // given to the holder of the other one
                ctx.mode = CardMode::Edit;
            }
        }
        if (what == QLatin1String("itself") || what == QLatin1String("rows")) {
            // Checked under its own key. For the "rows" case a second utility row is added while
            // the benefit still has one person, and 2 rows over 1 person are refused.
            b.npp = stored(m_holder);
            ctx.mode = CardMode::Edit;
            if (what == QLatin1String("rows"))
                utilityRow(b.npp, m_wife);
        }
        const benefits::RuleCheck check = benefits::checkBeforeDates(app().IBDatabase1, b, ctx);
        QCOMPARE(check.refusal ? check.refusal->text : QString(), refusal);
        if (check.refusal)
            QCOMPARE(check.refusal->caption, QStringLiteral("ВНИМАНИЕ"));
        // A benefit with all three slots at 0 brings a notice besides its refusal; in the other
        // cases there must be none.
        if (what == QLatin1String("documents") && words.mid(1) == QStringList{"0", "0", "0"})
            QCOMPARE(check.notices.size(), 1);
        else
            QVERIFY(check.notices.isEmpty());
    }

    void theAreaOfOnePersonAllowsOnePerson_data()
    {
        QTest::addColumn<int>("maintenance");
        QTest::addColumn<int>("housing");
        QTest::addColumn<int>("persons");
        QTest::addColumn<bool>("refused");
        // The two area types are tested apart, the other one held at 1. With two people, 3 is
        // refused in either column but 6 only for maintenance; with one person, 3 passes.
        QTest::newRow("maintenance 6, two") << 6 << 1 << 2 << true;
        QTest::newRow("maintenance 3, two") << 3 << 1 << 2 << true;
        QTest::newRow("maintenance 3, one") << 3 << 1 << 1 << false;
        QTest::newRow("housing 6, two") << 1 << 6 << 2 << false;
        QTest::newRow("housing 3, two") << 1 << 3 << 2 << true;
    }
    void theAreaOfOnePersonAllowsOnePerson()
    {
        QFETCH(int, maintenance);
        QFETCH(int, housing);
        QFETCH(int, persons);
        QFETCH(bool, refused);
        // The update has no condition, which is enough because the book holds only the benefit
        // from init().
        testsupport::run(QStringLiteral("update S_LG set LG_TEHOB_PLOSHAD_ID = ?, LG_OPLG_PLOSHAD_ID = ?"), {maintenance, housing});
        // The decision is asked for directly, without the earlier rules and without writing. The
        // default context is that of a new card, so an accepted benefit comes back as an insert,
        // and without a message.
        const benefits::SaveDecision d = benefits::decideAfterDates(app().IBDatabase1, values(m_holder, persons), CardContext{});
        QCOMPARE(d.action, refused ? SaveAction::Refuse : SaveAction::Insert);
        QCOMPARE(d.message ? d.message->text : QString(), refused ? texts::areaTypeNeedsOnePerson() : QString());
    }

    void badInputAndTheArchiveDatabaseWriteNothing()
    {
        msg::Script script;
        inCard(-1, true, [&](AccountBenefitEditor *ed) {
            fill(ed, m_holder, 1, true);
            // The date does not exist. The save must stop there, name the field with the text as
            // typed, and put the cursor into it.
            ed->documents[0].ends->setText(QStringLiteral("31.02.2025"));
            QVERIFY(!ed->save());
            QCOMPARE(ed->focusWidget(), ed->documents[0].ends);
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Вы неверно указали дату в поле \"Дата окончания "
                                                                "документа №1\": \"31.02.2025\"")});
            // The wrong date is taken out first, so that the next refusal can come only from the
            // archive mode.
            ed->documents[0].ends->setText(QString());
            QCOMPARE(ed->persons->maximum(), 1000);
            // The mode is switched with the card already open, which shows that save() looks at it
            // at that moment and not only when the card opens.
            Databases::setModes(true, false);
            script.clear();
            QVERIFY(!ed->save());
            QCOMPARE(script.texts(), QStringList{kArchiveRefusal});
            Databases::setModes(false, false);
        });
        QCOMPARE(scalar("select count(*) from T_LGOTU"), 0);
    }

    // The card that joins a benefit to a resident holds each document's
    // issue to the life of the resident chosen now, as the resident's own
    // card does: before his birth it is refused, naming the field and the
    // birth, and nothing is written.
    void aDocumentIssuedBeforeTheHoldersBirthIsRefused_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("issued");
        QTest::addColumn<QString>("refusal");
        // The third column is the exact message, with both dates; an empty text means that the
        // save must succeed. A slot counts from 0, while the message counts documents from 1, so
        // slot 2 is document №3.
        QTest::newRow("first, before the birth")
            << 0 << "01.01.1975"
            << "Поле \"Дата выдачи документа №1\": дата 01.01.1975 раньше, чем \"Дата рождения\" 15.05.1980";
        QTest::newRow("third, the day before the birth")
            << 2 << "14.05.1980"
            << "Поле \"Дата выдачи документа №3\": дата 14.05.1980 раньше, чем \"Дата рождения\" 15.05.1980";
        // The day of birth itself is accepted; only an earlier day is refused.
        QTest::newRow("first, on the birth") << 0 << "15.05.1980" << "";
        QTest::newRow("second, after the birth") << 1 << "01.01.2000" << "";
    }
    void aDocumentIssuedBeforeTheHoldersBirthIsRefused()
    {
        QFETCH(int, slot);
        QFETCH(QString, issued);
        QFETCH(QString, refusal);
        // Only the wife gets a birth date. The card is first filled for the holder, who has none,
        // so a refusal can come only from the resident chosen last.
        testsupport::run(QStringLiteral("update T_GILEC set GILEC_DATAROG = '1980-05-15' where GILEC_NPP = ?"), {m_wife});
        msg::Script script;
        script.answer(msg::Button::Yes);
        inCard(-1, true, [&](AccountBenefitEditor *ed) {
            // The card opened on another resident, then the one born in 1980 chosen.
            fill(ed, m_holder, 1, true);
            chooseResident(ed, m_wife);
            // In the second and third slot only the issue date is filled in, and the check covers
            // it there as well.
            ed->documents[slot].issued->setText(issued);
            const bool saved = ed->save();
            QCOMPARE(saved, refusal.isEmpty());
            if (!refusal.isEmpty()) {
                QCOMPARE(script.texts().value(0), refusal);
                QCOMPARE(ed->focusWidget(), ed->documents[slot].issued);
            }
            ed->CloseWithoutAsking = true;
        });
        // An accepted card has written its one benefit, a refused one nothing.
        QCOMPARE(scalar("select count(*) from T_LGOTU"), refusal.isEmpty() ? 1 : 0);
    }

    void anotherOwnerTakesTheSpreadsOnlyWhenSaved()
    {
        // The holder has a share, so the benefit starts with a utility row and a share row.
        const int key = stored(m_holder);
        const QStringList before{ku(m_holder, m_holder), doli(m_holder)};
        // Chosen, then closed without saving: nothing changes.
        {
            msg::Script script;
            // The answers are used in order: one for each of the two warnings that follow and the
            // last for the question on closing.
            script.answer(msg::Button::Ok);
            script.answer(msg::Button::Ok);
            script.answer(msg::Button::No); // "Сохранить изменения ?"
            inCard(key, true, [&](AccountBenefitEditor *ed) {
                chooseResident(ed, m_wife);
                QCOMPARE(script.texts(), QStringList{texts::ownerChangeWarning()});
                QCOMPARE(script.shown().first().buttons, int(msg::Button::Ok));
                QVERIFY(ed->windowTitle().endsWith(QStringLiteral("*")));
                // Back to the stored owner: no warning, nothing to replace.
                chooseResident(ed, m_holder);
                chooseResident(ed, m_wife);
                // Three choices but only two warnings, since going back to the stored owner
                // replaces nothing.
                QCOMPARE(script.texts().size(), 2);
                ed->close();
                QVERIFY(!ed->isVisible());
            });
        }
        QCOMPARE(spreads(key), before);
        QCOMPARE(scalar("select LGOTU_GILEC_ID from T_LGOTU where LGOTU_NPP = ?", {key}), m_holder);

        // A failure while the spreads are written leaves everything as it was.
        AccountBenefit b = cardOf(key);
        // Repeats what the card hands over when the owner changes: the new holder in the values,
        // the former one as the stored owner, and the key values as they were at load.
        b.holder = m_wife;
        CardContext ctx;
        ctx.mode = CardMode::Edit;
        ctx.storedOwner = m_holder;
        ctx.keysAtLoad = benefits::BenefitKeyValues::of(cardOf(key));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 benefits::writeAccountBenefit(app().IBDatabase1, b, SaveAction::Update, ctx,
                                                               [] { throw std::runtime_error("сбой"); }));
        // The exception comes out of the call, and both the benefit's row and its spreads must
        // still belong to the old owner.
        QCOMPARE(spreads(key), before);
        QCOMPARE(scalar("select LGOTU_GILEC_ID from T_LGOTU where LGOTU_NPP = ?", {key}), m_holder);

        // Saved: the new owner's first spreads alone.
        msg::Script script;
        inCard(key, true, [&](AccountBenefitEditor *ed) {
            chooseResident(ed, m_wife);
            // This save makes the wife the stored owner. Choosing the husband afterwards is
            // therefore a change again and brings the second warning. That choice is not saved, as
            // the card is closed without asking.
            QVERIFY(ed->save());
            // Saved once, the new owner is the stored one.
            chooseResident(ed, m_holder);
            QCOMPARE(script.texts(), (QStringList{texts::ownerChangeWarning(), texts::ownerChangeWarning()}));
        });
        // Both rows of the old owner are gone. The wife has no share, so one utility row is all
        // that replaces them.
        QCOMPARE(spreads(key), QStringList{ku(m_wife, m_wife)});
        QCOMPARE(dump("select LGOTU_GILEC_ID - cast(? as integer), LGOTU_KOLCHELLG from T_LGOTU where LGOTU_NPP = ?",
                      {m_wife, key}),
                 QStringList{QStringLiteral("0|1")});
    }

    void aCalculatedBenefitKeepsItsKeyValues()
    {
        // The last argument marks the benefit as calculated, which locks its people, its kind and
        // its beneficiary.
        const int key = stored(m_holder, 1, 1);
        const QString row = QStringLiteral("select LGOTU_KOLVOCHEL, LGOTU_DATKLG, LGOTU_ARHIVE, LGOTU_GILEC_ID - cast(? as integer) "
                                           "from T_LGOTU where LGOTU_NPP = ?");
        // Dates may change; the people may not, and "Ок" keeps the card open.
        {
            msg::Script script;
            inCard(key, true, [&](AccountBenefitEditor *ed) {
                QVERIFY(!ed->persons->isEnabled());
                QVERIFY(!ed->benefitName->isEnabled());
                QVERIFY(!ed->resident.names->isEnabled());
                ed->ends->setText(QStringLiteral("31.12.2025"));
                // Only the end date has changed, and dates are not among the locked values, so the
                // save goes through.
                QVERIFY(ed->save());
                // The beneficiary stays.
                chooseResident(ed, m_wife);
                // The choice is sent past the disabled box, yet the card puts the stored resident
                // back and explains why.
                QCOMPARE(ed->resident.chosen(), m_holder);
                QCOMPARE(script.texts(), QStringList{texts::calculatedLocked()});
                QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
                // This key only makes the fields usable again. The lock itself still holds, as the
                // refused ok() below shows.
                QTest::keyClick(ed, Qt::Key_F10, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
                QVERIFY(ed->persons->isEnabled());
                ed->persons->setValue(2);
                script.clear();
                // ok() saves and then closes, so a refused save has to leave the card on the
                // screen.
                ed->ok();
                QVERIFY(ed->isVisible());
                QCOMPARE(script.texts(), QStringList{texts::calculatedLocked()});
                // The hidden key lifts the lock.
                QTest::keyClick(ed, Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
                QVERIFY(ed->calculatedOverride());
                QVERIFY(ed->save());
            });
        }
        QCOMPARE(dump(row, {m_holder, key}), QStringList{QStringLiteral("2|31.12.2025|0|0")});

        // The archive box stores the archive state alone, with both spreads.
        msg::Script script;
        inCard(key, true, [&](AccountBenefitEditor *ed) {
            // Lifting the lock counts for one opening of the card only; a newly opened one starts
            // locked.
            QVERIFY(!ed->calculatedOverride());
            ed->archiveBox->setCurrentIndex(1);
            QCOMPARE(ed->archiveFlag->value(), 1);
            // The end date is changed together with the archive box to show that it is not
            // written: the row below still has 31.12.2025, and only the archive state has turned
            // to 1.
            ed->ends->setText(QStringLiteral("31.01.2026"));
            ed->ok();
            QVERIFY(!ed->isVisible());
        });
        QCOMPARE(script.texts(), QStringList{texts::archiveTransfer()});
        QCOMPARE(dump(row, {m_holder, key}), QStringList{QStringLiteral("2|31.12.2025|1|0")});
        QCOMPARE(spreads(key), (QStringList{ku(m_holder, m_holder, 1), doli(m_holder, 1)}));
    }

    void archivingANotCalculatedBenefitTakesItsSpreadsAlong()
    {
        const int key = stored(m_holder, 1, 0);
        // First into the archive with an end date, then back out with the date emptied. The
        // position in the box equals the stored archive state, so one number serves both.
        for (int archived : {1, 0}) {
            inCard(key, true, [&](AccountBenefitEditor *ed) {
                ed->archiveBox->setCurrentIndex(archived);
                ed->ends->setText(archived ? QStringLiteral("31.12.2025") : QString());
                QVERIFY(ed->save());
            });
            QCOMPARE(scalar("select LGOTU_ARHIVE from T_LGOTU where LGOTU_NPP = ?", {key}), archived);
            // Both kinds of rows must follow the benefit in each direction.
            QCOMPARE(spreads(key), (QStringList{ku(m_holder, m_holder, archived), doli(m_holder, archived)}));
        }
        // An emptied date is stored as null, not as a zero date.
        QCOMPARE(scalar("select count(*) from T_LGOTU where LGOTU_DATKLG is null"), 1);

        // A failure midway through the list's archiving leaves all three as they were.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, benefits::setBenefitArchive(app().IBDatabase1, key, 1, [] {
                                     throw std::runtime_error("сбой");
                                 }));
        // The loop ended with a live benefit, so live is the state the failed call has to leave
        // behind.
        QCOMPARE(scalar("select LGOTU_ARHIVE from T_LGOTU where LGOTU_NPP = ?", {key}), 0);
        QCOMPARE(spreads(key), (QStringList{ku(m_holder, m_holder), doli(m_holder)}));

        // Archived and given to another resident in one save: the new
        // owner's spreads are archived with the benefit.
        AccountBenefit b = cardOf(key);
        b.holder = m_wife;
        b.archived = 1;
        CardContext ctx;
        ctx.mode = CardMode::Edit;
        ctx.storedOwner = m_holder;
        ctx.keysAtLoad = benefits::BenefitKeyValues::of(cardOf(key));
        // The write is called directly with both changes at once. The owner change replaces the
        // rows and the archive state then has to be on the new one, not on the rows that were
        // removed.
        benefits::writeAccountBenefit(app().IBDatabase1, b, SaveAction::Update, ctx);
        QCOMPARE(scalar("select LGOTU_ARHIVE from T_LGOTU where LGOTU_NPP = ?", {key}), 1);
        QCOMPARE(spreads(key), QStringList{ku(m_wife, m_wife, 1)});
    }

    void deletingACalculatedBenefitArchivesIt()
    {
        // Marked as calculated, so the delete key leads to the question about archiving instead of
        // the plain one.
        const int key = stored(m_holder, 1, 1);
        AccountBenefitsList *l = list();
        QCOMPARE(l->rowCount(), 1);
        {
            msg::Script script;
            script.answer(msg::Button::No);
            QTest::keyClick(l->grid, Qt::Key_Delete);
            QCOMPARE(script.texts(), QStringList{texts::calculatedDeleteQuestion()});
            QCOMPARE(script.shown().first().caption, QStringLiteral("Внимание"));
            // The answer No must leave the benefit as it is; the same key is then pressed again
            // with Yes.
            QCOMPARE(scalar("select LGOTU_ARHIVE from T_LGOTU"), 0);
            script.answer(msg::Button::Yes);
            QTest::keyClick(l->grid, Qt::Key_Delete);
        }
        QCOMPARE(spreads(key), (QStringList{ku(m_holder, m_holder, 1), doli(m_holder, 1)}));
        QCOMPARE(scalar("select LGOTU_ARHIVE from T_LGOTU"), 1);
        // The row has left the view without the archive but is still stored, as the archive view
        // shows next.
        QCOMPARE(l->rowCount(), 0);
        l->archiveView->setCurrentIndex(2);
        QCOMPARE(l->rowCount(), 1);

        // The chooser's delete mode deletes it, once nothing refers to it.
        testsupport::run(QStringLiteral("delete from T_LGOTUKU"));
        testsupport::run(QStringLiteral("delete from T_LGOTUDOLI"));
        // Delete mode is read from the chooser's delete item, so showing the item is enough to
        // switch it on.
        auto *chooser = windows::instanceAs<accounts::AccountList>(QStringLiteral("A_T_LS"));
        chooser->findChild<QAction *>(QString::fromLatin1(mainmenu::kAccountDeleteItem))->setVisible(true);
        QVERIFY(accounts::chooserInDeleteMode());
        msg::Script script;
        script.answer(msg::Button::Yes);
        QTest::keyClick(l->grid, Qt::Key_Delete);
        // In this mode the plain delete question comes up even for a calculated benefit, and the
        // row is really removed.
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        QCOMPARE(scalar("select count(*) from T_LGOTU"), 0);
    }

    void aBenefitWithSpreadsIsNotDeleted()
    {
        // The wife has no share, so exactly one utility row refers to the benefit and its key can
        // be looked for in the log.
        const int key = stored(m_wife);
        const int row = int(scalar("select LGOTUKU_NPP from T_LGOTUKU where LGOTUKU_LGOTU_ID = ?", {key}));
        AccountBenefitsList *l = list();
        QStringList logged;
        // The log opens as a modal window inside deleteRow(). Its lines are copied while it is
        // open, because after it closes the log is empty, as checked below.
        ModalCatcher catcher([&](QWidget *w) {
            if (auto *log = qobject_cast<FormRichText *>(w))
                logged = log->lines();
        });
        msg::Script script;
        script.answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Удалить текущую запись?")});
        // The log has to name the table that refers to the benefit and give the key of the row, so
        // that the user can find it.
        QVERIFY(logged.join('\n').contains(QStringLiteral("Распределение льгот по коммунальным услугам")));
        QVERIFY(logged.contains(QString::number(row)));
        QCOMPARE(scalar("select count(*) from T_LGOTU"), 1);
        QVERIFY(formRichText()->lines().isEmpty());
        // Without its spreads it goes.
        testsupport::run(QStringLiteral("delete from T_LGOTUKU"));
        script.clear();
        script.answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(scalar("select count(*) from T_LGOTU"), 0);
        QCOMPARE(l->rowCount(), 0);
    }

    void closingTellsOfMoreUtilityRowsThanPeople()
    {
        const int key = stored(m_holder);
        utilityRow(key, m_wife); // two rows for one person
        msg::Script script;
        inCard(key, true, [&](AccountBenefitEditor *ed) {
            // The first attempt to close is held back and the card stays open with the warning.
            QTest::mouseClick(ed->closeButton, Qt::LeftButton);
            QVERIFY(ed->isVisible());
            QCOMPARE(script.texts(), QStringList{texts::moreSpreadRowsThanPersons()});
            // The number of people is changed and set back, so there is still one person for two
            // rows. Escape then does close the card, but with a different message.
            ed->persons->setValue(2);
            ed->persons->setValue(1);
            script.clear();
            QTest::keyClick(ed, Qt::Key_Escape);
            QVERIFY(!ed->isVisible());
            QCOMPARE(script.texts(), QStringList{texts::closingWithMoreRows()});
        });
    }

    void thePagesDockTheBenefitsLists()
    {
        const int key = stored(m_holder);
        testsupport::run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_LGOTU_ID, "
                                        "LGPOTERIFULL_SUMMA, LGPOTERIFULL_USLUG_ID) values (?, ?, 10.5, 2)"),
                         {m_account, key});
        // This amount belongs to another benefit key on the same account, so it shows whether the
        // list filters by benefit and not only by account.
        testsupport::run(QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_LGOTU_ID, "
                                        "LGPOTERIFULL_SUMMA) values (?, ?, 99)"),
                         {m_account, key + 100});
        inCard(key, true, [&](AccountBenefitEditor *ed) {
            // The page at index 1 is hidden but keeps its place, so the visible pages that follow
            // have the indexes 2, 3 and 4.
            QVERIFY(!ed->pages->isTabVisible(1));
            QCOMPARE(ed->pages->tabText(2), QStringLiteral("Распространение на ком. усл."));
            QCOMPARE(ed->pages->tabText(3), QStringLiteral("Распространение по долям"));
            QCOMPARE(ed->pages->tabText(4), QStringLiteral("Начисления льготы"));
            ed->pages->setCurrentIndex(2);
            // The list is docked when its page is turned to, so it is fetched after the change of
            // page.
            auto *utilities = windows::instanceAs<BookList>(QStringLiteral("A_T_LGOTUKU"));
            QCOMPARE(utilities->parentWidget(), ed->utilitiesPanel);
            QCOMPARE(utilities->rowCount(), 1);
            // The docked list holds the beneficiary and the account of the card that opened it,
            // not only the rows.
            QCOMPARE(utilities->findChild<QSpinBox *>(QStringLiteral("LGOTUKU_GILEC_ID"))->value(), m_holder);
            QCOMPARE(utilities->findChild<QSpinBox *>(QStringLiteral("LGOTUKU_NOMLS_ID"))->value(), m_account);
            ed->pages->setCurrentIndex(3);
            QCOMPARE(windows::instanceAs<BookList>(QStringLiteral("A_T_LGOTUDOLI"))->rowCount(), 1);
            ed->pages->setCurrentIndex(4);
            auto *calc = windows::instanceAs<benefits::CalculatedBenefitsList>(QStringLiteral("A_T_LGPOTERIFULL"));
            QCOMPARE(calc->parentWidget(), ed->calculationsPanel);
            QCOMPARE(calc->benefitKey(), key);
            QCOMPARE(column(calc, QStringLiteral("LGPOTERIFULL_SUMMA")), QStringList{QStringLiteral("10.50")});
            // Looking through the pages must not mark the card as changed.
            QVERIFY(!ed->windowTitle().endsWith(QStringLiteral("*")));
        });
        // A new benefit opens no further page before it is written.
        msg::Script script;
        // Answers the question the card asks when a page is chosen before the benefit is stored.
        // With No the card returns to its first page.
        script.answer(msg::Button::No);
        inCard(-1, true, [&](AccountBenefitEditor *ed) {
            ed->pages->setCurrentIndex(2);
            QCOMPARE(ed->pages->currentIndex(), 0);
        });
        QCOMPARE(script.shown().size(), 1);
    }

    void aCopyIsANewBenefitWithSpreadsOfItsOwn()
    {
        const int source = stored(m_holder, 1, 1);
        // The source is both calculated and archived, so the copy can be seen to take over neither
        // state. The update touches the benefit's row alone, which is why the source's spreads are
        // still live at the end.
        testsupport::run(QStringLiteral("update T_LGOTU set LGOTU_ARHIVE = 1 where LGOTU_NPP = ?"), {source});
        msg::Script script;
        inCard(source, false, [&](AccountBenefitEditor *ed) {
            QVERIFY(ed->windowTitle().endsWith(QStringLiteral(" (новый)")));
            QVERIFY(ed->persons->isEnabled());
            QCOMPARE(ed->archiveBox->currentIndex(), 0);
            QCOMPARE(ed->documents[0].number->text(), QStringLiteral("77"));
            QVERIFY(ed->save());
        });
        QVERIFY(script.texts().isEmpty());
        // Keys grow with each insert, so the highest one is the copy.
        const int copy = int(scalar("select max(LGOTU_NPP) from T_LGOTU"));
        QVERIFY(copy != source);
        QCOMPARE(dump("select LGOTU_ARHIVE, LGOTU_ESTRASHCET, LGOTU_NOMER1 from T_LGOTU where LGOTU_NPP = ?", {copy}),
                 QStringList{QStringLiteral("0|0|77")});
        QCOMPARE(spreads(copy), (QStringList{ku(m_holder, m_holder), doli(m_holder)}));
        QCOMPARE(spreads(source), (QStringList{ku(m_holder, m_holder), doli(m_holder)}));
    }

    void paymentsByBenefit()
    {
        // The menu item opens the register.
        const mainmenu::Item *item = nullptr;
        // The item is found by its caption, and a changed caption fails the check after the loop.
        for (const mainmenu::Item &i : mainmenu::items())
            if (QString::fromUtf8(i.caption) == QStringLiteral("Ввод оплат по льготам в разрезе льгот"))
                item = &i;
        QVERIFY(item);
        QString opened;
        // The step only notes the name. onNextModal() then closes the window, which lets run()
        // return.
        onNextModal([&](QWidget *w) { opened = w->objectName(); });
        mainmenu::run(*item);
        QCOMPARE(opened, QStringLiteral("A_T_OPLLG"));

        auto *l = windows::instanceAs<benefits::BenefitReceiptsList>(QStringLiteral("A_T_OPLLG"));
        QVERIFY(l);
        QCOMPARE(l->windowTitle(), QStringLiteral("Оплата льгот"));
        // The editor is fetched in advance and the same window is used for each new row, so the
        // steps can work on it directly.
        auto *ed = windows::instanceAs<benefits::BenefitReceiptEditor>(QStringLiteral("A_T_OPLLG_E"));
        l->show();
        // Saved at once: no month, the year last shown (none yet).
        onNextModal([&](QWidget *) { QVERIFY(ed->save()); });
        l->newRow();
        // A payment for a month of a benefit, typed in full.
        onNextModal([&](QWidget *) {
            ed->benefitKey->setValue(m_benefit);
            // Typed with a comma and stored as 1500.25; the third payment below is typed with a
            // point, and both are accepted.
            qobject_cast<QLineEdit *>(ed->input(QStringLiteral("OPLLG_OPLAT")))->setText(QStringLiteral("1500,25"));
            // Months count from 0, so March is position 2, and 2 is also what the row stores.
            qobject_cast<QComboBox *>(ed->input(QStringLiteral("OPLLG_MONTH")))->setCurrentIndex(2);
            QCOMPARE(qobject_cast<QComboBox *>(ed->input(QStringLiteral("OPLLG_MONTH")))->currentText(), QStringLiteral("март"));
            ed->year->setValue(2025);
            qobject_cast<QLineEdit *>(ed->input(QStringLiteral("OPLLG_PLATNOMER")))->setText(QStringLiteral("п/п 12"));
            QVERIFY(ed->save());
        });
        l->newRow();
        // The next new one starts with that year.
        onNextModal([&](QWidget *) {
            // Only the year is carried over from the last payment; the month starts empty and is
            // stored as -1 when left so.
            QCOMPARE(ed->year->value(), 2025);
            QCOMPARE(qobject_cast<QComboBox *>(ed->input(QStringLiteral("OPLLG_MONTH")))->currentIndex(), -1);
            qobject_cast<QLineEdit *>(ed->input(QStringLiteral("OPLLG_OPLAT")))->setText(QStringLiteral("0.50"));
            QVERIFY(ed->save());
        });
        l->newRow();
        // The rows come back in the order they were entered: the untouched one with -1 for benefit
        // and month, the full one, and the one with the carried year.
        QCOMPARE(dump("select OPLLG_LG_ID, OPLLG_OPLAT, OPLLG_MONTH, OPLLG_YEAR, OPLLG_PLATNOMER, OPLLG_PLATDATE "
                      "from T_OPLLG order by OPLLG_NPP"),
                 (QStringList{QStringLiteral("-1|0.00|-1|0||"),
                              QStringLiteral("%1|1500.25|2|2025|п/п 12|").arg(m_benefit),
                              QStringLiteral("-1|0.50|-1|2025||")}));
        QCOMPARE(l->rowCount(), 3);
        // The sum of all three rows: 0.00 + 1500.25 + 0.50.
        QCOMPARE(l->footerTotal->text(), QStringLiteral("1500.75"));
        QVERIFY(!l->findChild<QWidget *>(QStringLiteral("GridHint")));
        // The benefit's name is shown in the list and in the editor.
        QCOMPARE(column(l, QStringLiteral("LG_NAME")).at(1), QStringLiteral("Ветеран труда"));
        // Row 1 is the payment of 1500.25. It stays current after the editor closes, so the delete
        // further down takes this row and leaves a total of 0.50.
        l->setCurrentRow(1);
        onNextModal([&](QWidget *) {
            QCOMPARE(ed->benefitName->text(), QStringLiteral("Ветеран труда"));
            QVERIFY(!ed->windowTitle().endsWith(QStringLiteral("*")));
        });
        l->editRow();

        // A delete asks first; the month change's clearing empties the register.
        msg::Script script;
        script.answer(msg::Button::Yes);
        l->deleteRow();
        QCOMPARE(scalar("select count(*) from T_OPLLG"), 2);
        QCOMPARE(l->footerTotal->text(), QStringLiteral("0.50"));
        testsupport::run(QStringLiteral("execute procedure T_OPLLG_DALL"));
        QCOMPARE(scalar("select count(*) from T_OPLLG"), 0);
    }
};

QTEST_MAIN(TestAccountBenefits)
#include "tst_accountbenefits.moc"
