// The new chessboard grid: a column per charged code that has a service,
// numbered QNT000001…, cells of the account's own slice, one row per account
// and period of the range, the user's list under a selection, the window
// rebuilt on every run and its export read back.
#include "statformsfixture.h"

#include "platform/messages.h"
#include "platform/office.h"
#include "reports/chessboardgrid.h"
#include "shell/windowregistry.h"

#include <QHeaderView>
#include <QTableView>
#include <QComboBox>

using namespace fixture;
using namespace statformsfixture;

namespace {

void service(int code, const QString &name)
{
    // The key is static and grows with each call, also from one test to the next. Two services can
    // therefore share a code and still have different keys, as the two rows of code 102 do.
    static int key = 500;
    run(QStringLiteral("insert into S_USLUGS (USLUGS_ID, USLUGS_ID_GCJS, USLUGS_NAME) values (?, ?, ?)"), {++key, code, name});
}

// Writes to the charges database, where an account has a row for each period. Calling this again
// with the same npp and another month adds a period, not a second account. Months count from 0, so
// 10 is November.
void accountIn(int npp, const QString &number, int month0, int year)
{
    run(QStringLiteral("insert into T_LS (LS_NPP, LS_NOMLS, LS_SETTINGS_MONTH, LS_SETTINGS_YEAR) values (?, ?, ?, ?)"),
        {npp, number, month0, year}, &chargesDb());
}

// A plain charge leaves share, certificate and rate at 0. A non-zero value in one of them marks a
// row that the grid's cells must leave out.
void charge(int npp, int month0, int year, int code, const char *sum, int share = 0, int certificate = 0, int rate = 0)
{
    run(QStringLiteral("insert into T_KOPLATE (KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR, "
                       "KOPLATE_USLUGS_ID_GCJS, KOPLATE_NACHFULL, KOPLATE_DOLI_ID, KOPLATE_SPRAVKI_ID, KOPLATE_STAVKIPER_ID) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?)"),
        {npp, month0, year, code, *Decimal::parse(QString::fromLatin1(sum)), share, certificate, rate}, &chargesDb());
}

// Each row as "account|cell|cell…" with empty cells blank.
QStringList rowsOf(const reports::ChessboardQuery &q)
{
    fb::Query r(&chargesDb());
    r.setSql(q.sql);
    // Parameters are bound by position from 0, in the order in which the query lists them.
    for (int i = 0; i < q.params.size(); ++i)
        r.setParam(i, q.params[i]);
    r.open();
    QStringList out;
    for (; !r.eof(); r.next()) {
        QStringList cells{r.field(QStringLiteral("ls_nomls")).toString()};
        for (const auto &c : q.columns) {
            // Cells are fetched by the generated field name, so a column that is listed but not
            // selected by the SQL would show here.
            const fb::Value v = r.field(c.field);
            // Null means no charge and becomes a blank, which keeps it apart from a charge of
            // 0.00. Other sums are brought to two decimals so that they compare as text.
            cells << (v.isNull() ? QString() : v.toDecimal().rescaled(2).toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    // The transaction is ended only after the last row has been read.
    r.transaction()->commit();
    return out;
}

} // namespace

class TestChessboardGrid : public QObject {
    Q_OBJECT
    Base f;

private slots:
    void init()
    {
        f.start();
        service(101, QStringLiteral("Отопление"));
        service(102, QStringLiteral("Вода"));
        service(102, QStringLiteral("Вода второй строкой"));
        service(103, QStringLiteral("Газ"));
        // November 2010 to February 2011 for account 1, February for account 2.
        for (const auto &[m, y] : {std::pair{10, 2010}, std::pair{11, 2010}, std::pair{0, 2011}, std::pair{1, 2011}})
            accountIn(1, QStringLiteral("10"), m, y);
        accountIn(2, QStringLiteral("9"), 1, 2011);
        // Account 2 also exists in March 2011, a month after the range most tests use, so its row
        // for that month must not appear.
        accountIn(2, QStringLiteral("9"), 2, 2011);
        charge(1, 10, 2010, 101, "100.00");
        charge(1, 10, 2010, 101, "50.00", 5);    // a share's row
        charge(1, 10, 2010, 101, "7.00", 0, 3);  // a certificate's row
        charge(1, 11, 2010, 103, "20.25");
        charge(1, 11, 2010, 999, "1.00");        // no service: no column
        charge(2, 1, 2011, 101, "7.50");
        charge(2, 1, 2011, 101, "0.50", 0, 0, 4); // a rate recalculation's row
        charge(2, 2, 2011, 102, "3.00");           // after the range
    }
    void cleanup() { f.stop(); }

    void columnsAndOwnSliceCells()
    {
        // A period is passed as year * 12 + month from 0. The range runs from 24130 (November
        // 2010) to 24133 (February 2011), both ends included: four periods.
        const auto q = reports::chessboardQuery(mainDb(), chargesDb(), 2010 * 12 + 10, 2011 * 12 + 1, -1);
        // Codes 101 and 103 get columns. Code 102 is charged only in March, after the range, and
        // 999 has no service.
        QCOMPARE(q.columns.size(), 2);
        QCOMPARE(q.columns[0].field, QStringLiteral("QNT000001"));
        QCOMPARE(q.columns[0].caption, QStringLiteral("Отопление"));
        QCOMPARE(q.columns[1].field, QStringLiteral("QNT000002"));
        QCOMPARE(q.columns[1].caption, QStringLiteral("Газ"));
        // The first cell is 100.00 and not 157.00, as the share's 50 and the certificate's 7 stay
        // out; likewise 7.50 and not 8.00 for account 9. Account 10 keeps its rows for January and
        // February although nothing was charged then.
        QCOMPARE(rowsOf(q), (QStringList{"10|100.00|", "10||20.25", "10||", "10||", "9|7.50|"}));
    }

    void singlePeriodAndEmptyRange()
    {
        // Equal bounds give one period, not an empty range. Only code 101 is charged in February,
        // so the gas column is gone as well.
        const auto one = reports::chessboardQuery(mainDb(), chargesDb(), 2011 * 12 + 1, 2011 * 12 + 1, -1);
        QCOMPARE(rowsOf(one), (QStringList{"10|", "9|7.50"}));
        // No account has a row in 2012. The query must still be valid SQL with no charge columns,
        // since rowsOf() runs it.
        const auto none = reports::chessboardQuery(mainDb(), chargesDb(), 2012 * 12, 2012 * 12 + 3, -1);
        QVERIFY(none.columns.isEmpty());
        QVERIFY(rowsOf(none).isEmpty());
    }

    // Under a selection only the user's listed accounts, and the codes they have.
    void selectionNarrowsToTheList()
    {
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (1, 2)"),
            {}, &chargesDb());
        // The list of another user. If it counted, account 1 would bring back its rows and the gas
        // column.
        run(QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (7, 1)"),
            {}, &chargesDb());
        const auto q = reports::chessboardQuery(mainDb(), chargesDb(), 2010 * 12 + 10, 2011 * 12 + 1, 1);
        QCOMPARE(q.columns.size(), 1);
        QCOMPARE(rowsOf(q), QStringList{"9|7.50"});
    }

    // The command twice: the second run's columns only; the footer sums and
    // the exported workbook equal the grid.
    void windowRebuiltAndExported()
    {
        addPeriod(10, 2010, QStringLiteral("Ноябрь 2010"));
        addPeriod(11, 2010, QStringLiteral("Декабрь 2010"));
        addPeriod(0, 2011, QStringLiteral("Январь 2011"));
        addPeriod(1, 2011, QStringLiteral("Февраль 2011"));
        // Sets the handlers, then runs the command; from and to are positions in the period
        // combos, in the order of the addPeriod() calls. Captures are by value, so the inner
        // handler does not depend on variables of the outer one, which may have returned by then.
        auto answer = [](int from, int to, std::function<void(selections::ChargesGridWindow *)> check) {
            onNextModal([=](QWidget *w) {
                auto *d = qobject_cast<selections::ReportDialog *>(w);
                QVERIFY(d);
                d->fromCombo->setCurrentIndex(from);
                d->toCombo->setCurrentIndex(to);
                onNextModal([=](QWidget *g) {
                    auto *grid = qobject_cast<selections::ChargesGridWindow *>(g);
                    QVERIFY(grid);
                    check(grid);
                });
                d->ok();
            });
            reports::runNewChessboard();
        };
        auto visibleTitles = [](selections::ChargesGridWindow *g) {
            QStringList out;
            QHeaderView *h = g->grid->horizontalHeader();
            for (int v = 0; v < h->count(); ++v) {
                // Titles are taken in the order seen on screen: the visual position is mapped to
                // the model's column, and hidden columns are skipped.
                const int c = h->logicalIndex(v);
                if (!g->grid->isColumnHidden(c))
                    out << g->grid->model()->headerData(c, Qt::Horizontal).toString();
            }
            return out;
        };
        QStringList first, second;
        QString exported;
        // The check runs while the grid window is open. What is needed later is copied into first
        // and exported, as the window pointer is not to be used after the command ends.
        answer(0, 3, [&](selections::ChargesGridWindow *g) {
            first = visibleTitles(g);
            QCOMPARE(g->windowTitle(), QStringLiteral("Универсальная шахматка (новая)"));
            // The footer adds up the column over the rows shown: 100.00 + 7.50 = 107.50, printed
            // with four decimals and a comma.
            QCOMPARE(g->footerText(QStringLiteral("QNT000001")), QStringLiteral("107,5000"));
            office::Recorder rec;
            msg::Script script;
            // The answer is queued before the export starts, so that a question put during it
            // finds its reply ready.
            script.answer(msg::Button::No);
            exported = g->exportToWorkbook();
        });
        QCOMPARE(first, (QStringList{"Лицевой счет", "Отопление", "Газ"}));
        QCOMPARE(app().reportVars.value(QStringLiteral("period")).toString(),
                 QStringLiteral("с Ноябрь 2010 по Февраль 2011"));
        QCOMPARE(app().reportVars.value(QStringLiteral("otbor")).toString(), QString());
        const QJsonObject cells = readBack(exported).value(QStringLiteral("cells")).toObject();
        auto cell = [&](int r, int c) {
            return cells.value(QStringLiteral("1:%1:%2").arg(r).arg(c)).toArray().at(0).toVariant().toString();
        };
        QCOMPARE(cell(1, 1), QStringLiteral("Лицевой счет"));
        QCOMPARE(cell(1, 2), QStringLiteral("Отопление"));
        QCOMPARE(cell(2, 1), QStringLiteral("10"));
        QCOMPARE(cell(2, 2).toDouble(), 100.0);
        // Titles take sheet row 1, so grid row n stands in sheet row n + 1. December of account 10
        // is the second grid row, hence row 3, with gas in column 3; account 9 is the fifth, hence
        // row 6.
        QCOMPARE(cell(3, 3).toDouble(), 20.25);
        QCOMPARE(cell(6, 2).toDouble(), 7.5);

        // January and February 2011 have charges under code 101 only. A gas column left over from
        // the first run would show up in this list.
        answer(2, 3, [&](selections::ChargesGridWindow *g) { second = visibleTitles(g); });
        QCOMPARE(second, (QStringList{"Лицевой счет", "Отопление"}));
    }
};

int main(int argc, char **argv)
{
    // Needed before any test runs, as the last one opens dialogs and a grid window.
    QApplication qa(argc, argv);
    TestChessboardGrid tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_chessboardgrid.moc"
