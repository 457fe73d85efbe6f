#include "accounts/listreports.h"

#include "accounts/accounteditor.h"
#include "accounts/accountrecord.h"
#include "accounts/namesearch.h"
#include "shell/windowregistry.h"
#include "platform/accountfields.h"
#include "platform/codepage.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "platform/office.h"
#include "shell/appcontext.h"
#include "shell/formservices.h"
#include "shell/smalldialogs.h"
#include "platform/fbhelpers.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace accounts {

namespace {

// "FIELD|Caption" lines.
QList<ListColumn> columnsOf(const char *table)
{
    QList<ListColumn> out;
    for (const QString &line : QString::fromUtf8(table).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int bar = line.indexOf(QLatin1Char('|'));
        const QString field = line.left(bar).trimmed();
        out.append({field, line.mid(bar + 1).trimmed(), field, true});
    }
    return out;
}

// The house's columns, where the declaration places the house's key
// (LS_ADRES_ID's "report" note).
const char kHouse[] = R"(STREET_NAME|Улица
ADRES_DOM_CIFRA|Дом цифра
ADRES_DOM_BUKVA|Дом буква
ADRES_KVARTAL_CIFRA|Квартал цифра
ADRES_KVARTAL_BUKVA|Квартал буква
ADRES_KORPUS_CIFRA|Корпус цифра
ADRES_KORPUS_BUKVA|Корпус буква
ADRES_STROEN_CIFRA|Строение цифра
ADRES_STROEN_BUKVA|Строение буква
)";

// The account's columns of a list report, as the declaration's "report"
// notes place them after the key: a book's key by the book's name, the
// house's key by the house's columns; the resident list leaves out the
// columns of the accounts' list only.
QList<ListColumn> accountColumnsOf(bool residentList)
{
    QList<ListColumn> out{{QStringLiteral("LS_NPP"), QStringLiteral("Код"), QStringLiteral("LS_NPP"), true}};
    for (const accountfields::Field *f : accountfields::inOrder(accountfields::all(), accountfields::Catalogue::Report)) {
        if (residentList && f->reportAccountsOnly)
            continue;
        if (f->name() == QLatin1String("LS_ADRES_ID")) {
            out += columnsOf(kHouse);
            continue;
        }
        const QString field = f->readColumn();
        out.append({field, f->report.caption, field, true});
    }
    return out;
}

const char kResident[] = R"(GILEC_NAMEF|Фамилия
GILEC_NAMEI|Имя
GILEC_NAMEO|Отчетсво
GILEC_DATAROG|Дата рождения
POL_NAME|Пол
DOCUDLICHNOST_NAME|Документ уд. лич.
GILEC_DOCUDLICHNOST_SER|Серия
GILEC_DOCUDLICHNOST_NOMER|Номер
GILEC_DOCUDLICHNOST_DATE|Дата выдачи
GILEC_DOCUDLICHNOST_KEM|Кем выдан
GRAJDANSTVO_NAME|Гражданство
VOEN_NAME|Отношение к военной службе
GILEC_DATAPRIB|Дата прибытия
GILEC_OTKUDA|Откуда прибыл
GILEC_CELPRIB|Цель прибытия
GILEC_PROPISKEM|Кем прописан
TIPPROGVIP_NAME|Тип прописки
GILEC_DATAUB|Дата убытия
PRUB_NAME|Причина убытия
GILEC_KUDA|Куда убыл
GILEC_NOMERPENSSTRAX|Номер пенсионного страхового свидетельства
RODSTVO_NAME|Родство к собственнику
GILEC_TSJB_DATE|Дата ТСЖБ
GILEC_DATAMOSCOW|Дата прибытия в Москву
GILEC_DATAPROPIS|Дата прописки
GILEC_DATAPROPISEND|Дата окончания прописки
TIPPROG_NAME|Тип проживания
GILEC_PRVLAD|Собственник
PRIZL_NAME|Признак льготы
GILEC_BOLEN|Болен
GILEC_SUBSID|Получает субсидию
GILEC_LG_OTHER_KW|Льгота по другой квартире
GILEC_EPD|Лицевой счет открыт на этого жильца
NACIONALNOST_NAME|Национальность
GOSUD_NAME|Государство мест.рожд
OBLAST_NAME|Область мест.рожд
RAIONGOS_NAME|Район мест.рожд
TIPCITY_NAME|Тип населенного пункта мест.рожд
CITY_NAME|Населенный пункт мест.рожд
)";

