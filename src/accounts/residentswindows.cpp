/*
 * Puts the residents and the shares of an account on screen: lists and cards for both, plus a
 * read-only list of the residents on one share. The four book descriptions at the end tie a query
 * and a parent key column to the classes above them, and registerResidentWindows makes them known
 * to the program. A card fills its inputs in afterClear and showRow, checks them in saveAllowed,
 * gathers a Card through columnValue and hands it to writeResident or writeShare. After a write or
 * delete that touches residents, headCountsChanged is called with the account. Both cards use
 * m_filling to tell values set by code from values entered by the user.
 */
#include "accounts/residentswindows.h"

#include "accounts/accounteditor.h"
#include "accounts/accountlist.h"
#include "accounts/accountstore.h"
#include "accounts/residents.h"
#include "accounts/roomswindows.h"
#include "accounts/shares.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "refbooks/bookregistry.h"
#include "refbooks/declaredbook.h"
#include "refbooks/usagecheck.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/numberedit.h"
#include "shell/lookup.h"
#include "shell/mainmenu.h"
#include "shell/richtextwindow.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

namespace accounts {

namespace {

using namespace refbooks;

// The one connection that the reads and writes of these windows go through; it belongs to the
// application context.
fb::Database &db() { return app().IBDatabase1; }

// The key travels as the item's data, so chooseKey and chosenKey work by key and the order of the
// texts is free. The first entry ends up selected, or none when the choice is empty.
void fillChoice(QComboBox *box, const KeyedChoice &c)
{
    box->clear();
    for (int i = 0; i < c.texts.size(); ++i)
        box->addItem(c.texts[i], c.keys[i]);
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

// A key that is not in the box leaves the selection as it was. Callers therefore set the fallback
// first: index 0 on the resident's card, -1 for the owner of a share.
void chooseKey(QComboBox *box, int key)
{
    const int i = box->findData(key);
    if (i >= 0)
        box->setCurrentIndex(i);
}

// No selection reads as key 0. The owner box of a share depends on this: it has no entry for "no
// owner", so index -1 is saved as 0.
int chosenKey(const QComboBox *box)
{
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

// ---- Residents ----

class ResidentList : public BookList {
public:
    ResidentList(const BookDescription &d, QWidget *parent) : BookList(d, parent)
    {
        auto *bar = new QWidget(this);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(QStringLiteral("Что просматривать"), bar);
        archiveView = new QComboBox(bar);
        archiveView->setObjectName(QStringLiteral("sComboBoxWhere"));
        archiveView->addItems(archiveViews());
        row->addWidget(label);
        row->addWidget(archiveView);
        row->addStretch();
        gridHint = new QLabel(this);
        gridHint->setObjectName(QStringLiteral("GridHint"));
        // The base list has already built its layout by now, so the view choice is put in front of
        // the grid and the hint line behind it.
        if (auto *l = qobject_cast<QBoxLayout *>(layout())) {
            l->insertWidget(0, bar);
            l->addWidget(gridHint);
        }
        // The chosen view takes effect through extraCondition at the next reopen. An undocked list
        // has no account to show, so the change waits until it is opened.
        connect(archiveView, &QComboBox::currentIndexChanged, this, [this] {
            if (isDocked())
                reopen();
        });
        // Kept hidden: the main menu hides it around the account list's delete mode.
        finalDeleteAction = popupMenu->addAction(QStringLiteral("Конечное удаление"), this, [this] { deleteRow(); });
        finalDeleteAction->setObjectName(QStringLiteral("NDeleteEnd"));
        finalDeleteAction->setVisible(false);
        // Without mouse tracking the grid reports a cell as entered just while a button is held,
        // and the hint would not follow the pointer.
        grid->setMouseTracking(true);
        connect(grid, &QAbstractItemView::entered, this, [this](const QModelIndex &i) {
            const QVariant v = i.data();
            // Fractional numbers are shown with two decimals and a comma, so 12.5 reads "12,50";
            // other values are shown as their plain text.
            gridHint->setText(v.typeId() == QMetaType::Double ? Decimal::fromDouble(v.toDouble(), 2).toStringComma(2) : v.toString());
            grid->setToolTip(gridHint->text());
        });
    }

    QComboBox *archiveView; // sComboBoxWhere
    QLabel *gridHint;       // GridHint
    QAction *finalDeleteAction; // NDeleteEnd

    // Two ways out of the list. Outside the chooser's delete mode a resident with GILEC_RASHCET =
    // 1 can just be archived, after a warning and a question. The others, and in delete mode
    // charged ones too, go through the usage check and the confirmation to a real delete.
    void deleteRow() override
    {
        if (rowCount() == 0 || !archiveGuard(this))
            return;
        // Key and account are read before anything changes: moveOffCurrentRow and reopen both move
        // the list away from this row, and headCountsChanged still needs the account afterwards.
        const int key = currentKey();
        const int account = int(value(currentRow(), QStringLiteral("GILEC_NOMLS_ID")).toInt());
        const bool deleteMode = chooserInDeleteMode();
        if (!deleteMode && value(currentRow(), QStringLiteral("GILEC_RASHCET")).toInt() == 1) {
            msg::show(QStringLiteral("Внимание"), chargedResidentMessage(), msg::Icon::Warning, int(msg::Button::Ok), this);
            if (msg::show(QStringLiteral("Внимание"), archiveQuestion(), msg::Icon::Warning,
                          int(msg::Button::Yes) | int(msg::Button::No), this) != msg::Button::Yes)
                return;
            archiveResidentRecounted(db(), key);
            // Told after the archive transaction has returned, so whoever reads the head counts on
            // this call finds the new ones. An exception from the write skips both this and the
            // reopen.
            headCountsChanged(account);
            reopen();
            return;
        }
        // Even in the chooser's delete mode a resident that something still
        // refers to stays.
        if (!usage::CheckReferenceUsage(QStringLiteral("T_GILEC"), key)) {
            FormRichText *log = formRichText();
            windows::showModal(log);
            // The lines are cleared after the modal window closes, so the user can read them and
            // the next showing starts empty.
            log->clearLines();
            return;
        }
        if (!confirmDelete())
            return;
        // The list leaves the row before it is deleted; from here on the code uses the saved key
        // and account instead of the current row.
        moveOffCurrentRow();
        deleteResident(db(), key);
        headCountsChanged(account);
        reopen();
    }

protected:
    // The box index is passed on as the view number, so archiveViews and archiveViewCondition have
    // to keep the same order.
    QString extraCondition() const override { return archiveViewCondition(archiveView->currentIndex()); }
};

// The card of one resident. Besides the declared inputs it has two boxes, share and provider,
// whose entries depend on the account, and pages that dock other lists under this resident. The
// boxes are not known to the base class, so columnValue supplies their keys.
class ResidentEditor : public BookEditor {
public:
    ResidentEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
    {
        shareChoiceBox = new QComboBox(mainPage);
        shareChoiceBox->setObjectName(QStringLiteral("DOLI_NAME"));
        fieldsLayout->addRow(new QLabel(QStringLiteral("Собственник доли"), mainPage), shareChoiceBox);
        providerBox = new QComboBox(mainPage);
        providerBox->setObjectName(QStringLiteral("GILECPRED_NAME"));
        fieldsLayout->addRow(new QLabel(QStringLiteral("Жил. помещ. пред-но  "), mainPage), providerBox);
        // The surname and birth date are watched by eventFilter: leaving the surname sets the sex,
        // and Enter in the date may ask the child question.
        if (auto *e = surnameEdit())
            e->installEventFilter(this);
        if (auto *e = birthEdit())
            e->installEventFilter(this);
        // Both residence-type lookups read the same book, each with its own
        // name input.
        typeName = qobject_cast<LookupEdit *>(input(QStringLiteral("TIPPROG_NAME")));
        vipName = qobject_cast<LookupEdit *>(input(QStringLiteral("TIPPROGVIP_NAME")));
        if (vipName)
            vipName->installEventFilter(this);
        // The mask gives the form 123-456-789 01. A "0" place accepts a digit without requiring
        // it, so an empty or half-filled number does not block the input; the underscore marks the
        // open places.
        if (auto *e = qobject_cast<QLineEdit *>(input(QStringLiteral("GILEC_NOMERPENSSTRAX"))))
            e->setInputMask(QStringLiteral("000\\-000\\-000 00;_"));
        if (auto *k = key(QStringLiteral("GILEC_TIPPROG_ID")))
            connect(k, &QSpinBox::valueChanged, this, [this](int v) {
                // A stored resident may have a registration type that differs from his residence
                // type. Copying while the row is being shown would overwrite it; showRow sets both
                // names itself.
                if (m_filling)
                    return;
                // A residence type is also the registration type.
                key(QStringLiteral("GILEC_TIPPROGVIP_ID"))->setValue(v);
                const QString name = typeNameOf(v);
                typeName->setText(name);
                vipName->setText(name);
            });
        // Who issued the document and who registered him: texts taken from
        // the book of organisations; the first may also be typed.
        for (const char *c : {"GILEC_DOCUDLICHNOST_KEM", "GILEC_PROPISKEM"}) {
            auto *e = qobject_cast<QLineEdit *>(input(QString::fromLatin1(c)));
            if (!e)
                continue;
            // The registering body can be taken from the book alone, so typing is switched off and
            // the button remains the way to fill it.
            if (QLatin1String(c) == QLatin1String("GILEC_PROPISKEM"))
                e->setReadOnly(true);
            QAction *pick = e->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
            pick->setObjectName(QString::fromLatin1(c) + QStringLiteral("_BUTTON"));
            // The button follows the registration of the organisations window, now and at later
            // changes. The action is the context of the connection, so the connection ends
            // together with it.
            auto enable = [pick] { pick->setEnabled(windows::isRegistered(QStringLiteral("A_S_ORGANIZ"))); };
            enable();
            connect(windows::notifier(), &windows::Notifier::changed, pick, enable);
            connect(pick, &QAction::triggered, this, [this, e] {
                // Just the name is taken over, as text; no key is kept, so the card does not
                // follow a later change in the book. The change is marked by hand because the text
                // is set by code.
                if (const auto c = lookup::choose(QStringLiteral("A_S_ORGANIZ"), -1)) {
                    e->setText(c->name);
                    markChanges();
                }
            });
        }
        // The resident's benefits: the page opens once the benefits part is
        // there, and docks its list by the resident and the account.
        benefitsPage = new QWidget;
        benefitsPage->setObjectName(QStringLiteral("TabSheetLgoty"));
        benefitsPanel = new QWidget(benefitsPage);
        benefitsPanel->setObjectName(QStringLiteral("Panel_LGOTU"));
        (new QVBoxLayout(benefitsPage))->addWidget(benefitsPanel);
        // insertTab takes over the page, which was created without a parent. Its place is right
        // behind the extra page.
        pages->insertTab(pages->indexOf(extraPage) + 1, benefitsPage, QStringLiteral("Льготы"));
        auto enableBenefits = [this] {
            pages->setTabEnabled(pages->indexOf(benefitsPage), windows::isRegistered(QStringLiteral("A_T_LGOTU")));
        };
        enableBenefits();
        connect(windows::notifier(), &windows::Notifier::changed, this, enableBenefits);
        connect(pages, &QTabWidget::currentChanged, this, [this](int i) {
            // A new card has no key yet that benefits could hang on, so the list is docked in edit
            // mode alone. The comparison with currentIndex drops a signal that is out of date
            // because the page has changed again meanwhile.
            if (pages->widget(i) != benefitsPage || i != pages->currentIndex() || !forms::captionIsEdit(windowTitle()))
                return;
            if (auto *l = qobject_cast<BookList *>(windows::instance(QStringLiteral("A_T_LGOTU")))) {
                // The account is set before docking, so it is already in place when the list opens
                // under the resident.
                if (auto *accountKey = l->findChild<QSpinBox *>(QStringLiteral("LGOTU_NOMLS_ID")))
                    accountKey->setValue(account());
                l->dock(benefitsPanel, keyEdit->value());
            }
        });
        // The passport-office pages dock their lists when these are registered.
        const QList<QPair<QString, QString>> docked{{QStringLiteral("Документы"), QStringLiteral("A_T_DOCUDLICHNOSTT")},
                                                    {QStringLiteral("История обмена паспорта"), QStringLiteral("A_T_OBMENPASP")},
                                                    {QStringLiteral("Родственные отношения"), QStringLiteral("A_T_NESDETI")},
                                                    {QStringLiteral("История регистрации"), QStringLiteral("A_T_JILREG")},
                                                    {QStringLiteral("История смены ФИО, г.р."), QStringLiteral("A_T_GILSMENAFIO")}};
        // One page for each pair of caption and window name: a button that is enabled while the
        // list is registered, and below it the panel that receives the list.
        for (const auto &p : docked) {
            auto *page = new QWidget(pages);
            auto *v = new QVBoxLayout(page);
            auto *b = new QPushButton(p.first, page);
            b->setObjectName(p.second);
            b->setEnabled(windows::isRegistered(p.second));
            connect(windows::notifier(), &windows::Notifier::changed, b,
                    [b, name = p.second] { b->setEnabled(windows::isRegistered(name)); });
            // The list gets the resident and the resident's account, so that
            // its new rows carry both; it docks whenever its page is shown.
            auto *panel = new QWidget(page);
            static const QHash<QString, QString> panelNames{{QStringLiteral("A_T_OBMENPASP"), QStringLiteral("Panel_OBMENPASP")},
                                                            {QStringLiteral("A_T_NESDETI"), QStringLiteral("Panel_NESDETI")},
                                                            {QStringLiteral("A_T_JILREG"), QStringLiteral("Panel_JilRegistr")},
                                                            {QStringLiteral("A_T_GILSMENAFIO"), QStringLiteral("Panel_GilSmenaFIO")}};
            // Names outside the table are built from the window name without its first four
            // characters: "A_T_DOCUDLICHNOSTT" gives "Panel_DOCUDLICHNOSTT".
            panel->setObjectName(panelNames.value(p.second, QStringLiteral("Panel_") + p.second.mid(4)));
            auto dockHere = [this, panel, b, name = p.second] {
                if (auto *l = qobject_cast<BookList *>(windows::instance(name))) {
                    // The account input is found by a name built the same way: "A_T_JILREG" leads
                    // to "JILREG_NOMLS_ID". A list without such an input is docked by the
                    // resident's key alone.
                    if (auto *accountKey = l->findChild<QSpinBox *>(name.mid(4) + QStringLiteral("_NOMLS_ID")))
                        accountKey->setValue(account());
                    b->hide();
                    l->dock(panel, keyEdit->value());
                }
            };
            connect(b, &QPushButton::clicked, this, dockHere);
            // The lambda takes page and dockHere by value, since the loop's variables are gone
            // when the signal arrives. The tests match those of the benefits page: right page,
            // still current, edit mode, list registered.
            connect(pages, &QTabWidget::currentChanged, this, [this, page, dockHere, name = p.second](int i) {
                if (pages->widget(i) != page || i != pages->currentIndex() || !forms::captionIsEdit(windowTitle())
                    || !windows::isRegistered(name))
                    return;
                dockHere();
            });
            v->addWidget(b);
            v->addWidget(panel, 1);
            pages->addTab(page, p.first);
        }
    }

    QWidget *benefitsPage;     // "Льготы"
    QWidget *benefitsPanel;    // Panel_LGOTU, docks "A_T_LGOTU"
    QComboBox *shareChoiceBox; // DOLI_NAME / GILEC_DOLI_ID
    QComboBox *providerBox;    // GILECPRED_NAME / GILEC_GILECPRED_ID
    // The share that stood in the box after loading. writeRow passes it with the chosen one to
    // shareGuardRefusal, which can then tell a changed share from an untouched one.
    int LoadedShareNpp = 0;
    LookupEdit *typeName = nullptr; // TIPPROG_NAME
    LookupEdit *vipName = nullptr;  // TIPPROGVIP_NAME

protected:
    // An unknown key gives an empty name. The commit ends the read transaction, so showing cards
    // leaves none open.
    static QString typeNameOf(int key)
    {
        fb::Query q(&db());
        q.setSql(QStringLiteral("select TIPPROG_NAME from S_TIPPROG where TIPPROG_NPP = ?"));
        q.setParam(0, key);
        q.open();
        const QString n = q.isEmpty() ? QString() : q.field(0).toString();
        q.transaction()->commit();
        return n;
    }
    // Null when the column has no input of this kind. The constructor tests for that; later uses
    // rely on the declared columns providing the input.
    QSpinBox *key(const QString &c) const { return qobject_cast<QSpinBox *>(input(c)); }
    QLineEdit *nameOf(const QString &c) const { return qobject_cast<QLineEdit *>(input(c)); }
    QLineEdit *surnameEdit() const { return qobject_cast<QLineEdit *>(input(QStringLiteral("GILEC_NAMEF"))); }
    BlankDateEdit *birthEdit() const { return qobject_cast<BlankDateEdit *>(input(QStringLiteral("GILEC_DATAROG"))); }

    // The account comes from the parent the card was opened under, else from the card's own
    // account input, else from the loaded row. -1 means that no account is known.
    int account() const
    {
        if (ParentKey)
            return *ParentKey;
        if (auto *k = key(QStringLiteral("GILEC_NOMLS_ID")); k && k->value() > 0)
            return k->value();
        return int(m_row.value(QStringLiteral("GILEC_NOMLS_ID"), -1).toInt());
    }

    // The base class clears its inputs first, then both boxes are filled anew, because their
    // entries belong to the account and may differ from those of the previous card.
    void afterClear() override
    {
        m_filling = true;
        BookEditor::afterClear();
        fillChoice(shareChoiceBox, shareChoice(db(), account()));
        fillChoice(providerBox, providerChoice(db(), account()));
        // The charge flag has no input on this card, so its starting value goes into the row
        // itself, where columnValue looks for it.
        if (EditNpp < 0)
            m_row.insert(QStringLiteral("GILEC_RASHCET"), 0);
        // These yes/no boxes start on their first entry instead of an empty selection, so a new
        // card has a definite value in them.
        for (const char *c : {"GILEC_PRVLAD", "GILEC_BOLEN", "GILEC_SUBSID", "GILEC_LG_OTHER_KW", "GILEC_EPD", "GILEC_VINPERESEL"})
            if (auto *b = qobject_cast<QComboBox *>(input(QString::fromLatin1(c))))
                b->setCurrentIndex(0);
        m_filling = false;
    }
    // Needs the boxes that afterClear filled, since a key can be selected just among existing
    // entries. m_filling stays set until the end, so the loaded residence type does not spread to
    // the registration type.
    void showRow() override
    {
        m_filling = true;
        BookEditor::showRow();
        typeName->setText(typeNameOf(key(QStringLiteral("GILEC_TIPPROG_ID"))->value()));
        vipName->setText(typeNameOf(key(QStringLiteral("GILEC_TIPPROGVIP_ID"))->value()));
        const fb::Value share = m_row.value(QStringLiteral("GILEC_DOLI_ID"));
        shareChoiceBox->setCurrentIndex(0);
        // A NULL share counts as 0, "доля не выбрана". A share key missing from the choice leaves
        // the first entry, which is "нет долей в л.с." (-1) unless the contract kind is 4 or 9.
        chooseKey(shareChoiceBox, share.isNull() ? 0 : int(share.toInt()));
        // Read back from the box and not from the row: if the stored share is not in the choice,
        // an untouched box still equals the loaded value, and the save sees no change of share.
        LoadedShareNpp = chosenKey(shareChoiceBox);
        providerBox->setCurrentIndex(0);
        chooseKey(providerBox, int(m_row.value(QStringLiteral("GILEC_GILECPRED_ID"), -1).toInt()));
        m_filling = false;
    }

    // Supplies what the base class cannot read from its own inputs; writeRow collects the whole
    // card through here. A new box outside the declared inputs needs a branch of its own.
    fb::Value columnValue(const QString &column) const override
    {
        if (column == QLatin1String("GILEC_DOLI_ID"))
            return chosenKey(shareChoiceBox);
        if (column == QLatin1String("GILEC_GILECPRED_ID"))
            return chosenKey(providerBox);
        if (column == QLatin1String("GILEC_NOMLS_ID"))
            return account();
        // Carried over from the loaded row, because the user cannot edit it here and writeResident
        // writes the columns missing from the card as NULL. NULL itself is written as 0.
        if (column == QLatin1String("GILEC_RASHCET")) {
            const fb::Value v = m_row.value(column);
            return v.isNull() ? fb::Value(0) : v;
        }
        if (auto *d = qobject_cast<BlankDateEdit *>(input(column)))
            return d->date(); // blank: NULL
        return BookEditor::columnValue(column);
    }

    // Runs from hard refusals to questions: archive guard, birth date, sex, then the base class's
    // input rules, and last the question about a missing type. A card that would be refused anyway
    // does not bother the user with that question.
    bool saveAllowed() override
    {
        if (!archiveGuard(this))
            return false;
        if (const QString r = birthDateRefusal(birthEdit()->date()); !r.isEmpty()) {
            msg::show(QStringLiteral("Ошибка"), r, msg::Icon::Warning, int(msg::Button::Ok), this);
            return false;
        }
        if (const QString r = sexRefusal(key(QStringLiteral("GILEC_POL_ID"))->value()); !r.isEmpty()) {
            msg::show(QStringLiteral("Ошибка"), r, msg::Icon::Warning, int(msg::Button::Ok), this);
            return false;
        }
        // This is a notice and not a refusal: the checks go on after it, and the card can still be
        // saved with this type.
        if (key(QStringLiteral("GILEC_TIPPROG_ID"))->value() == 3)
            msg::show(QStringLiteral("Внимание"), permanentlyLeftNotice(), msg::Icon::Warning, int(msg::Button::Ok), this);
        if (!inputValid())
            return false;
        // A resident without a type is counted nowhere: asked, saving stays
        // possible (the type may be unknown yet).
        if (key(QStringLiteral("GILEC_TIPPROG_ID"))->value() < 0
            && msg::show(QStringLiteral("Внимание"), missingResidenceTypeQuestion(), msg::Icon::Question,
                         int(msg::Button::Yes) | int(msg::Button::No), this)
                   != msg::Button::Yes) {
            // After "no" the cursor goes to the residence type, the input the question was about.
            if (typeName)
                typeName->setFocus(Qt::OtherFocusReason);
            return false;
        }
        return true;
    }

    // Guards the share, writes the card in one call, then brings the window up to date. Both
    // refusals call refuseWrite before returning, so the base class learns that nothing was saved.
    void writeRow(bool insert) override
    {
        const int npp = insert ? -1 : keyEdit->value();
        // The guard compares the chosen share with the loaded one, and a new resident has no
        // loaded share yet.
        if (!insert) {
            const QString r = shareGuardRefusal(db(), npp, account(), chosenKey(shareChoiceBox), LoadedShareNpp);
            if (!r.isEmpty()) {
                msg::show(QStringLiteral("Внимание"), r, msg::Icon::Warning, int(msg::Button::Ok), this);
                refuseWrite();
                return;
            }
        }
        Card c;
        // The loop follows the declared column list, so a newly declared column reaches the write
        // without a change here, as long as columnValue can answer for it.
        for (const QString &col : residentColumns())
            c[col] = columnValue(col);
        ResidentWriteResult w;
        // Just the refusal to hold a book row is handled here. A database error passes on to the
        // caller, and the lines after the write are skipped.
        try {
            w = writeResident(db(), c, npp);
        } catch (const usage::HoldRefused &e) {
            // A book row the card names was deleted by another user.
            msg::show(QStringLiteral("Внимание"), e.message(), msg::Icon::Warning, int(msg::Button::Ok), this);
            refuseWrite();
            return;
        }
        // After an insert this is the new key. The docked lists take their parent key from
        // keyEdit, so it has to be set before one of them is opened.
        keyEdit->setValue(w.npp);
        headCountsChanged(int(c.value(QStringLiteral("GILEC_NOMLS_ID")).toInt()));
        if (w.archivedBenefits)
            msg::show(QStringLiteral("Внимание"), archivedBenefitsMessage(), msg::Icon::Warning, int(msg::Button::Ok), this);
        // The list the card came from is reopened on the saved row if it is still on screen; a
        // hidden one is left alone.
        if (Caller && Caller->isVisible())
            Caller->reopenOn(w.npp);
    }

    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The sex is set anew at each leaving of the surname, also over one chosen by hand.
        // "ИВАНОВА" ends in "А" and gives 1, "ИВАНОВ" gives 0. Key and shown name are set together
        // so that they agree.
        if (o == surnameEdit() && e->type() == QEvent::FocusOut) {
            const int sex = sexFromSurname(surnameEdit()->text());
            key(QStringLiteral("GILEC_POL_ID"))->setValue(sex);
            nameOf(QStringLiteral("POL_NAME"))->setText(sexName(sex));
        }
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            // Delete empties the registration type and leaves the residence type alone. Returning
            // true ends the event here, so the lookup input does not handle the same key again.
            if (o == vipName && k->key() == Qt::Key_Delete) {
                key(QStringLiteral("GILEC_TIPPROGVIP_ID"))->setValue(0);
                vipName->clear();
                markChanges();
                return true;
            }
            // The date text is checked after the key test, so a half-typed date is not examined at
            // other keystrokes. The event then goes on to the base class, and Enter keeps its
            // usual effect.
            if (o == birthEdit() && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                forms::checkDateText(birthEdit()->maskText(), fieldrules::labelOf(birthEdit())))
                childPrompt();
        }
        return BookEditor::eventFilter(o, e);
    }

private:
    // Asks about the child's surplus sign, measured against the start of the accounting period and
    // not today's date. The sign the card already has goes into the decision, so the question may
    // not come up at all.
    void childPrompt()
    {
        fb::Query q(&db());
        q.setSql(QStringLiteral("select GLOBAL_SETTINGS_MONTH, GLOBAL_SETTINGS_YEAR from T_GLOBAL_SETTINGS"));
        q.open();
        // With month 4 and year 2024 in the settings the start is 01.05.2024. Without a settings
        // row the date stays invalid and childQuestion has to cope with that.
        const QDate start = q.isEmpty() ? QDate() : periodStartDate(int(q.field(0).toInt()), int(q.field(1).toInt()));
        q.transaction()->commit();
        auto *sign = key(QStringLiteral("GILEC_PRIZL_ID"));
        const ChildQuestion cq = childQuestion(birthEdit()->date(), start, sign->value());
        if (cq == ChildQuestion::None)
            return;
        // The question for under 18 has two answers, the one for under 16 three;
        // childSignForAnswer reads the answer together with the question for this reason.
        const int buttons = cq == ChildQuestion::Under18
                                ? int(msg::Button::Yes) | int(msg::Button::No)
                                : int(msg::Button::Yes) | int(msg::Button::No) | int(msg::Button::Cancel);
        const msg::Button answer = msg::show(QStringLiteral("Внимание"), childQuestionText(cq), msg::Icon::Warning, buttons, this);
        const int s = childSignForAnswer(cq, int(answer));
        // -1 means leave the sign as it is; 0 is a real sign and is written. The name is set along
        // with the key because it is a separate input.
        if (s >= 0) {
            sign->setValue(s);
            nameOf(QStringLiteral("PRIZL_NAME"))->setText(surplusSignName(s));
            markChanges();
        }
    }
    // True while code fills the inputs, so that the handler of the residence type reacts to the
    // user's choice alone.
    bool m_filling = false;
};

// ---- Shares ----

class ShareList : public BookList {
public:
    ShareList(const BookDescription &d, QWidget *parent) : BookList(d, parent)
    {
        footer = new QLabel(this);
        footer->setObjectName(QStringLiteral("Footer"));
        footer->setStyleSheet(QStringLiteral("background: yellow"));
        if (auto *l = qobject_cast<QBoxLayout *>(layout()))
            l->addWidget(footer);
    }
    QLabel *footer;

