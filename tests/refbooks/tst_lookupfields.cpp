// Editors with two lookups of one book (the organisation's two streets, the
// resident's residence and registration types): each lookup, chosen through
// its own button in the book's list, writes its own key and name and no
// other field's.
#include "dbtest.h"
#include "testsupport.h"

#include "platform/formwidgets.h"
#include "program/registerall.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "refbooks/bookregistry.h"
#include "shell/appcontext.h"
#include "shell/mainform.h"
#include "shell/windowregistry.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

using namespace refbooks;
using testsupport::onNextModal;

namespace {

// The editors whose description looks up one book more than once, with
// those lookups in the description's order.
QList<QPair<QString, QList<EditField>>> editorsWithTwinLookups()
{
    QList<QPair<QString, QList<EditField>>> out;
    QStringList names = windows::registeredNames();
    names.sort();
    for (const QString &n : names) {
        if (!n.startsWith(QLatin1String("A_")) || !n.endsWith(QLatin1String("_E")))
            continue;
        const BookDescription *d = registeredBook(n.mid(2, n.size() - 4));
        if (!d || !d->makeEditor)
            continue;
        QHash<QString, QList<EditField>> byBook;
        for (const EditField &f : d->fields)
            if (f.kind == FieldKind::Lookup)
                byBook[f.lookupTable] << f;
        for (const QList<EditField> &twins : std::as_const(byBook))
            if (twins.size() > 1)
                out.append({n, twins});
    }
    return out;
}

// The lookup input shown beside the label, as the user finds it.
LookupEdit *inputLabelled(BookEditor *e, const QString &label)
{
    for (int r = 0; r < e->fieldsLayout->rowCount(); ++r) {
        auto *l = e->fieldsLayout->itemAt(r, QFormLayout::LabelRole);
        auto *field = e->fieldsLayout->itemAt(r, QFormLayout::FieldRole);
        auto *text = l ? qobject_cast<QLabel *>(l->widget()) : nullptr;
        if (text && field && text->text() == label)
            return qobject_cast<LookupEdit *>(field->widget());
    }
    return nullptr;
}

} // namespace

class TestLookupFields : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempDatabaseSet> m_set;

private slots:
    void initTestCase()
    {
        MainForm::showSplash = false;
        program::registerAllWindows();
    }
    void init()
    {
        m_set = std::make_unique<testsupport::TempDatabaseSet>();
        QVERIFY(m_set->isValid());
        AppContext &a = app();
        a.closeConnections();
        testsupport::openAppOn(*m_set);
        a.ArchiveMode = false;
        a.AdminSetupMode = false;
    }
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                if (auto *e = qobject_cast<EditDialogBase *>(w))
                    e->CloseWithoutAsking = true;
                w->close();
                w->hide();
            }
        app().closeConnections();
        m_set.reset();
    }

    void eachLookupWritesItsOwnField_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QStringList>("columns");
        const auto editors = editorsWithTwinLookups();
        // The organisation's streets and the resident's types at least.
        QStringList found;
        for (const auto &e : editors)
            found << e.first;
        QVERIFY2(found.contains(QStringLiteral("A_T_ASSIST_E")) && found.contains(QStringLiteral("A_T_GILEC_E")),
                 qPrintable(found.join(' ')));
        for (const auto &e : editors) {
            QStringList columns;
            for (const EditField &f : e.second)
                columns << f.column;
            QTest::newRow(qPrintable(e.first + ' ' + columns.join('/'))) << e.first << columns;
        }
    }
    void eachLookupWritesItsOwnField()
    {
        QFETCH(QString, editor);
        QFETCH(QStringList, columns);
        auto *e = windows::instanceAs<BookEditor>(editor);
        QVERIFY(e);
        const BookDescription &d = e->description();
        QList<EditField> twins;
        for (const QString &c : columns)
            for (const EditField &f : d.fields)
                if (f.column == c)
                    twins << f;
        const QString book = twins.first().lookupTable;
        const QString stem = book.mid(2);
        // One element of the book per lookup, each with a name of its own.
        QList<int> keys;
        QStringList names;
        for (int i = 0; i < twins.size(); ++i) {
            names << QStringLiteral("Элемент %1").arg(i + 1);
            keys << int(testsupport::scalar(QStringLiteral("insert into %1 (%2_NAME) values (?) returning %2_NPP")
                                                .arg(book, stem),
                                            {names.last()}));
        }

        e->EditNpp = -1;
        e->EditMode = true;
        e->CallerCaption = d.caption;
        e->show();
        for (int i = 0; i < twins.size(); ++i) {
            LookupEdit *field = inputLabelled(e, twins.at(i).label);
            QVERIFY2(field, qPrintable(twins.at(i).label));
            // Chosen in the book's list as the user chooses: the row, then Enter.
            onNextModal([&](QWidget *w) {
                auto *list = qobject_cast<BookList *>(w);
                QVERIFY(list && list->LookupMode);
                int row = -1;
                for (int r = 0; r < list->rowCount(); ++r)
                    if (list->value(r, stem + QStringLiteral("_NPP")).toInt() == keys.at(i))
                        row = r;
                QVERIFY(row >= 0);
                list->setCurrentRow(row);
                QTest::keyClick(list->grid, Qt::Key_Return);
            });
            field->clickButton();
            QCOMPARE(field->text(), names.at(i));
        }
        // Each field holds its own choice, none took another's.
        for (int i = 0; i < twins.size(); ++i) {
            auto *key = qobject_cast<QSpinBox *>(e->input(twins.at(i).column));
            QVERIFY(key);
            QCOMPARE(key->value(), keys.at(i));
            QCOMPARE(inputLabelled(e, twins.at(i).label)->text(), names.at(i));
        }
        e->CloseWithoutAsking = true;
        e->close();
    }
};

QTEST_MAIN(TestLookupFields)
#include "tst_lookupfields.moc"
