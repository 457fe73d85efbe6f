#pragma once
// The import of subsidy recipients from the city subsidy centre ("N99"): a
// DBF of the centre's addresses (STREETID, HOUSE1, HOUSE2, HOUSE3, FLATNUM),
// read through the DBF layer and checked whole before anything is written.
// A record marks its account (LS_EXISTSUBSID = 1) when exactly one account
// lies at its address: the centre's street code (STREET_ID of the street
// book), the house number with its letter, the building and the flat number.
// Two layouts of the building are met: the centre's older files keep it in
// HOUSE3 (a number, "0" when empty) and leave HOUSE2 empty; our own export
// and the files laid out like it keep the building in HOUSE2 and the
// structure in HOUSE3 (each a number with letters). A record whose HOUSE2 is
// filled is read the second way. Every mark goes in one transaction;
// a record that matches no account or several, or whose flat is no number,
// is refused with the reason. Marks of earlier runs stay.
#include <QList>
#include <QString>
#include <functional>

namespace fb {
class Database;
}

namespace subsidies {

inline const QString kAddressNotFound = QStringLiteral("адрес не найден");
inline const QString kAddressOfSeveral = QStringLiteral("адрес совпадает с несколькими л.с.");
inline const QString kFlatNotNumber = QStringLiteral("номер квартиры не число");

struct RecipientRecord {
    int recordNo = 0; // from 1
    QString street, house1, house2, house3, flat;
    // HOUSE2 filled: the building is there and the structure in HOUSE3.
    bool buildingInHouse2() const;
};

// Reads the whole file; dbf::Error (naming the file, the field, the record)
// when it is no table, is cut short, has another code page or lacks a field.
QList<RecipientRecord> readRecipientFile(const QString &path);

struct RecipientRefusal {
    RecipientRecord record;
    QString reason;
};

struct RecipientResult {
    int marked = 0;
    QList<RecipientRefusal> refused;
    QStringList logLines() const;
};

class RecipientImport {
public:
    explicit RecipientImport(fb::Database &main) : m_main(main) {}
    // Tests: runs inside the transaction before each mark with the record's
    // number; a throw leaves nothing marked.
    std::function<void(int recordNo)> midway;
    std::function<void(int)> progress; // thousandths

    // Checks the file, matches every record, then marks in one transaction.
    RecipientResult run(const QString &path);
    RecipientResult run(const QList<RecipientRecord> &records);

private:
    fb::Database &m_main;
};

// "N99": the archive guard, the question, the file, the run, the log window.
void importSubsidyRecipients();
void registerRecipientImport();

} // namespace subsidies
