// Every document the program prints, printed from an office at the long end
// of real life (longoffice.h) and read as its pages are: every registered
// report kind on each of its templates, the statements of the main menu, the
// account editor's documents, the passport-office certificates and the cash
// order. A document fails on a text the page cuts, clips or runs past its box
// or the paper (report::checkPrepared), on a field left as its code
// ("[org]") or printed empty where the office has a value, and on a total of
// a template's footer that does not add up the figures printed above it.
//
// DS_KEEP_PDF names a folder that keeps each document as a PDF (to look at).
#include "longoffice.h"

#include "accounts/accounteditor.h"
#include "passport/certificates.h"
#include "payments/cashorder.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reportpreview.h"
#include "platform/reportrender.h"
#include "passport/certificatesettings.h"
#include "reports/accountreports.h"
#include "reports/epd.h"
#include "reports/frame.h"
#include "reports/kindcommands.h"
#include "reports/passportlists.h"
#include "reports/statementframe.h"
#include "selections/fieldsets.h"
#include "selections/reportdialogs.h"
#include "shell/windowregistry.h"
#include "shell/reportlookup.h"
#include "shell/smalldialogs.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

namespace {

// A clerk at the keyboard: every modal window that opens is answered as the
// office's clerk would, for the office's month: periods March 2024, dates
// around it, every resident ticked, the certificate's addressee typed.
class Clerk : public QObject {
public:
    int typeIndex = 0; // the report type ("простой" first)

    Clerk()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &Clerk::look);
        m_timer.start();
    }

private:
    QTimer m_timer;
    QPointer<QWidget> m_last;
    int m_seen = 0, m_answers = 0;

    static void choosePeriod(QComboBox *c)
    {
        if (!c)
            return;
        const int i = c->findText(longoffice::Keys::periodName);
        if (i >= 0)
            c->setCurrentIndex(i);
    }

    void look()
    {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || !m->isVisible())
            return;
        if (m == m_last && ++m_seen % 200 != 0)
            return; // answered; give it time to close
        if (m != m_last) {
            m_answers = 0;
            // The dialogs are kept and shown again by the next command: a new
            // showing is a new question.
            if (auto *dlg = qobject_cast<QDialog *>(m))
                connect(
                    dlg, &QDialog::finished, this,
                    [this] {
                        m_last = nullptr;
                        m_seen = 0;
                    },
                    Qt::SingleShotConnection);
        }
        m_last = m;
        if (++m_answers > 3) {
            // It refused the answer three times: give up on it, as the clerk
            // would, rather than wait for ever.
            if (auto *dlg = qobject_cast<QDialog *>(m))
                dlg->reject();
            m->close();
            return;
        }
        if (auto *d = qobject_cast<passport::CertificateSettingsDialog *>(m)) {
            d->Kuda->setText(QStringLiteral("в Государственное казённое учреждение города Москвы «Инженерная служба "
                                            "Пресненского района»"));
            d->Komu->setText(longoffice::text::owner);
            d->okButton->click();
        } else if (auto *d = qobject_cast<CheckListDialog *>(m)) {
            if (d->SingleChoice)
                d->setChecked(0, true);
            else
                d->checkAll(true);
            d->okButton->click();
        } else if (auto *d = qobject_cast<selections::ReportDialog *>(m)) {
            choosePeriod(d->fromCombo);
            choosePeriod(d->toCombo);
            if (auto *h = qobject_cast<selections::HouseChoiceDialog *>(d)) {
                const int i = h->houseName->findText(longoffice::text::street, Qt::MatchContains);
                h->houseName->setCurrentIndex(i >= 0 ? i : qMin(1, h->houseName->count() - 1));
            }
            if (auto *t = qobject_cast<selections::ReportTypeDialog *>(d))
                t->typeCombo->setCurrentIndex(qMin(typeIndex, t->typeCombo->count() - 1));
            // Lists to tick (services, fields): as many as they take.
            for (auto *list : d->findChildren<selections::TickList *>())
                if (list->tickedRows().isEmpty())
                    for (int i = 0; i < list->count() && (list->limit() <= 0 || i < list->limit()); ++i)
                        list->setTicked(i, true);
            if (auto *r = qobject_cast<selections::DateRangeDialog *>(d)) {
                r->dateFrom->setDate(QDate(1900, 1, 1));
                r->dateTo->setDate(QDate(2024, 3, 31));
            }
            if (auto *r = qobject_cast<selections::ReconciliationDialog *>(d)) {
                r->dateFrom->setDate(QDate(2024, 3, 1));
                r->dateTo->setDate(QDate(2024, 3, 31));
            }
            d->okButton->click();
        } else if (auto *b = m->findChild<QPushButton *>(QStringLiteral("sButtonOk"))) {
            b->click();
        } else if (auto *dlg = qobject_cast<QDialog *>(m)) {
            dlg->accept();
        } else {
            m->close();
        }
    }
};

