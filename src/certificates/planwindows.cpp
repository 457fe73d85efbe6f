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

namespace {

const QString kStem = QStringLiteral("SPRAVKI_RASHET_");

QString col(const char *name)
{
    return kStem + QLatin1String(name);
}

} // namespace

PlanList::PlanList(const BookDescription &description, QWidget *parent) : CertificateRowsList(description, parent)
{
    // Calendar order, a month added by hand among the others.
    orderClause = QStringLiteral(" order by SPRAVKI_RASHET_YEAR_A, SPRAVKI_RASHET_MONTH_A, SPRAVKI_RASHET_NPP ");
}

PlanRowEditor::PlanRowEditor(const BookDescription &description, QWidget *parent)
    : CertificateRowEditor(description, parent)
{
    // The row's values stand on the first page; the second stays empty.
    pages->addTab(extraPage, QStringLiteral("Дополнительная информация"));
}

PlanRow PlanRowEditor::typedRow() const
{
    auto number = [this](const char *name) {
        const fb::Value v = columnValue(col(name));
        return v.isNull() ? -1 : int(v.toInt());
    };
    PlanRow r;
    r.year = number("YEAR_A");
    r.month = number("MONTH_A");
    r.firstDay = number("DATEN_A");
    r.lastDay = number("DATEE_A");
    r.days = number("DNEY_A");
    r.monthDays = number("DNEY_M");
    r.calculate = number("RASCHET_A");
    r.fileFound = number("FILEDA");
    r.guest = number("GOST");
    r.periodName = columnValue(col("NAMEPERIOD_A")).toString();
    r.fileName = columnValue(col("NAMEFILE_A")).toString();
    r.folder = columnValue(col("NAMEPUT_A")).toString();
    return r;
}

