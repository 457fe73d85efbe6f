#pragma once
// The seven small books that classify benefits: groups, types, kinds of
// entitling documents, the three kinds of area the calculation uses for
// maintenance, rent and heating, and the kinds of persons a communal-services
// benefit is reckoned for. Each is a plain member of the reference-book
// family (key, code, name; the name required); six are protected outside the
// administrator's setup mode.
#include "refbooks/booklist.h"
#include "refbooks/plainbooks.h"

class QLabel;

namespace benefits {

// "Тип льготы": typing over the grid finds the first row whose value in the
// current column begins with the typed letters (any case); the letters found
// show under the grid in "EFound".
class BenefitTypesList : public refbooks::BookList {
    Q_OBJECT
public:
    BenefitTypesList(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    QLabel *foundLabel; // EFound

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void searchFor(const QString &text);
};

// "Документы на льготы": a kind is never chosen in an archive database, not
// even in the administrator's setup mode.
class BenefitDocumentKindsList : public refbooks::BookList {
    Q_OBJECT
public:
    using BookList::BookList;
    void chooseRow() override;
};

QList<refbooks::BookDescription> classificationBooks();

} // namespace benefits
