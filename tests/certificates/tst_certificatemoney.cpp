// The money of the recalculations by certificate on the server's own charge
// procedures: a benefit holder away for part of a closed month loses his
// utility benefit for exactly those days, the run by one certificate and the
// run by all certificates never count the same days twice whichever ran
// last, the amounts due follow both runs and the delete at once, and the
// month archives they read are left byte for byte as they were.
#include "certfixture.h"

#include "billing/accountcalculation.h"
#include "billing/calculationgaps.h"
#include "certificates/allcertificates.h"
#include "certificates/certificaterun.h"
#include "platform/messages.h"
#include "program/registerall.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace certificates;

namespace {

// The open period November 2015; October 2015 is closed. Services ТО (area,
// social-norm split, benefit category 1), heating (area, category 3) and
// cold water (persons, norm 6.935, category 4). Account 101: 54.3 m², three
// permanent residents, one of them (501) holding half off, for the three of
// them on the area and for himself on the utilities.
const char *const kData[] = {
    "update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 10, GLOBAL_SETTINGS_YEAR = 2015",
    "insert into T_ADRES (ADRES_NPP, ADRES_DOM_CIFRA) values (1, 1)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) values (1, 2, 'ТО', -1, 1, 0)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) values (2, 3, 'Отопление', -1, 1, 0)",
    "insert into S_USLUG (USLUG_NPP, USLUG_ID, USLUG_NAME, USLUG_VIDNACH_ID, USLUG_LG, USLUG_TIP) values (3, 4, 'ХВС', -1, 1, 0)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (11, 'ТО', 1)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (12, 'Отопление', 2)",
    "insert into S_USLUGS (USLUGS_ID, USLUGS_NAME, USLUGS_USLUG_ID) values (13, 'ХВС', 3)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, USLUG_CALC_SOCNORMA, "
    " USLUG_CALC_LGKAT) values (1, 1, 1, 1, 1)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, USLUG_CALC_SOCNORMA, "
    " USLUG_CALC_LGKAT) values (2, 1, 1, 0, 3)",
    "insert into S_USLUG_CALC (USLUG_CALC_USLUG_ID, USLUG_CALC_BAZA, USLUG_CALC_PLOSHAD, USLUG_CALC_SOCNORMA, "
    " USLUG_CALC_LGKAT) values (3, 2, 1, 0, 4)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 14.37, 1, 1)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (2, 19.84, 1, 1)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 17.52, 2, 1)",
    "insert into T_STAVKI (STAVKI_ID, STAVKI_TARIF, STAVKI_USLUG_ID, STAVKI_VISIBLE) values (1, 21.60, 3, 1)",
    "insert into T_NORMPOTR (NORMPOTR_ID, NORMPOTR_TARIF, NORMPOTR_USLUG_ID, NORMPOTR_VISIBLE) values (1, 6.935, 3, 1)",
    "insert into T_LS (LS_NPP, LS_NOMLS, LS_ADRES_ID, LS_KW_CIFRA, LS_OP, LS_KPROG, LS_KPROG_ALL) "
    " values (101, '101', 1, 1, 54.3, 3, 3)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 1, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 2, 0)",
    "insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) values (101, 3, 0)",
    "insert into T_GILEC (GILEC_NPP, GILEC_NOMLS_ID, GILEC_NAMEF, GILEC_TIPPROG_ID, GILEC_PRVLAD, GILEC_ARHIVE) "
    " values (501, 101, 'Льготник', 0, 1, 0)",
    "insert into S_LG (LG_NPP, LG_NAZVLG, LG_TEHOB_PLOSHAD_ID, LG_TEHOB, LG_OPLG_PLOSHAD_ID, LG_OTOPL_PLOSHAD_ID, "
    " LG_KU_CHEL_ID, LG_KU) values (1, 'Ветеран труда', 1, 0.5, 1, 1, 1, 0.5)",
    "insert into T_LGOTU (LGOTU_NPP, LGOTU_NOMLS_ID, LGOTU_GILEC_ID, LGOTU_LG_ID, LGOTU_KOLVOCHEL, LGOTU_DATNLG, "
    " LGOTU_ARHIVE) values (1, 101, 501, 1, 3, '2009-01-01', 0)",
    // His utility benefit is spread to himself.
    "insert into T_LGOTUKU (LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, LGOTUKU_GILEC_ID, LGOTUKU_GILECNAKOGO_ID, LGOTUKU_KU, "
    " LGOTUKU_ARHIVE) values (101, 1, 501, 501, 1, 0)",
};

const int kAccount = 101;
const int kHolder = 501;

QByteArray checksum(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return h.result().toHex();
}

} // namespace