// The list reports' query: the accounts list's, with the name of every book
// of the card the database keeps.
AccountQuery reportQuery(fb::Database &db)
{
    AccountQuery q = accountListQuery();
    addCardBookNames(q, [&db](const QString &table) { return tableExists(db, table); });
    return q;
}

bool validIdentifier(const QString &id)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(id).hasMatch();
}

} // namespace

QByteArray columnOrderText(const QList<ListColumn> &columns)
{
    QString text;
    for (const ListColumn &c : columns)
        if (c.visible)
            text += c.field + QLatin1Char(';') + c.caption + QLatin1Char(';') + c.id + QStringLiteral("\r\n");
    return cp::toCp1251(text);
}

QList<ListColumn> parseColumnOrder(const QByteArray &bytes, QString *error)
{
    QList<ListColumn> out;
    QSet<QString> ids;
    const QStringList lines = cp::fromCp1251(bytes).split(QStringLiteral("\n"));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() && n == lines.size() - 1)
            break; // after the last line's end
        const QStringList parts = line.split(QLatin1Char(';'));
        ListColumn c;
        c.field = parts.value(0);
        c.caption = parts.value(1);
        c.id = parts.value(2);
        const QString where = QStringLiteral("Строка %1: \"%2\"").arg(n + 1).arg(line);
        if (!validIdentifier(c.id)) {
            if (error)
                *error = where + QStringLiteral(" - недопустимый идентификатор столбца.");
            return {};
        }
        if (ids.contains(c.id.toUpper())) {
            if (error)
                *error = where + QStringLiteral(" - идентификатор столбца повторяется.");
            return {};
        }
        ids.insert(c.id.toUpper());
        out.append(c);
    }
    if (out.isEmpty() && error)
        *error = QStringLiteral("В файле нет ни одного столбца.");
    return out;
}

QList<ListColumn> accountReportColumns() { return accountColumnsOf(false); }
QList<ListColumn> residentReportColumns() { return accountColumnsOf(true) + columnsOf(kResident); }

QString accountReportSql() { return reportQuery(app().IBDatabase1).sql(); }

QString residentReportSql()
{
    fb::Database &db = app().IBDatabase1;
    AccountQuery q = reportQuery(db);
    q.columns << QStringLiteral("T_GILEC.*") << QStringLiteral("DOLI_NOMER") << QStringLiteral("DOLI_NPP");
    q.joins << QStringLiteral("left join T_GILEC on (LS_NPP=GILEC_NOMLS_ID)")
            << QStringLiteral("left join T_DOLI on (GILEC_DOLI_ID=DOLI_NPP)");
    for (const char *b : {"POL", "PRUB", "RODSTVO", "PRIZL", "DOCUDLICHNOST", "GRAJDANSTVO", "VOEN", "NACIONALNOST",
                          "GOSUD", "OBLAST", "RAIONGOS", "TIPCITY", "CITY"}) {
        const QString s = QString::fromLatin1(b);
        if (!tableExists(db, QStringLiteral("S_") + s))
            continue;
        q.columns << s + QStringLiteral("_NAME");
        q.joins << QStringLiteral("left join S_%1 on (GILEC_%1_ID=%1_NPP)").arg(s);
    }
    if (tableExists(db, QStringLiteral("S_TIPPROG"))) {
        q.columns << QStringLiteral("S_TIPPROG1.TIPPROG_NAME as TIPPROG_NAME")
                  << QStringLiteral("S_TIPPROG2.TIPPROG_NAME as TIPPROGVIP_NAME");
        q.joins << QStringLiteral("left join S_TIPPROG S_TIPPROG1 on (GILEC_TIPPROG_ID=S_TIPPROG1.TIPPROG_NPP)")
                << QStringLiteral("left join S_TIPPROG S_TIPPROG2 on (GILEC_TIPPROGVIP_ID=S_TIPPROG2.TIPPROG_NPP)");
    }
    return q.sql();
}

