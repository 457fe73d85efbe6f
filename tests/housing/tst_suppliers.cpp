// Banks and suppliers: input limits, the delete's reference checks, the
// supplier editor's docked pages and the keys of its lookup inputs.
#include "housingfixture.h"

#include "housing/suppliers.h"
#include "platform/messages.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

using namespace fixture;
using namespace housing;
using refbooks::BookEditor;
using refbooks::BookList;

namespace {
// Turns a table's name into the name its list window goes by: "S_BANK" is looked up as "A_S_BANK".
// The tests use the result at once without a check, so the table must have a BookList under that
// name.
BookList *listOf(const char *table)
{
    return windows::instanceAs<BookList>(QStringLiteral("A_") + QLatin1String(table));
}
} // namespace

// Qt Test calls init before and cleanup after each test function, so the tests can insert the same
// fixed keys, such as supplier 1, without meeting each other's rows. Editors and logs are modal: a
// test first registers with onNextModal what is to happen inside the window, then calls newRow,
// editRow or deleteRow to open it, and reads the database afterwards.
class TestSuppliers : public QObject {
    Q_OBJECT
    Base m_base;

private slots:
    void init() { m_base.start(); }
    void cleanup() { m_base.stop(); }

    // A bank's name longer than its column, or a code with letters, is
    // typed whole and refused in words on saving, nothing written; mended,
    // it is stored as typed.
    void bankInputsAreRefusedInWordsBeyondTheirRules()
    {
        BookList *banks = listOf("S_BANK");
        banks->show();
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<BookEditor *>(w);
            QVERIFY(ed);
            msg::Script script;
            // Five letters over the limit of 40. The letter is Cyrillic, two bytes in UTF-8, so a
            // limit counted in bytes would show up as well when 40 of them are saved below.
            const QString longName(45, QChar(0x0411));
            typeInto(ed->nameEdit, longName);
            QCOMPARE(ed->nameEdit->text(), longName);
            QVERIFY(!ed->save());
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Поле \"Наименование\" не может быть длиннее 40 символов")});
            QCOMPARE(ed->nameEdit->text(), longName);
            QCOMPARE(ed->focusWidget(), ed->nameEdit);
            // Exactly 40 letters: the limit itself has to pass, and char_length confirms it after
            // the save.
            ed->nameEdit->setText(longName.left(40));
            // Eight digits and a Cyrillic letter make nine characters, so the length is right and
            // the letter alone is the reason for the refusal.
            typeInto(child<QLineEdit>(ed, "BANK_BIK"), QStringLiteral("04452522б"));
            // Without this the message about the name would still be in the list and the
            // comparison below would see two texts.
            script.clear();
            QVERIFY(!ed->save());
            QCOMPARE(script.texts(), QStringList{QStringLiteral("Поле \"БИК\": БИК - девять цифр, введено \"04452522б\"")});
            child<QLineEdit>(ed, "BANK_BIK")->setText(QStringLiteral("044525225"));
            QVERIFY(ed->save()); // an empty correspondent account is fine
        });
        banks->newRow();
        QCOMPARE(scalar("select char_length(BANK_NAME) from S_BANK"), 40);
        QCOMPARE(scalar("select count(*) from S_BANK where BANK_BIK = '044525225'"), 1);
        banks->hide();
    }

    void aBankInUseIsNotDeleted()
    {
        msg::Script script;
        run("insert into S_BANK (BANK_ID, BANK_NAME) values (1, 'Сбер')");
        run("insert into S_POSTAVSHIKS (POSTAVSHIKS_ID, POSTAVSHIKS_NAME) values (1, 'Водоканал')");
        run("insert into S_POSTAVSHIKSRS (POSTAVSHIKSRS_ID, POSTAVSHIKSRS_RS, POSTAVSHIKSRS_POSTAVSHIKS_ID, "
            "POSTAVSHIKSRS_BANK_ID) values (1, '40702', 1, 1)");
        BookList *banks = listOf("S_BANK");
        banks->show();
        QStringList logged;
        // The lines are copied out before the log is closed, because the check on them runs after
        // deleteRow has returned.
        onNextModal([&](QWidget *w) {
            auto *log = qobject_cast<FormRichText *>(w);
            QVERIFY(log);
            logged = log->lines();
            log->close();
        });
        // The answer has to be queued before deleteRow asks; saying Yes shows that the reference,
        // not the user, keeps the bank.
        script.answer(msg::Button::Yes);
        banks->deleteRow();
        QVERIFY(logged.join('\n').contains(QStringLiteral("Расчетные счета поставщиков")));
        QCOMPARE(scalar("select count(*) from S_BANK"), 1);
        // The managing organisation's bank column is there to be checked too.
        QCOMPARE(scalar("select count(*) from rdb$relation_fields where rdb$relation_name = 'T_ASSIST' "
                        "and rdb$field_name = 'ASSIST_BANK_ID'"),
                 1);
        banks->hide();
    }

    void supplierPagesDockItsAccountsAndServices()
    {
        msg::Script script;
        run("insert into S_POSTAVSHIKS (POSTAVSHIKS_ID, POSTAVSHIKS_NAME) values (1, 'Водоканал')");
        run("insert into S_POSTAVSHIKS (POSTAVSHIKS_ID, POSTAVSHIKS_NAME) values (2, 'Теплосеть')");
        // This account belongs to supplier 2, so a docked list that ignored its owner would show
        // one row instead of none for supplier 1.
        run("insert into S_POSTAVSHIKSRS (POSTAVSHIKSRS_ID, POSTAVSHIKSRS_RS, POSTAVSHIKSRS_POSTAVSHIKS_ID) values (5, '111', 2)");
        const int water = addService(QStringLiteral("Вода"));
        BookList *suppliers = listOf("S_POSTAVSHIKS");
        suppliers->show();
        suppliers->setCurrentRow(rowOf(suppliers, 1));
        onNextModal([&](QWidget *w) {
            auto *ed = qobject_cast<SupplierEditor *>(w);
            QVERIFY(ed);
            ed->pages->setCurrentWidget(ed->accountsPage);
            BookList *accounts = listOf("S_POSTAVSHIKSRS");
            QVERIFY(accounts->isDocked());
            QCOMPARE(accounts->rowCount(), 0); // the other supplier's account is not here
            // Registered while the supplier's editor is still open: newRow below opens a second
            // modal window on top of it.
            onNextModal([&](QWidget *w2) {
                auto *a = qobject_cast<BookEditor *>(w2);
                QVERIFY(a);
                // Delete does not clear the bank; only its list changes it.
                auto *bankKey = child<QSpinBox>(a, "POSTAVSHIKSRS_BANK_ID");
                bankKey->setValue(3);
                QTest::keyClick(a->input(QStringLiteral("BANK_NAME")), Qt::Key_Delete);
                QCOMPARE(bankKey->value(), 3);
                // Back to -1, the key of an empty choice, before the saving is tried.
                bankKey->setValue(-1);
                QVERIFY(!a->save()); // the account number is required
                typeInto(a->nameEdit, QStringLiteral("40702810938000012345"));
                QVERIFY(a->save());
            });
            accounts->newRow();
            QCOMPARE(accounts->rowCount(), 1);

            ed->pages->setCurrentWidget(ed->servicesPage);
            BookList *services = listOf("T_USLUGPOST");
            QVERIFY(services->isDocked());
            onNextModal([&](QWidget *w2) {
                auto *u = qobject_cast<BookEditor *>(w2);
                QVERIFY(u);
                auto *key = child<QSpinBox>(u, "USLUGPOST_USLUG_ID");
                key->setValue(water);
                // Unlike the bank above, the service can be cleared with Delete: the key drops
                // from the service's number to -1.
                QTest::keyClick(u->input(QStringLiteral("USLUG_NAME")), Qt::Key_Delete);
                QCOMPARE(key->value(), -1);
                QVERIFY(u->save()); // no service chosen is allowed
            });
            services->newRow();
            QCOMPARE(services->rowCount(), 1);
        });
        suppliers->editRow();
        // Nobody typed the owner's key: the docked list has to put supplier 1 into the new row by
        // itself, here and in the service's row.
        QCOMPARE(scalar("select POSTAVSHIKSRS_POSTAVSHIKS_ID from S_POSTAVSHIKSRS where POSTAVSHIKSRS_RS = '40702810938000012345'"),
                 1);
        QCOMPARE(scalar("select USLUGPOST_POSTAVSHIKS_ID from T_USLUGPOST"), 1);
        QCOMPARE(scalar("select USLUGPOST_USLUG_ID from T_USLUGPOST"), -1);

        // A supplier with accounts and services is referred to: not deleted.
        onNextModal([&](QWidget *w) { w->close(); });
        script.answer(msg::Button::Yes);
        suppliers->setCurrentRow(rowOf(suppliers, 1));
        suppliers->deleteRow();
        QCOMPARE(scalar("select count(*) from S_POSTAVSHIKS"), 2);
        suppliers->hide();
    }
};

QTEST_MAIN(TestSuppliers)
#include "tst_suppliers.moc"
