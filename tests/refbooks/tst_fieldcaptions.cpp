// The messages of a card name a field by its caption: on every card of the
// program no two fields a message may name (a text, a number, a date, the
// name) share one, or "Поле "буква" ..." would not say which of the four
// letters of an address to mend.
#include "program/registerall.h"
#include "refbooks/bookregistry.h"
#include "shell/mainform.h"

#include <QtTest>

using namespace refbooks;

class TestFieldCaptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MainForm::showSplash = false;
        program::registerAllWindows();
    }

    void everyCardNamesEachFieldOnce()
    {
        QStringList shared;
        const QStringList tables = registeredTables();
        QVERIFY(tables.size() > 50);
        for (const QString &table : tables) {
            const BookDescription *d = registeredBook(table);
            QVERIFY(d);
            QHash<QString, QStringList> byCaption; // caption -> columns
            if (d->hasName)
                byCaption[d->nameLabel.simplified()] << (d->nameColumn.isEmpty() ? d->stem() + QStringLiteral("_NAME")
                                                                                  : d->nameColumn);
            for (const EditField &f : d->fields) {
                // A lookup or a choice is named only by the message of an
                // unfilled required field; the others by every message.
                if ((f.kind == FieldKind::Lookup || f.kind == FieldKind::Choice || f.kind == FieldKind::YesNo)
                    && !f.required)
                    continue;
                byCaption[f.shownCaption()] << f.column;
            }
            for (auto it = byCaption.cbegin(); it != byCaption.cend(); ++it)
                if (it.value().size() > 1)
                    shared << QStringLiteral("%1: \"%2\" (%3)").arg(table, it.key(), it.value().join(QStringLiteral(", ")));
        }
        shared.sort();
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestFieldCaptions)
#include "tst_fieldcaptions.moc"
