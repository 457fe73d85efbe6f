#pragma once
// The choice of the resident a registration form is filled for: the open
// account's residents in the shared check list, one to tick.
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;
namespace fb {
class Database;
}

namespace passport {

enum class ResidentList {
    Active, // archived residents (GILEC_ARHIVE = 1, or no flag at all) are not offered
    All,    // every resident, archived ones marked " АРХИВ"
};

struct ChosenResident {
    int key = 0; // GILEC_NPP; 0 when none was chosen
    QString surname, name, patronymic;
    QDate birthDate;
    bool chosen() const { return key != 0; }
    // The declined resident text; empty when none was chosen.
    QString declinedText() const;
    QString fullName() const;
};

// The message before every choice of the residents a paper is given to.
inline constexpr const char *kWhomText = "Укажите кому выдается справка";

// Shows `lines` in the shared check list (`keys` its items' keys) with the
// single choice and waits for it; the indexes of the ticked lines in list
// order (after "Выделить все" more than one), nullopt when it was cancelled.
// Without `singleChoice` any number of lines may be ticked.
std::optional<QList<int>> tickLines(const QStringList &lines, const QList<int> &keys, bool singleChoice = true);

// One line of the list: "<surname> <name> <patronymic>  <key> <residence type> <kinship>".
QString residentItemText(const QString &surname, const QString &name, const QString &patronymic, int key,
                         const QString &residenceType, const QString &kinship, bool archived);

// Asks "Укажите кому выдается справка", lists the account's residents by
// kinship code and returns the first ticked one; key 0 when the user cancels.
ChosenResident chooseResident(fb::Database &db, int accountKey, ResidentList list, QWidget *parent = nullptr);

} // namespace passport
