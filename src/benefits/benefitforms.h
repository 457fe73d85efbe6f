#pragma once
// What the benefit windows share beyond the reference-book family: data lists
// docked by more than one key, and their edit windows that take those keys
// from the list for a new row and from the loaded row otherwise.
//
// The keys a host hands a docked list are an interface of their own: the
// benefit windows per account dock the same lists as the person's benefit
// does, so each list says here which keys it takes (dockedlists.h).
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"

#include <QHash>
#include <QStringList>

#include <QGroupBox>

class BlankDateEdit;
class LookupEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace benefits {

// The main connection.
fb::Database &db();

// A data list docked by its parent key (the description's parentKeyColumn)
// and further keys: each has a hidden spin box named after its column.
class KeyedList : public refbooks::BookList {
    Q_OBJECT
public:
    KeyedList(const refbooks::BookDescription &description, const QStringList &moreKeys, QWidget *parent = nullptr);

    // Docks into `panel` with the keys by column (the parent key among them).
    void dockWith(QWidget *panel, const QHash<QString, int> &keys);
    // A key as the host set it (-1 when none).
    int key(const QString &column) const;
    const QStringList &moreKeys() const { return m_moreKeys; }

private:
    QStringList m_moreKeys;
    QHash<QString, QSpinBox *> m_boxes;
};

// The edit window of a KeyedList's rows: the further keys live in hidden
// spin boxes; a new row takes them from the list that opened the window, an
// edited or copied row keeps its own. Columns the window does not show but
// must write back ("carried", the archive flags) keep the loaded value and are
// 0 in a new row. Check boxes stand for 1/0 columns.
class KeyedEditor : public refbooks::BookEditor {
    Q_OBJECT
public:
    KeyedEditor(const refbooks::BookDescription &description, const QStringList &moreKeys,
                const QStringList &carried = {}, QWidget *parent = nullptr);

    QSpinBox *keyBox(const QString &column) const { return m_keys.value(column); }
    QCheckBox *check(const QString &column) const { return m_checks.value(column); }

protected:
    QCheckBox *addCheck(const QString &column, const QString &text);
    // An input the window made itself, named after its column: loaded from
    // the row and written by its name (numbers, texts, blank-able dates).
    template <typename W> W *own(W *input)
    {
        m_own.insert(input->objectName(), input);
        return input;
    }
    QWidget *ownInput(const QString &column) const { return m_own.value(column); }
    void afterClear() override;
    void showRow() override;
    fb::Value columnValue(const QString &column) const override;

private:
    QHash<QString, QSpinBox *> m_keys;
    QHash<QString, QCheckBox *> m_checks;
    QHash<QString, QWidget *> m_own;
    QStringList m_carried;
};

// A drop-down with its hidden twin of keys, kept at the same index: the
// chosen key, or `none` when nothing is chosen.
struct KeyedChoice {
    QComboBox *names = nullptr;
    QComboBox *keys = nullptr;
    void clear();
    void add(const QString &text, int key);
    // Chooses the item of `key`; no item when there is none.
    void choose(int key);
    int chosen(int none = 0) const;
};
KeyedChoice makeKeyedChoice(QWidget *parent, const QString &namesName, const QString &keysName);

// The read-only characteristics of a benefit of the book, each under its
// caption, that the benefit windows show beside the chosen benefit. Outside
// the change mark: they are no values of the window.
class BenefitCharacteristics : public QGroupBox {
    Q_OBJECT
public:
    explicit BenefitCharacteristics(QWidget *parent = nullptr);
    // The value shown for a column ("LG_NOMLG", "TEHOB_PLOSHAD_NAME", ...).
    QString text(const QString &column) const;
    // Shows the benefit `key` of the book (all empty when there is none).
    void load(int key);

private:
    QHash<QString, QLineEdit *> m_lines;
};

// One of the three document slots of a benefit ("Документ №<n>"): the kind
// from the book of benefit documents (hidden key LGOTU_DOCLGS<n>_ID, name
// DOCLGS_NAME<n>), series, number, issuing organisation and two dates, each
// input named after its column.
struct DocumentSlot {
    QGroupBox *group = nullptr;
    QSpinBox *key = nullptr;
    LookupEdit *name = nullptr;
    QLineEdit *series = nullptr, *number = nullptr, *organisation = nullptr;
    BlankDateEdit *issued = nullptr, *ends = nullptr;
};
DocumentSlot makeDocumentSlot(QWidget *parent, int n);

// A read-only one-line value of a card.
QLineEdit *cardValue(QWidget *parent, const QString &objectName);

// Moves the row of `field` (its label with it) from one form layout to
// another.
void moveRow(QFormLayout *from, QWidget *field, QFormLayout *to);

} // namespace benefits
