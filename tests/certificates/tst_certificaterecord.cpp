// The certificate record without windows: the inputs agree with the server's
// insert procedure, a new certificate stores its defaults, the table of
// substitute characteristics names real columns and books, the results of a
// certificate are deleted alone and leave the amounts due, the kinds of people
// are named as the legend says, and the month change empties the benefit rows.
#include "certfixture.h"

#include "billing/monthchange.h"
#include "billing/rebuildamountsdue.h"
#include "certificates/certificaterecord.h"

#include <QDir>
#include <QSet>

using namespace certificates;

// Checks the functions that read, write, list and delete certificate data against the database set
// that the fixture opens for each test. Column and parameter names held in code are compared with
// Firebird's system tables through procInputs() and columnExists(), so a schema change that the
// code does not follow fails here. The remaining tests write through the fixture or the functions
// themselves and read the tables back as text. The last two go beyond the record, to the amounts
// due in the second database and to the change of month.
class TestCertificateRecord : public QObject {
    Q_OBJECT
    CertificateFixture f;

    static QStringList procInputs(const QString &proc)
    {
        // Parameter type 0 selects the inputs, and the order is that of the declaration. The trim
        // is needed because Firebird pads names in its system tables with blanks, which would
        // spoil the comparison with plain strings.
        return CertificateFixture::dump(
            QStringLiteral("select trim(rdb$parameter_name) from rdb$procedure_parameters "
                           "where rdb$procedure_name = ? and rdb$parameter_type = 0 order by rdb$parameter_number"),
            {proc});
    }
    static bool columnExists(const QString &table, const QString &column)
    {
        // Names are compared as stored, in capitals, so callers must pass them that way. A missing
        // table gives 0 just like a missing column.
        return CertificateFixture::integer(QStringLiteral("select count(*) from rdb$relation_fields "
                                                          "where rdb$relation_name = ? and trim(rdb$field_name) = ?"),
                                           {table, column})
               > 0;
    }
    billing::LedgerPeriod period() const
    {
        // Read from the application at each call, so it follows the period in force at that
        // moment.
        return {app().CurrentPeriodMonth, app().CurrentPeriodYear, app().CurrentPeriodName};
    }

private slots:
    void init() { QVERIFY(f.open()); }
    void cleanup() { f.close(); }

    void inputsFollowTheInsertProcedure()
    {
        QCOMPARE(certificateColumns().size(), 86);
        // Comparing lists checks the order as well as the names: two columns swapped on either
        // side fail even though the count is still 86.
        QCOMPARE(procInputs(QStringLiteral("T_SPRAVKI_I")), certificateColumns());
        // The update procedure takes the key first and then the same inputs as the insert, so one
        // column list serves both.
        QCOMPARE(procInputs(QStringLiteral("T_SPRAVKI_U")), QStringList{QStringLiteral("SPRAVKI_NPP")} + certificateColumns());
        QVERIFY(columnExists(QStringLiteral("T_SPRAVKI"), QStringLiteral("SPRAVKI_SPRAVKA")));
        // Asks for the length in characters, not bytes, which differ in a multi-byte character
        // set. The length belongs to the field's domain, hence the join through the field source.
        QCOMPARE(CertificateFixture::integer(QStringLiteral(
                     "select f.rdb$character_length from rdb$relation_fields rf join rdb$fields f "
                     "on f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = 'T_SPRAVKI' "
                     "and trim(rf.rdb$field_name) = 'SPRAVKI_SPRAVKA'")),
                 1500);
        QCOMPARE(procInputs(QStringLiteral("T_SPRAVKI_ADDDELG_I")),
                 (QStringList{QStringLiteral("SPRAVKI_ADDDELG_NOMLS_ID"), QStringLiteral("SPRAVKI_ADDDELG_SPRAVKI_ID"),
                              QStringLiteral("SPRAVKI_ADDDELG_LGOTU_ID"), QStringLiteral("SPRAVKI_ADDDELG_ADDDEL")}));
    }

