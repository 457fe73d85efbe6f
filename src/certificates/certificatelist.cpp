/*
 * Describes the certificate list of one account and runs the commands on its rows. The registered
 * factory builds the list from certificateListBook; its parent filter then supplies the account
 * that goes to the certificate editor and to deletion. New, edit and copy open the same editor and
 * differ in the key and the mode they hand over. Deletion runs in the free function
 * deleteCertificate, which needs no list, while deleteRow adds the guard, the question and the
 * choice of the row to stand on afterwards.
 */
#include "certificates/certificatelist.h"

#include "billing/moneyguard.h"
#include "billing/rebuildamountsdue.h"
#include "certificates/certificateeditor.h"
#include "housing/gridhint.h"
#include "platform/messages.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace certificates {

using refbooks::BookDescription;

namespace {

const QString kCaption = QStringLiteral("Справки");

// The left joins keep a certificate in the list when it has no resident, people kind or type.
// S_DANET is joined separately for each of the five flags, because one row has to carry five
// independent yes/no texts.
QString listQuery()
{
    return QStringLiteral(
        "select T_SPRAVKI.*, GILEC_NPP, GILEC_NAMEF, GILEC_NAMEI, GILEC_NAMEO, GILEC_DATAROG, GILEC_TIPPROG_ID, "
        "S_LUDIPERTIP.LUDIPERTIP_NAME, S_DANET1.DANET_NAME as DANET_GOST, SPRAVKI_TYPE_NAME, "
        "S_DANET2.DANET_NAME as DANET_SPRAVKI_GILEC, S_DANET3.DANET_NAME as DANET_SPRAVKI_LGOT, "
        "S_DANET4.DANET_NAME as DANET_SPRAVKI_LSHAR, S_DANET5.DANET_NAME as DANET_SPRAVKI_USLUG "
        "from T_SPRAVKI "
        "left join T_GILEC on (SPRAVKI_GILECKOMU_ID = GILEC_NPP) "
        "left join S_LUDIPERTIP on (SPRAVKI_LUDIPERTIP_ID = LUDIPERTIP_NPP) "
        "left join S_DANET S_DANET1 on (S_DANET1.DANET_ID = SPRAVKI_GOST) "
        "left join S_SPRAVKI_TYPE on (SPRAVKI_TYPE = SPRAVKI_TYPE_ID) "
        "left join S_DANET S_DANET2 on (SPRAVKI_GILEC = S_DANET2.DANET_ID) "
        "left join S_DANET S_DANET3 on (SPRAVKI_LGOT = S_DANET3.DANET_ID) "
        "left join S_DANET S_DANET4 on (SPRAVKI_LSHAR = S_DANET4.DANET_ID) "
        "left join S_DANET S_DANET5 on (SPRAVKI_USLUG = S_DANET5.DANET_ID)");
}

} // namespace

BookDescription certificateListBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_SPRAVKI");
    d.caption = kCaption;
    d.listQuery = listQuery();
    d.hasCode = false;
    d.hasName = false;
    d.parentKeyColumn = QStringLiteral("SPRAVKI_NOMLS_ID");
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.columns = {{QStringLiteral("SPRAVKI_DATBEG"), QStringLiteral("Интервал|начало")},
                 {QStringLiteral("SPRAVKI_DATEND"), QStringLiteral("Интервал|конец")},
                 {QStringLiteral("GILEC_NAMEF"), QStringLiteral("Кому выдана справка|Фамилия")},
                 {QStringLiteral("GILEC_NAMEI"), QStringLiteral("Кому выдана справка|Имя")},
                 {QStringLiteral("GILEC_NAMEO"), QStringLiteral("Кому выдана справка|Отчество")},
                 {QStringLiteral("DANET_SPRAVKI_GILEC"), QStringLiteral("Тип справки|По жильцам")},
                 {QStringLiteral("DANET_SPRAVKI_LGOT"), QStringLiteral("Тип справки|По льготам")},
                 {QStringLiteral("DANET_SPRAVKI_LSHAR"), QStringLiteral("Тип справки|По характеристикам л.с.")},
                 {QStringLiteral("DANET_SPRAVKI_USLUG"), QStringLiteral("Тип справки|По услугам")}};
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new CertificateList(desc, parent);
    };
    return d;
}

CertificateList::CertificateList(const BookDescription &description, QWidget *parent)
    : refbooks::BookList(description, parent)
{
    orderClause = QStringLiteral(" order by SPRAVKI_NPP ");
    gridHint = housing::attachGridHint(grid);
    // The family's second button is this list's report; "Обновить" keeps its
    // place under a name of its own.
    refreshButton->setObjectName(QStringLiteral("RefreshButton"));
    // The new buttons are inserted by position beside the base list's print button, so the strip
    // that holds it has to be laid out by a QHBoxLayout.
    QWidget *strip = printButton->parentWidget();
    auto *row = qobject_cast<QHBoxLayout *>(strip->layout());
    reportButton = new QPushButton(QStringLiteral("Отчет по рассчитанной справке"), strip);
    reportButton->setObjectName(QStringLiteral("sButton2"));
    secondPrintButton = new QPushButton(QStringLiteral("Реестр"), strip);
    secondPrintButton->setObjectName(QStringLiteral("sButton3"));
    for (QPushButton *b : {reportButton, secondPrintButton}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(std::max(75, b->sizeHint().width())); // never narrower than its caption
        // Inserts before the row's last item, which therefore stays last. With 5 items the report
        // button takes index 4, the register button index 5, and the former last item ends at
        // index 6.
        row->insertWidget(row->count() - 1, b);
    }
    connect(secondPrintButton, &QPushButton::clicked, this, &BookList::printRegister);
    connect(reportButton, &QPushButton::clicked, this, &CertificateList::reportCommand);
}