    // The recount runs after the base class returns, whether or not the user saved: the counts are
    // worked out afresh, so an extra run does no more than repeat them.
    void newRow() override
    {
        BookList::newRow();
        recount();
    }
    void editRow() override
    {
        BookList::editRow();
        recount();
    }
    void copyRow() override
    {
        BookList::copyRow();
        recount(); // a copy changes the counts as much as a new share
    }
    // The delete runs inside the callback, once the base class has settled that the row may go.
    // The totals are renewed when it reports that a row was deleted.
    void deleteRow() override
    {
        const bool deleted = deleteCurrentThrough([this](int key) {
            deleteShare(db(), key);
            if (parentFilter)
                headCountsChanged(parentFilter->value());
        });
        if (deleted)
            updateFooter();
    }
    // The counts are written before the list is reopened, so the reopened rows and the footer show
    // the state after the recount. Without a parent account there is nothing to recount, and the
    // list is just read again.
    void recount()
    {
        if (parentFilter && parentFilter->value() > 0) {
            recountAccount(db(), parentFilter->value());
            headCountsChanged(parentFilter->value());
        }
        reopen();
        updateFooter();
    }
    // Sums the rows now in the list, column by column and not as fractions. Two shares of 1/2 with
    // 27.5 total and 18 living area each give "2   4   55,00   36,00".
    void updateFooter()
    {
        qint64 n = 0, d = 0;
        Decimal op, gp;
        for (int r = 0; r < rowCount(); ++r) {
            n += value(r, QStringLiteral("DOLI_CHISL")).toInt();
            d += value(r, QStringLiteral("DOLI_ZNAM")).toInt();
            op += value(r, QStringLiteral("DOLI_OP")).toDecimal();
            gp += value(r, QStringLiteral("DOLI_GP")).toDecimal();
        }
        footer->setText(QStringLiteral("%1   %2   %3   %4").arg(n).arg(d).arg(op.toStringComma(2), gp.toStringComma(2)));
    }
};

// The card of one share. Changing the fraction works out the areas from the account's areas and
// the other shares; saving can then offer to move residents who are on no share onto this one.
class ShareEditor : public BookEditor {
public:
    ShareEditor(const BookDescription &d, QWidget *parent) : BookEditor(d, parent)
    {
        ownerBox = new QComboBox(mainPage);
        ownerBox->setObjectName(QStringLiteral("GILEC_NAME"));
        fieldsLayout->insertRow(1, new QLabel(QStringLiteral("Владелец доли"), mainPage), ownerBox);
        // The limits are set before the handlers are connected, so a value corrected by the range
        // does not start a calculation on a half-built card.
        numerator()->setRange(0, INT_MAX);
        denominator()->setRange(0, kMaxDenominator);
        // The flag says which half of the fraction was changed, since fractionToAreas takes that
        // into account.
        connect(numerator(), &NumberEdit::valueChanged, this, [this] { fractionChanged(true); });
        connect(denominator(), &NumberEdit::valueChanged, this, [this] { fractionChanged(false); });
        // The residents on this share, docked when their page is shown.
        residentsPage = new QWidget(pages);
        residentsPage->setObjectName(QStringLiteral("TabSheetJilecDoli"));
        pages->addTab(residentsPage, QStringLiteral("Проживающие на данной доле"));
        connect(pages, &QTabWidget::currentChanged, this, [this](int i) {
            if (pages->widget(i) != residentsPage)
                return;
            // Docked by the key of the share; shareResidentsBook filters on GILEC_DOLI_ID to match
            // it.
            if (auto *l = windows::instanceAs<BookList>(QStringLiteral("A_T_JILECDOLI")))
                l->dock(residentsPage, keyEdit->value());
        });
    }
    QWidget *residentsPage;
    QComboBox *ownerBox;
    // The owner as last loaded or written. writeShare gets it next to the new owner from the card,
    // so a change of owner can be recognised.
    int LoadedOwnerNpp = 0;
    // Total and living area of the account, read when the card is cleared. The calculation and the
    // save check both use this copy.
    Areas accountArea;

protected:
    IntegerEdit *numerator() const { return qobject_cast<IntegerEdit *>(input(QStringLiteral("DOLI_CHISL"))); }
    IntegerEdit *denominator() const { return qobject_cast<IntegerEdit *>(input(QStringLiteral("DOLI_ZNAM"))); }
    NumberEdit *area(const char *c) const { return qobject_cast<NumberEdit *>(input(QString::fromLatin1(c))); }
    // A blank area counts as zero, so the sums and checks need no case for an empty input.
    Decimal areaOf(const char *c) const { return area(c)->valueOrZero(); }
    int account() const
    {
        if (ParentKey)
            return *ParentKey;
        return int(m_row.value(QStringLiteral("DOLI_NOMLS_ID"), -1).toInt());
    }