    void characteristicsNameRealColumnsAndBooks()
    {
        const QList<Characteristic> &all = characteristics();
        QCOMPARE(all.size(), 35);
        QSet<QString> stems, labels;
        // A place is the pair of "is yes/no" and the row. A yes/no characteristic may therefore
        // share a row number with one of another form, but counts and references share one
        // numbering and must not collide.
        QSet<QPair<bool, int>> places;
        int counts = 0, references = 0, yesNo = 0;
        for (const Characteristic &c : all) {
            stems.insert(c.stem);
            labels.insert(c.label);
            places.insert({c.form == CharacteristicForm::YesNo, c.tabRow});
            // Each characteristic needs three columns: the tick and the substitute value in the
            // certificate, and the account column that the value stands in for. The name is
            // printed on failure, since the loop would not show which one is missing.
            QVERIFY2(columnExists(QStringLiteral("T_SPRAVKI"), c.checkColumn()), qPrintable(c.checkColumn()));
            QVERIFY2(columnExists(QStringLiteral("T_SPRAVKI"), c.valueColumn()), qPrintable(c.valueColumn()));
            QVERIFY2(columnExists(QStringLiteral("T_LS"), c.accountColumn()), qPrintable(c.accountColumn()));
            switch (c.form) {
            case CharacteristicForm::Count: ++counts; break;
            case CharacteristicForm::YesNo: ++yesNo; break;
            case CharacteristicForm::Reference:
                ++references;
                // Only a reference has a book, and both the book's table and its name column must
                // exist. Its value column ends in _ID1 and its account column in _ID.
                QVERIFY2(columnExists(c.book(), c.bookNameColumn()), qPrintable(c.book()));
                QCOMPARE(c.valueColumn(), QStringLiteral("SPRAVKI_%1_ID1").arg(c.stem));
                QCOMPARE(c.accountColumn(), QStringLiteral("LS_%1_ID").arg(c.stem));
                break;
            }
        }
        QCOMPARE(counts, 2);
        QCOMPARE(references, 18);
        QCOMPARE(yesNo, 15);
        // The sets drop duplicates, so 35 entries out of 35 characteristics means that no stem or
        // label is used twice.
        QCOMPARE(stems.size(), 35);
        QCOMPARE(labels.size(), 35);
        QCOMPARE(places.size(), 35); // no two share a place in the tab
        // The forms without a book have no _ID in their names: ZAS is kept in SPRAVKI_ZAS1, and
        // RAD replaces LS_RAD.
        QCOMPARE(characteristic(QStringLiteral("ZAS"))->valueColumn(), QStringLiteral("SPRAVKI_ZAS1"));
        QCOMPARE(characteristic(QStringLiteral("RAD"))->accountColumn(), QStringLiteral("LS_RAD"));
    }