QString nextFreeReportName(const QString &dbFolder, const QString &prefix, const QString &ext, const QDate &day)
{
    const QDir dir(QDir(dbFolder).filePath(QStringLiteral("ReportSave")));
    for (int n = 0; n <= 1000; ++n) {
        const QString path = dir.filePath(prefix + day.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char('_') +
                                          QString::number(n) + ext);
        if (!QFileInfo::exists(path))
            return path;
    }
    return QString();
}

void ListReportModel::setRows(const fb::Query &q)
{
    beginResetModel();
    m_queryColumns = q.columns();
    m_rows = q.rows();
    reindex();
    endResetModel();
}

void ListReportModel::setColumns(const QList<ListColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    reindex();
    endResetModel();
}

void ListReportModel::reindex()
{
    m_index.clear();
    for (const ListColumn &c : m_columns) {
        int found = -1;
        for (int i = 0; i < m_queryColumns.size(); ++i)
            if (m_queryColumns[i].name.compare(c.field, Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        m_index << found;
    }
}

int ListReportModel::rowCount(const QModelIndex &p) const { return p.isValid() ? 0 : int(m_rows.size()); }
int ListReportModel::columnCount(const QModelIndex &p) const { return p.isValid() ? 0 : int(m_columns.size()); }

QVariant ListReportModel::data(const QModelIndex &i, int role) const
{
    if (!i.isValid() || m_index.value(i.column(), -1) < 0)
        return {};
    const fb::Value &v = m_rows.at(i.row()).at(m_index.at(i.column()));
    if (role == Qt::DisplayRole)
        return v.isNull() ? QString() : v.toString();
    if (role == Qt::TextAlignmentRole) {
        const auto &s = v.storage();
        if (std::holds_alternative<qint64>(s) || std::holds_alternative<Decimal>(s) || std::holds_alternative<double>(s))
            return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant ListReportModel::headerData(int s, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && s >= 0 && s < m_columns.size())
        return m_columns.at(s).caption;
    return QAbstractTableModel::headerData(s, o, role);
}

ListReportWindow::ListReportWindow(const QString &objectName, const QString &caption, const QString &sql,
                                   const QList<ListColumn> &defaults, QWidget *parent)
    : QDialog(parent), m_sql(sql)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    resize(1000, 600);
    auto *top = new QVBoxLayout(this);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model = new ListReportModel(this);
    model->setColumns(defaults);
    grid->setModel(model);
    grid->horizontalHeader()->setSectionsMovable(true);
    forms::keepTitlesWhole(grid);
    top->addWidget(grid, 1);
    auto *buttons = new QHBoxLayout;
    top->addLayout(buttons);
    auto add = [&](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    viewButton = add("sButton1", "Настроить внешний вид");
    saveButton = add("sButton2", "Сохранить порядок столбцов");
    loadButton = add("sButton3", "Загрузить порядок столбцов");
    exportButton = add("sButton4", "Выгрузить в Excel");
    connect(viewButton, &QPushButton::clicked, this, &ListReportWindow::chooseColumns);
    connect(saveButton, &QPushButton::clicked, this, &ListReportWindow::saveColumns);
    connect(loadButton, &QPushButton::clicked, this, &ListReportWindow::loadColumns);
    connect(exportButton, &QPushButton::clicked, this, &ListReportWindow::exportWorkbook);
}

void ListReportWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        reload();
}

void ListReportWindow::reload()
{
    const QString sql = m_sql.isEmpty() ? (objectName() == QLatin1String("AFindGilec") ? residentReportSql()
                                                                                       : accountReportSql())
                                        : m_sql;
    fb::Query q(&app().IBDatabase1);
    q.setSql(sql);
    q.open();
    model->setRows(q);
    q.transaction()->commit();
    applyVisibility();
}

void ListReportWindow::applyVisibility()
{
    for (int c = 0; c < model->columns().size(); ++c)
        grid->setColumnHidden(c, !model->columns().at(c).visible);
}

QList<ListColumn> ListReportWindow::visibleColumns() const
{
    QList<ListColumn> out;
    const QHeaderView *h = grid->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        ListColumn c = model->columns().at(logical);
        c.visible = !grid->isColumnHidden(logical);
        if (c.visible)
            out.append(c);
    }
    return out;
}

void ListReportWindow::chooseColumns()
{
    auto *d = new CheckListDialog(this);
    d->setWindowTitle(QStringLiteral("Выбор столбцов для отображения"));
    d->setObjectName(QStringLiteral("AViborFieldNew"));
    d->clearItems();
    for (int c = 0; c < model->columns().size(); ++c)
        d->addItem(model->columns().at(c).caption, !grid->isColumnHidden(c));
    d->Accepted = false;
    d->exec();
    if (d->Accepted) {
        QList<ListColumn> cols = model->columns();
        for (int c = 0; c < cols.size() && c < d->checkList->count(); ++c)
            cols[c].visible = d->isChecked(c);
        model->setColumns(cols);
        applyVisibility();
    }
    d->deleteLater();
}

void ListReportWindow::saveColumns()
{
    const QList<ListColumn> cols = visibleColumns();
    filechoice::Request r;
    r.mode = filechoice::Request::Save;
    r.filter = QStringLiteral("Настройка столбцов (*.stl)");
    r.folder = QDir(app().DbFolder).filePath(QStringLiteral("ReportSave"));
    r.fileName = nextFreeReportName(app().DbFolder, QStringLiteral("otchet_"), QStringLiteral(".stl"), QDate::currentDate());
    const QString path = filechoice::choose(r, this);
    if (path.isEmpty() || cols.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        msg::show(QStringLiteral("Ошибка"), QStringLiteral("Не удалось записать файл ") + path, msg::Icon::Error,
                  int(msg::Button::Ok), this);
        return;
    }
    f.write(columnOrderText(cols));
}

void ListReportWindow::loadColumns()
{
    filechoice::Request r;
    r.mode = filechoice::Request::Open;
    r.filter = QStringLiteral("Настройка столбцов (*.stl)");
    r.folder = QDir(app().DbFolder).filePath(QStringLiteral("ReportSave"));
    const QString path = filechoice::choose(r, this);
    if (!path.isEmpty())
        loadColumnsFrom(path);
}

bool ListReportWindow::loadColumnsFrom(const QString &path)
{
    QFile f(path);
    QString error;
    QList<ListColumn> cols;
    if (!f.open(QIODevice::ReadOnly))
        error = QStringLiteral("Не удалось прочитать файл ") + path;
    else
        cols = parseColumnOrder(f.readAll(), &error);
    if (cols.isEmpty()) {
        // The grid keeps its columns.
        msg::show(QStringLiteral("Ошибка"), error, msg::Icon::Error, int(msg::Button::Ok), this);
        return false;
    }
    // The header's own moves are undone with the old columns.
    grid->horizontalHeader()->reset();
    model->setColumns(cols);
    for (int c = 0; c < cols.size(); ++c)
        grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(c), c);
    applyVisibility();
    return true;
}

