// Every writer of a row that names a book row, beside another user who
// deletes that book row at another computer, on a Firebird server, both
// under office logins that are no administrators, with the program's books
// registered as it runs: a resident (his relation), a meter added on the
// house card (its house), a benefit of an account (the benefit), a
// certificate (its kind of persons), a street in its book (its type, the
// book editor's own save), a meter reading on its card (its meter group)
// a payment (the service its line is spread to) and an opening balance
// (the service its part is spread to). The delete comes while
// the save stands between its row and its hold, or while it holds:
// whichever comes first, no row is left naming a deleted one, and the one
// who comes second is told in words.
#include "accounts/accountrecord.h"
#include "accounts/accountstore.h"
#include "accounts/residents.h"
#include "benefits/accountbenefits.h"
#include "certificates/certificaterecord.h"
#include "dbtest.h"
#include "fbserver.h"
#include "housing/houses.h"
#include "housing/meterreadings.h"
#include "housing/meters.h"
#include "payments/entrystore.h"
#include "payments/paymentstore.h"
#include "program/registerall.h"
#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "refbooks/bookregistry.h"
#include "refbooks/usagecheck.h"
#include "shell/appcontext.h"
#include "shell/logins.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"
#include "tablerows.h"
#include "testsupport.h"
#include "twologins.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>
#include <functional>

namespace {

using testsupport::scalarOf;

// The month is counted from zero, so 2 is March, as the name beside it says. The payment and the
// opening balance take their month, year and name from here, and the payment's date, 20 March
// 2010, lies inside it.
const accounts::Period kPeriod{2, 2010, QStringLiteral("Март 2010")};
const QString kWriter = QStringLiteral("DS_WRITER");
const QString kDeleter = QStringLiteral("DS_DELETER");
const QString kPassword = QStringLiteral("office7");

// One writer: the row it writes, the column that names the book row, the
// book, and its save as the user makes it, giving what he was told.
struct Writer {
    // Counted before the save and again after a refused one, to show that nothing was added.
    QString table;
    // Holds the book row's key in the written row; the checks after the save look for the key
    // here.
    QString column;
    // The stem of this name also gives the book's key column: S_RODSTVO has RODSTVO_NPP.
    QString book;
    std::function<int()> bookRow; // a new row of the book, its key
    // An empty list means the save went through without a word. A card that lost its input, or a
    // save that failed silently, comes back as a text of its own, so the comparison in the test
    // shows it.
    std::function<QStringList(int bookKey)> save;
};

// Puts a row called "Сын" into whichever book is given, over the writer's connection. The key
// column comes from the table's stem, so for S_LG the statement returns LG_NPP. The reading card's
// writer shows the same word as the name of its group.
int named(const QString &book, const QString &nameColumn)
{
    return int(scalarOf(app().IBDatabase1, QStringLiteral("insert into %1 (%2) values ('Сын') returning %3_NPP")
                                               .arg(book, nameColumn, usage::tableStem(book))));
}

// Types as a user would: QLineEdit emits textEdited for key events but not for setText, so
// handlers tied to typing run too. The text goes in at the cursor and nothing is cleared first.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    for (const QChar c : text) {
        // The edit inserts the event's text, not its key code, so one code serves for letters and
        // digits alike; no modifier may be set, or the key could be read as a shortcut.
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_A, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_A, QString(c), Qt::NoModifier);
    }
}

} // namespace

// Runs each writer's save twice, with a competing delete at a different step each time. The test
// makes a fresh book row and sets a hook, then calls the save; when the save reaches the chosen
// step, the hook deletes the book row over the second login's connection, and the save then
// carries on. The order of the two users is thus fixed by the step's name, with no threads or
// waiting. The checks compare what the writer was told, the delete's outcome and the rows left
// behind.
class TestWritersBesideDeletes : public QObject {
    Q_OBJECT
    testsupport::FirebirdServer server;
    // Made anew for each data row. It must outlive both connections, which are opened on its
    // files.
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    std::unique_ptr<fb::Database> m_other; // the deleting user's connection
    // The house the account stands on. It is not the house that gets deleted, since the account's
    // own row names it.
    int m_house = 0;
    int m_account = 0;

