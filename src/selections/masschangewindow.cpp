/*
 * Builds the window for the mass change of account characteristics from changeRows() and carries
 * the user's input through to runMassChange(). Each characteristic gets a check box and two sets
 * of controls, index 0 for the value to look for and index 1 for the value to write. Ticking a box
 * enables its controls, and request() later gathers them into values in row order. run() checks
 * the input, asks for confirmation, fills the account list if a selection is chosen, executes the
 * change and shows the log. A change that affects the charges ends with a warning or an offer to
 * recalculate.
 */
#include "selections/masschangewindow.h"

#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/waitwindow.h"
#include "selections/reportaccounts.h"
#include "shell/appcontext.h"
#include "shell/currentperiod.h"
#include "shell/fieldrules.h"
#include "shell/formservices.h"
#include "shell/lookup.h"
#include "shell/numberedit.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "platform/overridecursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace selections {

namespace {

QStringList yesNoItems()
{
    // The position in the list is the value written to the column, 0 for "нет" and 1 for "да", so
    // the order must not change.
    return {QStringLiteral("нет"), QStringLiteral("да")};
}

// The main menu's full recalculation of every account.
const char *const kFullRecalculationCommand = "N186";

// The row of "Оплата по добр. ставкам" shows its box only: ticking it writes "нет".
constexpr int kVoluntaryRow = 30;

// A number's name in its messages: the characteristic and its column.
QString sideCaption(const QString &caption, int side)
{
    return caption + (side == 0 ? QStringLiteral(" (что заменить)") : QStringLiteral(" (на что заменить)"));
}

} // namespace

// Gathers the visible kinds of control for both sides; a row has only those of its own kind, and
// the null ones are passed over. The hidden key boxes are left out, since the result serves to
// enable and disable what the user can reach.
QList<QWidget *> MassChangeWindow::RowControls::values() const
{
    QList<QWidget *> out;
    for (int s = 0; s < 2; ++s)
        for (QWidget *w : {static_cast<QWidget *>(name[s]), static_cast<QWidget *>(number[s]),
                           static_cast<QWidget *>(letters[s]), static_cast<QWidget *>(yesNo[s])})
            if (w)
                out << w;
    return out;
}

