#pragma once
// The benefit of a person (T_LGOTU): one benefit of the book granted to one
// resident of an account, with its dates, number of persons and up to three
// documents. "A_T_LGOTU" ("Льгота на человека") lists a resident's benefits
// in the resident editor's page "Льготы"; "A_T_LGOTU_E" edits one, shows the
// rules of the chosen benefit beside it, and docks on its further pages the
// benefit's spreads and its calculated rows.
//
// Rules of the write: a save stamps the current period and counts the
// persons the benefit reaches (its utility spread rows; 0 for a new row); an
// update keeps the benefit's archive flag and its mark of an earlier
// calculation, a new row or a copy starts with both 0. A delete takes the
// spreads and presented documents with it in one transaction.
#include "benefitforms.h"
#include "platform/fbdb.h"

class LookupEdit;
class QGroupBox;
class QLineEdit;

namespace benefits {

struct SettingsPeriod {
    int month = 0; // 0 = January
    int year = 0;
};
// The current period as the settings row holds it.
SettingsPeriod settingsPeriod(fb::Database &db);
// The rows of the benefit's spread over utilities by family member.
int utilitySpreadCount(fb::Database &db, int benefit);
// A benefit as its windows load it: every column of T_LGOTU, the book's name
// LG_NAZVLG, the document kinds' names DOCLGS_NAME1..3 and the holder's
// GILEC_* (names, birth, residence type, archive mark); empty when missing.
QHash<QString, fb::Value> readBenefitRow(fb::Database &db, int npp);

class PersonBenefitsList : public KeyedList {
    Q_OBJECT
public:
    PersonBenefitsList(const refbooks::BookDescription &description, QWidget *parent = nullptr);
};

class PersonBenefitEditor : public KeyedEditor {
    Q_OBJECT
public:
    PersonBenefitEditor(const refbooks::BookDescription &description, QWidget *parent = nullptr);

    LookupEdit *benefitName;          // LG_NAME
    QSpinBox *benefitKey;             // LGOTU_LG_ID, hidden
    LookupEdit *documentName[3];      // DOCLGS_NAME1 .. DOCLGS_NAME3
    QSpinBox *documentKey[3];         // LGOTU_DOCLGS1_ID .. 3, hidden
    BenefitCharacteristics *card;     // the rules of the chosen benefit, read-only
    QWidget *documentsPanel;          // tab 2 (hidden)
    QWidget *utilitiesPanel;          // tab 3
    QWidget *sharesPanel;             // tab 4
    QWidget *calculationsPanel;       // tab 5

    // The card's value by its column ("LG_NOMLG", "TEHOB_PLOSHAD_NAME", ...).
    QString cardText(const QString &column) const;
    // Shows the rules of the benefit `key` in the card (empty for none).
    void showBenefitCard(int key);

protected:
    void loadRow() override;
    void showRow() override;
    void writeRow(bool insert) override;
    fb::Value columnValue(const QString &column) const override;

private:
    void chooseBenefit();
    void chooseDocument(int n);
    void pageShown(int index);

    bool m_inserting = false;
    SettingsPeriod m_period;
    int m_persons = 0;
};

refbooks::BookDescription personBenefitsBook();

} // namespace benefits
