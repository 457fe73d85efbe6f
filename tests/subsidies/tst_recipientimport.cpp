// The import of subsidy recipients on a real database, with DBF files written
// through shapelib: an 866 file of four records marks the one account whose
// address it matches, committed, and refuses the unknown address, the address
// of two accounts and the flat that is no number; the chosen file is read
// whatever its name; a file without a field, a text file named .dbf or a
// table of another code page marks nothing; a failure before the commit
// leaves no mark; and the menu command with its question and log window.
#include "dbtest.h"
#include "testsupport.h"

#include "platform/codepage.h"
#include "platform/dbf.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "program/registerall.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "subsidies/recipientimport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <shapefil.h>

using namespace subsidies;
using testsupport::onNextModal;
using testsupport::run;
using testsupport::scalar;

namespace {

// The values are UTF-8 literals. The order is that of the initializers, not of the file's fields:
// house2 stands last with a default, so a row of four values leaves HOUSE2 blank, and a fifth
// value fills it.
struct Row {
    const char *street, *house1, *house3, *flat;
    const char *house2 = "";
};

// Replaces whatever an earlier test left at the path. With withFlat false the table has no FLATNUM
// field at all, rather than an empty one. A QVERIFY that fails here returns from this helper only:
// the test is marked failed, but its body goes on.
void writeTable(const QString &path, const char *mark, const QList<Row> &rows, bool withFlat = true)
{
    QFile::remove(path);
    // The mark is shapelib's code page setting; an "LDID/n" mark puts the number n into the
    // header. The text itself is written in 866 whatever the mark says.
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), mark);
    QVERIFY(h);
    QVERIFY(DBFAddField(h, "STREETID", FTString, 10, 0) >= 0);
    QVERIFY(DBFAddField(h, "HOUSE1", FTString, 10, 0) >= 0);
    QVERIFY(DBFAddField(h, "HOUSE2", FTString, 10, 0) >= 0);
    QVERIFY(DBFAddField(h, "HOUSE3", FTString, 10, 0) >= 0);
    if (withFlat)
        QVERIFY(DBFAddField(h, "FLATNUM", FTString, 10, 0) >= 0);
    for (int r = 0; r < rows.size(); ++r) {
        const Row &x = rows[r];
        // Put back into the order of the fields, so that f is both the index here and the field
        // number. The flat comes last, so stopping at 4 leaves out just that one.
        const char *values[] = {x.street, x.house1, x.house2, x.house3, x.flat};
        for (int f = 0; f < (withFlat ? 5 : 4); ++f)
            QVERIFY(DBFWriteStringAttribute(h, r, f, cp::toCp866(QString::fromUtf8(values[f])).constData()));
    }
    // Closing writes out the last record and the header's record count, so it has to come before
    // anything reads the file.
    DBFClose(h);
}

// A type of its own, so that the test can tell the failure it planted from an error of the import
// or the database.
struct Injected : std::runtime_error {
    Injected() : std::runtime_error("injected") {}
};

// The order is relied on: refused[0] to refused[2] are records 2 to 4. The small letter of "10а"
// has to match house 10 with the capital letter 'А' in the database.
const QList<Row> kFour{{"501", "10а", "", "3"},   // account 1
                       {"502", "10", "", "3"},    // no such street
                       {"501", "12", "2", "5"},   // two accounts at that flat
                       {"501", "10а", "", "12а"}}; // a flat that is no number

} // namespace

// Each test function, and each data row, gets a new database from init(), so the fixed keys
// inserted by one never meet those of another.
class TestRecipientImport : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    // One directory for the whole run: subs.dbf of one test is still there when the next one
    // writes its own.
    QTemporaryDir m_dir;

    // Counts over all accounts, so a mark set on a wrong account shows as well.
    qint64 marked() { return scalar(QStringLiteral("select count(*) from T_LS where LS_EXISTSUBSID = 1")); }

