#include "accounts/listreports.h"

#include "accounts/accounteditor.h"
#include "accounts/accountrecord.h"
#include "accounts/namesearch.h"
#include "shell/windowregistry.h"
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

const char kAccountHead[] = R"(LS_NPP|Код
LS_NOMLS|Номер л/с
LS_KODPAY|Код плательщика
LS_PD_CIFRA|Подъезд цифра
LS_PD_BUKVA|Подъезд буква
LS_TELEFON|Телефон
STREET_NAME|Улица
ADRES_DOM_CIFRA|Дом цифра
ADRES_DOM_BUKVA|Дом буква
ADRES_KVARTAL_CIFRA|Квартал цифра
ADRES_KVARTAL_BUKVA|Квартал буква
ADRES_KORPUS_CIFRA|Корпус цифра
ADRES_KORPUS_BUKVA|Корпус буква
ADRES_STROEN_CIFRA|Строение цифра
ADRES_STROEN_BUKVA|Строение буква
LS_KW_CIFRA|Квартира цифра
LS_KW_BUKVA|Квартира буква
LS_ETAG_CIFRA|Этаж цифра
LS_ETAG_BUKVA|Этаж буква
LS_KOMKV|Комнат всего в квартире
LS_KOMLS|Комнат в лицевом счете
LS_OPS|Общая площадь квартиры
LS_GPS|Жилая площадь квартиры
LS_OP|Общая площадь лицевого счета
LS_GP|Жилая площадь лицевого счета
LS_RAD|Количество радиоточек
LS_ANT|Количество антенн
LS_KUHN|Кухня
LS_SUZEL|Санузел
LS_VANNA|Ванна
LS_TUALET|Туалет
LS_BALKON|Балкон
LS_KARRIDOR_PL|Площадь коридора
LS_GP_PROJ|Занимаемая жилая площадь для проживания
LS_KPROG|Количество постоянно проживающих не в долях
LS_KVPROG|Количество временно проживающих не в долях
LS_KVVIB|Количество временно выбывших не в долях
LS_KPROG_DOLI|Постоянно проживающих в долях
LS_KVPROG_DOLI|Временно проживающих в долях
LS_KVVIB_DOLI|Временно выбывших в долях
LS_KPROG_ALL|Постоянно проживающих всего
LS_KVPROG_ALL|Временно проживающих всего
LS_KVVIB_ALL|Временно выбывших всего
LS_OSNPL|Основная площадь
LS_DOPPL|Дополнительная площадь
LS_IZLPL|Излишки площади
LS_OPSLET|Общая площадь квартиры с учетом летних помещений
LS_PPODS|Площадь подсобных помещений
LS_LIFT|Лифт
LS_MUSPR|Мусоропровод
LS_GW|Горячая вода
LS_GAZ|Газопровод
LS_AVARIAKW|Аварийная квартира
LS_ZAS|Закрытый лицевой счет
LS_ELECTRO|Электроснабжение
LS_VOENGOR|Военный городок
LS_VODOPROVOD|Водопровод
LS_KANALIZACIA|Канализация
LS_CENTROTOPL|Центральное отопление
LS_VANNADUH|Ванна/душ
LS_SUZELRAZ|Раздельный санузел
IZNOS_NAME|Износ
ZONA_NAME|Зона
TIPDOMA_NAME|Тип дома
NADCHEMNAHODKW_NAME|Над чем находится квартира
PLITA_NAME|Плита
ETAJNOST_NAME|Этажность
VUSOTAPOTOLKA_NAME|Высота потолка
BALKON_NAME|Балкон (вид)
GKOL_NAME|Газовая колонка
SHEMAVODA_NAME|Схема водоснабжения
TIPZU_NAME|Тип запорного устройства
KOLVOKANALTV_NAME|Количество каналов ТВ
PRIVAT_NAME|Тип договора
PRVTORJIL_NAME|Вторичное жилье
TIPKW_NAME|Тип заселения
LS_EXISTSUBSID|Наличие субсидий
SDELKA_NAME|Сделка
LS_DRUGGIL|Есть еще жилье
TIPGILFOND_NAME|Тип жилищного фонда
FORMASOBSTV_NAME|Форма собственности
GCJS_NAME|Отдел ГЦЖС
LS_RASCHETDOLI|Долевой расчет
LS_ESTDOLI|Есть доли
LS_ESTLGOTI|Есть льготы
LS_ESTKWSHET|Есть квартирные счетчики
LS_ESTDOMSHET|Есть домовые счетчики
LS_ESTRUKPER|Есть ручные перерасчеты
LS_ESTSPRPER|Есть справки на перерасчет
LS_ESTPRAVILA|Есть правила
)";

