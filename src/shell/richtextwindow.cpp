/*
 * Shows a log of lines that can be printed or saved as RTF, and starts two kinds of database
 * clean-up from it: archiving residents and benefits with past end dates, and deleting payments
 * that disagree with their spread. The database work and the RTF text are plain functions in the
 * richtext namespace, and FormRichText adds the questions, the wait cursor and the messages.
 * Archiving turns the scope into a list of steps, and runArchive collects the accounts and updates
 * the rows step by step before recounting. The log's lines are output: both clean-ups choose their
 * rows by fresh queries.
 */
#include "richtextwindow.h"

#include "appcontext.h"
#include "reportlookup.h"
#include "platform/codepage.h"
#include "platform/fbdb.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/reportengine.h"
#include "platform/reportpreview.h"
#include "platform/windowstack.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSet>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

namespace richtext {

namespace {

// One archive step: the table, what is set, and which rows; the same rows
// name the accounts whose head counts the step changes.
struct ArchiveStep {
    QString table;
    QString set;
    // Shared by update() and accounts(), so both speak of the same rows as long as neither has
    // run; it holds the parameter :D, which the caller must set for both.
    QString where;
    QString accountColumn;
    // The three texts go in with one arg call, which fills the markers in a single pass, so a
    // percent sign inside the condition would not be taken for a marker.
    QString update() const { return QStringLiteral(" UPDATE %1 \n %2 \n where \n%3").arg(table, set, where); }
    QString accounts() const
    {
        return QStringLiteral(" select distinct %1 from %2 \n where \n%3").arg(accountColumn, table, where);
    }
};

// The date test is strict: with :D at 2024-03-01 a departure on 2024-02-29 is archived and one on
// 2024-03-01 stays. GILEC_ARHIVE=0 keeps rows already archived out of a second run.
ArchiveStep residentsStep(bool temporaryOnly)
{
    // An archived resident also gets residence type 3; departures on or before
    // 01.01.2000 are old data kept as they are.
    QString where = QStringLiteral(
        " (GILEC_DATAUB< :D) \n"
        " and (GILEC_DATAUB> DATE '2000-01-01') \n"
        " and (GILEC_DATAUB is not null) and GILEC_ARHIVE=0");
    // The temporary scope adds one more condition to the same step, so it takes a subset of what
    // the residents scope takes. The type is tested on the old value, before the update sets it to
    // 3.
    if (temporaryOnly)
        where += QStringLiteral(" and GILEC_TIPPROG_ID=1");
    return {QStringLiteral("T_GILEC"), QStringLiteral("SET GILEC_ARHIVE=1, \n GILEC_TIPPROG_ID=3"), where,
            QStringLiteral("GILEC_NOMLS_ID")};
}

// One benefit row has several end dates, and a step judges one of them. The column name replaces
// all three %1 markers at once, and the same strict date limits apply as for residents.
ArchiveStep benefitStep(const QString &column)
{
    return {QStringLiteral("T_LGOTU"), QStringLiteral("SET LGOTU_ARHIVE=1"),
            QStringLiteral(" (%1< :D) \n"
                           " and (%1> DATE '2000-01-01') \n"
                           " and (%1 is not null) and LGOTU_ARHIVE<>1")
                .arg(column),
            QStringLiteral("LGOTU_NOMLS_ID")};
}

// A benefit is archived when at least one of the four dates has passed. A row marked by an earlier
// step fails LGOTU_ARHIVE<>1 in the later ones, so it is updated and counted once even if two of
// its dates are past.
QList<ArchiveStep> benefitSteps()
{
    return {benefitStep(QStringLiteral("LGOTU_DATKLG")), benefitStep(QStringLiteral("LGOTU_DOC_DATEOKONCH1")),
            benefitStep(QStringLiteral("LGOTU_DOC_DATEOKONCH2")), benefitStep(QStringLiteral("LGOTU_DOC_DATEOKONCH3"))};
}

QList<ArchiveStep> archiveSteps(ArchiveScope scope)
{
    switch (scope) {
    case ArchiveScope::All:
        // Residents go before benefits; archiveStatements() and runArchive() both take their order
        // from this list.
        return QList<ArchiveStep>{residentsStep(false)} + benefitSteps();
    case ArchiveScope::Residents:
        return {residentsStep(false)};
    case ArchiveScope::TemporaryResidents:
        return {residentsStep(true)};
    case ArchiveScope::Benefits:
        return benefitSteps();
    }
    // Reached only by a value outside the enum; the empty list then means no statements and no
    // rows changed.
    return {};
}

} // namespace

QStringList archiveStatements(ArchiveScope scope)
{
    QStringList out;
    for (const ArchiveStep &s : archiveSteps(scope))
        out << s.update();
    return out;
}

AccountRecount &archiveRecount()
{
    // Made on the first call, so the hook can be set at start whatever the order in which other
    // static objects are built. It starts empty, which runArchive() takes as no recount.
    static AccountRecount hook;
    return hook;
}

int runArchive(fb::Database &db, ArchiveScope scope, const QDate &before,
               const std::function<void(const QString &step)> &midway)
{
    // All statements and the recount are one transaction: a failure anywhere
    // leaves every resident and benefit as it was, and the head counts agree
    // with the archive marks as soon as it commits.
    int changed = 0;
    fb::Transaction tr(&db);
    fb::inTransaction(tr, [&] {
        // A set, because several steps may touch the same account and one recount at the end is
        // enough for it.
        QSet<int> touched;
        fb::Query q(&db, &tr);
        for (const ArchiveStep &s : archiveSteps(scope)) {
            // The accounts must be read before the update: the update sets the archive mark that
            // the condition tests, so the same select run afterwards would no longer find these
            // rows.
            q.setSql(s.accounts());
            q.setParam(QStringLiteral("D"), fb::Value(before));
            q.open();
            // Rows without an account are still archived below, but there is nothing to recount
            // for them.
            for (; !q.eof(); q.next())
                if (!q.field(0).isNull())
                    touched.insert(int(q.field(0).toInt()));
            // The same query object is used for the update next, so the select is finished first.
            q.close();
            q.setSql(s.update());
            q.setParam(QStringLiteral("D"), fb::Value(before));
            q.exec();
            changed += q.rowsAffected();
            if (midway)
                midway(QStringLiteral("updated"));
        }
        // The recount waits until all steps are done, so that it sees the residents and benefits
        // in their final state. QSet has no fixed order, and sorting makes the accounts run in
        // ascending order each time.
        if (const AccountRecount &recount = archiveRecount()) {
            QList<int> accounts = touched.values();
            std::sort(accounts.begin(), accounts.end());
            for (int account : std::as_const(accounts))
                recount(db, tr, account);
        }
        // Still inside the transaction's function, so an error thrown here undoes the updates and
        // the recounts together.
        if (midway)
            midway(QStringLiteral("recounted"));
    });
    return changed;
}

QList<UnspreadPayment> findUnspreadPayments(fb::Database &db)
{
    // The reference is the payment's own amount: a payment whose spread rows
    // add up to it is never touched.
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    // The grouping starts from T_OPLAT, so a payment without a single spread row does not appear
    // here. The inner select gives null when the payment row is gone, which is then compared as an
    // amount of 0.
    q.setSql(QStringLiteral(
        "select OPLAT_NOMLS_ID, OPLAT_OPLATLS_ID, sum(OPLAT_SUMMA) as SS, "
        "  (select OPLATLS_SUMM from T_OPLATLS where OPLATLS_NPP = OPLAT_OPLATLS_ID) as SSS "
        "from T_OPLAT "
        "group by OPLAT_NOMLS_ID, OPLAT_OPLATLS_ID "
        "order by OPLAT_NOMLS_ID, OPLAT_OPLATLS_ID"));
    q.open();
    QList<UnspreadPayment> out;
    for (q.first(); !q.eof(); q.next()) {
        UnspreadPayment p;
        p.account = q.field(QStringLiteral("OPLAT_NOMLS_ID")).toInt();
        p.payment = q.field(QStringLiteral("OPLAT_OPLATLS_ID")).toInt();
        p.spread = q.field(QStringLiteral("SS")).toDecimal();
        p.amount = q.field(QStringLiteral("SSS")).toDecimal();
        // Both sides are brought to four decimals before comparing: 100.5 and 100.50 both become
        // 100.5000 and match, while 99.99 against 100 is 99.9900 against 100.0000 and is listed.
        if (p.spread.rescaled(4) != p.amount.rescaled(4))
            out.append(p);
    }
    tr.commit();
    return out;
}

void deleteUnspreadPayments(fb::Database &db, const QList<UnspreadPayment> &payments)
{
    fb::Transaction tr(&db);
    fb::Query spread(&db, &tr);
    fb::Query payment(&db, &tr);
    // The key is the payment alone, not the account, so the payment's spread rows go for whichever
    // accounts they were written.
    spread.setSql(QStringLiteral("DELETE FROM T_OPLAT WHERE OPLAT_OPLATLS_ID = :P"));
    payment.setSql(QStringLiteral("DELETE FROM T_OPLATLS WHERE OPLATLS_NPP = :P"));
    fb::inTransaction(tr, [&] {
        for (const UnspreadPayment &p : payments) {
            // The spread rows go first, while the payment they refer to still stands. A payment
            // listed twice does no harm, as its second pair of deletes matches no rows.
            spread.setParam(QStringLiteral("P"), fb::Value(p.payment));
            spread.exec();
            payment.setParam(QStringLiteral("P"), fb::Value(p.payment));
            payment.exec();
        }
    });
}

QString describe(const UnspreadPayment &p)
{
    // The sums are shown with two decimals though they were compared with four, so a difference
    // such as 100.0040 against 100.0000 reads as 100.00 on both sides.
    return QStringLiteral("Лицевой счет %1, оплата %2: сумма оплаты %3, разнесено %4")
        .arg(p.account)
        .arg(p.payment)
        .arg(p.amount.rescaled(2).toString(), p.spread.rescaled(2).toString());
}

QByteArray toRtf(const QStringList &lines)
{
    // The header names code page 1251, which the escaped bytes below rely on, and charset 204 is
    // the Cyrillic one. The space after \fs20 ends that control word and is not part of the text.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Courier New;}}\r\n"
                     "\\f0\\fs20 ";
    for (int i = 0; i < lines.size(); ++i) {
        for (QChar ch : lines[i]) {
            const ushort u = ch.unicode();
            // These three characters are RTF syntax; unescaped, a brace in a line would open or
            // close a group and break the document.
            if (ch == '\\' || ch == '{' || ch == '}') {
                out += '\\';
                out += char(u);
            } else if (ch == '\t') {
                // The trailing space ends the control word; without it the letters of the
                // following text would be read as part of its name.
                out += "\\tab ";
            } else if (u < 0x80) {
                out += char(u);
            } else if (const int b = cp::cp1251Byte(ch); b >= 0) {
                // A character that code page 1251 has is written as two hex digits: the Cyrillic
                // capital А is byte C0 and becomes \'c0.
                out += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
            } else {
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
            }
        }
        // The paragraph mark stands between lines, so three lines get two marks and no empty
        // paragraph follows the last.
        if (i + 1 < lines.size())
            out += "\\par\r\n";
    }
    out += "\r\n}\r\n";
    return out;
}

} // namespace richtext