private slots:
    // Needed by theMenuCommand, which opens the command by its registered name "N99".
    void initTestCase() { program::registerAllWindows(); }
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openMainOn(*m_set);
        // The file carries STREET_ID (501), while the addresses refer to STREET_NPP (1). The two
        // differ so that mixing them up finds nothing.
        run(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (1, 501, 'Ленина')"));
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                           "ADRES_KORPUS_CIFRA) values (1, 1, 10, 'А', 0)"));
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                           "ADRES_KORPUS_CIFRA) values (2, 1, 12, '', 2)"));
        // Accounts 1 and 2 are in different flats, 3 and 4, of house 10А, so the flat alone
        // decides between them.
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (1, '1', 1, 3)"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (2, '2', 1, 4)"));
        // Accounts 3 and 4 share both the address and flat 5, which makes the third record of
        // kFour ambiguous.
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (3, '3', 2, 5)"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (4, '4', 2, 5)"));
    }
    void cleanup()
    {
        // The connections were opened on this set's database, so they are closed before the set is
        // let go.
        app().closeConnections();
        m_set.reset();
    }

    void fourRecordsMarkOneAndRefuseThree()
    {
        const QString path = m_dir.filePath(QStringLiteral("subs.dbf")); // not baza.dbf
        writeTable(path, "LDID/38", kFour);
        RecipientImport import(app().IBDatabase1);
        const RecipientResult r = import.run(path);
        QCOMPARE(r.marked, 1);
        QCOMPARE(r.refused.size(), 3);
        QCOMPARE(r.refused[0].reason, kAddressNotFound);
        QCOMPARE(r.refused[1].reason, kAddressOfSeveral);
        QCOMPARE(r.refused[2].reason, kFlatNotNumber);
        // The refused record keeps the flat as the text of the file, decoded from 866, so the log
        // can show what was not a number.
        QCOMPARE(r.refused[2].record.flat, QStringLiteral("12а"));
        // Committed: another connection sees the one mark.
        fb::Database other;
        other.setDatabaseName(m_set->mainPath());
        other.open();
        // list() joins the keys of all marked accounts, so the value 1 tells which account is
        // marked, where a count would only tell how many.
        QCOMPARE(scalar(QStringLiteral("select list(LS_NPP) from T_LS where LS_EXISTSUBSID = 1"), {}, &other), 1);
        const QStringList log = r.logLines();
        // The count comes first and the refusals follow in file order, so the last line gives the
        // reason of record 4.
        QCOMPARE(log.first(), QStringLiteral("Отмечено л.с. с субсидией: 1"));
        QVERIFY(log.last().endsWith(kFlatNotNumber));
    }

    // The building in HOUSE2 and the structure in HOUSE3, as our export lays
    // out the centre's address; with HOUSE2 empty the building is in HOUSE3.
    void bothLayoutsOfTheBuilding_data()
    {
        QTest::addColumn<QString>("house2");
        QTest::addColumn<QString>("house3");
        QTest::addColumn<int>("account"); // 0: not found
        // All rows look for house 14, flat 7. Account 5 is in building 2Б, structure 1; account 6
        // is in building 3, which has no structure.
        QTest::newRow("building 2б, structure 1") << "2б" << "1" << 5;
        // Neither the case of the letter nor a leading zero counts.
        QTest::newRow("building 2Б, structure 01") << "2Б" << "01" << 5;
        // A part left out is a mismatch, not a wildcard: without the structure, or below without
        // the letter, account 5 is not found.
        QTest::newRow("building 2б, no structure") << "2б" << "" << 0;
        QTest::newRow("building 2, structure 1") << "2" << "1" << 0;
        QTest::newRow("building 3, no structure") << "3" << "" << 6;
        QTest::newRow("building 3 in HOUSE3") << "" << "3" << 6;
        // With HOUSE2 empty the bare number is enough: "2" finds account 5 although its building
        // has a letter and a structure. The same "2" in HOUSE2 is refused above.
        QTest::newRow("building 2 in HOUSE3") << "" << "2" << 5;
    }
    void bothLayoutsOfTheBuilding()
    {
        QFETCH(QString, house2);
        QFETCH(QString, house3);
        QFETCH(int, account);
        // Both addresses are in house 14 and both accounts in flat 7, so only the building and
        // structure can tell them apart.
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                           "ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA) values (3, 1, 14, '', 2, 'Б', 1)"));
        run(QStringLiteral("insert into T_ADRES (ADRES_NPP, ADRES_STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, "
                           "ADRES_KORPUS_CIFRA) values (4, 1, 14, '', 3)"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (5, '5', 3, 7)"));
        run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA) values (6, '6', 4, 7)"));
        const QString path = m_dir.filePath(QStringLiteral("subs.dbf"));
        // Row holds bare pointers, so these arrays must be named variables that live until
        // writeTable has returned.
        const QByteArray h2 = house2.toUtf8(), h3 = house3.toUtf8();
        writeTable(path, "LDID/38", {{"501", "14", h3.constData(), "7", h2.constData()}});
        RecipientImport import(app().IBDatabase1);
        const RecipientResult r = import.run(path);
        QCOMPARE(r.marked, account ? 1 : 0);
        // value(0) gives an empty record when nothing was refused, so a missing refusal fails the
        // comparison instead of reading past the list.
        if (account)
            QCOMPARE(scalar(QStringLiteral("select list(LS_NPP) from T_LS where LS_EXISTSUBSID = 1")), qint64(account));
        else
            QCOMPARE(r.refused.value(0).reason, kAddressNotFound);
    }

    void aFailureBeforeTheCommitLeavesNoMark()
    {
        const QString path = m_dir.filePath(QStringLiteral("subs.dbf"));
        // Two records that match, one each.
        writeTable(path, "LDID/38", {{"501", "10а", "", "3"}, {"501", "10А", "0", "4"}});
        RecipientImport import(app().IBDatabase1);
        import.midway = [](int record) {
            // Both records match, so the throw at 2 interrupts an import that has something to
            // undo.
            if (record == 2)
                throw Injected();
        };
        QVERIFY_THROWS_EXCEPTION(Injected, import.run(path));
        QCOMPARE(marked(), 0);
        import.midway = {};
        // The same object runs again once the hook is emptied, so a failed run must leave it and
        // its connection usable. The second record also shows that "0" in HOUSE3 means no
        // building.
        QCOMPARE(import.run(path).marked, 2);
        QCOMPARE(marked(), 2);
    }

    void badFilesMarkNothing_data()
    {
        QTest::addColumn<QString>("kind");
        // What the error text must contain: the field when a field is at fault, otherwise the
        // file's name.
        QTest::addColumn<QString>("named");
        QTest::newRow("no FLATNUM") << "noflat" << "FLATNUM";
        QTest::newRow("text file") << "text" << "subs.dbf";
        QTest::newRow("cut short") << "cut" << "subs.dbf";
        QTest::newRow("code page 437") << "cp437" << "subs.dbf";
        QTest::newRow("Visual FoxPro integer street key") << "vfp" << "STREETID";
    }
    void badFilesMarkNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        const QString path = m_dir.filePath(QStringLiteral("subs.dbf"));
        if (kind == QLatin1String("noflat")) {
            writeTable(path, "LDID/38", kFour, false);
        } else if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("STREETID;HOUSE1;FLATNUM\r\n501;10;3\r\n");
        } else if (kind == QLatin1String("cut")) {
            writeTable(path, "LDID/38", kFour);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // A record takes 51 bytes, the deletion flag and five fields of 10. Taking off 30 ends
            // the file inside the fourth record while the header still counts four; the first,
            // which would mark account 1, is whole.
            QVERIFY(f.resize(f.size() - 30));
        } else if (kind == QLatin1String("vfp")) {
            // The street key kept as a 4-byte binary integer: 501 matches an
            // account when read as a number, and none when read as text.
            QFile::remove(path);
            DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/38");
            QVERIFY(h);
            QVERIFY(DBFAddNativeFieldType(h, "STREETID", 'I', 4, 0) >= 0);
            for (const char *f : {"HOUSE1", "HOUSE2", "HOUSE3", "FLATNUM"})
                QVERIFY(DBFAddField(h, f, FTString, 10, 0) >= 0);
            // 501 is 0x01F5, stored low byte first. The length is given because the value contains
            // zero bytes.
            QByteArray street("\xF5\x01\0\0", 4);
            QVERIFY(DBFWriteAttributeDirectly(h, 0, 0, street.data()));
            // Fields 1 to 4 follow the order of the loop above. The rest of the record fits
            // account 1, so only the street key can stop it.
            for (const auto &[f, v] : {std::pair{1, "10а"}, std::pair{2, ""}, std::pair{3, ""}, std::pair{4, "3"}})
                QVERIFY(DBFWriteStringAttribute(h, 0, f, cp::toCp866(QString::fromUtf8(v)).constData()));
            DBFClose(h);
            // Opening for reading and writing keeps the contents and starts at byte 0, the version
            // byte of a DBF; 0x30 there means Visual FoxPro. This comes after DBFClose, which
            // writes the header itself.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.putChar(char(0x30)));
        } else {
            // The records are those of the good file; only the code page mark differs.
            writeTable(path, "LDID/1", kFour);
        }
        RecipientImport import(app().IBDatabase1);
        // Only dbf::Error is accepted as a refusal; an exception of another type leaves the test
        // and fails it.
        try {
            import.run(path);
            QFAIL("no error");
        } catch (const dbf::Error &e) {
            QVERIFY2(e.text().contains(named), qPrintable(e.text()));
        }
        QCOMPARE(marked(), 0);
    }

    void theMenuCommand()
    {
        const QString path = m_dir.filePath(QStringLiteral("centre.dbf"));
        writeTable(path, "LDID/101", kFour);
        {
            // After No the file must not even be asked for, although an answer is waiting. The
            // block ends both scripts before the next pair is set up.
            msg::Script boxes;
            boxes.answer(msg::Button::No);
            filechoice::Script files;
            files.answer(path);
            QVERIFY(windows::open(QStringLiteral("N99")));
            QVERIFY(files.requests().isEmpty());
            QCOMPARE(marked(), 0);
        }
        msg::Script boxes;
        boxes.answer(msg::Button::Yes);
        filechoice::Script files;
        files.answer(path);
        QStringList shown;
        // Set before the command runs, because the modal log window holds up open() until it
        // closes. If some other window comes up, shown stays empty and the size check fails.
        onNextModal([&](QWidget *w) {
            if (auto *log = qobject_cast<FormRichText *>(w))
                shown = log->lines();
        });
        QVERIFY(windows::open(QStringLiteral("N99")));
        QCOMPARE(files.requests().first().filter, QStringLiteral("Файл содержащий коды плательщика (*.dbf)"));
        QCOMPARE(marked(), 1);
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown.first(), QStringLiteral("Отмечено л.с. с субсидией: 1"));

        // A bad file is told, naming the file, and marks nothing more.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a table");
        // Closed so that the new contents are on disk before the import reads them.
        f.close();
        // Clears the mark of the good run, so that the final count of 0 speaks of the bad file
        // alone.
        run(QStringLiteral("update T_LS set LS_EXISTSUBSID = 0"));
        msg::Script again;
        again.answer(msg::Button::Yes);
        filechoice::Script files2;
        files2.answer(path);
        QVERIFY(windows::open(QStringLiteral("N99")));
        QVERIFY(again.texts().last().contains(QStringLiteral("centre.dbf")));
        QCOMPARE(marked(), 0);
    }
};

// Supplies the QApplication that the windows need. The .moc include below is required because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestRecipientImport)
#include "tst_recipientimport.moc"