void ListReportWindow::exportWorkbook()
{
    const QString path =
        nextFreeReportName(app().DbFolder, QStringLiteral("spisok_"), QStringLiteral(".xlsx"), QDate::currentDate());
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!gridexport::writeWorkbook(grid, path, &error)) {
        msg::show(QStringLiteral("Ошибка"), error, msg::Icon::Error, int(msg::Button::Ok), this);
        return;
    }
    if (msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Создан файл ") + path + QStringLiteral(" Открыть в excel?"),
                  msg::Icon::Question, int(msg::Button::Yes) | int(msg::Button::No), this) == msg::Button::Yes)
        office::openDocumentOrTell(path, this);
}

void registerListReports()
{
    if (!windows::isRegistered(QStringLiteral("AFindLS")))
        windows::registerWindow(QStringLiteral("AFindLS"), [](QWidget *p) {
            return new ListReportWindow(QStringLiteral("AFindLS"), QStringLiteral("Список л.с."), QString(),
                                        accountReportColumns(), p);
        });
    if (!windows::isRegistered(QStringLiteral("AFindGilec")))
        windows::registerWindow(QStringLiteral("AFindGilec"), [](QWidget *p) {
            return new ListReportWindow(QStringLiteral("AFindGilec"), QStringLiteral("Список жильцов"), QString(),
                                        residentReportColumns(), p);
        });
    if (!windows::isRegistered(QStringLiteral("ASearchFIO")))
        windows::registerWindow(QStringLiteral("ASearchFIO"), [](QWidget *p) { return new NameSearchWindow(p); });
}

} // namespace accounts