Decimal amountOf(QString text)
{
    text.remove(QLatin1Char(' ')).remove(QChar(0x00a0)).replace(QLatin1Char(','), QLatin1Char('.'));
    const auto d = Decimal::parse(text);
    return d ? *d : Decimal();
}

bool isAmount(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^-?[0-9 \\x{00a0}]+([,.][0-9]+)?$"));
    return re.match(text.trimmed()).hasMatch();
}

// The one field a template's text prints, case-folded; empty when the text
// is more than one field.
QString soleField(const report::Expr &e)
{
    QString field;
    for (const report::TextPart &p : e.parts) {
        if (p.kind == report::TextPart::Value && field.isEmpty())
            field = p.text;
        else if (p.kind != report::TextPart::Literal || !p.text.trimmed().isEmpty())
            return {};
    }
    return field;
}

// Fields the long office always fills: printed empty, the document lost it.
const QStringList &filledFields()
{
    static const QStringList f{QStringLiteral("org"), QStringLiteral("directordolj"), QStringLiteral("rekvizit1"),
                               QStringLiteral("rekvizit2"), QStringLiteral("telorg"), QStringLiteral("period")};
    return f;
}

// What is wrong with a printed document: its cuts, the fields left as code
// or empty, the totals of its template's footers that do not add up.
QStringList faultsOf(const report::PreparedReport &r, const report::Template *t)
{
    QStringList out;
    for (const report::LayoutFault &f : report::checkPrepared(r))
        out << f.toString();
    static const QRegularExpression code(QStringLiteral("\\[[A-Za-z_][A-Za-z0-9_#]*(:[^\\]]*)?\\]"));
    for (int p = 0; p < r.pages.size(); ++p)
        for (const report::PreparedBand &b : r.pages[p].bands)
            for (const report::PreparedObject &o : b.objects) {
                if (o.kind != report::ObjectKind::Memo)
                    continue;
                if (const auto m = code.match(o.text); m.hasMatch())
                    out << QStringLiteral("%1/%2: поле не заполнено: %3").arg(b.name, o.name, m.captured());
                if (!t || !o.text.trimmed().isEmpty())
                    continue;
                const int i = t->objectIndex(o.name);
                if (i >= 0 && filledFields().contains(soleField(t->objects[i].text)))
                    out << QStringLiteral("%1/%2: пусто вместо %3").arg(b.name, o.name, t->objects[i].text.source);
            }
    // A payment document's lines and totals: Вх. сальдо + Начислено -
    // Льгота - Субсидия + Перерасчет - Оплачено = К оплате, an empty cell
    // (a column the variant leaves out) counting 0.
    for (const report::PreparedPage &p : r.pages)
        for (const report::PreparedBand &b : p.bands) {
            const bool line = b.name == QLatin1String("Band1Line"), total = b.name == QLatin1String("Band1End");
            if (!line && !total)
                continue;
            QHash<QString, QString> cell;
            for (const report::PreparedObject &o : b.objects)
                cell.insert(o.name, o.text);
            const QString stem = line ? QStringLiteral("Line") : QStringLiteral("Total");
            const auto v = [&](const char *suffix) { return amountOf(cell.value(stem + QLatin1String(suffix))); };
            if (!cell.contains(stem + QLatin1Char('9')))
                continue;
            const Decimal sum = v("7") + v("4") - v("5") - v("Subsid") + v("6") - v("8");
            // The variants by opening balance and less payments print the
            // amount alone, every other column "0,00".
            const bool amountAlone = v("7").isZero() && v("4").isZero() && v("5").isZero() && v("Subsid").isZero()
                                     && v("6").isZero() && v("8").isZero();
            if (sum != v("9") && !amountAlone)
                out << QStringLiteral("%1: строка не сходится: %2 против %3 («%4»)")
                           .arg(b.name, sum.toString(), v("9").toString(), cell.value(stem + QLatin1Char('1')));
        }
    if (!t)
        return out;
    // A footer's [SUM(X)] against the X printed by the data bands since the
    // footer's last showing (the page for a page footer, the whole report
    // for the summary).
    struct Total {
        const report::TemplateObject *object;
        QString field;
    };
    QHash<QString, QList<Total>> totalsOfBand; // band name folded -> its totals
    QHash<QString, QString> fieldOf;           // object name folded -> the one field it prints
    for (const report::TemplateObject &o : t->objects) {
        const QString f = soleField(o.text);
        if (!f.isEmpty())
            fieldOf.insert(o.name.toCaseFolded(), f);
        if (o.text.parts.size() == 1 && o.text.parts[0].kind == report::TextPart::Sum) {
            const report::SumDef &s = t->sums.value(o.text.parts[0].sum);
            if (s.dataBand.isEmpty())
                totalsOfBand[t->bands[o.band].name.toCaseFolded()] << Total{&o, s.arg};
        }
    }
    if (totalsOfBand.isEmpty())
        return out;
    QHash<QString, QHash<QString, Decimal>> sinceFooter; // footer -> field -> sum
    QHash<QString, bool> unreadable;
    for (int p = 0; p < r.pages.size(); ++p)
        for (const report::PreparedBand &b : r.pages[p].bands) {
            const QString band = b.name.toCaseFolded();
            if (b.type == report::BandType::MasterData) {
                for (const report::PreparedObject &o : b.objects) {
                    const QString f = fieldOf.value(o.name.toCaseFolded());
                    if (f.isEmpty())
                        continue;
                    for (auto it = totalsOfBand.cbegin(); it != totalsOfBand.cend(); ++it) {
                        if (o.text.trimmed().isEmpty())
                            continue;
                        if (!isAmount(o.text))
                            unreadable[it.key()] = true;
                        sinceFooter[it.key()][f] += amountOf(o.text);
                    }
                }
                continue;
            }
            if (!totalsOfBand.contains(band))
                continue;
            for (const report::PreparedObject &o : b.objects)
                for (const Total &tot : totalsOfBand.value(band))
                    if (o.name.compare(tot.object->name, Qt::CaseInsensitive) == 0 && isAmount(o.text)
                        && !unreadable.value(band)) {
                        const Decimal want = sinceFooter[band].value(tot.field);
                        if (amountOf(o.text) != want)
                            out << QStringLiteral("%1/%2: итог %3, а строки дают %4")
                                       .arg(b.name, o.name, o.text, want.toString());
                    }
            sinceFooter.remove(band);
            unreadable.remove(band);
        }
    return out;
}

