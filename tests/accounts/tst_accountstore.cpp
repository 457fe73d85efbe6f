// The account record against real databases: the write and its refusals,
// the new account's services, the share step, head counts and the archive,
// the consistency check, the delete over both databases, the list texts and
// the calculation of one account with recording procedures.
#include "dbtest.h"
#include "accounts/accountrecord.h"
#include "accounts/accountstore.h"
#include "accounts/moneytables.h"
#include "billing/accountcalculation.h"
#include "platform/accountfields.h"
#include "platform/fbdb.h"
#include "platform/schema.h"
#include "testsupport.h"

#include <QtTest>

using namespace accounts;

namespace {
// Dereferences the parse result without a check, so it takes only text known to be a valid
// decimal, such as the literals "60" or "16.6667" below.
Decimal dec(const char *t) { return *Decimal::parse(QString::fromLatin1(t)); }
// The open period of the tests. Months count from zero: 10 goes with November 2006, so rows
// written with month 9 of 2006 belong to October, a period already closed as far as the delete
// tests are concerned.
const Period kPeriod{10, 2006, QStringLiteral("Ноябрь 2006")};
} // namespace

// Each test works on its own pair of temporary databases, main and charges, which init() builds
// and cleanup() throws away, so counts over whole tables can be exact. Tests arrange rows with the
// private helpers, which commit at once, call the account functions, and then read the tables back
// rather than trusting return values alone. Qt Test runs the private slots as tests, except
// init(), cleanup() and the _data() slots that feed the test of the same name.
class TestAccountStore : public QObject {
    Q_OBJECT
    testsupport::TempDatabaseSet *m_set = nullptr;
    // Connection to the main database, with accounts, residents, shares and services. It is open
    // for the whole of a test and must be deleted before m_set.
    fb::Database *m_main = nullptr;
    // Connection to the charges database, with amounts due and penalties by period. A delete or a
    // calculation gets it together with m_main and has to keep the two in step.
    fb::Database *m_nach = nullptr;
    // Key of the one house init() inserts. card() puts each account in it, and the calculation
    // tests pass it as the house argument.
    int m_house = 0;

    // Binds the parameters by position and commits straight away. Without the commit, the
    // functions under test, which may use other transactions or another connection, would not see
    // the arranged rows.
    void exec(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(&db);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.exec();
        q.transaction()->commit();
    }
    // Returns the first field of the first row. It also serves for "insert ... returning", which
    // is why it commits like exec() does: the new row must outlive the call.
    fb::Value scalar(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(&db);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        // A query without rows gives an empty Value. The field is read before the commit, while
        // the query's transaction is still alive.
        const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
        q.transaction()->commit();
        return v;
    }
    // Reads any single integer, not just a count(*): tests use it for one column of a table's only
    // row and for the key an insert returns.
    int count(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
    {
        return int(scalar(db, sql, params).toInt());
    }
    // Gives one string for each row, its fields joined by '|' and NULL shown as empty text. A NULL
    // in the last column therefore leaves a trailing '|', as in "6|".
    QStringList dump(fb::Database &db, const QString &sql, const QList<fb::Value> &params = {})
    {
        return testsupport::dump(sql, params, &db);
    }
    // Starts from the defaults for a new account, which depend on the main database, and sets only
    // the house and the number. Left out, the number is empty, and empty numbers may repeat, so
    // cards that are never written need not invent one.
    Card card(const QString &number = {})
    {
        Card c = newAccountCard(*m_main);
        c[QStringLiteral("LS_ADRES_ID")] = m_house;
        c[QStringLiteral("LS_NOMLS")] = number;
        return c;
    }
    // Inserts a resident directly and returns the generated key. A share of -1 means the resident
    // belongs to no share, 0 that the share is still to be chosen, and another value is a T_DOLI
    // key. No recount is called here; tests that look at head counts call it themselves.
    int resident(int account, int type, int share = -1, int archived = 0)
    {
        return int(scalar(*m_main,
                          QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_TIPPROG_ID, GILEC_DOLI_ID, GILEC_ARHIVE) "
                                         "values (?, ?, ?, ?) returning GILEC_NPP"),
                          {account, type, share, archived})
                       .toInt());
    }
    // Adds an empty share to the account and returns its key, to be passed to resident() or stored
    // in a T_LGOTUDOLI row.
    int share(int account)
    {
        return int(scalar(*m_main, QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID) values (?) returning DOLI_NPP"),
                          {account})
                       .toInt());
    }

