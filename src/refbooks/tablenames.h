#pragma once
// The table-names book S_NAMETABLEMY: a display name for every user table of
// the main database, read by the usage check's log. Every showing of its list
// first adds a row (code 0, empty Russian name) for each user table that the
// book does not hold yet.
#include "booklist.h"

namespace fb {
class Database;
}

namespace refbooks {

// Adds the missing rows, each committed by itself, and gives how many were
// added. A table counts as present when a row's English name equals its name
// without blanks, letter case aside; views and system tables get no rows.
int fillTableNames(fb::Database &db);

class TableNamesList : public BookList {
    Q_OBJECT
public:
    using BookList::BookList;

protected:
    void showEvent(QShowEvent *e) override;
};

} // namespace refbooks