std::optional<report::Template> templateOf(const QString &name)
{
    const QString path = reportTemplatePath(name, app().DbFolder, app().ProgramFolder);
    if (path.isEmpty())
        return std::nullopt;
    try {
        return report::Template::load(path);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void setHeaderVariables()
{
    report::Variables &v = app().reportVars;
    reports::setOrganisationHeader(v);
    v.insert(QStringLiteral("otbor"), QString());
    v.insert(QStringLiteral("period"), longoffice::Keys::periodName);
}

} // namespace

class TestEveryDocument : public QObject {
    Q_OBJECT
    epdfixture::Office m_office;
    longoffice::Keys m_keys;
    std::unique_ptr<msg::Script> m_messages;
    std::unique_ptr<Clerk> m_clerk;
    int m_documents = 0, m_pages = 0;

    // The faults of one printed document, shown one a line; `what` names it.
    QStringList faultsOfDocument(const report::PreparedReport &r, const QString &templ, const QString &what)
    {
        ++m_documents;
        m_pages += r.pageCount();
        const auto t = templ.isEmpty() ? std::nullopt : templateOf(templ);
        const QStringList faults = faultsOf(r, t ? &*t : nullptr);
        const QString keep = qEnvironmentVariable("DS_KEEP_PDF");
        if (!keep.isEmpty()) {
            QString file = what;
            file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
            report::exportPdf(r, keep + QLatin1Char('/') + file + QStringLiteral(".pdf"));
        }
        for (const QString &f : faults)
            qInfo("%s: %s", qPrintable(what), qPrintable(f));
        return faults;
    }

    // Checks one printed document; `what` names it in the failure.
    void check(const std::shared_ptr<report::PreparedReport> &r, const QString &templ, const QString &what)
    {
        QVERIFY2(r, qPrintable(what + QStringLiteral(": ничего не напечатано; ") + m_messages->texts().join(" / ")));
        QVERIFY2(r->pageCount() > 0, qPrintable(what));
        const QStringList faults = faultsOfDocument(*r, templ, what);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1: %2 fault(s), listed above").arg(what).arg(faults.size())));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_office.start());
        m_keys = longoffice::fill();
        m_messages = std::make_unique<msg::Script>();
        m_clerk = std::make_unique<Clerk>();
    }
    void cleanupTestCase()
    {
        qInfo("%d documents, %d pages checked", m_documents, m_pages);
        m_clerk.reset();
        m_messages.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<report::PreviewWindow *>(w))
                w->close();
        m_office.stop();
    }
    void init()
    {
        m_messages->clear();
        app().reportVars.clear();
        setHeaderVariables();
    }

    // Every registered kind on each of its templates, as the registry lists
    // them: a kind added later is printed here too.
    void everyKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("templ");
        const bool registered = !reports::registeredKinds().isEmpty();
        if (!registered)
            reports::registerKinds();
        for (const reports::KindDescription &k : reports::registeredKinds())
            for (const QString &n : k.names)
                for (const QString &t : k.templates)
                    QTest::newRow(qPrintable(n + QLatin1Char(' ') + t)) << n << t;
        if (!registered)
            for (const reports::KindDescription &k : reports::registeredKinds())
                for (const QString &n : k.names)
                    reports::unregisterKind(n);
    }
    void everyKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, templ);
        reports::epd::state().options.peni = templ.contains(QLatin1String("pena"));
        reports::epd::OpenEpdLedgerRows({.month = longoffice::Keys::month, .year = longoffice::Keys::year});
        app().ReportKind = kind;
        if (auto *fields = windows::instanceAs<selections::FieldSetDialog>(QStringLiteral("AViborField"))) {
            // The configurable report at its widest: ten account columns,
            // the residents with the longest of theirs.
            fields->accountList->untickAll();
            for (int i = 0; i < fields->accountList->limit(); ++i)
                fields->accountList->setTicked(i, true);
            fields->residentList->untickAll();
            fields->residentList->tickCaptions({"Дата рождения", "Тип проживания", "Дата прибытия", "Родство",
                                                "Документ", "Дата выдачи", "Кем выдан", "Место рождения", "Откуда"});
            fields->byResidentsBox->setChecked(true);
        }
        check(reports::prepareKind(kind, templ), templ, kind + QLatin1Char(' ') + templ);
    }

    // The statements of the main menu, each type where the command asks it.
    void everyStatement_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("type");
        const bool registered = !reports::registeredStatements().isEmpty();
        if (!registered)
            reports::registerStatementCommands();
        for (const reports::StatementCommand &c : reports::registeredStatements()) {
            if (c.templateName.isEmpty())
                continue;
            QTest::newRow(qPrintable(c.item + QLatin1Char(' ') + c.templateName)) << c.item << 0;
            if (c.askType)
                QTest::newRow(qPrintable(c.item + QStringLiteral(" (сложный)"))) << c.item << 1;
        }
    }
    void everyStatement()
    {
        QFETCH(QString, item);
        QFETCH(int, type);
        const reports::StatementCommand *c = reports::findStatement(item);
        QVERIFY(c);
        m_clerk->typeIndex = type;
        const QString templ = reports::templateFor(*c, type == 0);
        check(reports::prepareStatement(*c), c->askType && !c->typeKeepsTemplate ? templ : c->templateName,
              item + QLatin1Char(' ') + templ);
    }

    // The report commands of the main menu whose pages code builds, run as
    // the clerk runs them (their dialogs answered).
    void everyKindCommand_data()
    {
        QTest::addColumn<QString>("item");
        for (const reports::KindCommand &c : reports::kindCommands())
            QTest::newRow(qPrintable(c.item + QLatin1Char(' ') + c.kind + QLatin1Char(' ') + c.templateName)) << c.item;
    }
    void everyKindCommand()
    {
        QFETCH(QString, item);
        const reports::KindCommand *c = reports::findKindCommand(item);
        QVERIFY(c);
        m_clerk->typeIndex = 0;
        report::PreviewWindow *w = reports::runKindCommand(*c);
        if (!w)
            QSKIP(qPrintable(item + QStringLiteral(": no document for the office: ") + m_messages->texts().join(" / ")));
        auto r = std::make_shared<report::PreparedReport>(w->report());
        w->close();
        check(r, c->templateName, item + QLatin1Char(' ') + c->templateName);
    }

    // The passport office's lists, over every date of the office.
    void everyPassportList_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < reports::passportLists().size(); ++i)
            QTest::newRow(qPrintable(reports::passportLists()[i].kind)) << i;
    }
    void everyPassportList()
    {
        QFETCH(int, index);
        const QString kind = reports::passportLists().at(index).kind;
        report::PreviewWindow *w = reports::runPassportList(index);
        if (!w)
            QSKIP(qPrintable(kind + QStringLiteral(": no document for the office: ") + m_messages->texts().join(" / ")));
        auto r = std::make_shared<report::PreparedReport>(w->report());
        w->close();
        check(r, kind + QStringLiteral(".frf"), kind);
    }

    // The account editor's documents of the long account.
    void everyAccountDocument_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &k : reports::accountReportKinds())
            QTest::newRow(qPrintable(k)) << k;
    }
    void everyAccountDocument()
    {
        QFETCH(QString, kind);
        reports::AccountReportInput in;
        in.AccountReportKind = kind;
        in.EditNpp = int(m_keys.account);
        in.CardNpp = int(m_keys.account);
        in.card.insert(QStringLiteral("LS_NOMLS"), QStringLiteral("1145000012"));
        in.card.insert(QStringLiteral("LS_ADRES_ID"), m_keys.house);
        in.TipGilFondName = longoffice::text::housingFund;
        in.FormaSobstvName = longoffice::text::ownership;
        in.CertificateResidentNpp = m_keys.residents.first();
        in.ReconcileDateFrom = in.PaymentDateFrom = QDate(2024, 3, 1);
        in.ReconcileDateTo = in.PaymentDateTo = QDate(2024, 3, 31);
        check(reports::prepareAccountReport(in, kind + QStringLiteral(".frf")), kind + QStringLiteral(".frf"), kind);
    }

    // The passport-office certificates as the clerk makes them: addressee
    // typed, the residents ticked.
    void everyCertificate_data()
    {
        QTest::addColumn<int>("command");
        for (int i = 0; i < passport::certificateCommands().size(); ++i)
            QTest::newRow(qPrintable(passport::certificateCommands()[i].stem)) << i;
    }
    void everyCertificate()
    {
        QFETCH(int, command);
        const passport::CertificateCommand &c = passport::certificateCommands().at(command);
        report::PreviewWindow *w = passport::runCertificate(c.kind, int(m_keys.account));
        QVERIFY2(w, qPrintable(c.stem + QStringLiteral(": ") + m_messages->texts().join(" / ")));
        auto r = std::make_shared<report::PreparedReport>(w->report());
        w->close();
        check(r, c.stem + QStringLiteral(".frf"), c.stem);
    }

    // The account editor's menu "Отчеты" on the long account, every command
    // in it as the clerk runs it: each preview it opens is checked.
    void everyAccountEditorCommand()
    {
        auto *editor = windows::instanceAs<accounts::AccountEditor>(QStringLiteral("A_T_LS_E"));
        QVERIFY(editor);
        editor->EditNpp = int(m_keys.account);
        editor->EditMode = true;
        editor->prepareShow(); // the card of the account, as the editor shows it
        editor->prepareReportsMenu();
        const QDir saved(QDir(app().DbFolder).filePath(QStringLiteral("ReportSave")));
        QStringList failed;
        int commands = 0;
        for (QAction *a : editor->reportsMenu()->actions()) {
            if (a->objectName().isEmpty() || !a->isEnabled())
                continue;
            ++commands;
            const QList<QWidget *> before = QApplication::topLevelWidgets();
            const QStringList filesBefore = saved.entryList(QDir::Files);
            m_messages->clear();
            a->trigger();
            int shown = 0;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *preview = qobject_cast<report::PreviewWindow *>(w);
                if (!preview || before.contains(w))
                    continue;
                ++shown;
                const QString what = a->objectName() + QStringLiteral(" «") + a->text() + QStringLiteral("»");
                if (!faultsOfDocument(preview->report(), {}, what).isEmpty())
                    failed << what;
                preview->close();
            }
            // A document written to a file (a claim, a notice): every mark filled.
            for (const QString &f : saved.entryList(QDir::Files)) {
                if (filesBefore.contains(f))
                    continue;
                ++shown;
                QFile file(saved.filePath(f));
                QVERIFY(file.open(QIODevice::ReadOnly));
                static const QRegularExpression mark(QStringLiteral("\\[[A-Za-z_][A-Za-z0-9_]*\\]"));
                if (const auto m = mark.match(QString::fromLatin1(file.readAll())); m.hasMatch()) {
                    qInfo("%s: %s: поле не заполнено: %s", qPrintable(a->objectName()), qPrintable(f),
                          qPrintable(m.captured()));
                    failed << a->objectName();
                }
                ++m_documents;
            }
            qInfo("%s «%s»: %d document(s); %s", qPrintable(a->objectName()), qPrintable(a->text()), shown,
                  qPrintable(m_messages->texts().join(QStringLiteral(" / "))));
        }
        QVERIFY(commands > 10);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral(", ")) + QStringLiteral(": faults listed above")));
    }

    // The cash receipt order of a payment of the long account.
    void cashOrder()
    {
        payments::CashReceiptOrder order;
        order.fillFromPayment(int(m_keys.account), *Decimal::parse(QStringLiteral("287456.78")),
                              longoffice::Keys::periodName, QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
        const auto type = [&order](const char *name, const QString &text) {
            if (auto *e = order.findChild<QLineEdit *>(QLatin1String(name)))
                e->setText(text);
        };
        type("GlBuhg", longoffice::text::accountant);
        type("Kassir", longoffice::text::cashier);
        type("StrPodr", QStringLiteral("Расчётно-кассовый центр № 12 Пресненского района"));
        type("VtomChisle", QStringLiteral("НДС не облагается"));
        type("Prilogenie", QStringLiteral("Единый платёжный документ за март 2024 года"));
        check(order.prepare(), QStringLiteral("PrKassa.frf"), QStringLiteral("PrKassa"));
    }
};

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    TestEveryDocument t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_everydocument.moc"