    void newCertificateStoresItsDefaults()
    {
        const int acc = f.account();
        // A key of -1 inserts and returns the new key; an existing key, as further down, updates
        // that record and returns the same key.
        const int npp = writeCertificate(app().IBDatabase1, newCertificate(acc), -1);
        QVERIFY(npp > 0);
        const CertificateValues v = readCertificate(app().IBDatabase1, npp);
        QCOMPARE(v.value(QStringLiteral("SPRAVKI_NOMLS_ID")).toInt(), acc);
        // The dates of a new certificate stay null instead of taking today's date.
        QVERIFY(v.value(QStringLiteral("SPRAVKI_DATBEG")).isNull());
        QVERIFY(v.value(QStringLiteral("SPRAVKI_DATREG")).isNull());
        // The kind of people starts as -1 with the NOGILEC mark set and the GILEC mark clear; the
        // three defaults belong together.
        QCOMPARE(v.value(QStringLiteral("SPRAVKI_LUDIPERTIP_NOGILEC")).toInt(), 1);
        QCOMPARE(v.value(QStringLiteral("SPRAVKI_LUDIPERTIP_GILEC")).toInt(), 0);
        QCOMPARE(v.value(QStringLiteral("SPRAVKI_LUDIPERTIP_ID")).toInt(), -1);
        QCOMPARE(v.value(QStringLiteral("SPRAVKI_GILECKOMU_ID")).toInt(), 0);
        for (const char *zero : {"SPRAVKI_GOST", "SPRAVKI_TYPE", "SPRAVKI_LUDIKOL", "SPRAVKI_GILEC", "SPRAVKI_LGOT",
                                 "SPRAVKI_LSHAR", "SPRAVKI_USLUG"})
            QCOMPARE(v.value(QString::fromLatin1(zero)).toInt(), 0);
        for (const Characteristic &c : characteristics()) {
            QCOMPARE(v.value(c.checkColumn()).toInt(), 0);
            // An untouched yes/no value is -1, while counts and references start at 0. All ticks
            // are off, so none of these values applies yet.
            QCOMPARE(v.value(c.valueColumn()).toInt(), c.form == CharacteristicForm::YesNo ? -1 : 0);
        }
        // An update writes the same record under its key.
        CertificateValues changed = v;
        // The change starts from a copy of everything read, because the update procedure takes all
        // the columns and not just the altered ones.
        changed[QStringLiteral("SPRAVKI_DATBEG")] = QDate(2015, 3, 10);
        changed[QStringLiteral("CHECK_SPRAVKI_PLITA")] = 1;
        changed[QStringLiteral("SPRAVKI_PLITA_ID1")] = 2;
        QCOMPARE(writeCertificate(app().IBDatabase1, changed, npp), npp);
        // Still one record: the second write did not insert.
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_SPRAVKI")), 1);
        const CertificateValues again = readCertificate(app().IBDatabase1, npp);
        QCOMPARE(again.value(QStringLiteral("SPRAVKI_DATBEG")).toDate(), QDate(2015, 3, 10));
        QCOMPARE(again.value(QStringLiteral("SPRAVKI_PLITA_ID1")).toInt(), 2);
        // One tick with value 2 gives one account column, LS_PLITA_ID = 2. The expected value is
        // built as a 64-bit number for a record read back from the database; the next test, which
        // uses no stored record, expects plain ints.
        QCOMPARE(substitutedAccountColumns(again),
                 (QList<QPair<QString, fb::Value>>{{QStringLiteral("LS_PLITA_ID"), fb::Value(qint64(2))}}));
    }

    void substitutedColumnsFollowTheTicks()
    {
        // Nothing is stored here, so any account number will do.
        CertificateValues v = newCertificate(1);
        v[QStringLiteral("CHECK_SPRAVKI_RAD")] = 1;
        v[QStringLiteral("SPRAVKI_RAD1")] = 3;
        v[QStringLiteral("SPRAVKI_ANT1")] = 9; // not ticked: not applied
        v[QStringLiteral("CHECK_SPRAVKI_ZAS")] = 1;
        v[QStringLiteral("SPRAVKI_ZAS1")] = 1;
        v[QStringLiteral("CHECK_SPRAVKI_FORMASOBSTV")] = 1;
        v[QStringLiteral("SPRAVKI_FORMASOBSTV_ID1")] = 4;
        // In the table's order: counts, references, yes/no.
        QCOMPARE(substitutedAccountColumns(v),
                 (QList<QPair<QString, fb::Value>>{{QStringLiteral("LS_RAD"), fb::Value(3)},
                                                   {QStringLiteral("LS_FORMASOBSTV_ID"), fb::Value(4)},
                                                   {QStringLiteral("LS_ZAS"), fb::Value(1)}}));
    }

    void residentChoiceIsInKeyOrderWithKeys()
    {
        const int acc = f.account();
        const int a = f.resident(acc, QStringLiteral("Петров"));
        const int b = f.resident(acc, QStringLiteral("Сидорова"), QStringLiteral("Анна"), QString());
        // A resident of another account, who must not appear in the choice.
        f.resident(f.account(QStringLiteral("2")), QStringLiteral("Чужой"));
        const Choice c = residentChoice(app().IBDatabase1, acc);
        // Keys and texts run in parallel: the text at an index belongs to the key at that index,
        // so both lists must keep the same order.
        QCOMPARE(c.keys, (QList<int>{a, b}));
        // Each text starts with the key. An empty patronymic still leaves its separating space, so
        // the second text ends in a blank.
        QCOMPARE(c.texts, (QStringList{QStringLiteral("%1 Петров Иван Петрович").arg(a),
                                       QStringLiteral("%1 Сидорова Анна ").arg(b)}));
    }

