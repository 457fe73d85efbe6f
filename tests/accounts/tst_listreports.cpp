// The account and resident list reports (column-order files, column choice,
// workbook) and the search of residents by name.
#include "accounts/accountlist.h"
#include "accounts/accountstore.h"
#include "accounts/listreports.h"
#include "accounts/namesearch.h"
#include "platform/accountfields.h"
#include "platform/codepage.h"
#include "platform/fbdb.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"
#include "testsupport.h"
#include "waitguard.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace accounts;

// Tests the account and resident list reports and the resident name search against a temporary
// database. Before each test init() puts a fresh database set behind the app's connections and
// adds one house; account() and resident() then fill in what the test needs. Some tests call the
// column-order and search functions directly, while others fetch a window from the registry and
// check its model, its messages and the files it writes. Dialogs are answered by scripts that must
// be given their answer before the call that asks.
class TestListReports : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;
    // One directory serves the whole run, unlike the database set, which is replaced for each
    // test. Files written by one test are still there in the next, so a check that a file does not
    // exist needs a name nothing else uses.
    QTemporaryDir m_dir;
    int m_house = 0;

    // Runs one statement and returns the first column of its first row, or a default value when
    // there is no row. It also serves for inserts: they end in "returning", so they can be opened
    // like a select and hand back the new key.
    fb::Value scalar(const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(&app().IBDatabase1);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        // The value is taken out before the commit on the next line, while the query's result is
        // still open.
        const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
        q.transaction()->commit();
        return v;
    }
    // Stores an account with the given number in flat 3 of the current test's house and returns
    // what writeAccount gives back, which resident() takes as the account's key. Needs m_house, so
    // it works only after init().
    int account(const QString &number)
    {
        Card c = newAccountCard(app().IBDatabase1);
        c["LS_NOMLS"] = number;
        c["LS_ADRES_ID"] = m_house;
        c["LS_KW_CIFRA"] = 3;
        return writeAccount(app().IBDatabase1, c, -1, true, ShareStep::None, {10, 2006, QStringLiteral("Ноябрь 2006")});
    }
    // Adds a resident to account a. Only the surname is required; the "returning" clause is there
    // because scalar() opens the statement and expects a result, which is dropped here.
    void resident(int a, const QString &f, const QString &i = QString(), const QString &o = QString())
    {
        scalar("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_TIPPROG_ID) "
               "values (?, ?, ?, ?, 0) returning GILEC_NPP",
               {a, f, i, o});
    }
    // Puts the bytes in the shared directory as they are, with no text conversion, and returns the
    // full path. The file closes when f goes out of scope, so the content is complete before a
    // caller reads it. An earlier file of the same name is overwritten.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(m_dir.path()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