private slots:
    // Runs before each test and also before each data row of a data-driven test, so no row sees
    // what another wrote. If the temporary set is not valid, QVERIFY returns early and both
    // connection pointers stay null, which cleanup() can delete without harm.
    void init()
    {
        m_set = new testsupport::TempDatabaseSet;
        QVERIFY(m_set->isValid());
        m_main = new fb::Database(m_set->mainPath());
        m_nach = new fb::Database(m_set->chargesPath());
        // The character set is a connection parameter, so it has to be set before open(). The
        // tests compare Cyrillic text from the server with UTF-8 literals in this source.
        m_main->setParams({QStringLiteral("lc_ctype=UTF8")});
        m_nach->setParams({QStringLiteral("lc_ctype=UTF8")});
        m_main->open();
        m_nach->open();
        m_house = int(scalar(*m_main, QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP"))
                          .toInt());
        // Two services with different second values, 3 and 0, so that a test can tell which row a
        // new account's service was copied from. Each new account gets both; that is where the
        // expected 2 services for one account and 4 for two come from.
        exec(*m_main, QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_VIDNACH_ID) values (11, 3)"));
        exec(*m_main, QStringLiteral("insert into S_USLUG (USLUG_NPP, USLUG_VIDNACH_ID) values (12, 0)"));
        // The defaults for new accounts: 7 and 8 must match the keys of the two book rows inserted
        // next, and they come back as LS_GCJS_ID and LS_TIPGILFOND_ID of a fresh account.
        exec(*m_main, QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_GCJS_ID, ASSIST_TIPGILFOND_ID) values (1, 7, 8)"));
        // The books' rows the managing organisation names for new accounts.
        exec(*m_main, QStringLiteral("insert into S_GCJS (GCJS_NPP, GCJS_NAME) values (7, 'Северный')"));
        exec(*m_main, QStringLiteral("insert into S_TIPGILFOND (TIPGILFOND_NPP, TIPGILFOND_NAME) values (8, 'муниципальный')"));
    }
    void cleanup()
    {
        // Both connections go before the set that holds their database files; the other way round
        // the files would be removed under open connections.
        delete m_main;
        delete m_nach;
        delete m_set;
        // The pointers are reset so that, should the next init() stop early, the cleanup after it
        // deletes null and not the same objects again.
        m_main = m_nach = nullptr;
        m_set = nullptr;
    }

    // Compares the declared column list with the server's own catalogue: the inputs of the insert
    // and update procedures and the fields of T_LS. Order counts as much as names, because values
    // handed over by position would land in a neighbouring column after a shift without any error.
    void columnsAndProcedureInputsShareOneOrder()
    {
        auto names = [&](const QString &sql) {
            QStringList out;
            for (const QString &r : dump(*m_main, sql))
                out << r.trimmed();
            return out;
        };
        // The server's flags are derived, never written by the card; every
        // other declared column is.
        for (const AccountColumn &c : accountColumns())
            QCOMPARE(c.written, !c.name.startsWith(QLatin1String("LS_EST")));
        // The key LS_NPP is not a written column. The insert procedure therefore takes exactly the
        // written columns, while the update procedure is expected to take LS_NPP in front of them.
        QCOMPARE(writtenColumns().first(), QStringLiteral("LS_NOMLS"));
        // Parameter type 0 selects inputs in Firebird's catalogue; outputs have type 1 and would
        // otherwise be mixed into the comparison.
        QCOMPARE(names(QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters where "
                                      "rdb$procedure_name = 'T_LS_I' and rdb$parameter_type = 0 order by rdb$parameter_number")),
                 writtenColumns());
        QCOMPARE(names(QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters where "
                                      "rdb$procedure_name = 'T_LS_U' and rdb$parameter_type = 0 order by rdb$parameter_number")),
                 QStringList{"LS_NPP"} + writtenColumns());
        // The table is compared with the whole declaration, derived flags included, so this list
        // is longer than the one the procedures take.
        QStringList table{"LS_NPP"};
        for (const AccountColumn &c : accountColumns())
            table << c.name;
        QCOMPARE(names(QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where "
                                      "rdb$relation_name = 'T_LS' order by rdb$field_position")),
                 table);
        // Areas keep four places and money two.
        QCOMPARE(count(*m_main, QStringLiteral("select -f.rdb$field_scale from rdb$relation_fields rf join rdb$fields f "
                                               "on f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = 'T_LS' "
                                               "and rf.rdb$field_name = 'LS_KUHN'")), 4);
        // Firebird keeps a numeric's scale as a negative number, so two decimal places are stored
        // as -2 and the minus sign in the query turns that into 2.
        QCOMPARE(count(*m_main, QStringLiteral("select -f.rdb$field_scale from rdb$relation_fields rf join rdb$fields f "
                                               "on f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = 'T_LS' "
                                               "and rf.rdb$field_name = 'LS_SUMMPAI'")), 2);
    }

    // Follows a new account from the untouched defaults to the stored row, then to the services
    // that come with it, and finally writes it again to show that services are added for a new
    // account only once.
    void newAccountStoresOpenQuestionsAndGetsServices()
    {
        // Key -1 with the flag true means a new account, and the generated key is returned. The
        // second write further down passes that key with false, which updates the row.
        const int npp = writeAccount(*m_main, card(QStringLiteral("100")), -1, true, ShareStep::None, kPeriod);
        // Read left to right: three open questions stay -1, lift and gas are 1, LS_ZAS is 0, then
        // 7 and 8 from T_ASSIST, -1 for a choice not made, the period's name, and nothing for
        // LS_DATEPAI after the last bar.
        QCOMPARE(dump(*m_main, QStringLiteral("select LS_DRUGGIL, LS_RASCHETDOLI, LS_EXISTSUBSID, LS_LIFT, LS_GAZ, LS_ZAS, "
                                              "LS_GCJS_ID, LS_TIPGILFOND_ID, LS_TIPZU_ID, LS_SETTINGS_NAME, LS_DATEPAI from T_LS")),
                 QStringList{QStringLiteral("-1|-1|-1|1|1|0|7|8|-1|Ноябрь 2006|")});
        // The third column repeats the service's own USLUG_VIDNACH_ID, 3 for service 11 and 0 for
        // service 12, so the copy must take the value from the book and not a constant.
        QCOMPARE(dump(*m_main, QStringLiteral("select LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID "
                                              "from T_LS_USLUG order by LS_USLUG_USLUG_ID")),
                 (QStringList{QStringLiteral("%1|11|3").arg(npp), QStringLiteral("%1|12|0").arg(npp)}));
        // A second write of the same account adds no service twice.
        writeAccount(*m_main, card(QStringLiteral("100")), npp, false, ShareStep::None, kPeriod);
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LS_USLUG")), 2);
    }

    // Uniqueness is held twice: uniquenessRefusal() returns a message for the user, empty when
    // nothing is in the way, and the server refuses the write on its own. The second matters when
    // two users pass the first check at the same time.
    void takenNumberOrCodeIsRefused()
    {
        Card first = card(QStringLiteral("12"));
        first[QStringLiteral("LS_KODPAY")] = QStringLiteral("55-1");
        const int a = writeAccount(*m_main, first, -1, true, ShareStep::None, kPeriod);
        const QString taken = QStringLiteral("Уже есть лицевой счет с таким номером л.с. Измените номер л.с.");
        // The typed text is bound: a quote in it is just a character.
        QCOMPARE(uniquenessRefusal(*m_main, card(QStringLiteral("12")), -1, true), taken);
        QCOMPARE(uniquenessRefusal(*m_main, card(QStringLiteral("1'2")), -1, true), QString());
        QCOMPARE(uniquenessRefusal(*m_main, first, a, false), QString()); // under its own number
        // Number 13 is free, so only the payer code can clash here and the refusal has to be the
        // one about the code.
        Card code = card(QStringLiteral("13"));
        code[QStringLiteral("LS_KODPAY")] = QStringLiteral("55-1");
        QCOMPARE(uniquenessRefusal(*m_main, code, -1, true),
                 QStringLiteral("Уже есть лицевой счет с таким кодом плательщика. Измените номер кода плательщика."));
        // Empty numbers never collide.
        writeAccount(*m_main, card(), -1, true, ShareStep::None, kPeriod);
        QCOMPARE(uniquenessRefusal(*m_main, card(), -1, true), QString());
        // The server refuses a duplicate itself, and nothing of the write stays.
        try {
            writeAccount(*m_main, card(QStringLiteral("12")), -1, true, ShareStep::None, kPeriod);
            QFAIL("a taken number was written");
        } catch (const fb::Error &e) {
            QVERIFY2(e.message().contains(taken), qPrintable(e.message()));
        }
        // Two accounts remain, number 12 and the one without a number, with two services each. A
        // third account or a fifth service would mean that the refused write left something
        // behind.
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LS")), 2);
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LS_USLUG")), 4);
    }

    // Each row spoils a single field of a card that is otherwise good. The number has eleven
    // characters, the note 256 and the flat letters four. The hyphen in a payer code is no fault,
    // as "55-1" in the test above is accepted; the letter in "12a" is.
    void badInputIsRefusedWhole_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("letters in payer code") << "LS_KODPAY" << "12a";
        QTest::newRow("letters in telephone") << "LS_TELEFON" << "22-x";
        QTest::newRow("long number") << "LS_NOMLS" << "12345678901";
        QTest::newRow("long note") << "LS_MEMO" << QString(256, QChar('z'));
        QTest::newRow("long flat letters") << "LS_KW_BUKVA" << "абвг";
    }
    void badInputIsRefusedWhole()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        Card c = card(QStringLiteral("1"));
        c[column] = text;
        // The same input is tried at both levels: invalidInput() has to report it, and
        // writeAccount() has to throw even when a caller has not asked first.
        QVERIFY(!invalidInput(c).isEmpty());
        QVERIFY_THROWS_EXCEPTION(fb::Error, writeAccount(*m_main, c, -1, true, ShareStep::None, kPeriod));
        // The database is new for each data row, so zero in both tables proves that neither the
        // account nor its services were stored before the refusal.
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LS")), 0);
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LS_USLUG")), 0);
    }

    // Checks the values applyFieldRules() derives or limits in place on a card, without writing it
    // to the database. The same card is then reused for the case where the derivation must not
    // happen.
    void fieldRules()
    {
        Card c = card();
        // The account's share of the flat's total area follows its share of the living area: 60 *
        // 30 / 40 = 45, which is the LS_OP expected below.
        c[QStringLiteral("LS_OPS")] = dec("60");
        c[QStringLiteral("LS_GPS")] = dec("40");
        c[QStringLiteral("LS_GP")] = dec("30");
        c[QStringLiteral("LS_KPROG")] = 2;
        // Two upper limits: 5 absent people are cut to the 2 permanent ones, and the account's 3
        // rooms to the flat's 2.
        c[QStringLiteral("LS_KVVIB")] = 5;
        c[QStringLiteral("LS_KOMKV")] = 2;
        c[QStringLiteral("LS_KOMLS")] = 3;
        // Negative input becomes zero, for the whole number -4 as well as for the area -1.5.
        c[QStringLiteral("LS_RAD")] = -4;
        c[QStringLiteral("LS_KARRIDOR_PL")] = dec("-1.5");
        c[QStringLiteral("LS_BALKON")] = dec("2.5");
        applyFieldRules(c);
        QCOMPARE(c[QStringLiteral("LS_OP")].toDecimal(4), dec("45"));
        QCOMPARE(c[QStringLiteral("LS_KVVIB")].toInt(), 2);
        QCOMPARE(c[QStringLiteral("LS_KOMLS")].toInt(), 2);
        QCOMPARE(c[QStringLiteral("LS_RAD")].toInt(), 0);
        QCOMPARE(c[QStringLiteral("LS_KARRIDOR_PL")].toDecimal(4), dec("0"));
        QCOMPARE(c[QStringLiteral("LS_BALKON")].toDecimal(4), dec("2.5")); // the balcony keeps its own value
        // A zero living area of the flat leaves the account's total area alone.
        c[QStringLiteral("LS_GPS")] = dec("0");
        c[QStringLiteral("LS_OP")] = dec("33.3333");
        applyFieldRules(c);
        QCOMPARE(c[QStringLiteral("LS_OP")].toDecimal(4), dec("33.3333"));
        // The same proportion through the function itself, with a result that does not end: 50 *
        // 10 / 30 = 16.666..., rounded to four places as 16.6667.
        QCOMPARE(accountTotalArea(dec("50"), dec("10"), dec("30"), dec("0")), dec("16.6667"));
    }

    // Goes through both share steps of writeAccount(). DropShares deletes the shares and the
    // benefits spread over them and sets the residents to -1; ResetResidentShares then turns that
    // into 0. The step belongs to the write, so the caller passes it along instead of clearing the
    // tables in a separate call.
    void droppingSharesRemovesThemAtomically()
    {
        Card c = card(QStringLiteral("7"));
        c[QStringLiteral("LS_PRIVAT_ID")] = 4;
        const int a = writeAccount(*m_main, c, -1, true, ShareStep::None, kPeriod);
        const int s = share(a);
        QVERIFY(s >= 2); // key 1 is the slice outside all shares
        // The resident and the benefit row both point at the share, so dropping it has to deal
        // with each of them or leave a reference to a share that is gone.
        const int g = resident(a, 0, s);
        exec(*m_main, QStringLiteral("insert into T_LGOTUDOLI (LGOTUDOLI_NOMLS_ID, LGOTUDOLI_DOLA_ID, LGOTUDOLI_GILEC_ID) values (?, ?, ?)"),
             {a, s, g});
        c[QStringLiteral("LS_PRIVAT_ID")] = 1;
        writeAccount(*m_main, c, a, false, ShareStep::DropShares, kPeriod);
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_DOLI")), 0);
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LGOTUDOLI")), 0);
        // The account has a single resident, so this reads that resident's share directly: -1, no
        // share, and not the deleted key.
        QCOMPARE(count(*m_main, QStringLiteral("select GILEC_DOLI_ID from T_GILEC")), -1);
        // Back to a share contract: residents wait for their share (0).
        writeAccount(*m_main, c, a, false, ShareStep::ResetResidentShares, kPeriod);
        QCOMPARE(count(*m_main, QStringLiteral("select GILEC_DOLI_ID from T_GILEC")), 0);
    }

    // The certificate flag is a Latin C followed by a Cyrillic letter. On screen it looks the same
    // as the all-Cyrillic pair, yet the two do not compare equal, so the stored flag and the
    // filter text must use the same mixture or the filter finds nothing.
    void serverFlagsUseLatinC()
    {
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        exec(*m_main, QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (?)"), {a});
        share(a);
        // The account is written again once the certificate and the share exist, and the flags are
        // read after that write.
        writeAccount(*m_main, card(QStringLiteral("1")), a, false, ShareStep::None, kPeriod);
        const QString code = scalar(*m_main, QStringLiteral("select LS_ESTSPRPER from T_LS")).toString();
        QCOMPARE(code.size(), 2);
        // Comparing the character codes, 0x43 and 0x41F, shows which alphabet each letter comes
        // from; a comparison with a literal would hide a lookalike typed into the source.
        QCOMPARE(code.at(0).unicode(), ushort('C'));
        QCOMPARE(code.at(1), QChar(0x041F));
        QCOMPARE(scalar(*m_main, QStringLiteral("select LS_ESTDOLI from T_LS")).toString(), QStringLiteral("Д"));
        // The seven switches go by position with flagFilters(): index 5 is the certificate filter,
        // whose caption is checked at the end, and index 0 is the one for shares. Reordering the
        // filters changes what each switch means.
        QList<bool> onlyCertificates(7, false);
        onlyCertificates[5] = true;
        const QString sql = houseListSql(m_house, onlyCertificates);
        QVERIFY(sql.contains(QStringLiteral(" and (LS_ESTSPRPER= 'C") + QChar(0x041F) + QStringLiteral("') ")));
        // Running the text closes the circle: the filter finds the very account whose flag the
        // server set.
        QCOMPARE(dump(*m_main, sql).size(), 1);
        // The all-Cyrillic "СП" matches nothing.
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LS where LS_ESTSPRPER = 'СП'")), 0);
        QCOMPARE(flagFilters()[5].caption, QStringLiteral("Л.с. со справк. на перер."));
    }

    void listTexts()
    {
        // The list's query gives every column the list shows, and the
        // house's parts its chooser reads.
        {
            // No account exists yet at this point, so the check rests on the column names the
            // server reports for the opened query and not on any row. It fails if a column shown
            // in the list is missing from the query.
            fb::Query q(m_main);
            q.setSql(AccountListSql());
            q.open();
            QStringList names;
            for (const fb::Column &c : q.columns())
                names << c.name;
            q.transaction()->commit();
            for (const auto &column : accountListColumns())
                QVERIFY2(names.contains(column.first), qPrintable(column.first));
            for (const char *c : {"ADRES_DOM_CIFRA", "ADRES_STROEN_BUKVA", "STREET_NAME", "TIPSTREET_NAME"})
                QVERIFY2(names.contains(QLatin1String(c)), c);
        }
        // Only the first switch is on, which adds the single condition on LS_ESTDOLI. House 3 need
        // not exist, as these texts are compared and not run.
        QList<bool> shares(7, false);
        shares[0] = true;
        QVERIFY(houseListSql(3, shares).endsWith(
            QStringLiteral(" where  (LS_ADRES_ID= '3')  and (LS_ESTDOLI= 'Д')  ORDER BY  LS_KW_CIFRA, LS_KW_BUKVA ")));
        // The selection list is the current user's, not anybody's: the user
        // is bound, and another user's list adds nothing, not even a row of nulls.
        const selections::SqlPart sel = selectionListSql(m_house, 42, QList<bool>(7, false), false);
        QVERIFY(!sel.sql.contains(QStringLiteral("42")));
        // The user's key travels as the only parameter, so whoever runs the text must pass
        // sel.params with it, as the dump below does.
        QCOMPARE(sel.params, QList<fb::Value>{42});
        // With the last argument true neither the house nor the switches narrow the list, though
        // both are given: the result is the plain list with its order. With false, just below, the
        // switch's condition is there again.
        QCOMPARE(selectionListSql(3, 42, shares, true).sql,
                 AccountListSql() + QStringLiteral(" ORDER BY  LS_KW_CIFRA, LS_KW_BUKVA "));
        QVERIFY(selectionListSql(3, 42, shares, false).sql.contains(QStringLiteral(" and (LS_ESTDOLI= 'Д') ")));
        // Three selection rows are set up: user 42 with a real account, user 7 with another one,
        // and user 42 with account 99999, which does not exist. Only the first may come back; the
        // last would give a row of nulls if the accounts were joined loosely.
        const int mine = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        const int theirs = writeAccount(*m_main, card(QStringLiteral("2")), -1, true, ShareStep::None, kPeriod);
        exec(*m_main, QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (42, ?)"),
             {mine});
        exec(*m_main, QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (7, ?)"),
             {theirs});
        exec(*m_main, QStringLiteral("insert into T_OTBORLS_REPORT (OTBORLS_REPORT_USER_ID, OTBORLS_REPORT_NOMLS_ID) values (42, 99999)"));
        const QStringList rows = dump(*m_main, sel.sql, sel.params);
        QCOMPARE(rows.size(), 1);
        // The first field of the list is the account's key, so the text before the first bar
        // identifies the row.
        QCOMPARE(rows.first().section(QLatin1Char('|'), 0, 0), QString::number(mine));
        // The result is not looked at; the call shows that the server accepts the unfiltered house
        // text.
        dump(*m_main, houseListSql(3));
    }

    // A "list" note on a book's key shows the book's name: the list's query
    // joins the book from the declaration.
    void aListedLookupShowsItsBooksName()
    {
        // A small declaration of its own, so that the test does not depend on the real card. The
        // number and the zone carry a "list" note and LS_IZNOS_ID does not, which is what
        // separates the columns expected in the list from those only a report adds.
        const QList<accountfields::Field> declaration = accountfields::read(schema::parseColumnList(
            QStringLiteral("LS_NOMLS VARCHAR(10), -- card main 10 \"Номер л/с\"; list \"Л/С\"\n"
                           "LS_ZONA_ID INTEGER DEFAULT -1, -- card lookup 50 \"Тип зоны\"; list \"Зона\"\n"
                           "LS_IZNOS_ID INTEGER DEFAULT -1 -- card lookup 60 \"Износ\"")));
        // The key LS_NPP comes first without being declared. A plain column is listed under its
        // own name, while the key LS_ZONA_ID is replaced by the book's ZONA_NAME under the same
        // caption.
        QCOMPARE(accountListColumnsOf(declaration),
                 (QList<QPair<QString, QString>>{{QStringLiteral("LS_NPP"), QStringLiteral("Код")},
                                                 {QStringLiteral("LS_NOMLS"), QStringLiteral("Л/С")},
                                                 {QStringLiteral("ZONA_NAME"), QStringLiteral("Зона")}}));
        // The row gets ZONA_ID 7 but the account stores the generated ZONA_NPP, so the name is
        // found only if the join goes by ZONA_NPP.
        const int zone = count(*m_main, QStringLiteral("insert into S_ZONA (ZONA_ID, ZONA_NAME) values (7, 'центр') "
                                                       "returning ZONA_NPP"));
        Card c = card(QStringLiteral("5"));
        c[QStringLiteral("LS_ZONA_ID")] = zone;
        writeAccount(*m_main, c, -1, true, ShareStep::None, kPeriod);
        // An account without a zone must still be listed, with an empty name. An inner join to the
        // book would drop it, and the expected "6|" would be missing.
        writeAccount(*m_main, card(QStringLiteral("6")), -1, true, ShareStep::None, kPeriod);
        const AccountQuery query = accountListQueryOf(declaration);
        QCOMPARE(dump(*m_main, QStringLiteral("select LS_NOMLS, ZONA_NAME from (%1) order by LS_NOMLS").arg(query.sql())),
                 (QStringList{QStringLiteral("5|центр"), QStringLiteral("6|")}));
        // The book of a key the list does not show is not joined; a list
        // report adds the card's books once each.
        QVERIFY(!query.columns.contains(QStringLiteral("IZNOS_NAME")));
        // The report starts as a copy of the list's query, which already has ZONA_NAME.
        // addCardBookNames() must add the missing IZNOS_NAME and leave the zone alone, since a
        // repeated column name would make the nested select ambiguous.
        AccountQuery report = query;
        addCardBookNames(report);
        QCOMPARE(report.columns.count(QStringLiteral("ZONA_NAME")), 1);
        QVERIFY(report.columns.contains(QStringLiteral("IZNOS_NAME")));
        // Still two rows for two accounts: the added joins neither lose an account without a book
        // entry nor repeat one.
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from (%1)").arg(report.sql())), 2);
    }

    // The declaration's notes are read whole: one the reader does not know,
    // or a lookup not named as a key, is refused with the column.
    void aNoteNobodyReadsIsRefused_data()
    {
        // Each line declares the single column LS_X with one thing wrong. Where a "card" note is
        // present it supplies the caption "X", so "select 10" and "fields 10" standing alone fail
        // for want of one, while the lines with a card note fail for their other fault.
        QTest::addColumn<QString>("line");
        QTest::newRow("unknown note") << "LS_X INTEGER -- card main 10 \"X\"; shown everywhere";
        QTest::newRow("lookup not a key") << "LS_X INTEGER -- card lookup 10 \"X\"";
        QTest::newRow("select without caption") << "LS_X INTEGER -- select 10";
        QTest::newRow("unknown kind") << "LS_X INTEGER -- card main 10 \"X\"; select 10 money";
        QTest::newRow("twice in a catalogue") << "LS_X INTEGER -- card main 10 \"X\"; report 10; report 20";
        QTest::newRow("field of the report without caption") << "LS_X INTEGER -- fields 10";
        QTest::newRow("twice among the report's fields") << "LS_X INTEGER -- card main 10 \"X\"; fields 10; fields 20";
    }
    // Caught by hand because the message matters as well as the type: it must name LS_X, so that
    // whoever edits the declaration can find the line.
    void aNoteNobodyReadsIsRefused()
    {
        QFETCH(QString, line);
        try {
            accountfields::read(schema::parseColumnList(line));
            QFAIL("the note was taken");
        } catch (const fb::Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("LS_X")), qPrintable(e.message()));
        }
    }

    // Residents of an account are counted either on the account or on their share, and only the
    // card's "_ALL" fields add the two together. Types 0 to 3, one resident each, give 2
    // permanent, 1 temporary and 1 absent, as the share's own counts further down show.
    void headCounts()
    {
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        for (int type : {0, 1, 2, 3})
            resident(a, type);
        resident(a, 0, 0); // share not chosen yet: counts on the account
        resident(a, 1, -1, 1); // archived: not counted
        // The share argument -1 asks for the account's own residents. Types 0 to 3 give 2, 1 and
        // 1; the extra type 0 waiting for a share makes the permanent count 3, and the archived
        // one adds nothing. The result is returned and also stands in T_LS afterwards.
        HeadCounts h = RecountHeadCounts(*m_main, -1, a);
        QCOMPARE(h.permanent, 3);
        QCOMPARE(h.temporary, 1);
        QCOMPARE(h.absent, 1);
        QCOMPARE(dump(*m_main, QStringLiteral("select LS_KPROG, LS_KVPROG, LS_KVVIB from T_LS")), QStringList{"3|1|1"});
        // The same kinds on one share count on the share only.
        const int s = share(a);
        for (int type : {0, 1, 2, 3})
            resident(a, type, s);
        // Recounts the account together with its shares. The four new residents appear on the
        // share as 2|1|1, and the account stays at 3|1|1; counting them in both places would
        // double them in the totals.
        recountAccount(*m_main, a);
        QCOMPARE(dump(*m_main, QStringLiteral("select DOLI_PPROG, DOLI_VPROG, DOLI_VVIB from T_DOLI")), QStringList{"2|1|1"});
        QCOMPARE(dump(*m_main, QStringLiteral("select LS_KPROG, LS_KVPROG, LS_KVVIB from T_LS")), QStringList{"3|1|1"});
        // The card holds the account's own counts, entered by hand, and is never written. The
        // totals add the share's counts to them: 3 + 2 = 5 permanent, 1 + 1 = 2 temporary and 1 +
        // 1 = 2 absent.
        Card c = card();
        c[QStringLiteral("LS_KPROG")] = 3;
        c[QStringLiteral("LS_KVPROG")] = 1;
        c[QStringLiteral("LS_KVVIB")] = 1;
        recountCardHeadCounts(*m_main, a, c);
        QCOMPARE(c[QStringLiteral("LS_KPROG_ALL")].toInt(), 5);
        QCOMPARE(c[QStringLiteral("LS_KVPROG_ALL")].toInt(), 2);
        QCOMPARE(c[QStringLiteral("LS_KVVIB_ALL")].toInt(), 2);
    }

    // Archives one of two residents and follows what depends on that: the account's head count and
    // the resident's rows in three benefit tables. It then undoes part of it through
    // residenceTypeEffects() and ends with the NULL flag.
    void archiveCommandArchivesAndRecounts()
    {
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        const int g = resident(a, 0);
        resident(a, 0);
        exec(*m_main, QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID, LGOTU_GILEC_ID) values (?, ?)"), {a, g});
        exec(*m_main, QStringLiteral("insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_GILECNAKOGO_ID) values (?, ?)"), {a, g});
        exec(*m_main, QStringLiteral("insert into T_LGOTUDOLI (LGOTUDOLI_NOMLS_ID, LGOTUDOLI_GILEC_ID) values (?, ?)"), {a, g});
        recountAccount(*m_main, a);
        QCOMPARE(count(*m_main, QStringLiteral("select LS_KPROG from T_LS")), 2);
        // This one call must also refresh the account's count, since no recount follows it here:
        // LS_KPROG goes from 2 to 1 by itself. The residence type stays 0; only the archive flag
        // changes.
        archiveResident(*m_main, g);
        QCOMPARE(count(*m_main, QStringLiteral("select LS_KPROG from T_LS")), 1);
        QCOMPARE(dump(*m_main, QStringLiteral("select GILEC_ARHIVE, GILEC_TIPPROG_ID from T_GILEC where GILEC_NPP = %1").arg(g)),
                 QStringList{"1|0"});
        // Adds the archive flags of the three tables, so 3 means that all are archived. The inner
        // selects work as single values because each table holds exactly one row in this test.
        QCOMPARE(count(*m_main, QStringLiteral("select LGOTU_ARHIVE + (select LGOTUKU_ARHIVE from T_LGOTUKU) "
                                               "+ (select LGOTUDOLI_ARHIVE from T_LGOTUDOLI) from T_LGOTU")), 3);
        // Type 0 again: spreads come back, the benefit stays archived and is reported.
        QVERIFY(residenceTypeEffects(*m_main, g, 0));
        QCOMPARE(count(*m_main, QStringLiteral("select LGOTU_ARHIVE + (select LGOTUKU_ARHIVE from T_LGOTUKU) "
                                               "+ (select LGOTUDOLI_ARHIVE from T_LGOTUDOLI) from T_LGOTU")), 1);
        // A NULL archive flag is stored as 0.
        exec(*m_main, QStringLiteral("update T_GILEC set GILEC_ARHIVE = null"));
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_GILEC where GILEC_ARHIVE = 0")), 2);
    }

    // The check compares the figures on the card in memory with the rows stored for the account.
    // It returns one line for each mismatch and ends with a line giving their number, which is
    // there even when the number is 0.
    void consistencyCheckLines()
    {
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        // The book's services have no rate: unbound from the account, the
        // lines here are the card's own (the calculation's gaps have theirs).
        exec(*m_main, QStringLiteral("delete from T_LS_USLUG where LS_USLUG_NOMLS_ID = ?"), {a});
        Card c = card();
        const QString none = QStringLiteral("Найдено 0 ошибок(-ка,-ки) в заполнении Л/Счета");
        QCOMPARE(consistencyCheck(*m_main, c, a), QStringList{none});
        // One permanent resident counted on the card.
        const int g = resident(a, 0);
        // The account's own count and the total are tested separately, so both have to be set to
        // match the one resident. After the resident is archived the unchanged card is one too
        // high in both, which gives two lines and the closing line with 2.
        c[QStringLiteral("LS_KPROG")] = 1;
        c[QStringLiteral("LS_KPROG_ALL")] = 1;
        QCOMPARE(consistencyCheck(*m_main, c, a), QStringList{none});
        // An archived resident stops counting: tests 6 and 9 advise.
        exec(*m_main, QStringLiteral("update T_GILEC set GILEC_ARHIVE = 1 where GILEC_NPP = ?"), {g});
        QCOMPARE(consistencyCheck(*m_main, c, a),
                 (QStringList{QStringLiteral("Кол-во постоянно проживающих не соответствует информации о жильцах."),
                              QStringLiteral("Общее кол-во людей не соответствует информации о жильцах."),
                              QStringLiteral("Найдено 2 ошибок(-ка,-ки) в заполнении Л/Счета")}));
        // Card-only tests.
        Card bad = card();
        bad[QStringLiteral("LS_KOMLS")] = 2;
        bad[QStringLiteral("LS_GPS")] = dec("50");
        bad[QStringLiteral("LS_OPS")] = dec("40");
        bad[QStringLiteral("LS_KVVIB")] = 1;
        const QStringList lines = consistencyCheck(*m_main, bad, a);
        QVERIFY(lines.contains(QStringLiteral("Коичество комнат Л/Счета больше чем в квартире.")));
        QVERIFY(lines.contains(QStringLiteral("Жилая площадь в квартире больше чем общая площадь.")));
        QVERIFY(lines.contains(QStringLiteral("Кол-во временно выбывших людей больше чем кол-во постоянно проживающих.")));
        QVERIFY(lines.contains(QStringLiteral("Общее кол-во комнат л.с. не соответствует информации о комнатах в закладке расчеты.")));
        // The number in the closing line must equal the lines before it. Taking it from the size
        // of the list keeps the test valid if the bad card also sets off some further check.
        QCOMPARE(lines.last(), QStringLiteral("Найдено %1 ошибок(-ка,-ки) в заполнении Л/Счета").arg(lines.size() - 1));
    }

    // A second account with a resident and services stands beside the deleted one, so the test
    // notices both a dependent left behind and a delete that reaches too far.
    void deleteRemovesAccountWithDependents()
    {
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        const int keep = writeAccount(*m_main, card(QStringLiteral("2")), -1, true, ShareStep::None, kPeriod);
        const int s = share(a);
        resident(a, 0, s);
        resident(keep, 0);
        exec(*m_main, QStringLiteral("insert into T_NUMLS_KOMNAT (NUMLS_KOMNAT_NOMLS_ID) values (?)"), {a});
        exec(*m_main, QStringLiteral("insert into T_LGOTU (LGOTU_NOMLS_ID) values (?)"), {a});
        // An amount due of the open period, month 10 of 2006. It does not hold the account back
        // and is deleted with it; the next test has the same row for month 9, which does.
        exec(*m_nach, QStringLiteral("insert into T_KOPLATE (KOPLATE_NPP, KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) values (1, ?, 10, 2006)"), {a});
        // An empty list means that nothing stands in the way. It is asked for first so that a
        // failure here shows the reason and not just an exception from the delete.
        QCOMPARE(deleteRefusal(*m_main, *m_nach, a, kPeriod), QStringList());
        deleteAccount(*m_main, *m_nach, a, kPeriod);
        // Each statement has the account's key as its only parameter, so the same call serves for
        // all the tables.
        for (const char *sql : {"select count(*) from T_LS where LS_NPP = ?", "select count(*) from T_GILEC where GILEC_NOMLS_ID = ?",
                                "select count(*) from T_DOLI where DOLI_NOMLS_ID = ?",
                                "select count(*) from T_NUMLS_KOMNAT where NUMLS_KOMNAT_NOMLS_ID = ?",
                                "select count(*) from T_LS_USLUG where LS_USLUG_NOMLS_ID = ?",
                                "select count(*) from T_LGOTU where LGOTU_NOMLS_ID = ?"})
            QCOMPARE(count(*m_main, QString::fromLatin1(sql), {a}), 0);
        QCOMPARE(count(*m_nach, QStringLiteral("select count(*) from T_KOPLATE")), 0);
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_GILEC where GILEC_NOMLS_ID = ?"), {keep}), 1);
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LS_USLUG where LS_USLUG_NOMLS_ID = ?"), {keep}), 2);
    }

    // Two kinds of rows hold an account: certificates in the main database and amounts due of a
    // closed period in the charges database. The refusal lists each as a caption with its number
    // of rows, main database first.
    void deleteRefusedWhileMoneyRefersToIt()
    {
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        exec(*m_nach, QStringLiteral("insert into T_KOPLATE (KOPLATE_NPP, KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) values (1, ?, 9, 2006)"), {a});
        exec(*m_main, QStringLiteral("insert into T_SPRAVKI (SPRAVKI_NOMLS_ID) values (?)"), {a});
        QCOMPARE(deleteRefusal(*m_main, *m_nach, a, kPeriod),
                 (QStringList{"Справки о присутствии и отсутствии: 1", "К оплате (база начислений): 1"}));
        // The delete repeats the check and throws, so a caller who has not asked for the refusal
        // still cannot remove the account.
        QVERIFY_THROWS_EXCEPTION(fb::Error, deleteAccount(*m_main, *m_nach, a, kPeriod));
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LS")), 1);
    }

    // An account opened and paid this month has no balances yet: its payment,
    // the payment's spread and a manual recalculation each keep it, and the
    // refusal names the table.
    void moneyOfTheOpenMonthRefusesTheDelete_data()
    {
        // Pairs an insert for one money table with the refusal line expected for it, caption and
        // number of rows. The manual recalculation has a negative sum, -50: it is the row that
        // counts, not the sign or size of its amount.
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("name");
        QTest::newRow("payment") << "insert into T_OPLATLS (OPLATLS_NOMLS_ID, OPLATLS_SUMM) values (?, 100)" << "Оплаты: 1";
        QTest::newRow("payment by services") << "insert into T_OPLAT (OPLAT_NOMLS_ID, OPLAT_SUMMA) values (?, 100)"
                                             << "Оплаты по услугам: 1";
        QTest::newRow("manual recalculation")
            << "insert into T_NACHPERRUK (NACHPERRUK_NOMLS_ID, NACHPERRUK_SUMMA) values (?, -50)" << "Ручные перерасчеты: 1";
    }
    void moneyOfTheOpenMonthRefusesTheDelete()
    {
        QFETCH(QString, insert);
        QFETCH(QString, name);
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        exec(*m_main, insert, {a});
        QCOMPARE(deleteRefusal(*m_main, *m_nach, a, kPeriod), QStringList{name});
        // The exception must carry the same caption and count as deleteRefusal(), so that the user
        // learns the reason even when the refusal comes from the delete itself.
        try {
            deleteAccount(*m_main, *m_nach, a, kPeriod);
            QFAIL("the delete went through");
        } catch (const fb::Error &e) {
            QVERIFY2(e.message().contains(name), qPrintable(e.message()));
        }
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LS where LS_NPP = ?"), {a}), 1);
        // The services are still there as well, so the refusal came before any dependent row was
        // lost, or took those deletes back.
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LS_USLUG where LS_USLUG_NOMLS_ID = ?"), {a}), 2);
    }

    // A payment saved by another user while the delete runs (after it began,
    // before its check) still stops it.
    void paymentWrittenDuringTheDeleteStopsIt()
    {
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        // A second connection to the same main database plays the other user. Writing through
        // m_main would not show what the delete sees of work committed elsewhere.
        fb::Database cashier(m_set->mainPath());
        cashier.setParams({QStringLiteral("lc_ctype=UTF8")});
        cashier.open();
        // The last argument is called while the delete is under way, and exec() commits the
        // payment on the other connection. A check that saw only the state at the start of the
        // delete would miss the row and leave a payment without its account.
        QVERIFY_THROWS_EXCEPTION(fb::Error, deleteAccount(*m_main, *m_nach, a, kPeriod, [&] {
            exec(cashier, QStringLiteral("insert into T_OPLATLS (OPLATLS_NOMLS_ID, OPLATLS_SUMM) values (?, 100)"), {a});
        }));
        cashier.close();
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_LS where LS_NPP = ?"), {a}), 1);
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_OPLATLS where OPLATLS_NOMLS_ID = ?"), {a}), 1);
    }

    // What the calculation makes again goes with the account, in both
    // databases; closed periods' amounts due stay and refuse.
    void computedRowsGoWithTheAccount()
    {
        // The first account has computed rows in both databases, including T_KOPLATE_BUFFER, which
        // exists in each under the same name, and a penalty of the open month 10. None of them may
        // hold it back.
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        exec(*m_main, QStringLiteral("insert into T_NACHFULL (NACHFULL_NOMLS_ID, NACHFULL_SUMMA) values (?, 10)"), {a});
        exec(*m_main, QStringLiteral("insert into T_LGPOTERIFULL (LGPOTERIFULL_NOMLS_ID, LGPOTERIFULL_SUMMA) values (?, 5)"), {a});
        exec(*m_main, QStringLiteral("insert into T_KOPLATE_BUFFER (KOPLATE_NOMLS_ID) values (?)"), {a});
        exec(*m_nach, QStringLiteral("insert into T_KOPLATE_BUFFER (KOPLATE_NOMLS_ID) values (?)"), {a});
        exec(*m_nach, QStringLiteral("insert into T_PENI (PENI_NOMLS_ID, PENI_SETTINGS_MONTH, PENI_SETTINGS_YEAR) values (?, 10, 2006)"), {a});
        deleteAccount(*m_main, *m_nach, a, kPeriod);
        for (const char *sql : {"select count(*) from T_NACHFULL where NACHFULL_NOMLS_ID = ?",
                                "select count(*) from T_LGPOTERIFULL where LGPOTERIFULL_NOMLS_ID = ?",
                                "select count(*) from T_KOPLATE_BUFFER where KOPLATE_NOMLS_ID = ?"})
            QCOMPARE(count(*m_main, QString::fromLatin1(sql), {a}), 0);
        QCOMPARE(count(*m_nach, QStringLiteral("select count(*) from T_KOPLATE_BUFFER where KOPLATE_NOMLS_ID = ?"), {a}), 0);
        QCOMPARE(count(*m_nach, QStringLiteral("select count(*) from T_PENI where PENI_NOMLS_ID = ?"), {a}), 0);

        // The counterpart: the same kind of penalty row, but for month 9, is part of a closed
        // period and refuses the delete. The table alone does not decide, the period does too.
        const int b = writeAccount(*m_main, card(QStringLiteral("2")), -1, true, ShareStep::None, kPeriod);
        exec(*m_nach, QStringLiteral("insert into T_PENI (PENI_NOMLS_ID, PENI_SETTINGS_MONTH, PENI_SETTINGS_YEAR) values (?, 9, 2006)"), {b});
        QCOMPARE(deleteRefusal(*m_main, *m_nach, b, kPeriod), QStringList{"Пени (база начислений): 1"});
    }

    // Every table of either database with an account key and money is on
    // the list of money tables, whichever way it treats the delete; and
    // every refusing table really refuses.
    void everyTableWithAccountMoneyIsListed()
    {
        // Asks the server's catalogue for user tables, not views, with a column ending in NOMLS_ID
        // or NUMLS_ID and at least one integer-based numeric column with two decimal places. The
        // underscore is escaped because LIKE would take it for any character. A new money table is
        // found this way without anyone touching the test.
        auto candidates = [this](fb::Database &db) {
            const QStringList rows = dump(db, QStringLiteral(
                "select trim(r.rdb$relation_name), trim(rf.rdb$field_name) from rdb$relations r "
                "join rdb$relation_fields rf on rf.rdb$relation_name = r.rdb$relation_name "
                "where r.rdb$system_flag = 0 and r.rdb$view_source is null "
                "and (rf.rdb$field_name like '%NOMLS\\_ID' escape '\\' or rf.rdb$field_name like '%NUMLS\\_ID' escape '\\') "
                "and exists (select 1 from rdb$relation_fields m join rdb$fields f on f.rdb$field_name = m.rdb$field_source "
                "where m.rdb$relation_name = r.rdb$relation_name and f.rdb$field_type in (7, 8, 16) and f.rdb$field_scale = -2)"));
            QList<QPair<QString, QString>> out;
            for (const QString &r : rows)
                out.append({r.section('|', 0, 0), r.section('|', 1, 1)});
            return out;
        };
        // Gaps are collected and reported together, so one run names all the tables to add to the
        // list, each with its column and database.
        QStringList missing;
        for (bool charges : {false, true})
            for (const auto &[table, column] : candidates(charges ? *m_nach : *m_main)) {
                bool listed = false;
                // Table, column and database must all agree: a table name can occur in both
                // databases, and an entry for one says nothing about the other.
                for (const MoneyTable &m : moneyTables())
                    if (m.table == table && m.chargesDatabase == charges && m.accountColumn == column)
                        listed = true;
                if (!listed)
                    missing << QStringLiteral("%1.%2 (%3)").arg(table, column, charges ? "charges" : "main");
            }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("money tables not on the list: ") + missing.join(", ")));

        // A row of each refusing table keeps its account.
        int n = 0;
        // Here the list is put to the proof. Each refusing table gets one row for an account of
        // its own, numbered R1, R2 and so on because account numbers must differ, and the delete
        // has to throw.
        for (const MoneyTable &m : moneyTables()) {
            if (m.rule != MoneyRule::Refuses)
                continue;
            const int a = writeAccount(*m_main, card(QStringLiteral("R%1").arg(++n)), -1, true, ShareStep::None, kPeriod);
            fb::Database &db = m.chargesDatabase ? *m_nach : *m_main;
            // Where rows of any period refuse, the account key is enough. Otherwise the row is
            // given month 9 of 2006, the month before kPeriod, since one of the open month would
            // not hold the account.
            if (m.rows == PeriodRows::All)
                exec(db, QStringLiteral("insert into %1 (%2) values (?)").arg(m.table, m.accountColumn), {a});
            else
                exec(db, QStringLiteral("insert into %1 (%2, %3, %4) values (?, 9, 2006)").arg(m.table, m.accountColumn,
                                                                                              m.monthColumn, m.yearColumn), {a});
            QVERIFY_THROWS_EXCEPTION(fb::Error, deleteAccount(*m_main, *m_nach, a, kPeriod));
            // QVERIFY2 is used for its message: the table's name tells which entry of the list
            // failed.
            QVERIFY2(count(*m_main, QStringLiteral("select count(*) from T_LS where LS_NPP = ?"), {a}) == 1, qPrintable(m.table));
        }
    }

    // A delete spans two databases, so a failure at either point must leave both as they were.
    // Contents are compared as text before and after two failures of different kinds.
    void deleteFailureChangesNeitherDatabase()
    {
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        resident(a, 0);
        exec(*m_nach, QStringLiteral("insert into T_KOPLATE (KOPLATE_NPP, KOPLATE_NOMLS_ID, KOPLATE_SETTINGS_MONTH, KOPLATE_SETTINGS_YEAR) values (1, ?, 10, 2006)"), {a});
        const QStringList before = dump(*m_main, QStringLiteral("select * from T_LS")) + dump(*m_main, QStringLiteral("select * from T_GILEC"))
                                   + dump(*m_nach, QStringLiteral("select KOPLATE_NPP from T_KOPLATE"));
        // A failure of the charges database's step.
        exec(*m_nach, QStringLiteral("create exception E_TEST 'сбой'"));
        // The trigger makes the server raise an error as soon as the delete touches the account's
        // amounts due, so a real server error in the charges database has to undo the work in the
        // main one too.
        exec(*m_nach, QStringLiteral("create trigger T_KOPLATE_FAIL for T_KOPLATE before delete as begin exception E_TEST; end"));
        // Statements prepared before the schema changed are released, so that the delete runs with
        // the trigger in place. The same is done after the trigger is dropped.
        m_nach->releasePrepared();
        QVERIFY_THROWS_EXCEPTION(fb::Error, deleteAccount(*m_main, *m_nach, a, kPeriod));
        // And a failure between the two databases.
        exec(*m_nach, QStringLiteral("drop trigger T_KOPLATE_FAIL"));
        m_nach->releasePrepared();
        // This time the callback throws something other than fb::Error. The exception has to reach
        // the caller with its type kept, and the delete still has to be undone, so cleaning up for
        // database errors alone would not be enough.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 deleteAccount(*m_main, *m_nach, a, kPeriod, [] { throw std::runtime_error("обрыв"); }));
        const QStringList after = dump(*m_main, QStringLiteral("select * from T_LS")) + dump(*m_main, QStringLiteral("select * from T_GILEC"))
                                  + dump(*m_nach, QStringLiteral("select KOPLATE_NPP from T_KOPLATE"));
        QCOMPARE(after, before);
    }

    // Replaces the calculation's procedures with recorders and runs it twice, first with a failing
    // step and then without. The first run must leave nothing behind; the second must call the
    // steps in the declared order with the right argument and then rebuild the amounts due.
    void calculationRunsTheStepsInOneTransaction()
    {
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        // Recording procedures: each notes its name; the deletes empty the
        // account's recorded charges; the fifth can be made to fail.
        exec(*m_main, QStringLiteral("create table T_TEST_LOG (N integer, STEP varchar(40), ARG integer)"));
        exec(*m_main, QStringLiteral("create table T_TEST_CHARGES (NOMLS_ID integer)"));
        // A step whose name is in this table raises an error. Failure is thus switched on and off
        // with a row, without changing the procedures between the runs.
        exec(*m_main, QStringLiteral("create table T_TEST_FAIL (STEP varchar(40))"));
        exec(*m_main, QStringLiteral("create generator GEN_TEST_LOG"));
        exec(*m_main, QStringLiteral("create exception E_TEST_STEP 'шаг не выполнен'"));
        exec(*m_main, QStringLiteral("drop procedure T_SALDO_OUT_D_LS"));
        for (const QString &step : billing::accountCalculationSteps()) {
            // The recorders keep distinct parameter names, and one step is given the house instead
            // of the account. The expected log below makes the same distinction.
            const QString param = step == QLatin1String("RASHET_ZAPOLNEN_DOM_SH") ? QStringLiteral("ADRES_ID")
                                  : step == QLatin1String("T_SALDO_OUT_D_LS")     ? QStringLiteral("SALDO_OUT_NOMLS_ID")
                                                                                  : QStringLiteral("NOMLS_ID");
            // Only this step deletes the recorded charges. If they are still there after the
            // failed run, its work did not outlive the failure.
            const QString del = step == QLatin1String("T_NACHFULL_D_LS")
                                    ? QStringLiteral("delete from T_TEST_CHARGES where NOMLS_ID = :%1;").arg(param)
                                    : QString();
            // The failure test stands before the log entry, so a failing step records nothing.
            // Passing all three texts to one arg() call fills the places in a single pass, and
            // '%1' is used three times for the step's name.
            exec(*m_main, QStringLiteral("create or alter procedure %1 (%2 integer) as begin "
                                         "if (exists(select 1 from T_TEST_FAIL where STEP = '%1')) then exception E_TEST_STEP; "
                                         "insert into T_TEST_LOG values (gen_id(GEN_TEST_LOG, 1), '%1', :%2); %3 end")
                              .arg(step, param, del));
        }
        m_main->releasePrepared();
        exec(*m_main, QStringLiteral("insert into T_TEST_CHARGES values (?)"), {a});

        const billing::LedgerPeriod period{10, 2006, QStringLiteral("Ноябрь 2006")};
        exec(*m_main, QStringLiteral("insert into T_TEST_FAIL values ('RASHET_NACH_LS_ONE')"));
        QStringList memo;
        // A failed step does not throw here: it comes back as calculated == false with the
        // server's message in the error text, so the caller must look at the result.
        auto r = billing::CalculateAccount(*m_main, *m_nach, a, m_house, period, memo);
        QVERIFY(!r.calculated);
        QVERIFY(r.error.contains(QStringLiteral("шаг не выполнен")));
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_TEST_CHARGES")), 1); // old charges kept
        // The steps that ran before the failure had logged themselves; an empty log shows that
        // their entries were undone along with it.
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_TEST_LOG")), 0);

        exec(*m_main, QStringLiteral("delete from T_TEST_FAIL"));
        // Cleared so that the first line examined below comes from the successful run and not from
        // the failed one.
        memo.clear();
        r = billing::CalculateAccount(*m_main, *m_nach, a, m_house, period, memo);
        QVERIFY2(r.calculated, qPrintable(r.error));
        // Built from the same list of steps the calculation uses, so the order is not repeated
        // here. The comparison takes the first seven log rows, which has to equal the length of
        // that list: a step added or removed means changing the 7 as well.
        QStringList expected;
        for (const QString &step : billing::accountCalculationSteps())
            expected << QStringLiteral("%1|%2").arg(step).arg(step == QLatin1String("RASHET_ZAPOLNEN_DOM_SH") ? m_house : a);
        // (The rebuild of the amounts due that follows empties the closing
        // balances once more on its own.)
        QCOMPARE(dump(*m_main, QStringLiteral("select STEP, ARG from T_TEST_LOG order by N")).mid(0, 7), expected);
        QCOMPARE(count(*m_main, QStringLiteral("select count(*) from T_TEST_CHARGES")), 0);
        QVERIFY(memo.first().startsWith(QStringLiteral("начало в nach")));
        // Exactly one closing mark shows that the calculation got to its end, and did so once.
        QVERIFY(memo.filter(QStringLiteral("окночaние в nach")).size() == 1);
        // The amounts due were rebuilt: the period's copy of the account is there.
        QCOMPARE(count(*m_nach, QStringLiteral("select count(*) from T_LS where LS_NPP = ?"), {a}), 1);
    }

    // Only one procedure is replaced, by one that fails at once; the other steps are the
    // database's own. The result must report the error, and the charges database must have no copy
    // of the account, so the rebuild of the amounts due left nothing there.
    void failingServerStepCommitsNothing()
    {
        const int a = writeAccount(*m_main, card(QStringLiteral("1")), -1, true, ShareStep::None, kPeriod);
        exec(*m_main, QStringLiteral("create exception E_TEST_STEP 'шаг не выполнен'"));
        exec(*m_main, QStringLiteral("create or alter procedure RASHET_LGOT_LS_ONE (NOMLS_ID integer) "
                                     "as begin exception E_TEST_STEP; end"));
        // The procedure has just been redefined, so statements prepared earlier are released
        // before the calculation calls it.
        m_main->releasePrepared();
        QStringList memo;
        const auto r = billing::CalculateAccount(*m_main, *m_nach, a, m_house, {10, 2006, QStringLiteral("Ноябрь 2006")}, memo);
        QVERIFY(!r.calculated);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(count(*m_nach, QStringLiteral("select count(*) from T_LS")), 0);
    }
};

// Supplies main() and runs the slots of the class. The .moc include after it is needed because a
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestAccountStore)
#include "tst_accountstore.moc"