    void benefitChoiceMarksArchivedBenefits()
    {
        const int acc = f.account();
        const int holder = f.resident(acc, QStringLiteral("Петров"));
        const int book = f.benefitBook(QStringLiteral("Ветеран труда"));
        const int live = f.benefit(acc, holder, book);
        // Same holder and same benefit as the live one, only archived, so the prefix is all that
        // tells the two texts apart.
        const int archived = f.benefit(acc, holder, book, 1);
        const Choice c = benefitChoice(app().IBDatabase1, acc);
        QCOMPARE(c.keys, (QList<int>{live, archived}));
        QCOMPARE(c.texts, (QStringList{QStringLiteral("Ветеран труда вл. Петров Иван Петрович"),
                                       QStringLiteral("АРХИВ - Ветеран труда вл. Петров Иван Петрович")}));
    }

    void peopleCounts()
    {
        const int acc = f.account();
        const int cert = f.certificate(acc, 2);
        QCOMPARE(storedPeopleCount(app().IBDatabase1, cert), 2);
        // A key that does not exist counts as 0 people and is not an error.
        QCOMPARE(storedPeopleCount(app().IBDatabase1, cert + 100), 0);
        // The stored count and the list of residents are independent: this certificate has a count
        // of 2 and nobody listed.
        QCOMPARE(listedResidents(app().IBDatabase1, cert), 0);
        f.listResident(acc, cert, f.resident(acc, QStringLiteral("Петров")));
        QCOMPARE(listedResidents(app().IBDatabase1, cert), 1);
        // The two refusals differ on purpose here: the one for a stored count has a double space
        // after "перерасчета", the one for a typed count has no double space at all. Tidying the
        // spaces of the first would fail this check.
        QVERIFY(residentsWithStoredCountRefusal().contains(QStringLiteral("перерасчета  и сохраните")));
        QVERIFY(!residentsWithTypedCountRefusal().contains(QStringLiteral("  ")));
    }

    void kindsOfPeopleAreNamedAsTheLegendSays()
    {
        // Each legend line is "<key> <what the key does> = <effect>"; the book
        // names each key by what it does.
        for (const QString &line : peopleKindLegend()) {
            // The text before the first blank is the key, and what follows up to " =" is what the
            // kind does. From a line "3 abc = xyz" this takes 3 and "abc".
            const int key = line.section(QLatin1Char(' '), 0, 0).toInt();
            const QString does = line.section(QLatin1Char(' '), 1).section(QStringLiteral(" ="), 0, 0);
            const QString name =
                CertificateFixture::value(QStringLiteral("select LUDIPERTIP_NAME from S_LUDIPERTIP where LUDIPERTIP_NPP = ?"),
                                          {key})
                    .toString();
            // Only the book's name is put in lower case, so the legend itself has to be written in
            // lower case.
            QCOMPARE(name.toLower(), does);
        }
        // The loop follows the legend and would not notice an extra kind in the book, so the size
        // of the book is fixed separately.
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from S_LUDIPERTIP")), 6);
    }

