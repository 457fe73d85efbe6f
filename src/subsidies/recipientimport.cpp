/*
 * Turns a DBF of recipients into marks on the accounts in T_LS. The rows are copied into records,
 * every account is indexed in memory by text keys built from its address, and each record is then
 * either refused with a reason or put on a list of marks. Only when that list is complete are the
 * marks written, in one transaction. The index and the lookup must build their keys through the
 * same functions, or equal addresses stop matching. The menu command adds the confirmation, the
 * file choice, the wait window and the log around this.
 */
#include "subsidies/recipientimport.h"

#include "platform/dbf.h"
#include "platform/fbdb.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "shell/admincommands.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QHash>
#include <optional>

namespace subsidies {

// The columns are found by name before the first row is read, so their order in the file does not
// matter and a lacking one ends the read with dbf::Error.
QList<RecipientRecord> readRecipientFile(const QString &path)
{
    dbf::Reader in(path);
    const int street = in.requireField(QStringLiteral("STREETID"));
    const int house1 = in.requireField(QStringLiteral("HOUSE1"));
    const int house2 = in.requireField(QStringLiteral("HOUSE2"));
    const int house3 = in.requireField(QStringLiteral("HOUSE3"));
    const int flat = in.requireField(QStringLiteral("FLATNUM"));
    QList<RecipientRecord> out;
    const int n = in.recordCount();
    out.reserve(n);
    for (int r = 0; r < n; ++r) {
        if (in.isDeleted(r))
            continue;
        RecipientRecord rec;
        // The number is the row's place in the file, with deleted rows counted: if row 2 is
        // deleted, row 3 still gets 3 although it is the second entry of the list.
        rec.recordNo = r + 1;
        rec.street = in.text(r, street);
        rec.house1 = in.text(r, house1);
        rec.house2 = in.text(r, house2);
        rec.house3 = in.text(r, house3);
        rec.flat = in.text(r, flat);
        out << rec;
    }
    return out;
}

QStringList RecipientResult::logLines() const
{
    QStringList lines;
    lines << QStringLiteral("Отмечено л.с. с субсидией: %1").arg(marked);
    if (!refused.isEmpty())
        lines << QStringLiteral("Не отмечено записей: %1").arg(refused.size());
    for (const RecipientRefusal &f : refused) {
        const RecipientRecord &r = f.record;
        // HOUSE3 changes its meaning with the layout, so the label follows the same test as the
        // matching: "2" and "1" read as building 2, structure 1, while "" and "3" read as building
        // 3.
        const QString building = r.buildingInHouse2()
                                     ? QStringLiteral("корпус %1, строение %2").arg(r.house2, r.house3)
                                     : QStringLiteral("корпус %1").arg(r.house3);
        // The texts go in through one arg call, which replaces all its places in a single pass, so
        // a percent sign in the file's text is not taken for a place marker.
        lines << QStringLiteral("Запись %1 (улица %2, дом %3, %4, кв. %5): %6")
                     .arg(r.recordNo)
                     .arg(r.street, r.house1, building, r.flat, f.reason);
    }
    return lines;
}

namespace {

// Blanks around the number and leading zeros are accepted (" 012 " gives 12); empty text, letters
// ("12а"), fractions and values beyond 64 bits give nullopt.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Street 7, house "5а", building 0, flat 12 give "7|5А|0|12". The key has four parts against five
// in fullAddressKey, which keeps the two layouts apart in one hash.
QString addressKey(qint64 street, const QString &house, qint64 building, qint64 flat)
{
    return QStringLiteral("%1|%2|%3|%4").arg(street).arg(house.trimmed().toUpper()).arg(building).arg(flat);
}

// A building or structure as our export writes it: the number (none for 0)
// and the letters, upper-cased ("2а" and "02А" are "2А"; "0" and "" are "").
QString numberAndLetters(qint64 number, const QString &letters)
{
    // Zero leaves no digits, so an empty column, read as 0, and an empty field of the file give
    // the same text.
    return (number != 0 ? QString::number(number) : QString()) + letters.trimmed().toUpper();
}

// Splits the text after its leading digits: "02а" becomes 2 and "а", then "2А". isDigit also
// accepts digits of other scripts, hence the limit to codes below 128.
QString numberAndLetters(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype digits = 0;
    while (digits < t.size() && t[digits].isDigit() && t[digits].unicode() < 128)
        ++digits;
    return numberAndLetters(t.left(digits).toLongLong(), t.mid(digits));
}

// The layout with the building in HOUSE2 and the structure in HOUSE3.
QString fullAddressKey(qint64 street, const QString &house, const QString &building, const QString &structure,
                       qint64 flat)
{
    // Street 7, house "5", building "02а", structure "0", flat 12 give "7|5|2А||12"; the empty
    // part stays in place between its bars.
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(street)
        .arg(house.trimmed().toUpper(), numberAndLetters(building), numberAndLetters(structure))
        .arg(flat);
}

} // namespace

bool RecipientRecord::buildingInHouse2() const
{
    // Blanks alone count as empty, but "0" counts as filled and sends the record to the layout
    // with a structure.
    return !house2.trimmed().isEmpty();
}

RecipientResult RecipientImport::run(const QString &path)
{
    return run(readRecipientFile(path));
}

RecipientResult RecipientImport::run(const QList<RecipientRecord> &records)
{
    // Every account by its address, read once.
    QHash<QString, QList<int>> byAddress;
    {
        fb::Query q(&m_main);
        q.setSql(QStringLiteral(" select LS_NPP, STREET_ID, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KORPUS_CIFRA, LS_KW_CIFRA, "
                                " ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA "
                                " from T_LS join T_ADRES on (ADRES_NPP = LS_ADRES_ID) "
                                " join S_STREET on (ADRES_STREET_ID = STREET_NPP) order by LS_NPP "));
        auto number = [](const fb::Value &v) { return v.isNull() ? qint64(0) : qint64(v.toInt()); };
        q.openEach([&](const QVector<fb::Value> &row) {
            // A street without the centre's code cannot be named by any record, so its accounts
            // stay out of the index.
            if (row.at(1).isNull())
                return;
            const QString house = QString::number(number(row.at(2))) + row.at(3).toString().trimmed();
            const int account = int(row.at(0).toInt());
            // Each account is entered under both keys. The short one leaves out the building's
            // letters and the structure, so flats 12 in structures 1 and 2 of one building share
            // it: a record of the older layout is then refused as matching several, while the full
            // key still tells them apart.
            byAddress[addressKey(row.at(1).toInt(), house, number(row.at(4)), number(row.at(5)))] << account;
            byAddress[fullAddressKey(row.at(1).toInt(), house, numberAndLetters(number(row.at(4)), row.at(6).toString()),
                                     numberAndLetters(number(row.at(7)), row.at(8).toString()), number(row.at(5)))]
                << account;
        });
        q.transaction()->commit();
    }

    RecipientResult result;
    QList<QPair<int, int>> marks; // record, account
    for (const RecipientRecord &rec : records) {
        // The flat is checked first because both keys need it; a street that is no number leaves
        // found empty and ends as an address not found.
        const auto flat = wholeNumber(rec.flat);
        if (!flat) {
            result.refused << RecipientRefusal{rec, kFlatNotNumber};
            continue;
        }
        const auto street = wholeNumber(rec.street);
        QList<int> found;
        if (street && rec.buildingInHouse2()) {
            found = byAddress.value(fullAddressKey(*street, rec.house1, rec.house2, rec.house3, *flat));
        } else if (street) {
            // An empty HOUSE3 means building 0, which is also what a null ADRES_KORPUS_CIFRA gives
            // in the index. A building with letters finds nothing in this layout.
            const QString b = rec.house3.trimmed().isEmpty() ? QStringLiteral("0") : rec.house3;
            if (const auto building = wholeNumber(b))
                found = byAddress.value(addressKey(*street, rec.house1, *building, *flat));
        }
        if (found.isEmpty())
            result.refused << RecipientRefusal{rec, kAddressNotFound};
        else if (found.size() > 1)
            result.refused << RecipientRefusal{rec, kAddressOfSeveral};
        else
            marks << qMakePair(rec.recordNo, found.first());
    }

    fb::Transaction tr(&m_main);
    // A throw from the hook, the update or the progress call leaves the block before its end, so
    // none of the marks is kept.
    fb::inTransaction(tr, [&] {
        fb::Query mark(&m_main, &tr);
        mark.setSql(QStringLiteral(" UPDATE T_LS SET LS_EXISTSUBSID = 1 WHERE LS_NPP = ? "));
        for (int i = 0; i < marks.size(); ++i) {
            if (midway)
                midway(marks[i].first);
            mark.setParam(0, marks[i].second);
            mark.exec();
            // Widened before the multiplication, since an int would overflow past 2,147,483 marks.
            // Three marks report 333, 666 and 1000; with no marks the loop never reaches the
            // division.
            if (progress)
                progress(int(qint64(i + 1) * 1000 / marks.size()));
        }
    });
    // Counts records, not distinct accounts: two records of one address add 2.
    result.marked = marks.size();
    return result;
}

void importSubsidyRecipients()
{
    if (!admin::confirmWritingCommand(QStringLiteral("Загрузить информацию о субсидентах")))
        return;
    AppContext &a = app();
    filechoice::Request r;
    r.mode = filechoice::Request::Open;
    r.title = QStringLiteral("Файл содержащий коды плательщика");
    r.folder = a.DbFolder;
    r.filter = QStringLiteral("Файл содержащий коды плательщика (*.dbf)");
    const QString path = filechoice::choose(r);
    if (path.isEmpty())
        return;
    RecipientResult result;
    try {
        ThreadWindow wait;
        wait.SetText(QStringLiteral("Загрузка информации о субсидентах"));
        wait.SetProgress(0);
        RecipientImport import(a.IBDatabase1);
        import.progress = [&wait](int t) { wait.SetProgress(t); };
        wait.run([&] { result = import.run(path); });
    } catch (const dbf::Error &e) {
        // dbf::Error comes from reading the file, which ends before the first mark, so the added
        // line that nothing was marked holds.
        msg::error(e.text() + QStringLiteral("\nНичего не отмечено."));
        return;
    }
    FormRichText *w = formRichText();
    w->clearLines();
    for (const QString &l : result.logLines())
        w->addLine(l);
    windows::showModal(w);
}

void registerRecipientImport()
{
    windows::registerAction(QStringLiteral("N99"), importSubsidyRecipients);
}

} // namespace subsidies
