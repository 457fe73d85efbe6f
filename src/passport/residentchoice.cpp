/*
 * Lets the clerk pick one resident of an account and turns the pick into text for a form. The
 * residents are read into parallel lists, their lines go to the shared modal check list, and the
 * index that comes back selects the row to return. Cancelling and ticking nothing both give a
 * resident with key 0, whose text methods return empty strings.
 */
#include "residentchoice.h"

#include "marktexts.h"
#include "platform/fbdb.h"
#include "platform/messages.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QListWidget>

namespace passport {

QString ChosenResident::declinedText() const
{
    return chosen() ? declinedResidentText(surname, name, patronymic, birthDate) : QString();
}

QString ChosenResident::fullName() const
{
    // The qualified name reaches the free function; a bare fullName would find this method
    // instead.
    return chosen() ? passport::fullName(surname, name, patronymic) : QString();
}

QString residentItemText(const QString &surname, const QString &name, const QString &patronymic, int key,
                         const QString &residenceType, const QString &kinship, bool archived)
{
    // Empty parts keep their separators: key 15 without a residence type gives "  15", two spaces,
    // then the kinship. The key tells namesakes apart.
    QString text = surname + QLatin1Char(' ') + name + QLatin1Char(' ') + patronymic + QStringLiteral("  ")
        + QString::number(key) + QLatin1Char(' ') + residenceType + QLatin1Char(' ') + kinship;
    if (archived)
        text += QStringLiteral(" АРХИВ");
    return text;
}

std::optional<QList<int>> tickLines(const QStringList &lines, const QList<int> &keys, bool singleChoice)
{
    // The dialog is shared, so the previous caller's lines and keys are cleared and Accepted is
    // reset; otherwise an old answer could count for this question.
    CheckListDialog *dlg = AOtchetSpisokChek();
    dlg->keyList->clear();
    dlg->clearItems();
    dlg->ItemKeys.clear();
    for (int i = 0; i < lines.size(); ++i) {
        dlg->addItem(lines[i], false);
        // When there are fewer keys than lines, the remaining lines get key 0.
        const int key = i < keys.size() ? keys[i] : 0;
        dlg->keyList->addItem(QString::number(key));
        dlg->ItemKeys.append(key);
    }
    dlg->SingleChoice = singleChoice;
    dlg->Accepted = false;
    windows::showModal(dlg);
    // Put back before either return, so the next user of the shared list does not inherit the
    // single choice.
    dlg->SingleChoice = false;
    if (!dlg->Accepted)
        return std::nullopt;
    QList<int> ticked;
    for (int i = 0; i < lines.size(); ++i)
        if (dlg->isChecked(i))
            ticked << i;
    return ticked;
}

ChosenResident chooseResident(fb::Database &db, int accountKey, ResidentList list, QWidget *parent)
{
    msg::show(QStringLiteral("Внимание"), QString::fromUtf8(kWhomText), msg::Icon::Warning, int(msg::Button::Ok),
              parent);

    // The three lists grow together in the loop below, so an index into lines is also an index
    // into rows.
    QList<ChosenResident> rows;
    QStringList lines;
    QList<int> keys;
    {
        // The block ends the transaction before the modal list starts waiting for the clerk.
        fb::Transaction tr(&db);
        fb::Query q(&db, &tr);
        // For a missing flag the test GILEC_ARHIVE <> 1 is unknown rather than true, so SQL drops
        // that row from the active list.
        q.setSql(QStringLiteral(
                     " select GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, GILEC_ARHIVE, "
                     " RODSTVO_NAME, TIPPROG_NAME "
                     " from T_GILEC "
                     " left join S_RODSTVO on (GILEC_RODSTVO_ID = RODSTVO_NPP) "
                     " left join S_TIPPROG on (GILEC_TIPPROG_ID = TIPPROG_NPP) "
                     " where GILEC_NOMLS_ID = :LS ")
                 + (list == ResidentList::Active ? QStringLiteral(" and GILEC_ARHIVE <> 1 ") : QString())
                 + QStringLiteral(" order by RODSTVO_ID, GILEC_NPP "));
        q.setParam(QStringLiteral("LS"), accountKey);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            ChosenResident r;
            r.key = int(q.field(QStringLiteral("GILEC_NPP")).toInt());
            r.surname = q.field(QStringLiteral("GILEC_NAMEF")).toString();
            r.name = q.field(QStringLiteral("GILEC_NAMEI")).toString();
            r.patronymic = q.field(QStringLiteral("GILEC_NAMEO")).toString();
            r.birthDate = q.field(QStringLiteral("GILEC_DATAROG")).toDate();
            const bool archived = list == ResidentList::All && q.field(QStringLiteral("GILEC_ARHIVE")).toInt() == 1;
            lines << residentItemText(r.surname, r.name, r.patronymic, r.key,
                                      q.field(QStringLiteral("TIPPROG_NAME")).toString(),
                                      q.field(QStringLiteral("RODSTVO_NAME")).toString(), archived);
            keys << r.key;
            rows << r;
        }
        tr.commit();
    }

    const std::optional<QList<int>> ticked = tickLines(lines, keys);
    // One row is ticked; after "Выделить все" the first of them counts.
    if (!ticked || ticked->isEmpty())
        return {};
    return rows[ticked->first()];
}

} // namespace passport