    // The writer's connection is the program's own, because the windows and stores under test work
    // through app().
    fb::Database &main() { return app().IBDatabase1; }
    QString mainName() const { return server.remoteName(m_set->mainPath()); }

    // Brings a save called without a window to the same form as the texts collected from a card:
    // one text when the hold is refused, an empty list when it is not. Another exception passes
    // through and fails the test.
    static QStringList refused(const std::function<void()> &save)
    {
        try {
            save();
        } catch (const usage::HoldRefused &e) {
            return {e.message()};
        }
        return {};
    }

    // The order matters: the data function pairs these entries with its names by index, and the
    // test fetches its writer by that index. Building the list must not touch a database, because
    // Qt calls the data function before init() has opened one; queries belong inside the
    // functions. Being static, it cannot read the fixture's members, so the writers find the
    // account as the highest LS_NPP, the one init() has just added.
    static QList<Writer> writers()
    {
        QList<Writer> w;
        w << Writer{QStringLiteral("T_GILEC"), QStringLiteral("GILEC_RODSTVO_ID"), QStringLiteral("S_RODSTVO"),
                    [] { return named(QStringLiteral("S_RODSTVO"), QStringLiteral("RODSTVO_NAME")); },
                    [](int relation) {
                        accounts::Card c;
                        c[QStringLiteral("GILEC_NOMLS_ID")] = int(scalarOf(app().IBDatabase1,
                                                                           QStringLiteral("select max(LS_NPP) from T_LS")));
                        c[QStringLiteral("GILEC_NAMEF")] = QStringLiteral("Петров");
                        c[QStringLiteral("GILEC_NAMEI")] = QStringLiteral("Иван");
                        c[QStringLiteral("GILEC_DATAROG")] = QDate(1990, 5, 1);
                        c[QStringLiteral("GILEC_TIPPROG_ID")] = 0;
                        c[QStringLiteral("GILEC_RODSTVO_ID")] = relation;
                        // The key -1 asks for a new row, so a save that goes through adds exactly
                        // one resident with this relation.
                        return refused([&] { accounts::writeResident(app().IBDatabase1, c, -1); });
                    }};
        // The house card of the house the other user deletes: its meters'
        // page adds a meter, which names the house.
        w << Writer{QStringLiteral("T_SHETCHIK"), QStringLiteral("SHETCHIK_ADRES_ID"), QStringLiteral("T_ADRES"),
                    [] {
                        // A second house, number 7, beside number 5 of init(). Nothing names it
                        // until the meter is saved, so an early delete finds it unused.
                        return int(scalarOf(app().IBDatabase1,
                                            QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (7) returning ADRES_NPP")));
                    },
                    [](int house) {
                        auto *card = windows::instanceAs<housing::HouseEditor>(QStringLiteral("A_T_ADRES_E"));
                        // The house exists already, so the card opens in edit mode on its key; the
                        // new meter takes its house from this card.
                        card->EditNpp = house;
                        card->EditMode = true;
                        card->CallerCaption = QStringLiteral("Адрес");
                        card->show();
                        // The page is found by its title, so its position among the tabs may
                        // change but its wording may not.
                        for (int i = 0; i < card->pages->count(); ++i)
                            if (card->pages->tabText(i) == QStringLiteral("Общедомовые счетчики"))
                                card->pages->setCurrentIndex(i);
                        auto *list = windows::instanceAs<housing::MeterList>(QStringLiteral("A_T_SHETCHIKDOM"));
                        // Collects the messages from here on, so it has to exist before the save
                        // and be read before it goes out of scope.
                        msg::Script script;
                        bool kept = false;
                        // Must be set before newRow(), which opens the meter's card as a modal
                        // window and does not return until that card is closed. The function
                        // fills, saves and closes the card from inside that call.
                        testsupport::onNextModal([&](QWidget *w) {
                            auto *ed = qobject_cast<housing::MeterEditor *>(w);
                            QVERIFY(ed);
                            typeInto(ed->nameEdit, QStringLiteral("4711"));
                            ed->ok();
                            // Refused, the card stays with what was typed.
                            kept = ed->isVisible() && ed->nameEdit->text() == QStringLiteral("4711");
                            // After a refusal the card still holds unsaved input; without this
                            // flag closing could raise a question that nobody answers.
                            ed->CloseWithoutAsking = true;
                            ed->close();
                        });
                        list->newRow();
                        card->CloseWithoutAsking = true;
                        card->close();
                        // The input matters only when something was told: after a successful save
                        // there is no need for the card to stay open, and kept may rightly be
                        // false.
                        if (!script.texts().isEmpty() && !kept)
                            return QStringList{QStringLiteral("the meter's card lost its input")};
                        return script.texts();
                    }};
        w << Writer{QStringLiteral("T_LGOTU"), QStringLiteral("LGOTU_LG_ID"), QStringLiteral("S_LG"),
                    [] { return named(QStringLiteral("S_LG"), QStringLiteral("LG_NAZVLG")); },
                    [](int benefit) {
                        benefits::AccountBenefit b;
                        b.account = int(scalarOf(app().IBDatabase1, QStringLiteral("select max(LS_NPP) from T_LS")));
                        b.benefit = benefit;
                        b.persons = 1;
                        b.starts = QDate(2010, 1, 1);
                        // This save has no card, so the refusal arrives as an exception and not as
                        // a message.
                        return refused([&] {
                            benefits::writeAccountBenefit(app().IBDatabase1, b, benefits::SaveAction::Insert, {});
                        });
                    }};
        w << Writer{QStringLiteral("T_SPRAVKI"), QStringLiteral("SPRAVKI_LUDIPERTIP_ID"), QStringLiteral("S_LUDIPERTIP"),
                    [] { return named(QStringLiteral("S_LUDIPERTIP"), QStringLiteral("LUDIPERTIP_NAME")); },
                    [](int kind) {
                        // The blank certificate is filled for the account first; just the kind of
                        // persons is replaced, so that the contested book row is the one named.
                        certificates::CertificateValues v = certificates::newCertificate(
                            int(scalarOf(app().IBDatabase1, QStringLiteral("select max(LS_NPP) from T_LS"))));
                        v[QStringLiteral("SPRAVKI_LUDIPERTIP_ID")] = kind;
                        return refused([&] { certificates::writeCertificate(app().IBDatabase1, v, -1); });
                    }};
        w << Writer{QStringLiteral("S_STREET"), QStringLiteral("STREET_TIPSTREET_ID"), QStringLiteral("S_TIPSTREET"),
                    [] { return named(QStringLiteral("S_TIPSTREET"), QStringLiteral("TIPSTREET_NAME")); },
                    [](int type) {
                        auto *ed = windows::instanceAs<refbooks::BookEditor>(QStringLiteral("A_S_STREET_E"));
                        // Key -1 with edit mode off opens the card for a new street.
                        ed->EditNpp = -1;
                        ed->EditMode = false;
                        ed->CallerCaption = QStringLiteral("Улица");
                        // Shown without blocking, unlike the meter's and the reading's cards, so
                        // the fields can be filled and ok() called straight from here.
                        ed->show();
                        msg::Script script;
                        typeInto(ed->nameEdit, QStringLiteral("Садовая"));
                        // The field is found by its object name, which equals the column this
                        // writer is checked on. The key is set directly instead of being picked
                        // from the list of types.
                        ed->findChild<QSpinBox *>(QStringLiteral("STREET_TIPSTREET_ID"))->setValue(type);
                        ed->ok();
                        // Read before the card is closed, since closing would make it invisible
                        // and the check would always fail.
                        const bool kept = ed->isVisible() && ed->nameEdit->text() == QStringLiteral("Садовая");
                        ed->CloseWithoutAsking = true;
                        ed->close();
                        if (!script.texts().isEmpty() && !kept)
                            return QStringList{QStringLiteral("the street's card lost its input")};
                        return script.texts();
                    }};
        // The reading card of the account: a new reading of the group the
        // other user deletes.
        w << Writer{QStringLiteral("T_SHVV"), QStringLiteral("SHVV_SHETCHIKGROUP_ID"), QStringLiteral("T_SHETCHIKGROUP"),
                    [] { return named(QStringLiteral("T_SHETCHIKGROUP"), QStringLiteral("SHETCHIKGROUP_NAME")); },
                    [](int group) {
                        auto *list = windows::instanceAs<housing::ReadingList>(QStringLiteral("A_T_SHVV"));
                        list->show();
                        msg::Script script;
                        bool kept = false;
                        testsupport::onNextModal([&](QWidget *w) {
                            auto *ed = qobject_cast<housing::ReadingEditor *>(w);
                            QVERIFY(ed);
                            // The number init() gave the account. Typing it must make the card
                            // find the account's key, which the next check confirms before the
                            // save is tried.
                            typeInto(ed->accountEdit, QStringLiteral("501"));
                            QVERIFY(ed->accountKey->value() > 0);
                            // Key and name are set together, as a choice from the book would leave
                            // them; "Сын" is the name the new group was given.
                            ed->groupKey->setValue(group);
                            ed->groupEdit->setText(QStringLiteral("Сын"));
                            typeInto(ed->oldEdit, QStringLiteral("3"));
                            typeInto(ed->newEdit, QStringLiteral("7"));
                            ed->ok();
                            // Refused, the card stays with what was typed.
                            kept = ed->isVisible() && ed->accountEdit->text() == QStringLiteral("501")
                                && ed->groupKey->value() == group && ed->newEdit->text().startsWith(u'7');
                            ed->CloseWithoutAsking = true;
                            ed->close();
                        });
                        list->newRow();
                        list->hide();
                        if (!script.texts().isEmpty() && !kept)
                            return QStringList{QStringLiteral("the reading's card lost its input")};
                        return script.texts();
                    }};
        // A payment of the account, spread over the one service it owes for:
        // its line names the service the other user deletes.
        w << Writer{QStringLiteral("T_OPLAT"), QStringLiteral("OPLAT_USLUG_ID"), QStringLiteral("S_USLUG"),
                    [] {
                        // Gives the account a debt for one new service, so that the spreading has
                        // a single place to go. The opening balance takes this same function
                        // through w.last(), so its entry must come directly after the payment's.
                        fb::Database &db = app().IBDatabase1;
                        const int service = int(scalarOf(db, QStringLiteral("insert into S_USLUG (USLUG_NAME, USLUG_SALDO) "
                                                                            "values ('Вода', 1) returning USLUG_NPP")));
                        // The charge is 10 for the new service. The second key is 100 higher, so
                        // service 3 would give 3 and 103 and the two cannot be confused.
                        scalarOf(db, QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_USLUG_ID, "
                                                    "NACHFULL_USLUGS_ID, NACHFULL_SUMMA, NACHFULL_DOLI_ID, NACHFULL_ZACHTONACH_ID) "
                                                    "values ((select max(LS_NPP) from T_LS), ?, ?, 10, -1, 0) "
                                                    "returning NACHFULL_NPP"),
                                 {service, 100 + service});
                        return service;
                    },
                    [](int) {
                        // The key passed in is not used: a payment does not choose its service,
                        // the spreading finds it from the charge made with the book row.
                        fb::Database &db = app().IBDatabase1;
                        payments::Payment p;
                        // The register row is added during the save, but the test counts T_OPLAT,
                        // so it does not disturb the comparison of rows.
                        p.registerKey = int(scalarOf(db, QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NOMPP, "
                                                                        "PAY_REESTR_DATE) values ('7', '2010-03-20') "
                                                                        "returning PAY_REESTR_NPP")));
                        p.account = int(scalarOf(db, QStringLiteral("select max(LS_NPP) from T_LS")));
                        p.month = kPeriod.month0;
                        p.year = kPeriod.year;
                        p.periodName = kPeriod.name;
                        // 1000 with two decimal places is 10.00, the same as the charge, so the
                        // payment covers it with nothing left over.
                        p.amount = Decimal(1000, 2);
                        p.slice = accounts::DueSlice{QString(), -1, -1, -1};
                        p.date = QDate(2010, 3, 20);
                        msg::Script script;
                        payments::PaymentWriter writer;
                        const payments::SaveResult r = writer.save(p, payments::MarkBook(), payments::windowDialogue(nullptr));
                        // A save that neither succeeds nor says why would otherwise look like a
                        // success to the caller, which sees just the texts.
                        if (script.texts().isEmpty() && r != payments::SaveResult::Saved)
                            return QStringList{QStringLiteral("the payment was not saved, untold")};
                        return script.texts();
                    }};
        // An opening balance of the account spread over the one service it
        // owes for: its part names the service the other user deletes.
        w << Writer{QStringLiteral("T_SALDO_IN"), QStringLiteral("SALDO_IN_USLUG_ID"), QStringLiteral("S_USLUG"),
                    w.last().bookRow,
                    [](int) {
                        fb::Database &db = app().IBDatabase1;
                        payments::SpreadEntry e;
                        e.account = int(scalarOf(db, QStringLiteral("select max(LS_NPP) from T_LS")));
                        e.amount = Decimal(1000, 2);
                        e.month = kPeriod.month0;
                        e.year = kPeriod.year;
                        e.periodName = kPeriod.name;
                        QStringList told;
                        payments::EntryDialogue dialogue;
                        // The writer may refuse through this dialogue or through a message window.
                        // Both end up in one list, so a refusal is noticed whichever way it comes.
                        dialogue.refuse = [&told](const QString &text) { told << text; };
                        // Takes the first line offered, so the save never waits for a choice.
                        dialogue.chooseLine = [](const QStringList &) { return std::optional<int>(0); };
                        msg::Script script;
                        payments::EntryWriter writer(payments::EntryKind::OpeningBalance);
                        const payments::EntrySaveResult r = writer.save(e, payments::MarkBook(), dialogue);
                        told << script.texts();
                        if (told.isEmpty() && r != payments::EntrySaveResult::Saved)
                            return QStringList{QStringLiteral("the entry was not saved, untold")};
                        return told;
                    }};
        return w;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_FIREBIRD_SERVER(server);
        MainForm::showSplash = false;
        // Has to run before a writer asks for a window by its registered name; once is enough for
        // the whole run.
        program::registerAllWindows();
    }
    // Qt calls this before each data row, so a row starts with its own databases, one added house
    // and one added account, and no delete of an earlier row can show in a later one.
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        // Two logins of the office, given the program's rights and nothing more.
        const QString error = testsupport::openAsTwoLogins(server, *m_set, kWriter, kDeleter, kPassword,
                                                           {kPeriod.month0, kPeriod.year, kPeriod.name}, m_other);
        // The helper reports failure as text, and an empty text means both connections are open.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        app().AdminSetupMode = false;
        m_house = int(scalarOf(main(), QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP")));
        accounts::Card c = accounts::newAccountCard(main());
        c[QStringLiteral("LS_ADRES_ID")] = m_house;
        // The reading card's writer types this number, so the two must stay the same.
        c[QStringLiteral("LS_NOMLS")] = QStringLiteral("501");
        m_account = accounts::writeAccount(main(), c, -1, true, accounts::ShareStep::None, kPeriod);
    }
    void cleanup()
    {
        // The hook refers to local variables of the test function. If a save throws, the test
        // leaves without clearing it, and a later save would reach variables that no longer exist.
        usage::setHoldStepHook({});
        // Both users' connections go before the database set, which must not be taken away while
        // they are open on it.
        m_other.reset();
        app().closeConnections();
        m_set.reset();
    }

    // The delete between the save's row and its hold finds no use and goes;
    // the save, meeting it, is refused in words and writes nothing. The
    // delete while the save holds the row is refused in words, and the save
    // goes on.
    void aDeleteBesideEachWriter_data()
    {
        QTest::addColumn<int>("writerIndex");
        // Must match the step names the hold reports: "written" comes before the book row is held,
        // "held" while it is.
        QTest::addColumn<QString>("deleteAt");
        QTest::addColumn<bool>("deleted");
        // One name for each entry of writers(), in the same order. A writer added there without a
        // name here runs past the end of this list.
        const QStringList names{QStringLiteral("a resident"), QStringLiteral("a meter on the house card"),
                                QStringLiteral("a benefit of the account"), QStringLiteral("a certificate"),
                                QStringLiteral("a street in its book"), QStringLiteral("a reading on its card"),
                                QStringLiteral("a payment"), QStringLiteral("an opening balance")};
        const QList<Writer> all = writers();
        for (int i = 0; i < all.size(); ++i) {
            // Two data rows for each writer, so eight writers give sixteen: in the first the
            // delete wins, in the second the save does.
            QTest::addRow("%s, the row written", qPrintable(names.at(i))) << i << "written" << true;
            QTest::addRow("%s, the book row held", qPrintable(names.at(i))) << i << "held" << false;
        }
    }
    void aDeleteBesideEachWriter()
    {
        QFETCH(int, writerIndex);
        const Writer writer = writers().at(writerIndex);
        QFETCH(QString, deleteAt);
        QFETCH(bool, deleted);
        const QString stem = usage::tableStem(writer.book);
        const int key = writer.bookRow();
        // Counted after the book row is made and before the hook is set, so a difference later can
        // come from the save alone.
        const qint64 rowsBefore = scalarOf(main(), QStringLiteral("select count(*) from %1").arg(writer.table));

        // The other user deletes the row as his list does, at the step.
        std::optional<usage::DeleteOutcome> outcome;
        // Runs inside the save, over the other login's connection. For S_RODSTVO it passes
        // S_RODSTVO_D and RODSTVO_NPP.
        usage::setHoldStepHook([&](const QString &step) {
            // The step may come up more than once in a save; testing the outcome keeps the delete
            // to a single try, so a repeat cannot overwrite the first result.
            if (step == deleteAt && !outcome)
                outcome = usage::deleteUnlessUsed(*m_other, writer.book, key, writer.book + QStringLiteral("_D"),
                                                  stem + QStringLiteral("_NPP"));
        });
        const QStringList told = writer.save(key);
        // Cleared before the checks, so nothing they run can set off another delete.
        usage::setHoldStepHook({});

        // If the save never reached the step, no delete was tried and the remaining checks would
        // prove nothing.
        QVERIFY(outcome);
        const qint64 bookRows =
            scalarOf(main(), QStringLiteral("select count(*) from %1 where %2_NPP = ?").arg(writer.book, stem), {key});
        const qint64 naming =
            scalarOf(main(), QStringLiteral("select count(*) from %1 where %2 = ?").arg(writer.table, writer.column), {key});
        if (deleted) {
            QCOMPARE(int(outcome->result), int(usage::DeleteOutcome::Deleted));
            // Compares the whole list, so a second message fails as surely as a wrong one. The
            // words must carry the book's Russian name and the key of the deleted row.
            QCOMPARE(told, QStringList{QStringLiteral("Элемент справочника \"%1\" под кодом %2 удален другим "
                                                      "пользователем. Изменения не записаны: выберите другой элемент.")
                                           .arg(usage::TableRusName(main(), writer.book))
                                           .arg(key)});
            QCOMPARE(bookRows, 0);
            // Compares the whole table's count, which also catches a row written with the column
            // left empty or zero.
            QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from %1").arg(writer.table)), rowsBefore);
        } else {
            // The row is held by the save's open transaction, so the delete must give way as busy
            // and not report the row as used.
            QCOMPARE(int(outcome->result), int(usage::DeleteOutcome::Busy));
            QCOMPARE(told, QStringList{});
            QCOMPARE(bookRows, 1);
            // The key is new, so the one row naming it can come from this save alone; 0 would mean
            // it was lost and 2 that it was written twice.
            QCOMPARE(naming, 1);
        }
        // No row names a book row that is no longer there.
        QCOMPARE(scalarOf(main(), QStringLiteral("select count(*) from %1 where %2 > 0 and not exists "
                                                 "(select 1 from %3 where %4_NPP = %2)")
                                      .arg(writer.table, writer.column, writer.book, stem)),
                 0);
    }
};

// This form of main creates a QApplication, which the cards and lists shown by the writers need.
QTEST_MAIN(TestWritersBesideDeletes)
#include "tst_writersbesidedeletes.moc"
