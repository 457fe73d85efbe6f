/*
 * Puts a certificate's month plan on screen and offers the run that recalculates by it. showPlan
 * stores the certificate and account keys, and dockRows later hands them to the registered plan
 * list, which docks itself in the window's panel. The continue button opens the registered run,
 * which reads the same two keys back from this window. registerPlanWindows enters the plan's book,
 * the window and the run in their registries.
 */
#include "certificates/planwindows.h"

#include "certificates/certificaterun.h"

#include "platform/messages.h"
#include "refbooks/bookregistry.h"
#include "shell/windowregistry.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace certificates {

using refbooks::BookDescription;
using refbooks::EditField;
using refbooks::FieldKind;

// Year sorts before month and the row's number comes last, so December 2023 stands above January
// 2024 even when it was added later.
PlanList::PlanList(const BookDescription &description, QWidget *parent) : CertificateRowsList(description, parent)
{
    // Calendar order, a month added by hand among the others.
    orderClause = QStringLiteral(" order by SPRAVKI_RASHET_YEAR_A, SPRAVKI_RASHET_MONTH_A, SPRAVKI_RASHET_NPP ");
}

PlanRowEditor::PlanRowEditor(const BookDescription &description, QWidget *parent)
    : MonthRowEditorOf(planTable(), description, parent)
{
    // The row's values stand on the first page; the second stays empty.
    pages->addTab(extraPage, QStringLiteral("Дополнительная информация"));
}

// ---------------------------------------------------------------------------

RecalculationWindow::RecalculationWindow(QWidget *parent)
    : MonthRunWindow(QString::fromLatin1(kRecalculationWindow),
                     QStringLiteral("Перерасчет по справке на присутствие или отсутствие людей"),
                     QStringLiteral("Panel_SPRAVKI_RASHET"), parent)
{
    // The registration is tested again at the click, so nothing is opened for a name that has
    // none.
    connect(continueButton, &QPushButton::clicked, this, [] {
        if (windows::isRegistered(QString::fromLatin1(kRecalculationRun)))
            windows::open(QString::fromLatin1(kRecalculationRun));
    });
    updateContinue();
    connect(windows::notifier(), &windows::Notifier::changed, this, [this] { updateContinue(); });
}

void RecalculationWindow::updateContinue()
{
    continueButton->setEnabled(windows::isRegistered(QString::fromLatin1(kRecalculationRun)));
}

// Found by object name among the panel's direct children, so the result is null until a list is
// docked. RecalcByCertificate tests for that before it moves the current row.
PlanList *RecalculationWindow::planList() const
{
    return monthsPanel->findChild<PlanList *>(QString::fromLatin1(kPlanList), Qt::FindDirectChildrenOnly);
}

void RecalculationWindow::showPlan(int certificate, int account, QWidget *over)
{
    // Both keys are set before showOver, because dockRows takes them from these members.
    m_certificate = certificate;
    m_account = account;
    showOver(over);
}

void RecalculationWindow::dockRows()
{
    // Showing the window shows its plan, with the keys bound, never spliced.
    if (!windows::isRegistered(QString::fromLatin1(kPlanList)))
        return;
    if (auto *list = windows::instanceAs<PlanList>(QString::fromLatin1(kPlanList)))
        list->dockCertificate(monthsPanel, m_certificate, m_account);
}

// ---------------------------------------------------------------------------

BookDescription planBook()
{
    BookDescription d = billing::monthRowsBook(planTable());
    // Both factories replace those of the general month book, so the list gets calendar order and
    // the editor its second page.
    d.makeList = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookList * {
        return new PlanList(desc, parent);
    };
    d.makeEditor = [](QWidget *parent, const BookDescription &desc) -> refbooks::BookEditor * {
        return new PlanRowEditor(desc, parent);
    };
    return d;
}

void registerPlanWindows()
{
    refbooks::registerBook(planBook());
    windows::registerWindow(QString::fromLatin1(kRecalculationWindow),
                            [](QWidget *parent) -> QWidget * { return new RecalculationWindow(parent); });
    registerRecalcRun();
}

} // namespace certificates
