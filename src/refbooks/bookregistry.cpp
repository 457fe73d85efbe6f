/*
 * Keeps the described books in one map keyed by table name and turns each into two window
 * factories, one for the list and one for the editor. registerBooks() feeds the book groups
 * through registerBook(), which fills the map and the window registry together. No window is built
 * at that point; a factory runs only when the registry calls it.
 */
#include "bookregistry.h"

#include "bookeditor.h"
#include "booklist.h"
#include "passportregisters.h"
#include "shell/windowregistry.h"

#include <QHash>

namespace refbooks {

namespace {
QHash<QString, BookDescription> &books()
{
    // Built on the first call, so registration does not depend on the initialization order of
    // other statics.
    static QHash<QString, BookDescription> map;
    return map;
}
} // namespace

void registerBook(const BookDescription &description)
{
    const BookDescription d = completed(description);
    books().insert(d.table, d);
    // The lambda holds its own copy of the description, so it stays valid whatever later happens
    // to the map. A book's own makeList takes precedence over the plain BookList.
    windows::registerWindow(d.listName(), [d](QWidget *parent) -> QWidget * {
        BookList *l = d.makeList ? d.makeList(parent, d) : new BookList(d, parent);
        l->setWindowFlag(Qt::Window);
        return l;
    });
    windows::registerWindow(d.editorName(), [d](QWidget *parent) -> QWidget * {
        BookEditor *e = d.makeEditor ? d.makeEditor(parent, d) : new BookEditor(d, parent);
        e->setWindowFlag(Qt::Window);
        return e;
    });
}

const BookDescription *registeredBook(const QString &table)
{
    // Keys must be stored trimmed and in upper case to be found: " s_city " looks up "S_CITY".
    auto it = books().constFind(table.trimmed().toUpper());
    // The pointer leads into the map, so don't keep it across a later registerBook().
    return it == books().constEnd() ? nullptr : &it.value();
}

QStringList registeredTables()
{
    // QHash yields its keys in no fixed order, hence the sort.
    QStringList out = books().keys();
    out.sort();
    return out;
}

namespace {
void registerAll(const QList<BookDescription> &members)
{
    for (const BookDescription &d : members)
        registerBook(d);
}
} // namespace

void registerBooks()
{
    for (const BookDescription &d : {settlementTypesBook(), settlementsBook(), okrugsBook(), districtsBook(),
                                     departmentsBook(), streetTypesBook(),
                                     streetsBook(), usersBook()})
        registerBook(d);
    for (const BookDescription &d : personBooks() + placeBooks() + houseDescriptionBooks())
        registerBook(d);
    for (const BookDescription &d : {identityDocumentsBook(), monthsBook(), tableNamesBook(), addressCharacteristicsBook()})
        registerBook(d);
    registerAll(systemBooks());
    registerAll(sexKinBooks());
    registerAll(residenceBooks());
    registerAll(ownershipBooks());
    registerAll(buildingBooks());
    registerAll(flatBooks());
    registerAll(supplyBooks());
    registerAll(passportRegisterBooks());
    windows::registerWindow(QStringLiteral("AViborItem"), [](QWidget *parent) -> QWidget * {
        auto *d = new ItemChoiceDialog(parent);
        d->setWindowFlag(Qt::Window);
        return d;
    });
}

} // namespace refbooks
