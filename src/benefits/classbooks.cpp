/*
 * Lets the user find a benefit type by typing its first letters, stops document kinds from being
 * chosen in an archive database, and describes the seven classifying books. The search keeps its
 * state in foundLabel: eventFilter() joins each typed letter to the label's text and hands the
 * result to searchFor(), which stores it back only when a row matches. The two special lists come
 * into use through the makeList factories set in classificationBooks(); the other five books have
 * no factory set here.
 */
#include "classbooks.h"

#include "platform/messages.h"
#include "shell/appcontext.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVBoxLayout>

namespace benefits {

using refbooks::BookDescription;
using refbooks::DeleteCheck;
using refbooks::Protection;

// ------------------------------------------------------------ types of benefit

BenefitTypesList::BenefitTypesList(const BookDescription &description, QWidget *parent)
    : BookList(description, parent)
{
    // The label's text is also the search prefix itself, so clearing the label starts a new
    // search.
    foundLabel = new QLabel(this);
    foundLabel->setObjectName(QStringLiteral("EFound"));
    foundLabel->hide();
    // The cast relies on the base list having a QVBoxLayout. If the grid were not directly in it,
    // indexOf() would give -1 and the label would go in at 0, the top.
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertWidget(box->indexOf(grid) + 1, foundLabel);
    // Mouse presses in an item view arrive at its viewport, not at the grid, so the viewport needs
    // its own filter.
    grid->viewport()->installEventFilter(this);
}

// Each search scans from row 0, so a longer prefix can move the cursor up as well as down. With
// "ве" found, typing "т" looks for "вет"; if no row matches, "ве" stays and the next letter is
// joined to it.
void BenefitTypesList::searchFor(const QString &text)
{
    const QModelIndex current = grid->currentIndex();
    const QAbstractItemModel *m = grid->model();
    const int column = current.isValid() ? current.column() : 0;
    for (int r = 0; r < m->rowCount(); ++r) {
        const QString value = m->data(m->index(r, column)).toString();
        if (!value.startsWith(text, Qt::CaseInsensitive))
            continue;
        // The column searched stays current for the next letter.
        grid->selectionModel()->setCurrentIndex(m->index(r, column),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        foundLabel->setText(text);
        foundLabel->show();
        return;
    }
    // Nothing begins so: the cursor and the letters found so far stay.
}

bool BenefitTypesList::eventFilter(QObject *o, QEvent *e)
{
    // A click ends the search, and returning false still lets the grid handle the press.
    if (o == grid->viewport() && e->type() == QEvent::MouseButtonPress) {
        foundLabel->clear();
        foundLabel->hide();
        return false;
    }
    if (o == grid && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Escape:
            foundLabel->clear();
            break; // the list closes as usual
        case Qt::Key_Backspace: {
            // The prefix gets shorter without a new search: "вет" becomes "ве" and the cursor
            // stays where it is. On an empty prefix chop() does nothing.
            QString t = foundLabel->text();
            t.chop(1);
            foundLabel->setText(t);
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // The cursor is about to move away from the found row, so the next letter begins a new
            // prefix.
            foundLabel->clear();
            break;
        default: {
            const QString typed = k->text();
            // Keys without printable text and Ctrl or Alt combinations go on to the base list. The
            // empty check must come first, because at(0) needs a character.
            if (typed.isEmpty() || !typed.at(0).isPrint() || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter
                || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                break;
            if (rowCount() > 0)
                searchFor(foundLabel->text() + typed);
            return true; // the letters never reach the grid
        }
        }
    }
    return BookList::eventFilter(o, e);
}

// ------------------------------------------------------------ document kinds

void BenefitDocumentKindsList::chooseRow()
{
    // An archive keeps the kinds its rows name; nothing is taken from it.
    if (app().ArchiveMode) {
        // Returning before BookList::chooseRow() leaves the choice unmade.
        msg::show(QStringLiteral("Внимание"), QStringLiteral("В архивной базе нельзя делать изменения"),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        return;
    }
    BookList::chooseRow();
}

// ------------------------------------------------------------ descriptions

QList<BookDescription> classificationBooks()
{
    BookDescription groups = refbooks::plainBook(QStringLiteral("S_LG_GROUP"), QStringLiteral("Группа льгот"),
                                                 Protection::None, DeleteCheck::References);
    BookDescription types = refbooks::plainBook(QStringLiteral("S_TIPLG"), QStringLiteral("Тип льготы"),
                                                Protection::Whole, DeleteCheck::None);
    types.makeList = [](QWidget *parent, const BookDescription &d) -> refbooks::BookList * {
        return new BenefitTypesList(d, parent);
    };
    BookDescription documents = refbooks::plainBook(QStringLiteral("S_DOCLGS"), QStringLiteral("Документы на льготы"),
                                                    Protection::Whole, DeleteCheck::References);
    documents.makeList = [](QWidget *parent, const BookDescription &d) -> refbooks::BookList * {
        return new BenefitDocumentKindsList(d, parent);
    };
    // The braces copy the descriptions, so both factories must be set before this point.
    return {groups,
            types,
            documents,
            refbooks::plainBook(QStringLiteral("S_TEHOB_PLOSHAD"), QStringLiteral("Площадь для расчета льготы для ТО"),
                                Protection::Whole, DeleteCheck::None),
            refbooks::plainBook(QStringLiteral("S_OPLG_PLOSHAD"),
                                QStringLiteral("Площадь для льготы по найму/оплате жилья"), Protection::Whole,
                                DeleteCheck::None),
            refbooks::plainBook(QStringLiteral("S_OTOPL_PLOSHAD"),
                                QStringLiteral("Тип площади для расчета льготы по отоплению"), Protection::Whole,
                                DeleteCheck::None),
            refbooks::plainBook(QStringLiteral("S_KU_CHEL"), QStringLiteral("Тип Лица пользующиеся льготой"),
                                Protection::Whole, DeleteCheck::None)};
}

} // namespace benefits