MassChangeWindow::MassChangeWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("A_T_ZAMENALS"));
    setWindowTitle(QStringLiteral("Замена характеристик лицевых счетов"));
    resize(1120, 680);
    auto *all = new QVBoxLayout(this);

    // Kind of change and the selection of accounts.
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Тип замены"), this));
    changeType = new QComboBox(this);
    changeType->setObjectName(QStringLiteral("ZAMENALS_TYPE"));
    changeType->addItems({QStringLiteral("заменять указанные характеристики л.с. на новые"),
                          QStringLiteral("заменять любые характеристики л.с. на новые")});
    top->addWidget(changeType, 2);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Выборка л.с."), this));
    selectionKey = new QSpinBox(this);
    selectionKey->setObjectName(QStringLiteral("OTBOR_ID"));
    // The range has to be set before the value: a QSpinBox starts with 0 to 99 and would turn -1
    // into 0.
    selectionKey->setRange(-1, INT_MAX);
    selectionKey->setValue(-1);
    selectionKey->hide();
    selectionName = new LookupEdit(this);
    selectionName->setObjectName(QStringLiteral("ZAMENALS_OTBOR_NAME"));
    top->addWidget(selectionName, 2);
    all->addLayout(top);
    connect(selectionName, &LookupEdit::buttonClicked, this, [this] { chooseSelection(); });
    // Emptying the name also drops the key, so no selection stays in force that the user cannot
    // see. With the key at -1 the change covers every account.
    connect(selectionName, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t.isEmpty())
            selectionKey->setValue(-1);
    });
    selectionName->installEventFilter(this);

    // The characteristics: two columns, each headed by what to look for and
    // what to write; the long list scrolls inside the window.
    auto *scroll = new QScrollArea(this);
    // Lets the body widget take the width of the scroll area, so the two columns share the space
    // available.
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    auto *columns = new QHBoxLayout(body);
    QGridLayout *grids[2];
    for (int c = 0; c < 2; ++c) {
        grids[c] = new QGridLayout;
        grids[c]->setVerticalSpacing(2);
        auto *head1 = new QLabel(QStringLiteral("ЧТО ЗАМЕНИТЬ"), body);
        auto *head2 = new QLabel(QStringLiteral("НА ЧТО ЗАМЕНИТЬ"), body);
        for (QLabel *h : {head1, head2}) {
            QFont f = h->font();
            f.setBold(true);
            h->setFont(f);
            h->setAlignment(Qt::AlignCenter);
        }
        grids[c]->addWidget(head1, 0, 1);
        grids[c]->addWidget(head2, 0, 2);
        columns->addLayout(grids[c], 1);
    }
    // Keeps the shorter column at the top next to its headings; otherwise its lines would spread
    // over the height of the longer one.
    columns->setAlignment(grids[0], Qt::AlignTop);
    columns->setAlignment(grids[1], Qt::AlignTop);
    scroll->setWidget(body);
    all->addWidget(scroll, 1);

    const QList<ChangeRow> &defs = changeRows();
    // Controls are kept by the index of their characteristic, not by their place on the screen.
    // The slots and request() rely on this.
    rows.resize(defs.size());
    // Rows 2..15, then the zone, then 16..25 on the left; 26..43 on the right.
    QList<int> left;
    // The left column takes indices 1 to 14, then 0, then 15 to 24, which makes 25 lines. Index 0
    // thus gets place 14 and index 15 gets place 15. The indices are fixed, so changeRows() must
    // hold at least 25 rows, and a change in their order moves characteristics on the screen.
    for (int i = 1; i <= 14; ++i)
        left << i;
    left << 0;
    for (int i = 15; i <= 24; ++i)
        left << i;
    QList<int> place(defs.size());
    for (int n = 0; n < left.size(); ++n)
        place[left[n]] = n;
    for (int i = 25; i < defs.size(); ++i)
        place[i] = i - 25;

    for (int i = 0; i < defs.size(); ++i) {
        const ChangeRow &d = defs.at(i);
        RowControls &r = rows[i];
        QGridLayout *grid = grids[i < 25 ? 0 : 1];
        const int line = place[i] + 1;
        r.check = new QCheckBox(d.caption, body);
        r.check->setObjectName(d.checkName);
        grid->addWidget(r.check, line, 0);
        // The slots capture the row index and look the controls up when they run, so they do not
        // depend on the local reference `r`.
        connect(r.check, &QCheckBox::toggled, this, [this, i] { rowTicked(i); });
        for (int s = 0; s < 2; ++s) {
            const QString suffix = QString::number(s + 1);
            auto *cell = new QWidget(body);
            auto *h = new QHBoxLayout(cell);
            h->setContentsMargins(0, 0, 0, 0);
            switch (d.kind) {
            case ChangeKind::Reference: {
                r.key[s] = new QSpinBox(cell);
                r.key[s]->setObjectName(QStringLiteral("LS_%1_ID%2").arg(d.stem, suffix));
                r.key[s]->setRange(-1, INT_MAX);
                // The house key starts at 0 and the other references at -1. For the house
                // valueRefusal() turns down both 0 and -1 as a new value, so an untouched field
                // cannot be written.
                r.key[s]->setValue(d.stem == QLatin1String("ADRES") ? 0 : -1);
                r.key[s]->hide();
                r.name[s] = new LookupEdit(cell);
                r.name[s]->setObjectName(QStringLiteral("%1_NAME%2").arg(d.stem, suffix));
                r.name[s]->setMinimumWidth(150);
                h->addWidget(r.name[s]);
                connect(r.name[s], &LookupEdit::buttonClicked, this, [this, i, s] { chooseReference(i, s); });
                QSpinBox *key = r.key[s];
                // Emptying the name resets the hidden key to -1, which counts as nothing chosen.
                // The spin box is captured directly because the lambda needs only that one control
                // of the row.
                connect(r.name[s], &QLineEdit::textChanged, this, [key](const QString &t) {
                    if (t.isEmpty())
                        key->setValue(-1);
                });
                // Routes key presses in the field through eventFilter(), which handles F4 and
                // Delete.
                r.name[s]->installEventFilter(this);
                break;
            }
            case ChangeKind::Number:
                r.number[s] = new IntegerEdit(cell);
                r.number[s]->setObjectName(QStringLiteral("LS_%1%2").arg(d.stem, suffix));
                r.number[s]->setRange(0, 500);
                r.number[s]->setCaption(sideCaption(d.caption, s));
                h->addWidget(r.number[s]);
                break;
            case ChangeKind::NumberAndLetters:
                r.number[s] = new IntegerEdit(cell);
                r.number[s]->setObjectName(QStringLiteral("LS_%1_CIFRA%2").arg(d.stem, suffix));
                r.number[s]->setRange(0, 99999);
                r.number[s]->setCaption(sideCaption(d.caption, s));
                r.letters[s] = new QLineEdit(cell);
                r.letters[s]->setObjectName(QStringLiteral("LS_%1_BUKVA%2").arg(d.stem, suffix));
                // As long as its column: a longer one is refused in words.
                r.letters[s]->setProperty("column", QStringLiteral("LS_%1_BUKVA").arg(d.stem));
                fieldrules::declare(r.letters[s], fieldrules::Kind::None,
                                    sideCaption(d.caption, s) + QStringLiteral(", буква"));
                // Narrow, yet wide enough to read what is typed whole.
                r.letters[s]->setMaximumWidth(r.letters[s]->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
                h->addWidget(r.number[s], 1);
                h->addWidget(r.letters[s]);
                break;
            case ChangeKind::YesNo:
                r.yesNo[s] = new QComboBox(cell);
                r.yesNo[s]->setObjectName(QStringLiteral("LS_%1%2").arg(d.stem, suffix));
                r.yesNo[s]->addItems(yesNoItems());
                h->addWidget(r.yesNo[s]);
                // The row is found by its index in changeRows(), counted from 0, so moving
                // characteristics in the declaration would hide the boxes of another one. The
                // hidden box stays at its first entry, and request() reads it as 0.
                if (i == kVoluntaryRow)
                    r.yesNo[s]->hide();
                break;
            }
            // Column 0 holds the check box, so side 0 goes to column 1 and side 1 to column 2,
            // under their headings.
            grid->addWidget(cell, line, 1 + s);
        }
        // The boxes start unticked and no toggled signal has fired yet, so the disabled state has
        // to be set here.
        for (QWidget *w : r.values())
            w->setEnabled(false);
    }

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    clearButton = new QPushButton(QStringLiteral("Обнулить все"), this);
    clearButton->setObjectName(QStringLiteral("sButtonNULL"));
    runButton = new QPushButton(QStringLiteral("Выполнить замену"), this);
    runButton->setObjectName(QStringLiteral("sButton1"));
    for (QPushButton *b : {clearButton, runButton}) {
        // In a dialog Enter can press an auto-default button. Turning this off keeps Enter in a
        // field from starting the change or wiping the input.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    all->addLayout(bottom);
    connect(clearButton, &QPushButton::clicked, this, [this] { clearAll(); });
    connect(runButton, &QPushButton::clicked, this, [this] { run(); });
}

// Enables or disables both sides of the row in either mode. Unticking keeps what was entered, so
// ticking the box again brings the same values back into use.
void MassChangeWindow::rowTicked(int row)
{
    const bool on = rows.at(row).check->isChecked();
    for (QWidget *w : rows.at(row).values())
        w->setEnabled(on);
}

// Returning true ends the handling of the key, so Delete empties the whole field instead of
// removing one character. Other keys and other objects go on to QDialog.
bool MassChangeWindow::eventFilter(QObject *o, QEvent *e)
{
    // F4 opens a lookup field's list, Delete empties it (and its key).
    if (e->type() == QEvent::KeyPress)
        if (auto *edit = qobject_cast<LookupEdit *>(o)) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_F4) {
                // Works as a press of the field's own button, so F4 and the mouse open the list
                // through the same slot.
                edit->clickButton();
                return true;
            }
            if (key == Qt::Key_Delete) {
                // The key follows through the textChanged connection made in the constructor.
                edit->clear();
                return true;
            }
        }
    return QDialog::eventFilter(o, e);
}