class TestCertificateMoney : public QObject {
    Q_OBJECT
    CertificateFixture f;
    int m_cert = 0;
    QString m_archive;

    // October 2015 as it was closed: the main database as it stands, with
    // October's period.
    QString makeArchive()
    {
        AppContext &a = app();
        a.IBDatabase1.close();
        const QString path = QDir(a.DbFolder).filePath(QStringLiteral("102015.gdb"));
        QFile::remove(path);
        if (!QFile::copy(f.set->mainPath(), path))
            return {};
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        {
            fb::Database archive(path);
            archive.setParams({QStringLiteral("lc_ctype=UTF8")});
            archive.open();
            testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 9"), {}, &archive);
            archive.close();
        }
        a.IBDatabase1.open();
        return path;
    }
    static QString scalarText(const QString &sql, const QList<fb::Value> &params = {})
    {
        return CertificateFixture::value(sql, params).toString();
    }
    // "Рассчитать" of the account editor: the month computed, the amounts
    // due rebuilt.
    static void calculate()
    {
        AppContext &a = app();
        QStringList memo;
        const billing::AccountCalculationResult r = billing::CalculateAccount(
            a.IBDatabase1, a.IBDatabaseNach, kAccount, 1, {a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName},
            memo);
        QVERIFY2(r.calculated, qPrintable(r.error));
    }
    // The account's closing balance as the amounts due leave it.
    static QString closing()
    {
        return scalarText(QStringLiteral("select coalesce(sum(SALDO_OUT_SUMMA), 0) from T_SALDO_OUT "
                                         "where SALDO_OUT_NOMLS_ID = ?"),
                          {kAccount});
    }
    static QString rowsNet(int certificate)
    {
        return scalarText(QStringLiteral("select coalesce(sum(S), 0) from (select NACHFULLPER_SUMMA as S from T_NACHFULLPER "
                                         " where NACHFULLPER_SPRAVKI_ID = :C union all select -LGPOTERIFULLPER_SUMMA "
                                         " from T_LGPOTERIFULLPER where LGPOTERIFULLPER_SPRAVKI_ID = :C)"),
                          {certificate, certificate});
    }
    static int rowCount(int certificate)
    {
        return CertificateFixture::integer(
            QStringLiteral("select (select count(*) from T_NACHFULLPER where NACHFULLPER_SPRAVKI_ID = ?) "
                           " + (select count(*) from T_LGPOTERIFULLPER where LGPOTERIFULLPER_SPRAVKI_ID = ?) "
                           "from RDB$DATABASE"),
            {certificate, certificate});
    }
    void runByCertificate()
    {
        const RecalcOutcome out = recalculateCertificate(app().IBDatabase1, m_cert, programRecalcOptions());
        QVERIFY2(out.written, qPrintable(out.error + out.refusal));
        calculate(); // as the recalculation window does
    }
    static void runByAllCertificates()
    {
        const AllRecalcOutcome out = recalculateAllCertificates(app().IBDatabase1, programAllRecalcOptions());
        QVERIFY2(out.written, qPrintable(out.text + out.error + out.refusal));
    }

private slots:
    void initTestCase() { program::registerAllWindows(); }
    void init()
    {
        QVERIFY(f.open());
        AppContext &a = app();
        a.IBDatabaseArhive.setDatabaseName(f.set->calcPath());
        a.IBDatabaseArhive.setParams({QStringLiteral("lc_ctype=UTF8")});
        for (const char *sql : kData)
            testsupport::run(QString::fromUtf8(sql));
        m_archive = makeArchive();
        QVERIFY(!m_archive.isEmpty());
        // The holder was away from the 1st to the 10th of October.
        m_cert = f.certificate(kAccount);
        testsupport::run(QStringLiteral("update T_SPRAVKI set SPRAVKI_GILEC = 1, SPRAVKI_DATBEG = '2015-10-01', "
                                        "SPRAVKI_DATEND = '2015-10-10' where SPRAVKI_NPP = ?"),
                         {m_cert});
        f.listResident(kAccount, m_cert, kHolder, 1);
        testsupport::run(
            QStringLiteral("insert into T_SPRAVKI_RASHET (SPRAVKI_RASHET_NOMLS_ID, SPRAVKI_RASHET_SPRAVKI_ID, "
                           "SPRAVKI_RASHET_YEAR_A, SPRAVKI_RASHET_MONTH_A, SPRAVKI_RASHET_DATEN_A, SPRAVKI_RASHET_DATEE_A, "
                           "SPRAVKI_RASHET_DNEY_A, SPRAVKI_RASHET_DNEY_M, SPRAVKI_RASHET_NAMEPERIOD_A, "
                           "SPRAVKI_RASHET_NAMEFILE_A, SPRAVKI_RASHET_NAMEPUT_A, SPRAVKI_RASHET_RASCHET_A, "
                           "SPRAVKI_RASHET_FILEDA, SPRAVKI_RASHET_GOST) "
                           "values (?, ?, 2015, 10, 1, 10, 10, 31, 'Октябрь 2015', '102015.gdb', '', 1, 1, 0)"),
            {kAccount, m_cert});
    }
    void cleanup() { f.close(); }

