#pragma once
// The papers of a whole flat: the flat card (form No. 10). The clerk picks
// the resident the card is made for and the people it lists; the steps are a
// plain function of the database and those choices, and the command only
// asks the dialogs and hands the steps to the form-file service.
#include "formfiles.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;
namespace fb {
class Database;
}

namespace passport {

// The person rows a form holds; more chosen people are left out with a warning.
inline constexpr int kFlatCardRows = 10;

// "Укажите кого вывести в справку": every resident of the account by
// kinship code, archived ones marked " АРХИВ", several may be ticked. The
// ticked residents' keys in list order; empty after "Отмена".
QList<int> choosePeople(fb::Database &db, int accountKey, QWidget *parent = nullptr);

// Keeps the first `fit` people; when more were chosen, says how many fit and
// how many are left out.
QList<int> keepFirst(const QList<int> &people, int fit, QWidget *parent = nullptr);

struct FlatCardChoices {
    int account = 0;
    int resident = 0;   // the card's resident; 0 when none was chosen
    QList<int> people;  // the listed people in list order (at most ten)
};
MarkSteps form10Steps(fb::Database &db, const FlatCardChoices &c);

// The house book (form No. 11): the flat, its owners (the shares of an
// account held in shares, else the first unarchived payer) and the people.
inline constexpr int kHouseBookOwners = 5;
struct HouseBookChoices {
    int account = 0;
    QList<int> people;  // in list order, at most ten
};
// The owners an account's book would list: (full name, share line) pairs.
QList<QPair<QString, QString>> houseBookOwners(fb::Database &db, int account);
MarkSteps form11Steps(fb::Database &db, const HouseBookChoices &c,
                      const QList<QPair<QString, QString>> &owners);

// "Форма № 10 - Поквартирная карточка" (N101 of the passport menu).
inline const FormFile kForm10{QStringLiteral("forma10.rtf"), QStringLiteral("forma10")};
// Runs the command for the account; the copy's path, empty when none was written.
QString runForm10(int lsNpp, QWidget *parent = nullptr);
// "Форма № 11 - Домовая (поквартирная) книга" (N111).
inline const FormFile kForm11{QStringLiteral("forma11.rtf"), QStringLiteral("forma11")};
QString runForm11(int lsNpp, QWidget *parent = nullptr);

} // namespace passport