void MassChangeWindow::clearAll()
{
    for (RowControls &r : rows) {
        // Unticking fires rowTicked(), which disables the row's controls; their values can still
        // be reset from code.
        r.check->setChecked(false);
        for (int s = 0; s < 2; ++s) {
            if (r.name[s])
                r.name[s]->clear();
            if (r.key[s])
                r.key[s]->setValue(-1);
            if (r.number[s])
                r.number[s]->setValue(0);
            if (r.letters[s])
                r.letters[s]->clear();
            if (r.yesNo[s])
                r.yesNo[s]->setCurrentIndex(0);
        }
    }
    selectionName->clear();
    selectionKey->setValue(-1);
    changeType->setCurrentIndex(0);
}

// Adds an entry for every row, ticked or not, because runMassChange() matches values to
// characteristics by position. Leaving out the unticked ones would shift the rest onto the wrong
// columns.
MassChangeRequest MassChangeWindow::request() const
{
    MassChangeRequest req;
    req.mode = changeType->currentIndex() == 1 ? ChangeMode::Every : ChangeMode::Matching;
    // The key is -1 with no selection chosen, and then the change is not narrowed to a list.
    req.throughList = selectionKey->value() > 0;
    req.userId = app().CurrentUserId;
    for (const RowControls &r : rows) {
        ChangeValues v;
        v.ticked = r.check->isChecked();
        // Pointers to the old and new fields let one loop fill both sides. A row has a key, a
        // number or a yes/no box, never two of them, so no assignment overwrites another; letters
        // go to their own field.
        qint64 *value[2] = {&v.oldValue, &v.newValue};
        QString *letters[2] = {&v.oldLetters, &v.newLetters};
        for (int s = 0; s < 2; ++s) {
            if (r.key[s])
                *value[s] = r.key[s]->value();
            if (r.number[s])
                *value[s] = r.number[s]->value();
            // A combo box without a current entry reports -1, which is read here as 0, "нет".
            if (r.yesNo[s])
                *value[s] = qMax(0, r.yesNo[s]->currentIndex());
            if (r.letters[s])
                *letters[s] = r.letters[s]->text();
        }
        req.values << v;
    }
    return req;
}

