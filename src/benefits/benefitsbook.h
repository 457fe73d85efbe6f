#pragma once
// The book of benefits S_LG: "A_S_LG" ("Льготы"), the list every editor picks
// a benefit from, and its editor "A_S_LG_E".
//
// The list filters by benefit group or to the benefits with calculated rows
// in the period (whichever was asked last), finds by number, category and
// centre code on Enter, shows the value under the mouse, and starts the full
// recalculation of all accounts. The editor keeps the benefit's rules per
// kind of service, its main benefit, and shows on two more pages the
// documents the benefit requires and the residents who hold it.
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace benefits {

class BenefitsList : public refbooks::BookList {
    Q_OBJECT
public:
    BenefitsList(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    void deleteRow() override;

    // Enter in a search input: the first row whose column begins with the
    // text (any case), then the grid takes the focus. Nothing happens when
    // nothing matches.
    void searchBy(const QString &column, const QString &text);

    QLineEdit *numberSearch;    // NOMLG
    QLineEdit *categorySearch;  // KATEG
    QLineEdit *centreSearch;    // KODLG_GCGS
    QComboBox *groupBox;        // sComboBoxLGGroup
    QComboBox *groupKeys;       // sComboBoxLGGroupID, hidden
    QCheckBox *calculatedOnly;  // LG_RASCHET
    QLineEdit *gridHint;        // GridHint
    QPushButton *recalcButton;  // sButton3 "Полный перерасчет"

protected:
    void showEvent(QShowEvent *e) override;
    QString listSql() const override;

private:
    enum class Filter { All, Group, Calculated };
    void applyGroup(int index);
    void applyCalculated(bool on);
    Filter m_filter = Filter::All;
};

class BenefitEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    BenefitEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    QComboBox *mainBenefit;     // LGOTI_NAME
    QComboBox *mainBenefitKeys; // LG_DOPLGDLA_ID, hidden
    QWidget *documentsPanel;    // Panel_LG_DOCLGS
    QWidget *holdersPanel;      // PanelLGLS

protected:
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void fillMainBenefits();
    void pageShown(int index);
    void showHolders(int benefit);
};

refbooks::BookDescription benefitsBook();

} // namespace benefits
