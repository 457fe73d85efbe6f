// Every document the program prints, printed from an office at the long end
// of real life (longoffice.h) and read as its pages are: every registered
// report kind on each of its templates, the statements of the main menu, the
// account editor's documents, the passport-office certificates and the cash
// order. A document fails on a text the page cuts, clips or runs past its box
// or the paper (report::checkPrepared), on a field left as its code
// ("[org]") or printed empty where the office has a value, and on a total of
// a template's footer that does not add up the figures printed above it.
//
// The files for the subsidy centre and the providers are made from the same
// office and read back as the receiver reads them: every field the office
// has a value for is filled, a text longer than its field is cut to the
// field as the receiver's layout has it, and every amount is exact to the
// kopeck and equal to the same figure of the ledger and the printed reports.
//
// DS_KEEP_PDF names a folder that keeps each document as a PDF (to look at).
#include "engineoffice.h"
#include "longoffice.h"
#include "tablerows.h"
#include "workbookread.h"

#include "billing/fullrecalc.h"

#include "accounts/accounteditor.h"
#include "passport/certificates.h"
#include "passport/registrationforms.h"
#include "payments/cashorder.h"
#include "platform/codepage.h"
#include "platform/dbf.h"
#include "platform/filechoice.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reportpreview.h"
#include "platform/reportrender.h"
#include "passport/certificatesettings.h"
#include "reports/accountreports.h"
#include "reports/benefitlosses.h"
#include "reports/gcjsconsumerexport.h"
#include "reports/gcjslosscommands.h"
#include "reports/lossexport.h"
#include "reports/lossfields.h"
#include "reports/epd.h"
#include "reports/frame.h"
#include "reports/kindcommands.h"
#include "reports/passportlists.h"
#include "reports/statementframe.h"
#include "reports/capitalrepairsubsidy.h"
#include "reports/statforms/form22.h"
#include "reports/statforms/form26.h"
#include "platform/office.h"
#include "selections/fieldsets.h"
#include "selections/reportdialogs.h"
#include "shell/windowregistry.h"
#include "shell/reportlookup.h"
#include "shell/smalldialogs.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QApplication>
#include <QMenu>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

namespace {

// A clerk at the keyboard: every modal window that opens is answered as the
// office's clerk would, for the office's month: periods March 2024, dates
// around it, every resident ticked, the certificate's addressee typed.
class Clerk : public QObject {
public:
    int typeIndex = 0; // the report type ("простой" first)
    QString fromPeriod;  // the first period of a range; the office's month when empty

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