void MassChangeWindow::chooseSelection()
{
    // The present key is handed to the chooser; if the user leaves without choosing, name and key
    // stay as they were.
    const auto c = lookup::choose(QStringLiteral("A_T_OTBOR"), selectionKey->value());
    if (!c)
        return;
    // The name is set before the key. If the chosen name were empty, textChanged would reset the
    // key to -1, and a key set earlier would be lost.
    selectionName->setText(c->name);
    selectionKey->setValue(c->npp);
}

void MassChangeWindow::chooseReference(int row, int side)
{
    RowControls &r = rows[row];
    // Only reference rows have a key box, so a call for another kind of row does nothing.
    if (!r.key[side])
        return;
    const auto c = lookup::choose(changeRows().at(row).picker, r.key[side]->value());
    if (!c)
        return;
    // The same order as in chooseSelection(): first the name, whose signal may reset the key, then
    // the key itself.
    r.name[side]->setText(c->name);
    r.key[side]->setValue(c->npp);
}

// The steps go from cheap to final: archive check, input checks, question, account list, change.
// Each return before the change leaves the characteristics untouched.
void MassChangeWindow::run()
{
    // The accounts of an archive month stay as they were.
    if (ArchiveRefusesChange())
        return;
    // A number typed wrong, or a letter longer than its column, is mended
    // before the question.
    if (!forms::checkNumbers(this))
        return;
    // Lengths are keyed by the field's object name, while the database gives them by column. The
    // "column" property links the two: "LS_KW_BUKVA1" and "LS_KW_BUKVA2" both take the length of
    // LS_KW_BUKVA.
    QHash<QString, int> lengths;
    const QHash<QString, int> columns = fieldrules::textLengths(app().IBDatabase1, QStringLiteral("T_LS"));
    for (const RowControls &r : rows)
        for (QLineEdit *l : r.letters)
            if (l)
                lengths.insert(l->objectName(), columns.value(l->property("column").toString()));
    if (!fieldrules::checkForm(this, lengths))
        return;
    // Anything but Yes, closing the box included, counts as a refusal.
    if (msg::show(QStringLiteral("ВНИМАНИЕ"),
                  QStringLiteral("Внимание! Будут изменены характеристики группы лицевых счетов. Возврат измененных "
                                 "характеристик будет невозможен. Выполнить изменение?"),
                  msg::Icon::Warning, int(msg::Button::Yes) | int(msg::Button::No), this)
        != msg::Button::Yes)
        return;
    // Taken once after the confirmation, and both the filling of the list and the change go by it.
    const MassChangeRequest req = request();
    if (req.throughList) {
        OverrideCursor cursor;
        // Cancelled in the cross chooser, or refused while the amounts due
        // it reads wait for an account held elsewhere: nothing is changed.
        if (!FillReportAccountsMain(selectionKey->value(), app().CurrentUserId).done)
            return;
    }
    MassChangeReport report;
    {
        // The braces end the busy cursor and the wait window before the messages below appear.
        OverrideCursor cursor;
        ThreadWindow wait;
        wait.SetText(QStringLiteral("Замена характеристик лицевых счетов..."));
        wait.SetProgress(0);
        const auto midwayHook = midway;
        wait.run([&] {
            report = runMassChange(
                app().IBDatabase1, req,
                [&wait](int done, int total) { wait.SetProgress(total > 0 ? int(qint64(done) * 1000 / total) : -1); },
                midwayHook);
        });
    }
    // The list held no account. The window returns without a message or a log, and the input stays
    // for another try.
    if (!report.ran)
        return;
    // Appears even if single rows were skipped; the log that follows gives the count or the reason
    // for each ticked row.
    msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Замена характеристик лицевых счетов выполнена"),
              msg::Icon::Warning, int(msg::Button::Ok), this);
    FormRichText *log = formRichText();
    // The log window is obtained from formRichText() and may hold earlier lines, so it is emptied
    // first.
    log->clearLines();
    for (const QString &line : report.logLines())
        log->addLine(line);
    const QStringList charged = report.chargedChanges();
    // The log gets the notice without the question, because an answer cannot be given there.
    // Splitting at the line break passes it on as separate lines.
    if (!charged.isEmpty())
        for (const QString &line : recalculationNotice(charged, false).split(QLatin1Char('\n')))
            log->addLine(line);
    log->show();
    // With no charged characteristic changed on any account there is nothing to recalculate, and
    // the log is the last thing shown.
    if (charged.isEmpty())
        return;
    // The charges read what was changed: until they are recalculated the
    // accounts, their amounts due and an ЕПД printed from them stand as
    // before. The full recalculation is offered where the program has it.
    const QString recalculation = QString::fromLatin1(kFullRecalculationCommand);
    // Looks the command up by name at run time, so this window works whether or not the
    // recalculation has been registered.
    const bool offer = windows::isRegistered(recalculation);
    if (!offer) {
        msg::show(QStringLiteral("Внимание"), recalculationNotice(charged, false), msg::Icon::Warning,
                  int(msg::Button::Ok), this);
        return;
    }
    // The recalculation is opened only on Yes. By then runMassChange() has returned, so answering
    // No does not undo the change.
    if (msg::show(QStringLiteral("Внимание"), recalculationNotice(charged, true), msg::Icon::Question,
                  int(msg::Button::Yes) | int(msg::Button::No), this)
        == msg::Button::Yes)
        windows::open(recalculation);
}

} // namespace selections