    // October's benefits were ТО 387.99 (three persons), heating 157.68 and
    // cold water 74.90 (himself). Away, he keeps the ТО benefit; his utility
    // benefit goes for 10 of 31 days, whichever run recalculates (not the
    // benefit of three the grant names once his spread rows are gone).
    void aHolderAwayLosesHisUtilityBenefitForHisDaysAway_data()
    {
        QTest::addColumn<bool>("allCertificates");
        QTest::newRow("by the certificate") << false;
        QTest::newRow("by all certificates") << true;
    }
    void aHolderAwayLosesHisUtilityBenefitForHisDaysAway()
    {
        QFETCH(bool, allCertificates);
        if (allCertificates)
            runByAllCertificates();
        else
            runByCertificate();
        const int key = allCertificates ? kAllCertificatesKey : m_cert;
        QCOMPARE(f.dump(QStringLiteral("select LGPOTERIFULLPER_USLUG_ID, sum(LGPOTERIFULLPER_SUMMA) from T_LGPOTERIFULLPER "
                                       "where LGPOTERIFULLPER_SPRAVKI_ID = ? and LGPOTERIFULLPER_NOMLS_ID = ? "
                                       "group by 1 order by 1"),
                        {key, kAccount}),
                 (QStringList{"1|0.00", "2|-50.86", "3|-24.16"}));
        // He is not counted among those who use the water those days.
        QCOMPARE(f.dump(QStringLiteral("select NACHFULLPER_USLUG_ID, sum(NACHFULLPER_SUMMA) from T_NACHFULLPER "
                                       "where NACHFULLPER_SPRAVKI_ID = ? and NACHFULLPER_NOMLS_ID = ? "
                                       "group by 1 order by 1"),
                        {key, kAccount}),
                 (QStringList{"1|0.00", "2|0.00", "3|-48.32"}));
    }