    void afterClear() override
    {
        m_filling = true;
        BookEditor::afterClear();
        fillChoice(ownerBox, residentChoice(db(), account()));
        // fillChoice selects the first resident, and without this line a new share would be given
        // an owner nobody chose.
        ownerBox->setCurrentIndex(-1);
        accountArea = accountAreas(db(), account());
        m_filling = false;
    }
    void showRow() override
    {
        m_filling = true;
        BookEditor::showRow();
        ownerBox->setCurrentIndex(-1);
        chooseKey(ownerBox, int(m_row.value(QStringLiteral("DOLI_GILEC_ID"), 0).toInt()));
        // Taken from the row and not from the box: if the stored owner is not among the choices
        // the box stays empty, but the earlier owner is still known to writeShare.
        LoadedOwnerNpp = int(m_row.value(QStringLiteral("DOLI_GILEC_ID"), 0).toInt());
        m_filling = false;
    }
    fb::Value columnValue(const QString &column) const override
    {
        if (column == QLatin1String("DOLI_GILEC_ID"))
            return chosenKey(ownerBox);
        if (column == QLatin1String("DOLI_NOMLS_ID"))
            return account();
        return BookEditor::columnValue(column);
    }

    // Turns the fraction into areas on each change by the user. The function may correct the
    // numbers themselves, so they are written back, and the areas are replaced just where the
    // result says so. A refusal is shown last, when the inputs already hold their final values.
    void fractionChanged(bool numeratorChanged)
    {
        // A number being mended is left as typed.
        if (m_filling || !numerator()->problem().isEmpty() || !denominator()->problem().isEmpty())
            return;
        // The share being edited is left out of the sum of the others, or its own stored area
        // would be counted a second time; -1 leaves out none.
        const FractionResult r =
            fractionToAreas(numerator()->value(), denominator()->value(), numeratorChanged, accountArea,
                            otherSharesAreas(db(), account(), EditMode ? EditNpp : -1),
                            {areaOf("DOLI_OP"), areaOf("DOLI_GP")});
        // setValue would signal a change and start this calculation again from inside; the flag
        // stops that.
        m_filling = true;
        numerator()->setValue(r.numerator);
        denominator()->setValue(r.denominator);
        m_filling = false;
        if (r.livingSet)
            area("DOLI_GP")->setValue(r.areas.living);
        if (r.computed)
            area("DOLI_OP")->setValue(r.areas.total);
        if (r.refused)
            msg::show(QStringLiteral("Орвета:Кверант"), fractionRefusal(), msg::Icon::Error, int(msg::Button::Ok), this);
    }