// The registry is asked at each show and not in the constructor, so a report kind registered after
// the list was built still enables the button.
void CertificateList::showEvent(QShowEvent *e)
{
    // The report kind comes with the ledger statements; until then the
    // command stays off.
    reportButton->setEnabled(windows::isRegistered(QString::fromLatin1(kReportKind)));
    BookList::showEvent(e);
}

// Without a parent filter the account is -1, and deleteCertificate then skips its rebuild of the
// amounts due.
int CertificateList::account() const
{
    return parentFilter ? parentFilter->value() : -1;
}

void CertificateList::newRow()
{
    if (!refbooks::archiveGuard(this))
        return;
    openCertificateEditor(-1, std::nullopt, account(), windowTitle());
}

void CertificateList::editRow()
{
    // The editor guards its own save in an archive.
    if (rowCount() == 0)
        return;
    openCertificateEditor(currentKey(), true, account(), windowTitle());
}

void CertificateList::copyRow()
{
    if (!refbooks::archiveGuard(this))
        return;
    if (rowCount() == 0)
        return;
    openCertificateEditor(currentKey(), false, account(), windowTitle());
}

// Runs one procedure per dependent table and removes the certificate itself last, so that no step
// finds its parent row already gone. An exception from beforeStep or from a procedure ends the
// loop before the later steps. The rebuild comes after the guarded transaction, because it has to
// count the amounts without the deleted rows.
void deleteCertificate(fb::Database &main, int certificate, int account,
                       const std::function<void(const QString &procedure)> &beforeStep)
{
    const QList<QPair<QString, QString>> steps{
        {QStringLiteral("T_NACHFULLPER_D_SPR"), QStringLiteral("SPRAVKI_ID")},
        {QStringLiteral("T_LGPOTERIFULLPER_D_SPR"), QStringLiteral("SPRAVKI_ID")},
        {QStringLiteral("T_SPRAVKI_USLUG_D_SPR"), QStringLiteral("SPRAVKI_USLUG_SPRAVKI_ID")},
        {QStringLiteral("T_SPRAVKI_GILEC_D_SPR"), QStringLiteral("SPRAVKI_GILEC_SPRAVKI_ID")},
        {QStringLiteral("T_SPRAVKI_ADDDELG_D_SPR"), QStringLiteral("SPRAVKI_ADDDELG_SPRAVKI_ID")},
        {QStringLiteral("T_SPRAVKI_RASHET_D_SPR"), QStringLiteral("SPRAVKI_RASHET_SPRAVKI_ID")},
        {QStringLiteral("T_SPRAVKI_D"), QStringLiteral("SPRAVKI_NPP")}};
    // All or nothing: a certificate never loses its rows and stays. Its
    // recalculation rows are the account's money: the transaction takes the
    // money guard.
    fb::Transaction tr(&main);
    billing::inGuardedTransaction(main, tr, [&] {
        fb::StoredProc sp(&main, &tr);
        for (const auto &[procedure, input] : steps) {
            if (beforeStep)
                beforeStep(procedure);
            // One StoredProc serves all the steps and the input name changes between them, so the
            // previous step's parameter is dropped before the next procedure is set.
            sp.clearParams();
            sp.setProcName(procedure);
            sp.setParam(input, certificate);
            sp.execProc();
        }
    });
    // The amounts due stop counting the rows now, not at the next calculation.
    if (account > 0) {
        AppContext &a = app();
        billing::rebuildAfterWrite(main, a.IBDatabaseNach,
                                   billing::LedgerPeriod{a.CurrentPeriodMonth, a.CurrentPeriodYear, a.CurrentPeriodName},
                                   account);
    }
}

void CertificateList::deleteRow()
{
    if (rowCount() == 0)
        return;
    if (!refbooks::archiveGuard(this))
        return;
    if (!confirmDelete())
        return;
    // The key and the neighbour's key are taken while the row still exists; after the delete its
    // position would no longer identify them.
    const int key = currentKey();
    const int row = currentRow();
    // The next row, or the one before when the last goes.
    int standOn = -1;
    // With keys 11, 12, 13, deleting 12 stands on 13 and deleting 13 stands on 12. Deleting a
    // single remaining row leaves -1.
    if (row + 1 < rowCount())
        standOn = int(value(row + 1, KeyFieldName).toInt());
    else if (row > 0)
        standOn = int(value(row - 1, KeyFieldName).toInt());
    try {
        // Only the busy recalculation lock is handled here; other errors pass on to the caller. On
        // a refusal the list is not reopened, since its rows have not changed.
        deleteCertificate(app().IBDatabase1, key, account(), beforeDeleteStep);
    } catch (const billing::RecalcLockBusy &busy) {
        billing::tellRefusal(busy, this);
        return;
    }
    reopenOn(standOn);
}

// Repeats the registry check because the method is public and can be called without the button.
// windows::open receives only a name, so the certificate and the template travel through
// AppContext and have to be set before the window opens.
void CertificateList::reportCommand()
{
    if (!windows::isRegistered(QString::fromLatin1(kReportKind)) || rowCount() == 0)
        return;
    AppContext &a = app();
    a.ReportKind = QString::fromLatin1(kReportKind);
    a.CertificateId = currentKey();
    a.ReportFileName = QString::fromLatin1(kReportTemplate);
    windows::open(QString::fromLatin1(kReportKind));
}

void registerCertificateList()
{
    windows::registerWindow(QString::fromLatin1(kCertificateList), [](QWidget *parent) -> QWidget * {
        auto *l = new CertificateList(certificateListBook(), parent);
        // The flag makes the list a top-level window even when the factory is given a parent.
        l->setWindowFlag(Qt::Window);
        return l;
    });
}

} // namespace certificates