FormRichText::FormRichText(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AFormRichText"));
    setWindowTitle(QStringLiteral("Сообщение"));
    resize(800, 600);

    // The edit is not read-only, so what the user changes in it is printed and saved as well,
    // through lines().
    logEdit = new QTextEdit(this);
    logEdit->setObjectName(QStringLiteral("RichEdit1"));
    logEdit->setAcceptRichText(false);
    logEdit->setLineWrapMode(QTextEdit::NoWrap);
    logEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto button = [this](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // Without this, Enter in the dialog could press whichever button is the automatic default,
        // such as the print button.
        b->setAutoDefault(false);
        return b;
    };
    printButton = button(QStringLiteral("sButton1"), QStringLiteral("Печать"));
    okButton = button(QStringLiteral("sButton2"), QStringLiteral("Ок"));
    saveButton = button(QStringLiteral("sButton3"), QStringLiteral("Сохранить в файл"));
    actionsButton = button(QStringLiteral("sButton4"), QStringLiteral("Действия"));
    deleteUnspreadButton = button(QStringLiteral("sButton5"), QStringLiteral("Удалить неразнесенные оплаты"));
    // Both stay hidden until a writer shows them for its own list; hideEvent() hides them again
    // when the window goes away.
    actionsButton->hide();
    deleteUnspreadButton->hide();

    actionsMenu = new QMenu(this);
    actionsMenu->setObjectName(QStringLiteral("PopupMenu1"));
    archiveAllAction = actionsMenu->addAction(QStringLiteral("Отправить все записи в архив"));
    actionsMenu->addSeparator();
    archiveResidentsAction = actionsMenu->addAction(QStringLiteral("Отправить в архив только жильцов"));
    archiveTemporaryAction = actionsMenu->addAction(QStringLiteral("Отправить в архив только временных жильцов"));
    archiveBenefitsAction = actionsMenu->addAction(QStringLiteral("Отправить в архив только льготы"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(printButton);
    buttons->addWidget(saveButton);
    buttons->addWidget(actionsButton);
    buttons->addWidget(deleteUnspreadButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(logEdit, 1);
    lay->addLayout(buttons);

    using richtext::ArchiveScope;
    connect(printButton, &QPushButton::clicked, this, &FormRichText::print);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(saveButton, &QPushButton::clicked, this, &FormRichText::saveToFile);
    connect(actionsButton, &QPushButton::clicked, this, [this] {
        // The button's lower left corner in screen coordinates, so the menu drops down from under
        // it.
        actionsMenu->popup(actionsButton->mapToGlobal(QPoint(0, actionsButton->height())));
    });
    connect(deleteUnspreadButton, &QPushButton::clicked, this, &FormRichText::deleteUnspreadPayments);
    connect(archiveAllAction, &QAction::triggered, this, [this] { archive(ArchiveScope::All); });
    connect(archiveResidentsAction, &QAction::triggered, this, [this] { archive(ArchiveScope::Residents); });
    connect(archiveTemporaryAction, &QAction::triggered, this,
            [this] { archive(ArchiveScope::TemporaryResidents); });
    connect(archiveBenefitsAction, &QAction::triggered, this, [this] { archive(ArchiveScope::Benefits); });
}

void FormRichText::clearLines()
{
    logEdit->clear();
}

void FormRichText::addLine(const QString &line)
{
    logEdit->append(line);
}

void FormRichText::addStep(const QString &text, const QTime &at)
{
    // Gives "09:05:00  text", with a fixed-width time so that the steps line up in the log.
    addLine(at.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + text);
}

QStringList FormRichText::lines() const
{
    QStringList out;
    // An empty document still has one empty block, which would otherwise come back as one empty
    // line instead of none.
    if (logEdit->document()->isEmpty())
        return out;
    for (QTextBlock b = logEdit->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

void FormRichText::setVisible(bool visible)
{
    // Done on the change from hidden to shown and before the base class shows the window, so that
    // it appears already belonging to the modal window. A repeated call on a visible log leaves
    // its parent alone.
    if (visible && !isVisible())
        windowstack::adoptByModal(this);
    QDialog::setVisible(visible);
}

void FormRichText::showInFront()
{
    windowstack::showInFront(this);
}

void FormRichText::hideEvent(QHideEvent *e)
{
    // Each writer that wants the action buttons shows them anew.
    actionsButton->hide();
    deleteUnspreadButton->hide();
    QDialog::hideEvent(e);
}

void FormRichText::contextMenuEvent(QContextMenuEvent *e)
{
    // Either button being shown is enough for the menu. archive() still does nothing when the log
    // is empty or archiveDate is not set.
    if (actionsButton->isVisible() || deleteUnspreadButton->isVisible())
        actionsMenu->popup(e->globalPos());
}

void FormRichText::print()
{
    report::Report rep(app().reportVars);
    // The old ending is replaced during the search, so the file looked for is RichLines.rpt. A
    // cancelled choice or a failed load ends the printing here, the user having been told by then.
    if (!loadReportTemplate(rep, QStringLiteral("RichLines.frf"), this))
        return;
    const QStringList text = lines();
    // The callback holds the lines by reference, so it must not run after this method has
    // returned.
    rep.onManualBuild = [&text](report::Report &r) {
        for (const QString &line : text) {
            // The variable is set before the band is shown, since the band is to print the line of
            // this turn; the log's order is the printed order.
            r.variables().insert(QStringLiteral("Lines"), line);
            r.showBand(QStringLiteral("MasterData1"));
        }
    };
    // The preview belongs to this window so it stays usable while the log is modal.
    lastPreview = showReportPreview(rep.prepare(), this);
}

void FormRichText::saveToFile()
{
    filechoice::Request r;
    r.mode = filechoice::Request::Save;
    r.title = QStringLiteral("Сохранить в файл");
    r.folder = app().DbFolder;
    const QString path = filechoice::choose(r, this);
    if (path.isEmpty())
        return;
    // QSaveFile writes beside the target and puts the new file in place at commit, so a failure on
    // the way leaves an older file of that name as it was. The file is opened without text mode,
    // because toRtf() already writes its own line ends.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(richtext::toRtf(lines())) < 0 || !f.commit())
        msg::error(QStringLiteral("Не удается записать файл %1").arg(path));
}

void FormRichText::archive(richtext::ArchiveScope scope)
{
    using richtext::ArchiveScope;
    // The date decides which rows are archived, so without a valid one there is nothing to run.
    // The log's text is merely checked for being there; its lines do not select the rows.
    if (logEdit->document()->isEmpty() || !archiveDate.isValid())
        return;
    QString question;
    switch (scope) {
    case ArchiveScope::All: question = QStringLiteral("Отправить найденые записи в архив?"); break;
    case ArchiveScope::Residents: question = QStringLiteral("Отправить найденых жильцов в архив?"); break;
    case ArchiveScope::TemporaryResidents:
        question = QStringLiteral("Отправить найденых временно проживающих жильцов в архив?");
        break;
    case ArchiveScope::Benefits: question = QStringLiteral("Отправить найденые льготы в архив?"); break;
    }
    if (msg::show(QStringLiteral("ВНИМАНИЕ"), question, msg::Icon::Warning,
                  int(msg::Button::Yes) | int(msg::Button::No), this) != msg::Button::Yes)
        return;
    // An error passes out of this method, so the success message below is shown after a finished
    // run only.
    richtext::runArchive(app().IBDatabase1, scope, archiveDate);
    msg::show(QStringLiteral("ВНИМАНИЕ"), QStringLiteral("Данные успешно отправлены в архив"), msg::Icon::Warning,
              int(msg::Button::Ok), this);
}

void FormRichText::deleteUnspreadPayments()
{
    // Override cursors are stacked, so the one set here is taken off on both the normal and the
    // error path, and before a message is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QList<richtext::UnspreadPayment> found;
    try {
        found = richtext::findUnspreadPayments(app().IBDatabase1);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (found.isEmpty()) {
        msg::show(QStringLiteral("Внимание"), QStringLiteral("Неразнесенных оплат не найдено."),
                  msg::Icon::Warning, int(msg::Button::Ok), this);
        return;
    }
    const QString question = QStringLiteral("Найдено оплат, не совпадающих со своей разноской: %1.\n"
                                            "Удалить эти оплаты вместе с их разноской?")
                                 .arg(found.size());
    if (msg::show(QStringLiteral("ВНИМАНИЕ"), question, msg::Icon::Warning,
                  int(msg::Button::Yes) | int(msg::Button::No), this) != msg::Button::Yes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // What is deleted is the list found before the question, not a new search, so the number
        // the user agreed to stays true.
        richtext::deleteUnspreadPayments(app().IBDatabase1, found);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // The lines are added after the deletion has succeeded, so the log does not report payments
    // that are still there.
    addLine(QString());
    addLine(QStringLiteral("Удалены неразнесенные оплаты:"));
    for (const richtext::UnspreadPayment &p : found)
        addLine(richtext::describe(p));
    msg::show(QStringLiteral("Внимание"), QStringLiteral("Процедура выполнена успешно."), msg::Icon::Warning,
              int(msg::Button::Ok), this);
}

FormRichText *formRichText()
{
    // A QPointer turns null when the window is destroyed, for instance together with a parent, and
    // the next call then makes a new one. Callers should ask here again rather than keep the
    // pointer.
    static QPointer<FormRichText> instance;
    if (!instance)
        instance = new FormRichText;
    return instance;
}