    void deletingResultsTakesOnlyThatCertificateAndTheAmountsDueFollow()
    {
        const int acc = f.account();
        const int service = CertificateFixture::integer(
            QStringLiteral("insert into S_USLUG (USLUG_NAME) values ('Отопление') returning USLUG_NPP"));
        testsupport::run(QStringLiteral("insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID) values (?, ?)"),
                         {acc, service});
        const int mine = f.certificate(acc);
        const int other = f.certificate(acc);
        // Each call adds one row to both result tables, as the counts of 2 for two certificates
        // show further down.
        f.recalculationRows(acc, mine, service, QStringLiteral("-120.50"), QStringLiteral("-10.25"));
        f.recalculationRows(acc, other, service, QStringLiteral("30.00"), QStringLiteral("4.00"));
        // The amounts due are built first, so that there is a row for each certificate that the
        // deletion can take away.
        billing::RebuildAmountsDue(app().IBDatabase1, app().IBDatabaseNach, period()).run(acc, false);
        // The condition on the certificate key leaves out amounts that come from no certificate.
        // Ordering by that key puts the first certificate created on top.
        const QString due = QStringLiteral("select KOPLATE_SPRAVKI_ID, KOPLATE_NACHFULLPER from T_KOPLATE "
                                           "where KOPLATE_NOMLS_ID = ? and KOPLATE_SPRAVKI_ID > 0 order by 1");
        // The amounts due are in the second database, so it is passed explicitly. Of the two sums
        // given for each certificate, only the first appears in this column.
        QCOMPARE(CertificateFixture::dump(due, {acc}, &app().IBDatabaseNach),
                 (QStringList{QStringLiteral("%1|-120.50").arg(mine), QStringLiteral("%1|30.00").arg(other)}));

        // A failure between the two deletes leaves both tables whole.
        QVERIFY_THROWS_EXCEPTION(fb::Error, deleteRecalculation(app().IBDatabase1, app().IBDatabaseNach, period(), mine,
                                                                acc, [] { throw fb::Error(QStringLiteral("injected")); }));
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_NACHFULLPER")), 2);
        QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from T_LGPOTERIFULLPER")), 2);

        // No rebuild is called after this, so the deletion itself has to bring the amounts due up
        // to date in the other database.
        deleteRecalculation(app().IBDatabase1, app().IBDatabaseNach, period(), mine, acc);
        QCOMPARE(CertificateFixture::dump(QStringLiteral("select NACHFULLPER_SPRAVKI_ID from T_NACHFULLPER")),
                 QStringList{QString::number(other)});
        QCOMPARE(CertificateFixture::dump(QStringLiteral("select LGPOTERIFULLPER_SPRAVKI_ID from T_LGPOTERIFULLPER")),
                 QStringList{QString::number(other)});
        // The row of the deleted certificate is gone, not left at zero, and the other keeps its
        // 30.00.
        QCOMPARE(CertificateFixture::dump(due, {acc}, &app().IBDatabaseNach),
                 QStringList{QStringLiteral("%1|30.00").arg(other)});
    }

    void monthChangeEmptiesTheBenefitRows()
    {
        const int acc = f.account();
        const int cert = f.certificate(acc);
        testsupport::run(QStringLiteral("insert into T_SPRAVKI_ADDDELG (SPRAVKI_ADDDELG_NOMLS_ID, SPRAVKI_ADDDELG_SPRAVKI_ID, "
                                        "SPRAVKI_ADDDELG_LGOTU_ID, SPRAVKI_ADDDELG_ADDDEL) values (?, ?, 5, 1)"),
                         {acc, cert});
        // Together with the statement above this gives all three certificate tables a row;
        // otherwise the zero counts at the end would prove nothing.
        f.listResident(acc, cert, f.resident(acc, QStringLiteral("Петров")));
        // The month is zero-based, so 10 goes with the name "ноябрь 2015".
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 10, GLOBAL_SETTINGS_YEAR = 2015, "
                                        "GLOBAL_SETTINGS_NAME = 'ноябрь 2015'"));
        billing::MonthChange change(app().IBDatabase1, billing::DatabaseLocation::forLocalFile(f.set->mainPath()));
        // The change closes and reopens the main database through these two hooks. They act on the
        // application's own connection, which must be open again for the counts below.
        change.closeMain = [] { app().IBDatabase1.close(); };
        change.reopenMain = [] { app().IBDatabase1.open(); };
        QCOMPARE(change.run({}), billing::MonthChange::Result::Done);
        // The certificates and their listed residents must go as well as the benefit rows, so no
        // row is left pointing to a deleted certificate.
        for (const char *table : {"T_SPRAVKI", "T_SPRAVKI_GILEC", "T_SPRAVKI_ADDDELG"})
            QCOMPARE(CertificateFixture::integer(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 0);
    }
};

QTEST_MAIN(TestCertificateRecord)
#include "tst_certificaterecord.moc"
