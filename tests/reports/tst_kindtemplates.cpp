// Every kind the program registers names its templates, and each of those
// templates in Report/ reads without fault, offers every band the kind
// shows and every object it finds, and prints every field whole at the
// longest value its data allows (the layout check with the column lengths
// and books of a database made from db/).
#include "program/registerall.h"
#include "platform/fbdb.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reporttemplate.h"
#include "testsupport.h"
#include "reports/frame.h"
#include "shell/reportlookup.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QtTest>

// Walks the registry of report kinds three times, each pass asking more: that a kind is filled in,
// that its templates load and hold its bands and objects, and that their fields are wide enough.
// Qt Test runs initTestCase first, and the registry is filled there, so no pass works without it.
class TestKindTemplates : public QObject {
    Q_OBJECT

    static QString reportFolder() { return QFINDTESTDATA("../../Report"); }

private slots:
    void initTestCase()
    {
        program::registerAllWindows();
        QVERIFY(QDir(reportFolder()).exists());
    }

    void everyKindIsComplete()
    {
        for (const reports::KindDescription &k : reports::registeredKinds()) {
            const QString name = k.names.value(0);
            // The name above is read with value(0), which gives an empty string for an empty list,
            // so this check is reached and reports the nameless kind.
            QVERIFY2(!k.names.isEmpty(), "a kind without a name");
            QVERIFY2(k.build, qPrintable(name + ": no build"));
            QVERIFY2(!k.templates.isEmpty(), qPrintable(name + ": no template"));
            QVERIFY2(!k.bands.isEmpty(), qPrintable(name + ": shows no band"));
        }
    }

    void templatesOfferWhatTheKindsUse()
    {
        for (const reports::KindDescription &k : reports::registeredKinds()) {
            for (const QString &t : k.templates) {
                const QString file = reportTemplateFileName(t);
                const QString where = k.names.value(0) + QStringLiteral(", ") + file;
                const QString path = QDir(reportFolder()).filePath(file);
                QVERIFY2(QFileInfo::exists(path), qPrintable(where + QStringLiteral(": no file")));
                report::Template tpl;
                // A template that cannot be read becomes a failed check carrying the loader's own
                // message. QFAIL leaves the slot, so the kinds after it are not looked at in that
                // run.
                try {
                    tpl = report::Template::load(path);
                } catch (const report::TemplateError &e) {
                    QFAIL(qPrintable(e.message()));
                }
                for (const QString &b : k.bands)
                    QVERIFY2(tpl.band(b), qPrintable(where + QStringLiteral(": no band ") + b));
                for (const QString &o : k.objects)
                    QVERIFY2(tpl.object(o), qPrintable(where + QStringLiteral(": no object ") + o));
            }
        }
    }

    void templatesOfEveryKindPrintEveryFieldWhole()
    {
        // Gathers the column data of both databases, main and charges. It is declared outside the
        // inner block because the temporary databases are gone when the layout check starts, and
        // that check works from this data alone.
        report::FieldData data;
        {
            testsupport::TempDatabaseSet set;
            QVERIFY(set.isValid());
            for (const QString &path : {set.mainPath(), set.chargesPath()}) {
                fb::Database db;
                db.setDatabaseName(path);
                db.setParams({QStringLiteral("lc_ctype=UTF8")});
                db.open();
                data.add(report::readFieldData(db));
                db.close();
            }
        }
        QStringList faults;
        QSet<QString> seen;
        for (const reports::KindDescription &k : reports::registeredKinds())
            for (const QString &t : k.templates) {
                const QString file = reportTemplateFileName(t);
                // Kinds may share a template. The layout depends only on the file and the data, so
                // it is checked once, and its faults appear under the first kind that names it.
                if (seen.contains(file))
                    continue;
                seen.insert(file);
                const report::Template tpl = report::Template::load(QDir(reportFolder()).filePath(file));
                for (const report::LayoutFault &f : report::checkTemplate(tpl, data))
                    faults << k.names.value(0) + QStringLiteral(", ") + file + QStringLiteral(": ") + f.toString();
            }
        // With no kind registered the loops would find no fault and the test would pass, so at
        // least one template must have been checked.
        QVERIFY(!seen.isEmpty());
        // Faults are collected and joined, one to a line, so a single run shows them all.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    TestKindTemplates t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_kindtemplates.moc"
