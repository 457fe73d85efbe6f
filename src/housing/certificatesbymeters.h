#pragma once
// The recalculation of certificates by house meters: one run record
// (T_SPRAVKIALL) with the time of the last start and the month the user wants
// the result in, the list "A_T_SPRAVKIALL" that keeps at most one, and the
// editor "A_T_SPRAVKIALL_E", whose save ("Записать и пересчитать") runs the
// recalculation of all certificates under the wait window and whose pages
// show its result rows (the certificate key -99) in the shared grid window
// with the sum of "сумма" in its footer.
//
// The recalculation itself and the delete of its results belong to the
// certificates; the program hands them in (setAllCertificatesCommands).
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

#include <functional>

class QPushButton;
class QRadioButton;

namespace housing {

inline const char *const kAllCertificatesList = "A_T_SPRAVKIALL";

struct AllCertificatesCommands {
    // Runs the recalculation of all certificates (on the calling thread) and
    // gives what to tell: `ok` false for a refusal or failure.
    struct Result {
        bool ok = false;
        QString text;
    };
    std::function<Result()> recalc;
    // Deletes the results filed under the certificate key -99.
    std::function<void()> deleteResults;
};
void setAllCertificatesCommands(const AllCertificatesCommands &commands);
const AllCertificatesCommands &allCertificatesCommands();

class AllCertificatesList : public refbooks::BookList {
    Q_OBJECT
public:
    AllCertificatesList(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    // "новый" only on an empty list; "копировать" does nothing; "удалить"
    // takes the results with the record.
    void newRow() override;
    void copyRow() override;
    void deleteRow() override;
};

class AllCertificatesEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    AllCertificatesEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    // "Удалить результаты перерасчета".
    void deleteResults();

    QRadioButton *thisMonth;      // SPRAVKIALL_TEKMONTH
    QRadioButton *nextMonth;      // SPRAVKIALL_NEXTMONTH
    QPushButton *deleteButton;    // sButtonDel "Удалить результаты перерасчета"
    QWidget *chargesPanel;        // PanelPerNach
    QWidget *benefitsPanel;       // PanelPerLg

protected:
    void afterClear() override;
    void showRow() override;
    void writeRow(bool insert) override;
    fb::Value columnValue(const QString &column) const override;

private:
    void showResults(int page);
};

refbooks::BookDescription allCertificatesBook();

// The result queries of the two pages (rows under the certificate key bound
// as their one parameter).
QString allCertificatesChargesSql();
QString allCertificatesBenefitsSql();

// Registers the list and its editor.
void registerAllCertificatesWindows();

} // namespace housing
