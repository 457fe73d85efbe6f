#pragma once
// List windows whose guards of Copy and Delete stand in an order of their own
// (the family's order is in BookList). Each is a member's makeList.
#include "booklist.h"

namespace refbooks {

// Copy and Delete meet the protection before anything else, on an empty
// list too.
class ProtectionFirstList : public BookList {
public:
    using BookList::BookList;
    void copyRow() override;
    void deleteRow() override;
};

// Delete meets the archive guard before it looks at the rows.
class ArchiveFirstDeleteList : public BookList {
public:
    using BookList::BookList;
    void deleteRow() override;
};

// Copy does nothing on an empty list, before any guard speaks.
class EmptyFirstCopyList : public BookList {
public:
    using BookList::BookList;
    void copyRow() override;
};

// Copy refused by the protection (also on an empty list), then by an archive
// database even in administrator setup mode.
class ArchiveAlwaysCopyList : public BookList {
public:
    using BookList::BookList;
    void copyRow() override;
};

// A book that is looked at and chosen from but never changed, whatever the
// mode; only the archive refusal of New and Copy comes first.
class ReadOnlyList : public BookList {
public:
    using BookList::BookList;
    void newRow() override;
    void editRow() override;
    void copyRow() override;
    void deleteRow() override;
};

template <typename L> auto makeListOf()
{
    return [](QWidget *parent, const BookDescription &d) -> BookList * { return new L(d, parent); };
}

} // namespace refbooks