    static void choosePeriod(QComboBox *c, const QString &name = longoffice::Keys::periodName)
    {
        if (!c)
            return;
        const int i = c->findText(name.isEmpty() ? longoffice::Keys::periodName : name);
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
            choosePeriod(d->fromCombo, fromPeriod);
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
            // The lines as they are or in their compact form (Band1LineSmall,
            // cells SLine1...).
            const bool small = b.name == QLatin1String("Band1LineSmall");
            const bool line = small || b.name == QLatin1String("Band1Line"), total = b.name == QLatin1String("Band1End");
            if (!line && !total)
                continue;
            QHash<QString, QString> cell;
            for (const report::PreparedObject &o : b.objects)
                cell.insert(o.name, o.text);
            const QString stem = small ? QStringLiteral("SLine") : line ? QStringLiteral("Line") : QStringLiteral("Total");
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

Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

// A file's lines, decoded from code page 866, without their line ends.
QStringList cp866Lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            out << cp::fromCp866(line);
    }
    return out;
}

// The fields of a fixed-width record, by their widths in order.
QStringList fixedFields(const QString &record, const QList<int> &widths)
{
    QStringList out;
    int at = 0;
    for (int w : widths) {
        out << record.mid(at, w);
        at += w;
    }
    return out;
}

// A number written as digits with `decimals` implied ones.
Decimal impliedDecimals(const QString &digits, int decimals)
{
    const auto d = Decimal::parse(digits.left(digits.size() - decimals) + QLatin1Char('.') + digits.right(decimals));
    return d ? *d : Decimal::fromInt(-1);
}

// Every printed text of a document, as amounts where they are amounts.
bool printsAmount(const report::PreparedReport &r, const Decimal &amount)
{
    for (const report::PreparedPage &p : r.pages)
        for (const report::PreparedBand &b : p.bands)
            for (const report::PreparedObject &o : b.objects)
                if (isAmount(o.text) && amountOf(o.text) == amount)
                    return true;
    return false;
}

// A workbook as a spreadsheet reader sees it: "sheet:row:col" -> [value as
// written (a number in its shortest exact text), its type]; each sheet's
// page setup: "sheet" -> [orientation, fit to page, pages across, pages
// down, paper size].
QJsonObject workbookBack(const QString &path)
{
    const QString script =
        QStringLiteral("wb=openpyxl.load_workbook(sys.argv[1])\n"
                       "cells={}\npages={}\n"
                       "for i,ws in enumerate(wb.worksheets,1):\n"
                       "  pr=ws.sheet_properties.pageSetUpPr\n"
                       "  pages[str(i)]=[ws.page_setup.orientation,bool(pr and pr.fitToPage),"
                       "ws.page_setup.fitToWidth,ws.page_setup.fitToHeight,ws.page_setup.paperSize]\n"
                       "  for row in ws.iter_rows():\n"
                       "    for c in row:\n"
                       "      if c.value is None: continue\n"
                       "      cells['%d:%d:%d'%(i,c.row,c.column)]=[repr(c.value) if isinstance(c.value,"
                       "(int,float)) else str(c.value),c.data_type]\n"
                       "print(json.dumps({'cells':cells,'pages':pages},ensure_ascii=False))\n");
    return testsupport::readWorkbookJson(script, path).object();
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
    // A file to save elsewhere is never chosen: the files stay where the
    // commands write them.
    std::unique_ptr<filechoice::Script> m_fileChoices;
    std::unique_ptr<Clerk> m_clerk;
    int m_documents = 0, m_pages = 0, m_files = 0;
    // The benefit-loss runs of the month, as the lost-income commands make
    // them before their reports print: for the antenna provider, then for
    // the centre (whose rows the reports print and the statistics keep).
    LossExportResult m_antenna, m_centre;
    report::Variables m_lossVariables, m_antennaVariables;
    LossExportArrays m_centreRows, m_antennaRows;
    // The engine office (engineOfficeBillsWhole): its set, its accounts and
    // the debtor among them.
    struct EngineAccount {
        QString number, payer, address;
    };
    std::unique_ptr<testsupport::TempDatabaseSet> m_engine;
    QHash<qint64, EngineAccount> m_engineAccounts;
    int m_debtor = 0;

    static const QStringList &engineServiceNames()
    {
        static const QStringList n{
            QStringLiteral("Содержание и текущий ремонт общего имущества многоквартирного дома"),
            QStringLiteral("Отопление (центральное теплоснабжение по нормативу потребления)"),
            QStringLiteral("Холодное водоснабжение по индивидуальному прибору учёта"),
            QStringLiteral("Горячее водоснабжение (теплоноситель и тепловая энергия на подогрев)"),
            QStringLiteral("Водоотведение (канализация) холодной и горячей воды"),
            QStringLiteral("Газоснабжение природным газом для приготовления пищи"),
            QStringLiteral("Электроснабжение жилого помещения по однотарифному прибору учёта"),
            QStringLiteral("Техническое обслуживание и ремонт лифтового оборудования"),
            QStringLiteral("Обращение с твёрдыми коммунальными отходами (вывоз и утилизация)"),
            QStringLiteral("Радиотрансляционная точка (проводное радиовещание)"),
            QStringLiteral("Коллективная телевизионная антенна (кабельное телевидение)"),
            QStringLiteral("Плата за пользование жилым помещением (плата за наём) муниципального жилья")};
        return n;
    }

    // The engine office in a set of its own, charged for March 2024 by the
    // run over all accounts.
    bool startEngineOffice()
    {
        AppContext &a = app();
        a.closeConnections();
        m_engine = std::make_unique<testsupport::TempDatabaseSet>();
        if (!m_engine->isValid())
            return false;
        const billing::LedgerPeriod march{longoffice::Keys::month, longoffice::Keys::year, longoffice::Keys::periodName};
        testsupport::openAppSet({m_engine->mainPath(), m_engine->chargesPath(), m_engine->calcPath()}, march);
        fb::Database &main = a.IBDatabase1;
        const auto exec = [&main](const QString &sql, const QList<fb::Value> &params = {}) {
            fb::execute(main, sql, params);
        };
        exec(QStringLiteral("update T_GLOBAL_SETTINGS set GLOBAL_SETTINGS_NAME = ?, GLOBAL_SETTINGS_MONTH = ?, "
                            "GLOBAL_SETTINGS_YEAR = ?"),
             {longoffice::Keys::periodName, longoffice::Keys::month, longoffice::Keys::year});
        constexpr int accounts = 8;
        testsupport::installEngineOffice(main, accounts);
        // The names as the books hold them: the service's own, and the
        // centre's under it with no short name of its own for the bill.
        for (int u = 1; u <= 12; ++u) {
            exec(QStringLiteral("update S_USLUG set USLUG_NAME = ? where USLUG_NPP = ?"), {engineServiceNames().at(u - 1), u});
            exec(QStringLiteral("update S_USLUGS set USLUGS_NAME = ? where USLUGS_USLUG_ID = ?"),
                 {engineServiceNames().at(u - 1), u});
        }
        exec(QStringLiteral("insert into S_STREET (STREET_NPP, STREET_ID, STREET_NAME) values (201, 201, ?)"),
             {QStringLiteral("бульвар Генерал-фельдмаршала Михаила Богдановича Барклая-де-Толли")});
        exec(QStringLiteral("update T_ADRES set ADRES_STREET_ID = 201, ADRES_DOM_BUKVA = 'Б', ADRES_KORPUS_CIFRA = 4, "
                            "ADRES_KORPUS_BUKVA = 'А', ADRES_STROEN_CIFRA = 12"));
        exec(QStringLiteral("update T_LS set LS_NOMLS = '7700' || lpad(cast(LS_NPP as varchar(10)), 4, '0'), LS_KW_BUKVA = 'В'"));
        exec(QStringLiteral("update T_GILEC set GILEC_NAMEF = 'Благовещенская-Оболенская', GILEC_NAMEI = "
                            "'Анастасия-Мария', GILEC_NAMEO = 'Константиновна-Вячеславовна', GILEC_EPD = 1"));
        // The organisation's payee and bank, as "Сведения об организации" holds them.
        exec(QStringLiteral("insert into S_BANK (BANK_NPP, BANK_ID, BANK_NAME, BANK_KS, BANK_BIK) "
                            "values (1, 1, ?, '30101810400000000225', '044525225')"),
             {longoffice::text::bankShort});
        exec(QStringLiteral("insert into T_ASSIST (ASSIST_NPP, ASSIST_NAMEFULL, ASSIST_NAMERS, ASSIST_INN, ASSIST_RS, "
                            "ASSIST_BANK_ID) values (1, ?, ?, '7703123457', '40702810938000012345', 1)"),
             {longoffice::text::organisation, longoffice::text::organisation});
        // The debtor: 32 003,51 owed on two services, 9 000,00 paid on them.
        m_debtor = 7;
        exec(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NPP, SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, "
                            "SALDO_IN_USLUGS_ID) values (1, ?, 1, 20003.51, 11)"),
             {m_debtor});
        exec(QStringLiteral("insert into T_SALDO_IN (SALDO_IN_NPP, SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID, SALDO_IN_SUMMA, "
                            "SALDO_IN_USLUGS_ID) values (2, ?, 2, 12000.00, 12)"),
             {m_debtor});
        exec(QStringLiteral("insert into T_PAY_REESTR (PAY_REESTR_NPP, PAY_REESTR_DATE, PAY_REESTR_NOMPP, "
                            "PAY_REESTR_BANK_ID, PAY_REESTR_BANKPR) values (1, ?, '1', 1, 0)"),
             {QDate(2024, 3, 15)});
        exec(QStringLiteral("insert into T_OPLATLS (OPLATLS_NPP, OPLATLS_PAY_REESTR_ID, OPLATLS_NOMLS_ID, OPLATLS_MONTH, "
                            "OPLATLS_YEAR, OPLATLS_NAMEPERIOD, OPLATLS_SUMM, OPLATLS_DATE) values (1, 1, ?, ?, ?, ?, 9000, ?)"),
             {m_debtor, longoffice::Keys::month, longoffice::Keys::year, longoffice::Keys::periodName, QDate(2024, 3, 15)});
        for (const auto &[npp, service, sum] : {std::tuple{1, 1, "6000"}, std::tuple{2, 2, "3000"}})
            exec(QStringLiteral("insert into T_OPLAT (OPLAT_NPP, OPLAT_PAY_REESTR_ID, OPLAT_OPLATLS_ID, OPLAT_NOMLS_ID, "
                                "OPLAT_USLUG_ID, OPLAT_SUMMA, OPLAT_MONTH, OPLAT_YEAR, OPLAT_NAMEPERIOD, OPLAT_USLUGS_ID) "
                                "values (?, 1, 1, ?, ?, ?, ?, ?, ?, ?)"),
                 {npp, m_debtor, service, QString::fromLatin1(sum), longoffice::Keys::month, longoffice::Keys::year,
                  longoffice::Keys::periodName, 10 + service});
        billing::FullRecalc().RecalcAllAccountsFull();
        fb::Query q(&a.IBDatabaseNach);
        q.setSql(QStringLiteral("select KOPLATE_NOMLS_ID, max(KOPLATE_LS_NOMLS), max(KOPLATE_FIOSOBSTVENNIK), "
                                "max(KOPLATE_ADRES_NAME), sum(KOPLATE_SALDO_IN), sum(KOPLATE_OPLAT_OPLAT), "
                                "sum(KOPLATE_SUMM_USLUG) from T_KOPLATE where KOPLATE_DOLI_ID = 0 "
                                "group by KOPLATE_NOMLS_ID"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            m_engineAccounts.insert(q.field(0).toInt(), {q.field(1).toString(), q.field(2).toString().trimmed(),
                                                         q.field(3).toString()});
        q.first();
        bool debtorAsWanted = false;
        for (q.first(); !q.eof(); q.next())
            if (q.field(0).toInt() == m_debtor)
                debtorAsWanted = q.field(4).toDecimal(2) == *Decimal::parse(QStringLiteral("32003.51"))
                                 && q.field(5).toDecimal(2) == Decimal::fromInt(9000)
                                 && q.field(6).toDecimal(2) < Decimal::fromInt(9000);
        q.transaction()->commit();
        return m_engineAccounts.size() == accounts && debtorAsWanted;
    }

    // What a loss run leaves for its reports: the antenna run's for the
    // antenna provider's templates, the centre's for the others.
    void useLossRun(bool antenna)
    {
        app().lossExport.arrays = antenna ? m_antennaRows : m_centreRows;
        const report::Variables &v = antenna ? m_antennaVariables : m_lossVariables;
        for (const QString &n : v.names())
            app().reportVars.insert(n, v.value(n));
    }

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
        m_fileChoices = std::make_unique<filechoice::Script>();
        m_clerk = std::make_unique<Clerk>();

        AppContext &a = app();
        LossExportArgs args;
        args.contractNo = QStringLiteral("77");
        args.recipient = LossExportArgs::Antenna;
        lossexport::RunContext antenna{a.IBDatabase1, a.lossExport, m_antennaVariables, a.DbFolder, a.CurrentUserId,
                                       {}, {}};
        m_antenna = lossexport::writeRun(args, antenna);
        m_antennaRows = a.lossExport.arrays;
        args.recipient = LossExportArgs::Centre;
        lossexport::RunContext centre{a.IBDatabase1, a.lossExport, m_lossVariables, a.DbFolder, a.CurrentUserId, {}, {}};
        m_centre = lossexport::writeRun(args, centre);
        m_centreRows = a.lossExport.arrays;
        reports::LossStoreRun store;
        store.benefitSlots = a.lossExport.arrays.LossBenefitSummary;
        store.settingsName = longoffice::Keys::periodName;
        store.settingsMonth = longoffice::Keys::month;
        store.settingsYear = longoffice::Keys::year;
        QVERIFY(reports::storeBenefitLosses(a.IBDatabase1, a.IBDatabaseNach, store) > 0);
    }
    void cleanupTestCase()
    {
        qInfo("%d documents, %d pages, %d files checked", m_documents, m_pages, m_files);
        m_clerk.reset();
        m_fileChoices.reset();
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
        useLossRun(false);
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
        useLossRun(templ.contains(QLatin1String("antenn")));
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

    // The correction file of a recalculated month, as the correction
    // command writes it: the holder, the benefit, a record for the service
    // with the signed correction, and a trailer whose signed total is the
    // recalculation's and the correction report's.
    void benefitCorrectionFile()
    {
        const QDir logs(QDir(app().DbFolder).filePath(QStringLiteral("Logs/CorrectPoteri")));
        m_clerk->typeIndex = 0;
        reports::runBenefitCorrectionReport(false);
        QStringList files;
        QDirIterator it(logs.path(), {QStringLiteral("77_224_22024_*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        QVERIFY2(files.size() == 1, qPrintable(files.join(" | ") + QStringLiteral("; ") + m_messages->texts().join(" / ")));
        ++m_files;
        const QStringList lines = cp866Lines(files.first());
        Decimal correction;
        for (const longoffice::LossCorrection &c : longoffice::lossCorrections())
            correction += dec(c.sum);
        QCOMPARE(correction, dec("14.39"));
        int holders = 0, benefits = 0, services = 0;
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1Char('1'))) {
                ++holders;
                QCOMPARE(line.size(), 317);
                const QStringList f = fixedFields(line, {1, 2, 3, 10, 20, 14, 30, 30, 30});
                QCOMPARE(f[4], PadText(QStringLiteral("1145000012"), 20));
                QCOMPARE(f[6], PadText(QString::fromUtf8(longoffice::residents().first().surname), 30));
            } else if (line.startsWith(QLatin1Char('2'))) {
                ++benefits;
                // Document numbers of 10 digits whole: the correction's wide field.
                QVERIFY2(line.contains(QStringLiteral("1234567890")), qPrintable(line));
            } else if (line.startsWith(QLatin1Char('3'))) {
                ++services;
                QCOMPARE(line.size(), 52);
                const QStringList f = fixedFields(line, {1, 6, 4, 5, 2, 7, 9, 10, 7, 1});
                QCOMPARE(f[1], QStringLiteral("022024"));
                QCOMPARE(f[2], QStringLiteral("0002"));
                QCOMPARE(f[7], QStringLiteral("0000001439"));
            } else if (line.startsWith(QLatin1Char('4'))) {
                QCOMPARE(line.size(), 44);
                const QStringList f = fixedFields(line, {1, 7, 8, 8, 8, 12});
                QCOMPARE(f[1], QStringLiteral("0000077"));
                QCOMPARE(f[5].left(1), QStringLiteral("0")); // not below zero
                QCOMPARE(impliedDecimals(f[5].mid(1), 2), correction);
            }
        }
        QCOMPARE(holders, 1);
        QCOMPARE(benefits, 1);
        QCOMPARE(services, 1);
        const auto report = reports::prepareKind(QStringLiteral("poterilgot_korr"), QStringLiteral("poterilgot.frf"));
        QVERIFY(report);
        QVERIFY2(printsAmount(*report, correction), "the correction report does not print the file's correction");
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<report::PreviewWindow *>(w))
                w->close();
    }

    // The documents built on the office's benefits, payment registers and
    // meters print their rows from it: the texts and the amount of each.
    void officeRowsPrinted_data()
    {
        QTest::addColumn<QString>("item"); // a statement's item, or a kind and its template
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("absent"); // texts that must not print
        const QString owner = QString::fromUtf8(longoffice::residents().first().surname);
        QTest::newRow("Реестр поступлений") << "N25" << QString() << QStringList{"1145000012", "0218000014"}
                                            << "8623.95" << QStringList{};
        QTest::newRow("Сводный реестр поступлений") << "N30" << QString() << QStringList{} << "8623.95"
                                                    << QStringList{};
        QTest::newRow("Квартирные счетчики") << "N135" << QString()
                                             << QStringList{"1145000012", longoffice::text::meterGroup} << "1246.567"
                                             << QStringList{};
        // The house's own meter with its consumption; the flat's meter in
        // the same house is no house meter.
        QTest::newRow("Домовые счетчики") << "N555" << QString() << QStringList{longoffice::text::houseMeter}
                                          << "1233.6913" << QStringList{longoffice::text::flatMeter};
        QTest::newRow("Льготники") << "lgotniki" << "lgotniki.frf" << QStringList{owner} << QString() << QStringList{};
        QTest::newRow("Список льготников") << "spisok_lgotnikov" << "spisok_lgotnikov.frf" << QStringList{owner}
                                           << QString() << QStringList{};
    }
    void officeRowsPrinted()
    {
        QFETCH(QString, item);
        QFETCH(QString, templ);
        QFETCH(QStringList, texts);
        QFETCH(QString, amount);
        QFETCH(QStringList, absent);
        std::shared_ptr<report::PreparedReport> r;
        m_clerk->typeIndex = 0;
        if (templ.isEmpty()) {
            const reports::StatementCommand *c = reports::findStatement(item);
            QVERIFY(c);
            r = reports::prepareStatement(*c);
        } else {
            app().ReportKind = item;
            r = reports::prepareKind(item, templ);
        }
        QVERIFY2(r, qPrintable(m_messages->texts().join(" / ")));
        QStringList printed;
        for (const report::PreparedPage &p : r->pages)
            for (const report::PreparedBand &b : p.bands)
                for (const report::PreparedObject &o : b.objects)
                    printed << o.text;
        const QString all = printed.join(QLatin1Char('|'));
        for (const QString &t : texts)
            QVERIFY2(all.contains(t), qPrintable(t + QStringLiteral(" не напечатано: ") + all));
        for (const QString &t : absent)
            QVERIFY2(!all.contains(t), qPrintable(t + QStringLiteral(" напечатано: ") + all));
        if (!amount.isEmpty())
            QVERIFY2(printsAmount(*r, *Decimal::parse(amount)), qPrintable(amount + QStringLiteral(": ") + all));
    }

    // The benefit-loss file for the centre, read record by record: the
    // holders, their benefits with the documents, a record per service with
    // its loss, and the trailer. Texts longer than their field are cut to
    // it (the receiver's fixed layout); the losses are those of the month,
    // to the kopeck, and add up to the trailer, the report and the ledger.
    void benefitLossFile()
    {
        QVERIFY2(m_centre.written, qPrintable(m_messages->texts().join(" / ")));
        const QStringList lines = cp866Lines(m_centre.textPath);
        ++m_files;
        QStringList faults;
        Decimal services, trailer;
        int holders = 0, benefits = 0, serviceRecords = 0;
        const auto want = [&](const QString &what, const QString &got, const QString &expected) {
            if (got != expected)
                faults << QStringLiteral("%1: «%2» вместо «%3»").arg(what, got, expected);
        };
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1Char('1'))) {
                ++holders;
                QCOMPARE(line.size(), 317);
                const QStringList f = fixedFields(line, {1, 2, 3, 10, 20, 14, 30, 30, 30, 5, 8, 6, 5, 10, 10, 1, 1, 1,
                                                         2, 2, 6, 6, 1, 8, 1, 8, 8, 8, 80});
                const longoffice::Resident &r = longoffice::residents().at(holders == 1 ? 0 : 1);
                want(QStringLiteral("район"), f[2], QStringLiteral("005"));
                want(QStringLiteral("код плательщика"), f[3], QStringLiteral("0001145012"));
                want(QStringLiteral("лицевой счет"), f[4], PadText(QStringLiteral("1145000012"), 20));
                want(QStringLiteral("СНИЛС"), f[5], PadText(QStringLiteral("123-456-789 01"), 14));
                want(QStringLiteral("фамилия"), f[6], PadText(QString::fromUtf8(r.surname), 30));
                want(QStringLiteral("имя"), f[7], PadText(QString::fromUtf8(r.name), 30));
                want(QStringLiteral("отчество"), f[8], PadText(QString::fromUtf8(r.patronymic), 30));
                want(QStringLiteral("улица"), f[9], QStringLiteral("00101"));
                want(QStringLiteral("дом"), f[10], PadText(QStringLiteral("112А"), 8));
                want(QStringLiteral("корпус"), f[11], PadText(QStringLiteral("12Б"), 6));
                want(QStringLiteral("строение"), f[12], PadText(QStringLiteral("3"), 5));
                want(QStringLiteral("квартира"), f[13], PadText(QStringLiteral("1145Б"), 10));
                want(QStringLiteral("общая площадь"), f[20], QStringLiteral("015435"));
                want(QStringLiteral("жилая площадь"), f[21], QStringLiteral("009876"));
                want(QStringLiteral("пол"), f[22], r.sex == 1 ? QStringLiteral("ж") : QStringLiteral("м"));
                want(QStringLiteral("дата рождения"), f[23], r.born.toString(QStringLiteral("ddMMyyyy")));
                want(QStringLiteral("серия документа"), f[25], PadText(QStringLiteral("45 12"), 8));
                want(QStringLiteral("номер документа"), f[26], QStringLiteral("00123456"));
                want(QStringLiteral("дата выдачи"), f[27], QStringLiteral("28122012"));
                // 118 characters in a field of 80: cut to it.
                want(QStringLiteral("кем выдан"), f[28], longoffice::text::issuedBy.left(80));
            } else if (line.startsWith(QLatin1Char('2'))) {
                ++benefits;
                QCOMPARE(line.size(), 258);
                const QStringList f = fixedFields(line, {1, 2, 3, 2, 8, 8, 8, 8, 50, 2, 8, 8, 8, 8, 50});
                want(QStringLiteral("льгота"), f[2], benefits == 1 ? QStringLiteral("010") : QStringLiteral("020"));
                want(QStringLiteral("серия"), f[4], QStringLiteral("АБ-12 ЯЮ"));
                // A number of 10 digits in a field of 8: cut to it.
                want(QStringLiteral("номер"), f[5], QStringLiteral("12345678"));
                want(QStringLiteral("выдан"), f[6], QStringLiteral("10012005"));
                want(QStringLiteral("окончание"), f[7], QStringLiteral("31122030"));
                want(QStringLiteral("кем выдан"), f[8], longoffice::text::benefitIssuer);
                want(QStringLiteral("серия 2"), f[10], QStringLiteral("МСЭ-2011"));
                want(QStringLiteral("кем выдан 2"), f[14], longoffice::text::benefitIssuer);
            } else if (line.startsWith(QLatin1Char('3'))) {
                ++serviceRecords;
                QCOMPARE(line.size(), 42);
                const QStringList f = fixedFields(line, {1, 6, 4, 5, 2, 7, 9, 7, 1});
                want(QStringLiteral("период"), f[1], QStringLiteral("032024"));
                services += impliedDecimals(f[6], 2);
            } else if (line.startsWith(QLatin1Char('4'))) {
                QCOMPARE(line.size(), 44);
                const QStringList f = fixedFields(line, {1, 7, 8, 8, 8, 12});
                want(QStringLiteral("договор"), f[1], QStringLiteral("0000077"));
                want(QStringLiteral("держателей"), f[2], QStringLiteral("00000002"));
                want(QStringLiteral("льгот"), f[3], QStringLiteral("00000002"));
                want(QStringLiteral("услуг"), f[4], QStringLiteral("00000004"));
                trailer = impliedDecimals(f[5], 2);
            }
        }
        for (const QString &f : faults)
            qInfo("%s: %s", qPrintable(m_centre.textPath), qPrintable(f));
        QVERIFY2(faults.isEmpty(), "fields of the loss file listed above");
        QCOMPARE(holders, 2);
        QCOMPARE(benefits, 2);
        QCOMPARE(serviceRecords, 4);

        // The centre's losses: the month's, the ledger's and the report's.
        Decimal month;
        for (const longoffice::Loss &l : longoffice::losses())
            if (l.service != 6)
                month += dec(l.sum);
        QCOMPARE(month, dec("3195.73"));
        QCOMPARE(services, month);
        QCOMPARE(trailer, month);
        QCOMPARE(m_centre.total, month);
        Decimal ledger;
        for (const longoffice::Line &l : longoffice::ledger())
            ledger += dec(l.benefit);
        QCOMPARE(ledger, month);
        QCOMPARE(m_lossVariables.value(QStringLiteral("gcjs_summa")).value<Decimal>(), month);
        const auto report = reports::prepareKind(QStringLiteral("poterilgot"), QStringLiteral("poterilgot.frf"));
        QVERIFY(report);
        QVERIFY2(printsAmount(*report, month), "the loss report does not print the file's total");
    }

    // The antenna provider's table, read back as a FoxPro table: one row
    // for the holder with an antenna loss, its names and address whole, its
    // benefit's documents cut to the 90 characters of their field, its loss
    // to the kopeck and equal to the report's.
    void antennaTable()
    {
        QVERIFY2(m_antenna.written, qPrintable(m_messages->texts().join(" / ")));
        QVERIFY(!m_antenna.dbfPath.isEmpty());
        ++m_files;
        dbf::Reader t(m_antenna.dbfPath);
        QCOMPARE(t.recordCount(), 1);
        const auto text = [&t](const char *field) { return t.text(0, t.requireField(QLatin1String(field))); };
        const auto number = [&t](const char *field) { return t.number(0, t.requireField(QLatin1String(field))); };
        const longoffice::Resident &r = longoffice::residents().first();
        QCOMPARE(text("NAME1"), QString::fromUtf8(r.surname));
        QCOMPARE(text("NAME2"), QString::fromUtf8(r.name));
        // A patronymic of 27 letters in a field of 20: cut to the field, as
        // the table's layout has every name.
        QCOMPARE(text("NAME3"), QString::fromUtf8(r.patronymic).left(20));
        QCOMPARE(text("NUMLS"), QStringLiteral("1145000012"));
        QCOMPARE(text("HOUSE1"), QStringLiteral("112А"));
        QCOMPARE(text("HOUSE2"), QStringLiteral("12Б"));
        QCOMPARE(text("HOUSE3"), QStringLiteral("3"));
        QCOMPARE(text("FLATNUM"), QStringLiteral("1145Б"));
        // The documents run to 97 characters and more: the field's 90.
        QCOMPARE(text("OSNOV"), longoffice::text::benefitDocument.left(90));
        QCOMPARE(number("LGOT"), Decimal::fromInt(10));
        QCOMPARE(number("STREETID"), Decimal::fromInt(101));
        QCOMPARE(number("PPLCNT"), Decimal::fromInt(1));
        QCOMPARE(t.date(0, t.requireField(QStringLiteral("MES"))), QDate(2024, 3, 1));
        QVERIFY(t.date(0, t.requireField(QStringLiteral("DATEREP"))).isValid());
        QCOMPARE(number("SUMMA"), dec("123.45"));
        QCOMPARE(m_antenna.dbfTotal, dec("123.45"));
        QCOMPARE(m_antennaVariables.value(QStringLiteral("gcjs_summa_dbf")).value<Decimal>(), dec("123.45"));
        // The provider's summary of the table prints the same loss.
        useLossRun(true);
        const auto report =
            reports::prepareKind(QStringLiteral("poterilgot"), QStringLiteral("poterilgot_svod_antenn_dbf.frf"));
        QVERIFY(report);
        QVERIFY2(printsAmount(*report, dec("123.45")), "the provider's summary does not print the table's loss");
    }

    // The consumer, charges and family files for the centre: the payer and
    // the address whole, a charges line per service with what was charged
    // (the ledger's figure) and what is to be paid after the benefit, every
    // resident in the family file.
    void consumerFiles()
    {
        AppContext &a = app();
        report::Variables vars;
        gcjs::RunContext ctx{a.IBDatabase1, a.IBDatabaseNach, a.lossExport, vars, a.DbFolder, a.CurrentUserId, {}};
        gcjs::ConsumerArgs args;
        args.kodGcjs = 77;
        const gcjs::ConsumerResult r = gcjs::writeRun(args, ctx);
        QVERIFY(r.written);
        m_files += 3;
        const QStringList consumers = cp866Lines(r.consumerPath);
        QVERIFY(!consumers.isEmpty());
        QString own;
        for (const QString &l : consumers)
            if (l.contains(QStringLiteral("1145000012")))
                own = l;
        QVERIFY2(!own.isEmpty(), qPrintable(consumers.join(QLatin1Char('\n'))));
        const QStringList f = own.split(QLatin1Char('\t'));
        QVERIFY(f.size() > 13);
        QCOMPARE(f[3], PadText(QString::fromUtf8(longoffice::residents().first().surname), 30));
        QCOMPARE(f[4], PadText(QString::fromUtf8(longoffice::residents().first().name), 30));
        QCOMPARE(f[5], PadText(QString::fromUtf8(longoffice::residents().first().patronymic), 30));
        QCOMPARE(f[7], PadText(QStringLiteral("112А"), 8));
        QCOMPARE(f[8], PadText(QStringLiteral("3"), 5));
        QCOMPARE(f[9], PadText(QStringLiteral("12Б"), 6));
        QCOMPARE(f[10], PadText(QStringLiteral("1145Б"), 10));
        for (int i = 0; i < f.size(); ++i)
            QVERIFY2(!f[i].contains(QLatin1Char('[')), qPrintable(f[i]));

        // A line per charged service: the ledger's charge, less its loss.
        QHash<int, std::pair<Decimal, Decimal>> byCode; // centre code -> charged, to pay
        for (const QString &l : cp866Lines(r.chargesPath)) {
            const QStringList c = l.split(QLatin1Char('\t'));
            if (c.size() < 12 || c[2].trimmed() != QStringLiteral("1145000012"))
                continue;
            byCode.insert(c[5].toInt(), {impliedDecimals(c[9], 2), impliedDecimals(c[10], 2)});
        }
        Decimal charged, toPay;
        for (const longoffice::Line &l : longoffice::ledger()) {
            const int code = longoffice::centreCode(l.service);
            if (!gcjs::exportedCode(code))
                continue;
            QVERIFY2(byCode.contains(code), qPrintable(QString::number(code)));
            QCOMPARE(byCode.value(code).first, dec(l.charged));
            QCOMPARE(byCode.value(code).second, dec(l.charged) - dec(l.benefit));
            charged += dec(l.charged);
            toPay += dec(l.charged) - dec(l.benefit);
        }
        QCOMPARE(r.charged, charged);
        QCOMPARE(r.toPay, toPay);

        // The family: every resident not gone, names and kinships whole.
        QStringList family;
        for (const QString &l : cp866Lines(r.familyPath)) {
            const QStringList c = l.split(QLatin1Char('\t'));
            if (c.size() >= 10 && c[3].trimmed() == QStringLiteral("1145000012"))
                family << (c[6] + c[7] + c[8] + c[9]);
        }
        QVERIFY2(family.size() >= 4, qPrintable(family.join(QLatin1Char('\n'))));
        for (const longoffice::Resident &res : longoffice::residents().mid(0, 3))
            QVERIFY2(family.contains(PadText(QString::fromUtf8(res.surname), 30) + PadText(QString::fromUtf8(res.name), 30)
                                     + PadText(QString::fromUtf8(res.patronymic), 30)
                                     + PadText(QString::fromUtf8(res.kinship), 30)),
                     qPrintable(QString::fromUtf8(res.surname) + QLatin1Char('\n') + family.join(QLatin1Char('\n'))));
    }

    // The workbooks the program writes (the statistics forms 22-ЖКХ and
    // 26-ЖКХ, the capital-repair subsidy), made by their commands from the
    // long office and read back: every sheet on A4, its width on one page
    // across (landscape for the wide forms), no field left as its code,
    // every amount exact to the kopeck.
    void everyWorkbook_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QString>("figure"); // a figure of the office the workbook holds
        // What the month's ledger paid in the long house, in thousands
        // (8 623,95).
        QTest::newRow("Form 22") << 0 << true << "8.62";
        // The benefit losses of the month in the form's groups, in
        // thousands: 897,95 + 1 367,85 + 540,00. The office's fourth
        // service (389,93 of the month's 3 195,73) carries the centre's
        // code 7, which the loss report counts as solid waste and stores
        // in PLGOT_TBO; the form has no column for it, so 2,81 and not
        // 3,20 is right.
        QTest::newRow("Form 26") << 1 << true << "2.81";
        // The long flat's total area.
        QTest::newRow("capital-repair subsidy") << 2 << false << "154.35";
    }
    void everyWorkbook()
    {
        QFETCH(int, command);
        QFETCH(bool, landscape);
        QFETCH(QString, figure);
        office::Recorder opened;
        if (command == 0)
            statforms::runForm22();
        else if (command == 1)
            statforms::runForm26();
        else
            reports::runCapitalSubsidyWorkbook();
        QVERIFY2(opened.opened().size() == 1, qPrintable(m_messages->texts().join(" / ")));
        ++m_files;
        const QJsonObject back = workbookBack(opened.opened().first());
        const QJsonObject pages = back.value(QStringLiteral("pages")).toObject();
        QVERIFY(!pages.isEmpty());
        for (auto it = pages.begin(); it != pages.end(); ++it) {
            const QJsonArray p = it.value().toArray();
            QVERIFY2(p.at(1).toBool() && p.at(2).toInt() == 1 && p.at(4).toInt() == 9,
                     qPrintable(it.key() + QLatin1Char(' ') + QJsonDocument(p).toJson(QJsonDocument::Compact)));
            if (landscape)
                QCOMPARE(p.at(0).toString(), QStringLiteral("landscape"));
        }
        QStringList faults, numbers;
        static const QRegularExpression code(QStringLiteral("\\[[A-Za-z_][A-Za-z0-9_#]*\\]"));
        const QJsonObject cells = back.value(QStringLiteral("cells")).toObject();
        QVERIFY(!cells.isEmpty());
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const QString value = it.value().toArray().at(0).toString();
            const QString type = it.value().toArray().at(1).toString();
            if (code.match(value).hasMatch())
                faults << it.key() + QStringLiteral(": поле не заполнено: ") + value;
            numbers << value;
            if (type == QLatin1String("n")) {
                const auto d = Decimal::parse(value);
                if (!d || *d != d->roundedToKopecks())
                    faults << it.key() + QStringLiteral(": не до копейки: ") + value;
            }
        }
        if (!numbers.contains(figure))
            faults << figure + QStringLiteral(" нет среди ячеек: ") + numbers.join(QLatin1Char('|'));
        for (const QString &f : faults)
            qInfo("%s", qPrintable(f));
        QVERIFY2(faults.isEmpty(), "cells listed above");
        QFile::remove(opened.opened().first());
    }

    // The registration forms of the long account's residents, whose flat is
    // in строение 3 of корпус 12 Б: every form that writes the house keeps
    // the строение.
    void registrationFormsKeepTheStructure()
    {
        fb::Database &db = app().IBDatabase1;
        const passport::FormChoices c{m_keys.residents.first(), QStringLiteral("в ОВМ ОМВД России по Пресненскому району"),
                                      QStringLiteral("в ОВМ ОМВД России по району Хамовники"), QDate(2024, 3, 15)};
        const QList<QPair<const char *, passport::MarkSteps>> forms{
            {"1", passport::form1Steps(db, c)},   {"2", passport::form2Steps(db, c)},
            {"6", passport::form6Steps(db, c)},   {"7", passport::form7Steps(db, c)},
            {"9", passport::form9Steps(db, c)},   {"14", passport::form14Steps(db, c)},
            {"простое", passport::simpleApplicationSteps(db, c)}};
        QStringList lost;
        for (const auto &[form, steps] : forms) {
            QStringList values;
            for (const passport::MarkStep &m : steps)
                values << m.value;
            const QString all = values.join(QLatin1Char(' '));
            if (!all.contains(QStringLiteral("стр. 3")) && !all.contains(QStringLiteral("строение 3")))
                lost << QStringLiteral("форма %1: %2").arg(QLatin1String(form), all.left(400));
            ++m_documents;
        }
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char('\n'))));
    }

    // The turnover statements over January–March, the long account's ledger
    // beginning in March (its opening debt brought in) and the other
    // account's running from January: every line adds up, opening + to pay −
    // paid = closing, and so do the totals printed under them.
    void turnoverStatementsOverARange()
    {
        AppContext &a = app();
        const auto runCharges = [&a](const QString &sql, const QList<fb::Value> &params = {}) {
            testsupport::run(sql, params, &a.IBDatabaseNach);
        };
        for (const auto &[name, month] : {std::pair{"Январь 2024", 0}, std::pair{"Февраль 2024", 1}})
            runCharges(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, 2024)"),
                       {QString::fromUtf8(name), month});
        // The other account in January and February, its balance running into March's.
        const struct {
            int month;
            longoffice::Line line;
        } earlier[] = {{0, {1, "94000.00", "2345.67", "0", "0", "0", "0"}},
                       {1, {1, "96345.67", "2419.76", "0", "0", "0", "0"}}};
        for (const auto &e : earlier) {
            longoffice::addLine(m_keys.otherHouse, m_keys.otherAccount, QStringLiteral("0218000014"),
                                longoffice::text::otherOwner, longoffice::text::otherAddress, 218, "", e.line);
            runCharges(QStringLiteral("update T_KOPLATE set KOPLATE_SETTINGS_MONTH = ? where KOPLATE_NOMLS_ID = ? "
                                      "and KOPLATE_SETTINGS_MONTH = 2 and KOPLATE_SALDO_IN = ?"),
                       {e.month, m_keys.otherAccount, *Decimal::parse(QString::fromLatin1(e.line.in))});
        }
        const auto cleanUp = qScopeGuard([&] {
            runCharges(QStringLiteral("delete from T_KOPLATE where KOPLATE_SETTINGS_MONTH < 2"));
            runCharges(QStringLiteral("delete from T_PERIODS where PERIODS_MONTH < 2"));
            m_clerk->fromPeriod.clear();
        });

        // The procedures' lines and totals.
        Decimal longOpening;
        for (const longoffice::Line &l : longoffice::ledger())
            if (l.share == 0)
                longOpening += dec(l.in);
        for (const QString &call : {QStringLiteral("SVOD_KOPLATE_LS_NOOTBOR(0, 2024, 2, 2024, 1)"),
                                    QStringLiteral("SVOD_KOPLATE_LSDOM_NOOTBOR(0, 2024, 2, 2024, 2)"),
                                    QStringLiteral("SVOD_KOPLATE_USLUG_NOOTBOR(0, 2024, 2, 2024)")}) {
            fb::Query q(&a.IBDatabaseNach);
            q.setSql(QStringLiteral("select * from ") + call);
            q.open();
            const auto m = [&q](int row, const char *name) {
                return q.value(row, q.fieldIndex(QLatin1String(name))).toDecimal(2);
            };
            Decimal in, due, paid, out;
            for (int i = 0; i < q.rowCount(); ++i) {
                QVERIFY2(m(i, "SALDO_IN") + m(i, "SUMMA") - m(i, "OPLAT") == m(i, "SALDO_OUT"),
                         qPrintable(QStringLiteral("%1 line %2: %3 + %4 - %5 = %6")
                                        .arg(call)
                                        .arg(i)
                                        .arg(m(i, "SALDO_IN").toStringComma(2), m(i, "SUMMA").toStringComma(2),
                                             m(i, "OPLAT").toStringComma(2), m(i, "SALDO_OUT").toStringComma(2))));
                in += m(i, "SALDO_IN");
                due += m(i, "SUMMA");
                paid += m(i, "OPLAT");
                out += m(i, "SALDO_OUT");
            }
            q.transaction()->commit();
            QCOMPARE(in, longOpening + dec("94000.00"));
            QCOMPARE(in + due - paid, out);
        }

        // N10 and N100 printed, simple and full: whole, their totals adding up
        // the lines, the long account's opening debt of March brought in.
        m_clerk->fromPeriod = QStringLiteral("Январь 2024");
        for (const char *item : {"N10", "N100"})
            for (int type : {0, 1}) {
                const reports::StatementCommand *c = reports::findStatement(QString::fromLatin1(item));
                QVERIFY(c);
                m_clerk->typeIndex = type;
                const QString templ = reports::templateFor(*c, type == 0);
                const auto r = reports::prepareStatement(*c);
                check(r, templ, QStringLiteral("%1 %2 январь–март").arg(QLatin1String(item), templ));
                if (QLatin1String(item) == QLatin1String("N10"))
                    QVERIFY2(printsAmount(*r, longOpening), qPrintable(longOpening.toStringComma(2)));
                QVERIFY2(r->texts().join(QLatin1Char(' ')).contains(QStringLiteral("Январь 2024")),
                         qPrintable(r->texts().join(QLatin1Char('|')).left(600)));
            }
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

    // A new office as the charge engine charges it (engineoffice.h): eight
    // accounts of twelve services under the long names real offices give
    // them, the organisation's requisites filled, and one account owing
    // 32 003,51 at the month's start that paid 9 000,00, more than the
    // month's charges. Every ЕПД kind on each of its templates: each
    // account's bill whole on its sheet (every sheet carries the account,
    // the payer, the address and the barcode of that account), its lines
    // adding up, and the debtor never asked less than nothing. Printed
    // last: the office is a set of its own, and the long office's is closed.
    void engineOfficeBillsWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("templ");
        for (const QString &k : reports::epd::kinds()) {
            if (reports::epd::isSubsidyKind(k)) {
                QTest::newRow(qPrintable(k + QStringLiteral(" EPDSUBSID.frf"))) << k << QStringLiteral("EPDSUBSID.frf");
                continue;
            }
            for (const char *t : {"epd.frf", "epd_pena.frf", "epd_onels.frf", "epd_onels_pena.frf"})
                QTest::newRow(qPrintable(k + QLatin1Char(' ') + QLatin1String(t))) << k << QString::fromLatin1(t);
        }
    }
    void engineOfficeBillsWhole()
    {
        QFETCH(QString, kind);
        QFETCH(QString, templ);
        if (!m_engine) {
            QVERIFY(startEngineOffice());
            m_messages->clear();
        }
        AppContext &a = app();
        reports::epd::state().options = reports::epd::EpdOptions();
        reports::epd::state().options.peni = templ.contains(QLatin1String("pena"));
        reports::epd::state().PrevMonthSubsidyCharges = Decimal();
        a.EpdBankPercent = Decimal::fromInt(-1);
        reports::epd::OpenEpdLedgerRows({.month = longoffice::Keys::month, .year = longoffice::Keys::year});
        a.ReportKind = kind;
        const auto r = reports::prepareKind(kind, templ);
        const QString what = QStringLiteral("engine office ") + kind + QLatin1Char(' ') + templ;
        check(r, templ, what);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(QStringLiteral(" / "))));

        // Each sheet of a bill is that bill's: its account, payer, address
        // and barcode on the page.
        QSet<qint64> billed;
        for (int p = 0; p < r->pageCount(); ++p) {
            QStringList texts;
            QStringList codes;
            for (const report::PreparedBand &b : r->pages[p].bands)
                for (const report::PreparedObject &o : b.objects) {
                    texts << o.text;
                    if (o.kind == report::ObjectKind::Barcode)
                        codes << o.text;
                }
            const QString page = texts.join(QLatin1Char('\n'));
            qint64 account = 0;
            for (auto it = m_engineAccounts.cbegin(); it != m_engineAccounts.cend(); ++it)
                if (page.contains(QStringLiteral("Лицевой счет: ") + it->number))
                    account = it.key();
            QVERIFY2(account > 0, qPrintable(QStringLiteral("%1, лист %2: нет лицевого счета").arg(what).arg(p + 1)));
            const EngineAccount &acc = m_engineAccounts[account];
            QVERIFY2(page.contains(acc.payer), qPrintable(QStringLiteral("%1, лист %2: нет плательщика").arg(what).arg(p + 1)));
            QVERIFY2(page.contains(acc.address), qPrintable(QStringLiteral("%1, лист %2: нет адреса").arg(what).arg(p + 1)));
            // The amount to pay: never below nothing for the debtor; the
            // barcode beside the account wherever the amount can be coded.
            Decimal toPay;
            for (const report::PreparedBand &b : r->pages[p].bands)
                for (const report::PreparedObject &o : b.objects)
                    if (o.name == QLatin1String("Itog") && isAmount(o.text))
                        toPay = amountOf(o.text);
            if (account == m_debtor)
                QVERIFY2(!toPay.isNegative(), qPrintable(QStringLiteral("%1: к оплате %2 у должника").arg(what, toPay.toString())));
            if (kind == QLatin1String("EPDGost") || toPay.isNegative())
                continue; // nothing of the guests, or an overpayment: no code
            QVERIFY2(!codes.isEmpty(), qPrintable(QStringLiteral("%1, лист %2: нет штрих-кода").arg(what).arg(p + 1)));
            for (const QString &code : std::as_const(codes))
                QVERIFY2(code.right(10).toLongLong() == account,
                         qPrintable(QStringLiteral("%1, лист %2: штрих-код %3 другого счета").arg(what).arg(p + 1).arg(code)));
            billed.insert(account);
        }
        // One sheet a bill: twelve services of long names fit their page.
        if (kind != QLatin1String("EPDGost")) {
            QCOMPARE(billed.size(), m_engineAccounts.size());
            QCOMPARE(r->pageCount(), int(m_engineAccounts.size()));
        }
        // The debtor's bill prints every service, each named in full.
        if (kind == QLatin1String("EPDGostFull")) {
            const QStringList lines = r->textsOfBand(QStringLiteral("Band1Line")) + r->textsOfBand(QStringLiteral("Band1LineSmall"));
            for (const QString &name : engineServiceNames())
                QVERIFY2(lines.contains(name), qPrintable(name));
        }
    }
};

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    TestEveryDocument t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_everydocument.moc"