    // The water a certificate gives back of a month by the norm stays given
    // back once the meter is read. The account's cold water goes by its
    // flat meter А-1, last read at 100 and not read in October: October
    // went by the norm, 20.805 m³ for 449.39. The holder's certificate for
    // October 1-10 gives back 48.32 (2.2371 m³), and November's reading of
    // 130, 30 m³ since the last, bills 30 less the 18.5679 m³ October was
    // finally billed: 11.4321 m³, 246.93; the two months come to 648.00,
    // the 30 m³ measured at 21.60; whether the certificate's own run or the
    // run by all certificates gave the water back.
    void aReadingAfterTheCertificateBillsWhatTheNormFinallyDidNot_data()
    {
        QTest::addColumn<bool>("allCertificates");
        QTest::newRow("by the certificate") << false;
        QTest::newRow("by all certificates") << true;
    }
    void aReadingAfterTheCertificateBillsWhatTheNormFinallyDidNot()
    {
        QFETCH(bool, allCertificates);
        auto water = [] {
            return CertificateFixture::dump(QStringLiteral("select NACHFULL_VIDNACH_ID, NACHFULL_NASKOLKONACH, NACHFULL_SUMMA "
                                                           "from T_NACHFULL where NACHFULL_NOMLS_ID = ? and NACHFULL_USLUG_ID = 3 "
                                                           "order by NACHFULL_ZACHTONACH_ID"),
                                            {kAccount});
        };
        testsupport::run(QStringLiteral("update T_LS_USLUG set LS_USLUG_VIDNACH_ID = 2 "
                                        "where LS_USLUG_NOMLS_ID = ? and LS_USLUG_USLUG_ID = 3"),
                         {kAccount});
        testsupport::run(QStringLiteral("insert into T_SHETCHIK (SHETCHIK_ADRES_ID, SHETCHIK_NOMLS_ID, SHETCHIK_USLUG_ID, "
                                        "SHETCHIK_NOMER, SHETCHIK_POKAZ_OLD, SHETCHIK_POKAZ_NEW, SHETCHIK_TIPSHETCHIK_ID) "
                                        "values (1, ?, 3, 'А-1', 100, 0, 2)"),
                         {kAccount});
        // October charged and closed, its archive as it was.
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 9"));
        testsupport::setOpenPeriod(9, 2015, QStringLiteral("Октябрь 2015"));
        calculate();
        QCOMPARE(water(), QStringList{"0|20.8050|449.39"});
        m_archive = makeArchive();
        QVERIFY(!m_archive.isEmpty());
        testsupport::run(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_MONTH = 10"));
        testsupport::setOpenPeriod(10, 2015, QStringLiteral("Ноябрь 2015"));
        testsupport::run(QStringLiteral("execute procedure NEW_MONTH_SHETCHIK(2)"));

        if (allCertificates)
            runByAllCertificates();
        else
            runByCertificate();
        QCOMPARE(f.dump(QStringLiteral("select sum(NACHFULLPER_SUMMA) from T_NACHFULLPER "
                                       "where NACHFULLPER_SPRAVKI_ID = ? and NACHFULLPER_USLUG_ID = 3"),
                        {allCertificates ? kAllCertificatesKey : m_cert}),
                 QStringList{"-48.32"});
        testsupport::run(QStringLiteral("update T_SHETCHIK set SHETCHIK_POKAZ_NEW = 130 where SHETCHIK_NOMLS_ID = ?"),
                         {kAccount});
        calculate();
        QCOMPARE(water(), QStringList{"2|11.4321|246.93"});
        // The amounts due bill it as the charge.
        QCOMPARE(f.dump(QStringLiteral("select KOPLATE_NACHFULL from T_KOPLATE where KOPLATE_NOMLS_ID = ? "
                                       "and KOPLATE_SETTINGS_MONTH = 10 and KOPLATE_SETTINGS_YEAR = 2015 "
                                       "and KOPLATE_USLUG_NPP = 3 and KOPLATE_DOLI_ID < 1 "
                                       "and KOPLATE_SPRAVKI_ID < 1 and KOPLATE_STAVKIPER_ID < 1"),
                        {kAccount}, &app().IBDatabaseNach),
                 QStringList{"246.9300"});
    }

    // The run by all certificates recalculates the whole account's line: a
    // subsidy of 360.00 on the cold water, within its 374.49 (449.39 less
    // the holder's 74.90 benefit), is above it once the days away are taken
    // back (48.32 of the charge, 24.16 of the benefit): 350.33. The run says
    // which account and service to correct.
    void theRunByAllCertificatesTellsASubsidyLeftAboveTheCharge()
    {
        calculate();
        testsupport::run(QStringLiteral("insert into T_SUBSID_NACH (SUBSID_NACH_SUBSNACHLS_ID, SUBSID_NACH_NOMLS_ID, "
                                        "SUBSID_NACH_USLUG_ID, SUBSID_NACH_SUMMA, SUBSID_NACH_USLUGS_ID) "
                                        "values (0, ?, 3, 360.00, 13)"),
                         {kAccount});
        QVERIFY(billing::calculationChecks(app().IBDatabase1, {kAccount}).isEmpty());
        const AllRecalcOutcome out = recalculateAllCertificates(app().IBDatabase1, programAllRecalcOptions());
        QVERIFY2(out.written, qPrintable(out.text + out.error + out.refusal));
        const QString line = QStringLiteral("Л/с 101 (д.1 кв.1): услуга \"ХВС\": субсидия 360,00 больше начисления 350,33, "
                                            "к оплате -9,67: распределите субсидию заново");
        QVERIFY2(out.text.split(u'\n').contains(line), qPrintable(out.text));
    }

    // The same subsidy through the certificate's own run, as its window runs
    // it ("Перерасчет" of the certificate, then the account's calculation):
    // the days away are given back on the certificate's own bill (48.32 of
    // the charge less 24.16 of the benefit), while the month's line that
    // carries the subsidy keeps its 374.49, so the subsidy stays within it
    // and the run has nothing to tell: the account asks 14.49 for its water
    // on its own bill and is given back 24.16 on the certificate's.
    void theRunByTheCertificateLeavesTheSubsidyWithinTheMonthsCharge()
    {
        calculate();
        testsupport::run(QStringLiteral("insert into T_SUBSID_NACH (SUBSID_NACH_SUBSNACHLS_ID, SUBSID_NACH_NOMLS_ID, "
                                        "SUBSID_NACH_USLUG_ID, SUBSID_NACH_SUMMA, SUBSID_NACH_USLUGS_ID) "
                                        "values (0, ?, 3, 360.00, 13)"),
                         {kAccount});
        msg::Script script;
        script.answer(msg::Button::Ok);
        QVERIFY(RecalcByCertificate(m_cert, kAccount));
        QCOMPARE(script.texts(), QStringList{runDoneText()});
        QVERIFY(billing::calculationChecks(app().IBDatabase1, {kAccount}).isEmpty());
        QCOMPARE(f.dump(QStringLiteral("select KOPLATE_SPRAVKI_ID, KOPLATE_SUMM_USLUG from T_KOPLATE "
                                       "where KOPLATE_NOMLS_ID = ? and KOPLATE_USLUG_NPP = 3 and KOPLATE_DOLI_ID < 1 "
                                       "and KOPLATE_STAVKIPER_ID < 1 order by 1"),
                        {kAccount}, &app().IBDatabaseNach),
                 (QStringList{"0|14.49", QStringLiteral("%1|-24.16").arg(m_cert)}));
    }

    // The office's case: by the certificate, then by all certificates, then
    // "Рассчитать": the certificate's days count once; a later run by the
    // certificate takes them back; the delete of the run by all certificates
    // and the run itself reach the amounts due at once.
    void theTwoRunsNeverCountTheSameDaysTwice()
    {
        const QByteArray archiveSum = checksum(m_archive);
        calculate();
        const QString before = closing();
        runByCertificate();
        const QString once = closing();
        QVERIFY2(once != before, qPrintable(once));
        const QString net = rowsNet(m_cert);

        runByAllCertificates();
        QCOMPARE(rowCount(m_cert), 0);
        QCOMPARE(rowsNet(kAllCertificatesKey), net);
        QCOMPARE(closing(), once);
        calculate();
        QCOMPARE(closing(), once);

        // The certificate's own run came last: its rows replace those days'.
        runByCertificate();
        QCOMPARE(rowCount(kAllCertificatesKey), 0);
        QCOMPARE(rowsNet(m_cert), net);
        QCOMPARE(closing(), once);

        // The delete of the run by all certificates: the amounts due at once.
        runByAllCertificates();
        DeleteAllCertificatesRecalc(app().IBDatabase1);
        QCOMPARE(rowCount(kAllCertificatesKey), 0);
        QCOMPARE(rowCount(m_cert), 0);
        QCOMPARE(closing(), before);
        // And the run alone, without "Рассчитать".
        runByAllCertificates();
        QCOMPARE(closing(), once);

        // Every run read the archive and left it as it was.
        QCOMPARE(checksum(m_archive), archiveSum);
    }
};

QTEST_MAIN(TestCertificateMoney)
#include "tst_certificatemoney.moc"