private slots:
    // Runs once before all tests; the tests that call windows::instanceAs by name depend on this
    // registration.
    void initTestCase() { registerWindows(); }
    // Qt Test calls this before every test and before every data row, so each row of nameSearch
    // also starts without the previous row's residents.
    void init()
    {
        // Both connections are closed first, because the assignment to m_set destroys the previous
        // database set they were opened on.
        app().IBDatabase1.close();
        app().IBDatabaseNach.close();
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        testsupport::openAppOn(*m_set);
        app().DbFolder = m_dir.path();
        m_house = int(scalar("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP").toInt());
    }

    void fileRoundTrip()
    {
        // The second column has false as its last member, so it must be left out of the text:
        // three columns go in, two lines come out, and two columns are read back.
        QList<ListColumn> cols{{"LS_NOMLS", "Номер л/с", "LS_NOMLS"},
                               {"LS_OP", "Общая площадь", "cxOP", false},
                               {"STREET_NAME", "Улица", "STREET"}};
        const QByteArray bytes = columnOrderText(cols);
        QCOMPARE(bytes, cp::toCp1251(QStringLiteral("LS_NOMLS;Номер л/с;LS_NOMLS\r\nSTREET_NAME;Улица;STREET\r\n")));
        QString error;
        const QList<ListColumn> back = parseColumnOrder(bytes, &error);
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[1].caption, QStringLiteral("Улица"));
        QCOMPARE(back[1].id, QStringLiteral("STREET"));
        // With no column left to write, the result is empty. The window test below relies on the
        // same case when every grid column is hidden.
        QVERIFY(columnOrderText({{"A", "a", "A", false}}).isEmpty());
    }

    void badFilesAreRefusedWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("line");
        QTest::newRow("repeated") << QByteArray("LS_NPP;a;X\r\nLS_OP;b;Y\r\nLS_GP;c;x\r\n") << QStringLiteral("Строка 3");
        QTest::newRow("invalid") << QByteArray("LS_NPP;a;X\r\nLS_OP;b;1Y\r\n") << QStringLiteral("Строка 2");
        QTest::newRow("no identifier") << QByteArray("LS_NPP\r\n") << QStringLiteral("Строка 1");
    }
    // One bad line discards the whole list, including good lines before it: the "repeated" row has
    // two valid lines and still gives nothing. The message must begin with the number of the
    // offending line.
    void badFilesAreRefusedWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, line);
        QString error;
        QVERIFY(parseColumnOrder(bytes, &error).isEmpty());
        QVERIFY2(error.startsWith(line), qPrintable(error));
    }

    // The account's columns of both lists come from the declaration's
    // "report" notes: the key first, a book's key by its name (the query
    // joins the book), the house's key by the house's columns; every column
    // a list offers is a column of its query.
    void columnsFollowTheDeclarationAndTheQueryHoldsThem()
    {
        const QList<ListColumn> accountsList = accountReportColumns();
        const QList<ListColumn> residentsList = residentReportColumns();
        QCOMPARE(accountsList.first().field, QStringLiteral("LS_NPP"));
        QStringList fields;
        for (const ListColumn &c : accountsList)
            fields << c.field;
        QVERIFY(fields.contains(QStringLiteral("ZONA_NAME")));
        QVERIFY(!fields.contains(QStringLiteral("LS_ZONA_ID")));
        // The house's columns stand together, between the telephone and the flat.
        const qsizetype street = fields.indexOf(QStringLiteral("STREET_NAME"));
        QCOMPARE(fields.mid(street - 1, 3),
                 (QStringList{"LS_TELEFON", "STREET_NAME", "ADRES_DOM_CIFRA"}));
        // Checks the other end of the house's group. If ADRES_STROEN_BUKVA were missing, indexOf
        // would give -1 and the test would look at position 0, which is LS_NPP, so it would still
        // fail.
        QCOMPARE(fields.at(fields.indexOf(QStringLiteral("ADRES_STROEN_BUKVA")) + 1), QStringLiteral("LS_KW_CIFRA"));
        // The residents' list leaves out the columns of the accounts' list
        // only (the order and the contract), then has the resident's.
        QStringList shared = fields;
        for (const accountfields::Field *f : accountfields::inOrder(accountfields::all(), accountfields::Catalogue::Report))
            if (f->reportAccountsOnly)
                shared.removeOne(f->name());
        // Shows that the loop really removed something; without it, the comparison below could
        // pass with no accounts-only column at all.
        QVERIFY(!shared.contains(QStringLiteral("LS_ORDER")) && fields.contains(QStringLiteral("LS_ORDER")));
        QStringList residentFields;
        for (const ListColumn &c : residentsList)
            residentFields << c.field;
        // The shared columns must match in order as well as in content, and the resident's surname
        // must come directly after them.
        QCOMPARE(residentFields.mid(0, shared.size()), shared);
        QCOMPARE(residentFields.at(shared.size()), QStringLiteral("GILEC_NAMEF"));
        // Each list's query holds every column the list offers.
        for (const auto &[sql, columns] : {std::pair{accountReportSql(), accountsList},
                                           std::pair{residentReportSql(), residentsList}}) {
            // No account exists in this test, so the names are taken from the query's column
            // descriptions and not from rows.
            fb::Query q(&app().IBDatabase1);
            q.setSql(sql);
            q.open();
            QStringList names;
            for (const fb::Column &c : q.columns())
                names << c.name;
            q.transaction()->commit();
            for (const ListColumn &c : columns)
                QVERIFY2(names.contains(c.field), qPrintable(c.field));
        }
        // The index found in fields is valid for accountsList because fields was filled from it
        // one by one, in the same order.
        QCOMPARE(accountsList.at(fields.indexOf(QStringLiteral("TIPZU_NAME"))).caption,
                 QStringLiteral("Тип запорного устройства"));
    }

    // The steps build on each other: the full column set is saved first, then cut to three, and
    // those three must survive a bad file and reach the workbook. Hiding all columns comes last
    // because the earlier steps need them visible.
    void windowSavesLoadsAndExports()
    {
        const int a = account(QStringLiteral("77"));
        account(QStringLiteral("78"));
        resident(a, QStringLiteral("Иванов"));
        auto *w = windows::instanceAs<ListReportWindow>(QStringLiteral("AFindLS"));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Список л.с."));
        QCOMPARE(w->model->columnCount(), accountReportColumns().size());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The accounts' list has one row per account; the resident added to account 77 does not
        // add another.
        QCOMPARE(w->model->rowCount(), 2);

        // Save the order as it stands and read it back.
        {
            filechoice::Script files;
            const QString path = QDir(m_dir.path()).filePath(QStringLiteral("order.stl"));
            files.answer(path);
            w->saveColumns();
            QVERIFY(files.requests().first().fileName.contains(QStringLiteral("otchet_")));
            QVERIFY(files.requests().first().fileName.endsWith(QStringLiteral("_0.stl")));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QString error;
            const QList<ListColumn> back = parseColumnOrder(f.readAll(), &error);
            // A saved file leaves out hidden columns, so equal sizes also show that the window
            // starts with every offered column visible.
            QCOMPARE(back.size(), accountReportColumns().size());
            QCOMPARE(back.first().field, QStringLiteral("LS_NPP"));
        }
        // Three lines leave three columns, in the file's order.
        const QString three = write(QStringLiteral("three.stl"),
                                    cp::toCp1251(QStringLiteral("LS_NOMLS;Номер;N\r\nLS_KW_CIFRA;Кв;KW\r\nNO_SUCH;Пусто;E\r\n")));
        // NO_SUCH is not a field of the query, yet the line is accepted: the column keeps its
        // caption and its cells stay empty.
        QVERIFY(w->loadColumnsFrom(three));
        QCOMPARE(w->visibleColumns().size(), 3);
        QCOMPARE(w->model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Кв"));
        QCOMPARE(w->model->data(w->model->index(0, 2)).toString(), QString()); // missing field: empty column
        // A broken file keeps the grid's columns.
        {
            msg::Script answers;
            answers.answer(msg::Button::Ok);
            // Both lines use the identifier X, so the file is refused with a single message.
            QVERIFY(!w->loadColumnsFrom(write(QStringLiteral("bad.stl"), "A;a;X\r\nB;b;X\r\n")));
            QCOMPARE(answers.shown().size(), 1);
            QCOMPARE(w->visibleColumns().size(), 3);
        }
        // The workbook holds what the grid shows.
        {
            msg::Script answers;
            // Answering No declines the offer to open the finished workbook in Excel.
            answers.answer(msg::Button::No);
            w->exportWorkbook();
            QCOMPARE(answers.shown().size(), 1);
            const QString text = answers.texts().first();
            QVERIFY(text.startsWith(QStringLiteral("Создан файл ")));
            QVERIFY(text.endsWith(QStringLiteral(" Открыть в excel?")));
            // Cuts the path out of the message: the text before it is 12 characters long and the
            // question after it 17, both counting their spaces. A message of 60 characters
            // therefore holds a path of 31.
            const QString path = text.mid(12, text.size() - 12 - 17);
            QVERIFY2(path.contains(QStringLiteral("spisok_")) && QFile::exists(path), qPrintable(path));
            QProcess py;
            // The script prints each row with "|" between cells. Column letters become numbers (A
            // is 1, C is 3, AA is 27) so that cells absent from the sheet are filled in as empty
            // ones, and a trailing ".0" is dropped so that 3.0 reads as 3.
            py.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      // The workbook's first sheet read with the standard library only.
                      QStringLiteral("import zipfile,sys,re,xml.etree.ElementTree as E\n"
                                     "z=zipfile.ZipFile(sys.argv[1]);n='{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'\n"
                                     "ss=[''.join(t.text or '' for t in si.iter(n+'t')) for si in E.fromstring(z.read('xl/sharedStrings.xml')).iter(n+'si')] if 'xl/sharedStrings.xml' in z.namelist() else []\n"
                                     "for row in E.fromstring(z.read('xl/worksheets/sheet1.xml')).iter(n+'row'):\n"
                                     " out=[]\n"
                                     " for c in row.iter(n+'c'):\n"
                                     "  col=0\n"
                                     "  for ch in re.match('[A-Z]+',c.get('r')).group(0): col=col*26+ord(ch)-64\n"
                                     "  while len(out)<col-1: out.append('')\n"
                                     "  v=c.find(n+'v'); t=c.find(n+'is')\n"
                                     "  val=ss[int(v.text)] if c.get('t')=='s' else (''.join(x.text or '' for x in t.iter(n+'t')) if t is not None else (v.text if v is not None else ''))\n"
                                     "  if val.endswith('.0'): val=val[:-2]\n"
                                     "  out.append(val)\n"
                                     " print('|'.join(out))\n"),
                      path});
            QVERIFY(py.waitForFinished(testsupport::waitGuardMs));
            QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
            const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // One heading line and two accounts.
            QCOMPARE(lines.size(), 3);
            QCOMPARE(lines[0], QStringLiteral("Номер|Кв|Пусто"));
            // Only the first two cells are compared, since an empty last cell may be absent from
            // the sheet and is then not printed. The expected text comes from the model, so the
            // test does not depend on which account is listed first.
            QCOMPARE(lines[1].section(QLatin1Char('|'), 0, 1), w->model->data(w->model->index(0, 0)).toString() +
                                                                    QLatin1Char('|') +
                                                                    w->model->data(w->model->index(0, 1)).toString());
        }
        // With every column hidden nothing is written.
        for (int c = 0; c < w->model->columnCount(); ++c)
            w->grid->setColumnHidden(c, true);
        {
            filechoice::Script files;
            const QString path = QDir(m_dir.path()).filePath(QStringLiteral("none.stl"));
            files.answer(path);
            w->saveColumns();
            QVERIFY(!QFile::exists(path));
        }
        w->close();
    }

    void residentListHasEveryResidentAndEmptyAccounts()
    {
        const int a = account(QStringLiteral("77"));
        account(QStringLiteral("78"));
        resident(a, QStringLiteral("Иванов"));
        resident(a, QStringLiteral("Петров"));
        auto *w = windows::instanceAs<ListReportWindow>(QStringLiteral("AFindGilec"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Список жильцов"));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Account 77 gives one row for each of its two residents, and account 78, which has none,
        // still gives one: 2 + 1 = 3.
        QCOMPARE(w->model->rowCount(), 3);
        w->close();
    }

    void nameSearch_data()
    {
        QTest::addColumn<QString>("f");
        QTest::addColumn<QString>("i");
        QTest::addColumn<bool>("any");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QStringList>("found");
        // Without "exact", part of a surname is enough and case is ignored. Сидоров Иван is not
        // expected, because "иван" is looked for in the surname only.
        QTest::newRow("like") << "иван" << "" << false << false << QStringList{"Иванов", "Иванова"};
        QTest::newRow("exact") << "иванов" << "" << false << true << QStringList{"Иванов"};
        QTest::newRow("apostrophe") << "О'Нил" << "" << false << true << QStringList{"О'Нил"};
        // The percent sign must be taken literally; as a wildcard it would also find "105ый". In
        // the next row an underscore read as a wildcard would also find "AXB".
        QTest::newRow("percent literal") << "10%" << "" << false << false << QStringList{"10%ый"};
        QTest::newRow("underscore literal") << "a_" << "" << false << false << QStringList{"A_B"};
        QTest::newRow("all words") << "иван" << "петр" << false << false << QStringList{"Иванов"};
        // With "any", one matching part is enough: Сидоров is found by surname and Иванова by her
        // first name. The row before needs both parts to match, which leaves only Иванов Петр.
        QTest::newRow("any word") << "сидор" << "мария" << true << false << QStringList{"Иванова", "Сидоров"};
    }
    void nameSearch()
    {
        QFETCH(QString, f);
        QFETCH(QString, i);
        QFETCH(bool, any);
        QFETCH(bool, exact);
        QFETCH(QStringList, found);
        const int a = account(QStringLiteral("77"));
        resident(a, QStringLiteral("Иванов"), QStringLiteral("Петр"));
        resident(a, QStringLiteral("Иванова"), QStringLiteral("Мария"));
        resident(a, QStringLiteral("Сидоров"), QStringLiteral("Иван"));
        resident(a, QStringLiteral("О'Нил"));
        resident(a, QStringLiteral("10%ый"));
        resident(a, QStringLiteral("105ый"));
        resident(a, QStringLiteral("A_B"));
        resident(a, QStringLiteral("AXB"));
        const QStringList lines = searchResidents(app().IBDatabase1, f, i, QString(), any, exact);
        QStringList surnames;
        // The search returns lines of text, so surnames are recognised by a space on both sides.
        // This keeps "Иванов" from matching inside "Иванова". Each line counts for one surname at
        // most, and a resident listed twice would make the lists differ.
        for (const QString &l : lines)
            for (const QString &s : QStringList{"Иванова", "Иванов", "Сидоров", "О'Нил", "10%ый", "105ый", "A_B", "AXB"})
                if (l.contains(QLatin1Char(' ') + s + QLatin1Char(' '))) {
                    surnames << s;
                    break;
                }
        // Both lists are sorted, so the order of the search results is not part of the test.
        surnames.sort();
        found.sort();
        QCOMPARE(surnames, found);
    }

    void searchWindow()
    {
        // The account has no residents, so the second search below cannot find anyone.
        account(QStringLiteral("77"));
        auto *w = windows::instanceAs<NameSearchWindow>(QStringLiteral("ASearchFIO"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Поиск жильцов по ФИО"));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        {
            // With all fields empty the window asks for input; comparing the whole list of texts
            // also proves that only one message appeared.
            msg::Script answers;
            answers.answer(msg::Button::Ok);
            w->search();
            QCOMPARE(answers.texts(), QStringList{QStringLiteral("Введите фамилию, имя или отчество.")});
        }
        w->surnameEdit->setText(QStringLiteral("Никого"));
        w->search();
        // The entire content of the results field is compared, so the wording must agree with the
        // window's text letter for letter.
        QCOMPARE(w->results->toPlainText(),
                 QStringLiteral("К сожелению ничего небыло найдено, попробуйте изменить параметры поиска.."));
        w->close();
    }
};

// Supplies main() and the application object the windows need. The moc file is included after it
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same file,
// after the class.
QTEST_MAIN(TestListReports)
#include "tst_listreports.moc"