    bool saveAllowed() override
    {
        if (!archiveGuard(this))
            return false;
        // The other shares as they stand now, not as they stood at the show.
        const Areas others = otherSharesAreas(db(), account(), forms::captionIsEdit(windowTitle()) ? keyEdit->value() : -1);
        // The total and living area on the card are judged together with the other shares against
        // the account's areas. This comes first because areas can also be typed by hand, past the
        // fraction's calculation.
        if (const QString r = areaRefusal(accountArea, others, {areaOf("DOLI_OP"), areaOf("DOLI_GP")}); !r.isEmpty()) {
            msg::show(QStringLiteral("Орвета:Кверант"), r, msg::Icon::Error, int(msg::Button::Ok), this);
            return false;
        }
        // The contract and the second-home sign are read through columnValue, so the check sees
        // the same keys that writeRow will store.
        if (const QString r = requiredRefusal(int(columnValue(QStringLiteral("DOLI_PRIVAT_ID")).toInt()),
                                              int(columnValue(QStringLiteral("DOLI_PRVTORJIL_ID")).toInt()));
            !r.isEmpty()) {
            msg::show(QStringLiteral("Орвета:Кверант"), r, msg::Icon::Question, int(msg::Button::Ok), this);
            return false;
        }
        return inputValid();
    }

