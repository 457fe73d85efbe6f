#pragma once
// A table kept as a book whose fields its column list declares, as the
// account's are (platform/accountfields.h): the notes of each column make the
// book's inputs (card), its grid's columns (list) and its list query, which
// joins the book of every card lookup for its name. The writes go through
// the table's generated <TABLE>_I/_U, which take every column by itself. So a
// field or a lookup on such a table is one line of its column list and its
// upgrade step.
//
// The card's groups a book knows: main (an input of the column's kind),
// yesno (a "нет"/"да" box), choice (a box of the column's items), lookup (<STEM>_<BOOK>_ID beside <BOOK>_NAME,
// chosen in "A_S_<BOOK>"), name (the book's name input; none: a table
// without a name) and own (a control the book's window builds itself). The
// inputs stand in their card order; a column <STEM>_ID is the book's code.
// An input's range, its name in the messages, the rule of what it holds and
// whether it is required come from the column's notes (range, named, rule,
// required: platform/accountfields.h); the list joins the book of each
// lookup it shows.
#include "bookdescription.h"
#include "platform/accountfields.h"

namespace refbooks {

// The book of `table` ("T_SHETCHIK") from its column list `columnList`
// ("METER_COLUMNS"); throws fb::Error on a card group a book does not know,
// a range on what is no number or a rule no field has.
BookDescription declaredBook(const QString &table, const QString &columnList, const QString &caption);
// The same from fields already read (a test's own column list).
BookDescription declaredBook(const QString &table, const QList<accountfields::Field> &fields, const QString &caption);

} // namespace refbooks