const char kAccountTail[] = R"(LS_ORDER|Ордер
LS_DOGOVOR|Договор
)";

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

QString accountBooks(fb::Database &db, QString &cols)
{
    QString joins;
    for (const auto &l : cardLookups()) {
        if (l.first == QLatin1String("ADRES") || !tableExists(db, QStringLiteral("S_") + l.first))
            continue;
        cols += QStringLiteral(", %1_NAME ").arg(l.first);
        joins += QStringLiteral(" left join S_%1 on (LS_%1_ID=%1_NPP) ").arg(l.first);
    }
    return joins;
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

QList<ListColumn> accountReportColumns() { return columnsOf(kAccountHead) + columnsOf(kAccountTail); }
QList<ListColumn> residentReportColumns() { return columnsOf(kAccountHead) + columnsOf(kResident); }

QString accountReportSql()
{
    fb::Database &db = app().IBDatabase1;
    QString cols;
    const QString joins = accountBooks(db, cols);
    QString sql = AccountListSql();
    sql.replace(QStringLiteral(" TIPSTREET_NAME "), QStringLiteral(" TIPSTREET_NAME ") + cols);
    return sql + joins;
}

QString residentReportSql()
{
    fb::Database &db = app().IBDatabase1;
    QString cols;
    QString joins = accountBooks(db, cols);
    cols += QStringLiteral(", T_GILEC.*, DOLI_NOMER, DOLI_NPP ");
    joins += QStringLiteral(" left join T_GILEC on (LS_NPP=GILEC_NOMLS_ID) ");
    joins += QStringLiteral(" left join T_DOLI on (GILEC_DOLI_ID=DOLI_NPP) ");
    for (const char *b : {"POL", "PRUB", "RODSTVO", "PRIZL", "DOCUDLICHNOST", "GRAJDANSTVO", "VOEN", "NACIONALNOST",
                          "GOSUD", "OBLAST", "RAIONGOS", "TIPCITY", "CITY"}) {
        const QString s = QString::fromLatin1(b);
        if (!tableExists(db, QStringLiteral("S_") + s))
            continue;
        cols += QStringLiteral(", %1_NAME ").arg(s);
        joins += QStringLiteral(" left join S_%1 on (GILEC_%1_ID=%1_NPP) ").arg(s);
    }
    if (tableExists(db, QStringLiteral("S_TIPPROG"))) {
        cols += QStringLiteral(", S_TIPPROG1.TIPPROG_NAME as TIPPROG_NAME, S_TIPPROG2.TIPPROG_NAME as TIPPROGVIP_NAME ");
        joins += QStringLiteral(" left join S_TIPPROG S_TIPPROG1 on (GILEC_TIPPROG_ID=S_TIPPROG1.TIPPROG_NPP) ");
        joins += QStringLiteral(" left join S_TIPPROG S_TIPPROG2 on (GILEC_TIPPROGVIP_ID=S_TIPPROG2.TIPPROG_NPP) ");
    }
    QString sql = AccountListSql();
    sql.replace(QStringLiteral(" TIPSTREET_NAME "), QStringLiteral(" TIPSTREET_NAME ") + cols);
    return sql + joins;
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