    // Writes the share first and deals with residents afterwards. Answering "no", or choosing
    // nobody, leaves the saved share as it is.
    void writeRow(bool insert) override
    {
        Card c;
        for (const QString &col : shareColumns())
            c[col] = columnValue(col);
        const int owner = chosenKey(ownerBox);
        int npp = -1;
        try {
            npp = writeShare(db(), c, insert ? -1 : keyEdit->value(), LoadedOwnerNpp);
        } catch (const usage::HoldRefused &e) {
            msg::show(QStringLiteral("Внимание"), e.message(), msg::Icon::Warning, int(msg::Button::Ok), this);
            refuseWrite();
            return;
        }
        keyEdit->setValue(npp);
        // Updated after the write has succeeded, so a second save of the open card compares with
        // the owner now stored and not the one first loaded.
        LoadedOwnerNpp = owner;
        if (Caller && Caller->isVisible())
            Caller->reopenOn(npp);
        // This list just decides whether the question is worth asking; with no candidates the save
        // ends quietly.
        if (residentsOnNoShare(db(), account(), owner, false).keys.isEmpty())
            return;
        if (msg::show(QStringLiteral("ВНИМАНИЕ"), offerResidentsQuestion(), msg::Icon::Warning,
                      int(msg::Button::Yes) | int(msg::Button::No), this) != msg::Button::Yes)
            return;
        // Read again after the answer, this time with the last argument true, and this is the list
        // the user ticks in.
        const KeyedChoice all = residentsOnNoShare(db(), account(), owner, true);
        const QList<int> chosen = chooseResidents(all);
        if (!chosen.isEmpty()) {
            // A second write, separate from that of the share, with its own notice of the head
            // counts.
            moveResidentsOntoShare(db(), npp, chosen);
            headCountsChanged(account());
        }
    }

private:
    // Returns the keys of the ticked residents, or an empty list when the dialog was not accepted.
    // Items are added in the order of the texts, so a row number is also the index of its key.
    QList<int> chooseResidents(const KeyedChoice &all)
    {
        CheckListDialog *d = AOtchetSpisokChek();
        d->setWindowTitle(chooseResidentsCaption());
        d->clearItems();
        for (const QString &t : all.texts)
            d->addItem(t, false);
        // Reset before showing, so that closing the dialog without accepting reads as a refusal
        // and not as an earlier acceptance.
        d->Accepted = false;
        windows::showModal(d);
        // The special caption is taken back at once, on both the accepted and the refused way.
        d->setWindowTitle(QStringLiteral("Список"));
        QList<int> out;
        if (!d->Accepted)
            return out;
        for (int r : d->checkedRows())
            out << all.keys.value(r);
        return out;
    }
    // Set while code writes to the inputs; fractionChanged returns at once then, so showing a row
    // does not recalculate its stored areas.
    bool m_filling = false;
};

// The residents on a share: read-only.
class ShareResidentList : public BookList {
public:
    using BookList::BookList;
    // The row commands are emptied because these rows are residents seen through a share. Who
    // lives on it is changed on the resident's card or by the offer after saving a share.
    void newRow() override {}
    void editRow() override {}
    void copyRow() override {}
    void deleteRow() override {}
};

} // namespace

BookDescription residentsBook()
{
    // The card's inputs with their rules come from RESIDENT_COLUMNS
    // (db/main/s03_accounts.sql). The list stays written here: its owner
    // column reads the yes/no book by the flag's value, which no note says.
    BookDescription d = declaredBook(QStringLiteral("T_GILEC"), QStringLiteral("RESIDENT_COLUMNS"), QStringLiteral("Жильцы"));
    // T_GILEC.* has to stay: ResidentList reads GILEC_NOMLS_ID and GILEC_RASHCET from the rows.
    // The left joins keep residents whose kinship or owner flag has no match in its book.
    d.listQuery = QStringLiteral("select T_GILEC.*, RODSTVO_NAME, DANET_NAME as DANET_SOBSTVENNIK from T_GILEC "
                                 "left join S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP) "
                                 "left join S_DANET on (GILEC_PRVLAD=DANET_ID)");
    d.columns = {{QStringLiteral("GILEC_NAMEF"), QStringLiteral("Фамилия")},
                 {QStringLiteral("GILEC_NAMEI"), QStringLiteral("Имя")},
                 {QStringLiteral("GILEC_NAMEO"), QStringLiteral("Отчество")},
                 {QStringLiteral("RODSTVO_NAME"), QStringLiteral("Родство")},
                 {QStringLiteral("DANET_SOBSTVENNIK"), QStringLiteral("Собственник")}};
    d.uniqueCode = false;
    // The list is filtered by the account, and the same column gives new residents their account
    // through account().
    d.parentKeyColumn = QStringLiteral("GILEC_NOMLS_ID");
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * { return new ResidentList(desc, p); };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new ResidentEditor(desc, p); };
    return d;
}

