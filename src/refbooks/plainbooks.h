#pragma once
// Helpers of the plain books (key, user code and name only) and the delete
// order some of them keep.
#include "booklist.h"
#include "guardedlists.h"

namespace refbooks {

// A plain book: "select * from <TABLE>" in the server's order, the grid's
// "Код" (the user code) and "Наименование".
BookDescription plainBook(const QString &table, const QString &caption, Protection protection = Protection::None,
                          DeleteCheck check = BookDescription::defaultDeleteCheck);

// A list whose Delete is refused outside administrator setup mode even when
// the list is empty.
class ProtectedFirstDeleteList : public BookList {
    Q_OBJECT
public:
    using BookList::BookList;
    void deleteRow() override;
};

// Makes the description use one of the lists above.
template <typename List> void useList(BookDescription &d)
{
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> BookList * { return new List(desc, parent); };
}

} // namespace refbooks