bool PlanRowEditor::inputValid()
{
    // A month to be calculated is weighted by its days: impossible ones
    // would give wrong sums or a division by zero.
    const QString refusal = planRowRefusal(typedRow());
    if (!refusal.isEmpty()) {
        msg::warning(refusal);
        if (QWidget *w = input(col("DATEN_A")))
            w->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return CertificateRowEditor::inputValid();
}

// ---------------------------------------------------------------------------

RecalculationWindow::RecalculationWindow(QWidget *parent) : QDialog(parent), m_home(parent)
{
    setObjectName(QString::fromLatin1(kRecalculationWindow));
    setWindowTitle(QStringLiteral("Перерасчет по справке на присутствие или отсутствие людей"));
    resize(789, 391);
    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    planPanel = new QWidget(this);
    planPanel->setObjectName(QStringLiteral("Panel_SPRAVKI_RASHET"));
    auto *pl = new QVBoxLayout(planPanel);
    pl->setContentsMargins(0, 0, 0, 0);
    top->addWidget(planPanel, 1);

    auto *strip = new QWidget(this);
    strip->setFixedHeight(25);
    auto *buttons = new QHBoxLayout(strip);
    buttons->setContentsMargins(0, 0, 0, 0);
    top->addWidget(strip);
    auto button = [&](const char *name, const QString &text, int width) {
        auto *b = new QPushButton(text, strip);
        b->setObjectName(QLatin1String(name));
        b->setFixedWidth(qMax(width, b->sizeHint().width())); // the caption whole in any font
        b->setAutoDefault(false);
        return b;
    };
    continueButton = button("sButton2", QStringLiteral("Продолжить перерасчет"), 145);
    closeButton = button("sButtonCencel", QStringLiteral("Закрыть"), 75);
    okButton = button("sButtonOk", QStringLiteral("Ок"), 75);
    buttons->addWidget(continueButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    buttons->addWidget(okButton);
    // Neither writes anything: the plan is already stored.
    connect(okButton, &QPushButton::clicked, this, [this] { close(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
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

PlanList *RecalculationWindow::planList() const
{
    return planPanel->findChild<PlanList *>(QString::fromLatin1(kPlanList), Qt::FindDirectChildrenOnly);
}

void RecalculationWindow::showPlan(int certificate, int account, QWidget *over)
{
    m_certificate = certificate;
    m_account = account;
    // A window shown over a modal one must be its child to take input; it
    // stays a window of its own, and nothing waits for it.
    if (over && parentWidget() != over) {
        const bool wasVisible = isVisible();
        setParent(over, windowFlags() | Qt::Window);
        if (wasVisible)
            hide();
    }
    setWindowModality(Qt::NonModal);
    hide();
    show();
    raise();
    activateWindow();
}

void RecalculationWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    // Showing the window shows its plan, with the keys bound, never spliced.
    if (!windows::isRegistered(QString::fromLatin1(kPlanList)))
        return;
    if (auto *list = windows::instanceAs<PlanList>(QString::fromLatin1(kPlanList)))
        list->dockCertificate(planPanel, m_certificate, m_account);
}

void RecalculationWindow::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    if (e->spontaneous())
        return;
    // Closed, it goes back to its own parent: the editor it was shown over
    // must not take it for one of its inputs on its next showing.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() && parentWidget() != m_home)
            setParent(m_home, windowFlags());
    });
}

// ---------------------------------------------------------------------------

BookDescription planBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_SPRAVKI_RASHET");
    d.caption = QStringLiteral("Информация о перерасчете");
    d.listQuery = QStringList{QStringLiteral(" select "), QStringLiteral(" T_SPRAVKI_RASHET.*, "),
                              QStringLiteral(" S_DANET1.DANET_NAME as DANET_RASHET, "),
                              QStringLiteral(" S_DANET2.DANET_NAME as DANET_FILE "), QStringLiteral(" from T_SPRAVKI_RASHET "),
                              QStringLiteral(" LEFT JOIN S_DANET S_DANET1  on (SPRAVKI_RASHET_RASCHET_A=S_DANET1.DANET_ID) "),
                              QStringLiteral(" LEFT JOIN S_DANET S_DANET2  on (SPRAVKI_RASHET_FILEDA=S_DANET2.DANET_ID) ")}
                      .join(QLatin1Char('\n'));
    d.hasCode = false;
    d.hasName = false;
    d.nameRequired = false;
    d.deleteCheck = refbooks::DeleteCheck::None;
    d.parentKeyColumn = col("SPRAVKI_ID");
    d.columns = {{col("NAMEPERIOD_A"), QStringLiteral("Период")},
                 {col("DATEN_A"), QStringLiteral("Даты перерасчета|начало")},
                 {col("DATEE_A"), QStringLiteral("Даты перерасчета|конец")},
                 {col("DNEY_A"), QStringLiteral("Дней")},
                 {col("DNEY_M"), QStringLiteral("Дней в периоде")},
                 {col("NAMEPUT_A"), QStringLiteral("Файл архива|путь")},
                 {col("NAMEFILE_A"), QStringLiteral("Файл архива|файл")},
                 {QStringLiteral("DANET_FILE"), QStringLiteral("Файл архива|найден")},
                 {QStringLiteral("DANET_RASHET"), QStringLiteral("Рассчитывать")}};
    auto field = [](const QString &column, const QString &label, FieldKind kind) {
        EditField f;
        f.column = column;
        f.label = label;
        f.kind = kind;
        return f;
    };
    d.fields = {field(col("YEAR_A"), QStringLiteral("Год"), FieldKind::Integer),
                field(col("MONTH_A"), QStringLiteral("Месяц"), FieldKind::Integer),
                field(col("DATEN_A"), QStringLiteral("Дата начала"), FieldKind::Integer),
                field(col("DATEE_A"), QStringLiteral("Дата окончания"), FieldKind::Integer),
                field(col("DNEY_A"), QStringLiteral("Дней перерасчета"), FieldKind::Integer),
                field(col("DNEY_M"), QStringLiteral("Дней в месяце"), FieldKind::Integer),
                field(col("NAMEPERIOD_A"), QStringLiteral("Наименование периода"), FieldKind::Text),
                field(col("NAMEFILE_A"), QStringLiteral("Файл архива периода"), FieldKind::Text),
                field(col("NAMEPUT_A"), QStringLiteral("Путь к файлу архива периода"), FieldKind::Text),
                field(col("RASCHET_A"), QStringLiteral("Рассчитывать"), FieldKind::YesNo),
                field(col("FILEDA"), QStringLiteral("Найден файл"), FieldKind::YesNo),
                field(col("GOST"), QStringLiteral("Гостевой перерасчет"), FieldKind::YesNo)};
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