BookDescription sharesBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_DOLI");
    d.caption = QStringLiteral("Доли");
    // The joined text shows numerator 1 and denominator 4 as "1/4"; both numbers are also selected
    // alone for the footer's sums. The left join keeps shares without an owner.
    d.listQuery = QStringLiteral("select T_DOLI.*, DOLI_CHISL || '/' || DOLI_ZNAM as DOLI_CHISLZNAM, "
                                 "GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO from T_DOLI "
                                 "left join T_GILEC on (DOLI_GILEC_ID=GILEC_NPP)");
    d.columns = {{QStringLiteral("DOLI_CHISLZNAM"), QStringLiteral("Доля|Итог")},
                 {QStringLiteral("DOLI_CHISL"), QStringLiteral("Доля|Числитель")},
                 {QStringLiteral("DOLI_ZNAM"), QStringLiteral("Доля|Знаменатель")},
                 {QStringLiteral("DOLI_OP"), QStringLiteral("Площадь доли|Общая")},
                 {QStringLiteral("DOLI_GP"), QStringLiteral("Площадь доли|Жилая")},
                 {QStringLiteral("GILEC_NAMEF"), QStringLiteral("Владелец|фамилия")},
                 {QStringLiteral("GILEC_NAMEI"), QStringLiteral("Владелец|имя")},
                 {QStringLiteral("GILEC_NAMEO"), QStringLiteral("Владелец|отчество")}};
    d.hasCode = false;
    d.hasName = false;
    d.uniqueCode = false;
    // The general check is off; ShareList::deleteRow hands the work to deleteShare instead.
    d.deleteCheck = DeleteCheck::None;
    d.parentKeyColumn = QStringLiteral("DOLI_NOMLS_ID");
    EditField n{QStringLiteral("DOLI_CHISL"), QStringLiteral("Доля"), FieldKind::Integer};
    n.minimum = 0;
    EditField z{QStringLiteral("DOLI_ZNAM"), QStringLiteral("/"), FieldKind::Integer};
    z.minimum = 0;
    // The same limit as the range in the ShareEditor constructor; the two have to change together.
    z.maximum = kMaxDenominator;
    EditField op{QStringLiteral("DOLI_OP"), QStringLiteral("Общая площадь"), FieldKind::Decimal};
    // Areas are edited with four decimals, while the footer of the list rounds its sums to two.
    op.decimals = 4;
    EditField gp{QStringLiteral("DOLI_GP"), QStringLiteral("Жилая площадь"), FieldKind::Decimal};
    gp.decimals = 4;
    // The owner is missing here on purpose of the layout: ShareEditor inserts its own box as the
    // second row, below the first of these fields.
    d.fields = {n, z, op, gp,
                lookupField("DOLI_PRIVAT_ID", "Договор", "S_PRIVAT"),
                lookupField("DOLI_PRVTORJIL_ID", "Признак втор. жилья", "S_PRVTORJIL"),
                lookupField("DOLI_FORMASOBSTV_ID", "Форма собственности", "S_FORMASOBSTV")};
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * { return new ShareList(desc, p); };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new ShareEditor(desc, p); };
    return d;
}

BookDescription shareResidentsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_JILECDOLI");
    d.caption = QStringLiteral("Жильцы проживающие на доле");
    // The rows come from T_GILEC; the aliases give the resident's key and share names that begin
    // like the table named above.
    d.listQuery = QStringLiteral("select GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_NPP as JILECDOLI_NPP, GILEC_NPP, "
                                 "GILEC_DOLI_ID as JILECDOLI_DOLI_ID from T_GILEC");
    d.columns = {{QStringLiteral("GILEC_NAMEF"), QStringLiteral("Фамилия")},
                 {QStringLiteral("GILEC_NAMEI"), QStringLiteral("Имя")},
                 {QStringLiteral("GILEC_NAMEO"), QStringLiteral("Отчество")}};
    d.hasCode = false;
    d.hasName = false;
    d.uniqueCode = false;
    d.deleteCheck = DeleteCheck::None;
    // The real column of T_GILEC is named and not its alias, since a condition in SQL cannot use
    // an alias from the select list.
    d.parentKeyColumn = QStringLiteral("GILEC_DOLI_ID");
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * { return new ShareResidentList(desc, p); };
    return d;
}

// Has to run before these windows are asked for by name. The cards look up their docked lists when
// a page is shown, so they do not depend on the order of these four calls.
void registerResidentWindows()
{
    refbooks::registerBook(residentsBook());
    refbooks::registerBook(sharesBook());
    refbooks::registerBook(shareResidentsBook());
    refbooks::registerBook(roomsBook());
}

} // namespace accounts
