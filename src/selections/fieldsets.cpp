/*
 * Lets the user tick report columns or chessboard services in lists with a tick limit and keeps
 * the ticks in files of captions. Saving passes the ticked captions through a file dialog to
 * fieldsets::write; loading passes the lines from fieldsets::read to TickList::tickCaptions, which
 * matches them by text. The result getters instead turn ticked row numbers into columns or
 * services by index, so a list and the data behind it must keep the same order. ServiceSetDialog
 * fills its list in prepareShow, and its markCharged joins the period dialog's range and kind of
 * charges with a query of the charges database.
 */
#include "selections/fieldsets.h"

#include "platform/accountfields.h"
#include "platform/codepage.h"
#include "platform/fbdb.h"
#include "platform/filechoice.h"
#include "platform/messages.h"
#include "selections/reportaccounts.h"
#include "shell/appcontext.h"
#include "shell/windowregistry.h"
#include "shell/failurewords.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QVBoxLayout>

namespace selections {

// ------------------------------------------------------------ files

namespace fieldsets {

namespace {
// Tests a folder by really writing into it, and makes it with its parents when missing. An empty
// path means the caller has no base folder and counts as unusable. The name ".probe~" is taken: a
// file called that in the folder is emptied and deleted.
bool usable(const QString &dir)
{
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    // A folder may exist and still take no files (a program folder of
    // another user): try one.
    QFile probe(QDir(dir).filePath(QStringLiteral(".probe~")));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}
} // namespace

// Tests the folders anew on each call, so the answer can change while the program runs. A call
// also has the effect of making the folder, and both prepareShow methods call it for that alone.
QString folder()
{
    const QString program = app().ProgramFolder.isEmpty() ? QString()
                                                          : QDir(app().ProgramFolder).filePath(QStringLiteral("Viborki"));
    if (usable(program))
        return program;
    const QString working = app().CurrentFolder.isEmpty() ? QString()
                                                          : QDir(app().CurrentFolder).filePath(QStringLiteral("Viborki"));
    if (usable(working))
        return working;
    // Neither place takes files. The program's path is returned all the same, empty when
    // ProgramFolder is empty, so a caller can't take the result as proof that writing will work.
    return program;
}

// Every caption gets its own line end, the last one too: "Код" and "Пол" give 3 + 2 + 3 + 2 = 10
// bytes. An empty list gives an empty file, not a failure. A caption must hold no line break, or
// it would come back from read as two lines.
bool write(const QString &path, const QStringList &captions, QString *error)
{
    QByteArray bytes;
    for (const QString &c : captions)
        bytes += cp::toCp1251(c) + QByteArray("\r\n");
    QSaveFile f(path);
    // The order matters: only commit puts the new content in the place of the old file, and it is
    // reached only after all bytes were accepted. A short write, as on a full disk, counts as a
    // failure.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        // The error text is taken before cancelWriting, which sets an error of its own and would
        // hide the real cause.
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

// An empty file is a valid set and gives an empty list; nullopt is kept for failures, so callers
// must test the optional and not the number of lines.
std::optional<QStringList> read(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    // readAll has no failure result of its own and may return only part of the file, so the error
    // state is asked afterwards.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    // Text in code page 1251 has no NUL bytes, while UTF-16 text has one in each line end, so such
    // a file is turned away here instead of being read as garbage captions.
    if (bytes.contains('\0')) {
        if (error)
            *error = QStringLiteral("файл не является текстовым");
        return std::nullopt;
    }
    QStringList lines;
    // Splitting at LF and then dropping one CR accepts files with either line end. A CR left in
    // place would make the caption differ from the list's text and never match.
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines << cp::fromCp1251(line);
    }
    // The line end after the last caption leaves one empty piece: "Код\r\nПол\r\n" splits into
    // "Код", "Пол" and "". Just that one is dropped; empty lines further up stay in the result.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace fieldsets

namespace {

// False covers both a cancelled file dialog, which stays silent, and a failed write, which has
// already been reported here; callers need not show a message.
bool saveCaptions(QWidget *parent, const QStringList &captions)
{
    filechoice::Request r;
    r.mode = filechoice::Request::Save;
    r.title = QStringLiteral("Сохранить выборку");
    r.folder = fieldsets::folder();
    r.filter = QStringLiteral("Выборка (*.vib)");
    r.fileName = QStringLiteral(".vib");
    const QString path = filechoice::choose(r, parent);
    if (path.isEmpty())
        return false;
    QString error;
    if (!fieldsets::write(path, captions, &error)) {
        msg::error(QStringLiteral("Не удалось записать файл выборки %1: %2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    return true;
}

// Nullopt stands for a cancelled choice as well as a failed read, and only the latter shows a
// message. An empty set still comes back as a list.
std::optional<QStringList> loadCaptions(QWidget *parent)
{
    filechoice::Request r;
    r.mode = filechoice::Request::Open;
    r.title = QStringLiteral("Загрузить выборку");
    r.folder = fieldsets::folder();
    r.filter = QStringLiteral("Выборка (*.vib)");
    r.fileName = QStringLiteral(".vib");
    const QString path = filechoice::choose(r, parent);
    if (path.isEmpty())
        return std::nullopt;
    QString error;
    auto lines = fieldsets::read(path, &error);
    if (!lines)
        msg::error(QStringLiteral("Не удалось прочитать файл выборки %1: %2").arg(QDir::toNativeSeparators(path), error));
    return lines;
}

// Push buttons in a Qt dialog are auto-default and may react to Enter. Turning that off keeps
// Enter in another field from starting a save or a load.
QPushButton *plainButton(QWidget *parent, const char *name, const QString &text)
{
    QPushButton *b = dialogButton(parent, name, text);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ------------------------------------------------------------ tick lists

TickList::TickList(const QString &name, int limit, QWidget *parent) : QListWidget(parent), m_limit(limit)
{
    setObjectName(name);
    // itemChanged comes for changes made by code as well as by the user, so setTicked is held to
    // the limit too. Code that changes many items raises m_setting to keep itemTicked out.
    connect(this, &QListWidget::itemChanged, this, &TickList::itemTicked);
}

// Replaces the whole list, and all ticks are lost with the old items. The items already belong to
// the list when their flags and state are set, so each would call itemTicked if m_setting were not
// raised.
void TickList::setItems(const QStringList &captions)
{
    m_setting = true;
    clear();
    for (const QString &c : captions) {
        auto *it = new QListWidgetItem(c, this);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The state must be set even though it is "unchecked": a list item shows no check box
        // until it has a check state.
        it->setCheckState(Qt::Unchecked);
    }
    m_setting = false;
}

QStringList TickList::captions() const
{
    QStringList out;
    for (int r = 0; r < count(); ++r)
        out << item(r)->text();
    return out;
}

// A row outside the list has no item and counts as not ticked.
bool TickList::isTicked(int row) const { return item(row) && item(row)->checkState() == Qt::Checked; }

// Goes through itemTicked like a click: a tick beyond the limit is undone at once and may show the
// warning. A row outside the list is ignored.
void TickList::setTicked(int row, bool on)
{
    if (QListWidgetItem *it = item(row))
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TickList::untickAll()
{
    m_setting = true;
    for (int r = 0; r < count(); ++r)
        item(r)->setCheckState(Qt::Unchecked);
    m_setting = false;
}

// Rows come in ascending order, whatever order they were ticked in; saved files and report columns
// get their order from this.
QList<int> TickList::tickedRows() const
{
    QList<int> out;
    for (int r = 0; r < count(); ++r)
        if (isTicked(r))
            out << r;
    return out;
}

QStringList TickList::tickedCaptions() const
{
    QStringList out;
    for (int r : tickedRows())
        out << item(r)->text();
    return out;
}

// Runs after the tick is already in place, so the count includes it: with a limit of 10 the
// eleventh tick gives 11 and is taken back, while the ten earlier ones stay.
void TickList::itemTicked(QListWidgetItem *it)
{
    if (m_setting || it->checkState() != Qt::Checked)
        return;
    if (tickedRows().size() <= m_limit)
        return;
    // Unticking raises itemChanged again; the flag stops this method from being entered a second
    // time. The warning comes last, when the list is back within its limit.
    m_setting = true;
    it->setCheckState(Qt::Unchecked);
    m_setting = false;
    if (!limitWarning.isEmpty())
        msg::warning(limitWarning);
}

// With a limit of 9, eight ticks and three more matching rows, the first match makes nine, the
// other two are counted in `left`, and one warning is shown. Lines that match no item are passed
// over silently, and rows sharing a caption are all candidates for the same line.
int TickList::tickCaptions(const QStringList &lines)
{
    int ticked = int(tickedRows().size());
    int left = 0;
    // The limit is kept by the local count here, so itemTicked need not recount the list after
    // every tick.
    m_setting = true;
    for (int r = 0; r < count(); ++r) {
        if (isTicked(r) || !lines.contains(item(r)->text()))
            continue;
        if (ticked < m_limit) {
            item(r)->setCheckState(Qt::Checked);
            ++ticked;
        } else {
            ++left;
        }
    }
    m_setting = false;
    if (left > 0 && !limitWarning.isEmpty())
        msg::warning(limitWarning);
    return left;
}

// ------------------------------------------------------------ account and resident fields

const QList<FieldChoice> &accountFieldItems()
{
    // The key first, then the declaration's fields in their order here.
    static const QList<FieldChoice> items = [] {
        // Built on the first call and kept. The account list is filled from these entries in this
        // order, so row n of the list is entry n here.
        QList<FieldChoice> out{{QStringLiteral("Код"), QStringLiteral("LS_NPP")}};
        for (const accountfields::Field *f :
             accountfields::inOrder(accountfields::all(), accountfields::Catalogue::FieldSet))
            out.append({f->fieldSet.caption, f->readColumn()});
        return out;
    }();
    return items;
}

const QList<FieldChoice> &residentFieldItems()
{
    // The captions are also what saved sets contain: after a caption is changed, files with the
    // old text no longer tick that item. The position of an entry is its row in the list.
    static const QList<FieldChoice> items{
        {QStringLiteral("Код"), QStringLiteral("GILEC_NPP")},
        {QStringLiteral("Дата рождения"), QStringLiteral("GILEC_DATAROG")},
        {QStringLiteral("Пол"), QStringLiteral("POL_NAME")},
        {QStringLiteral("Тип проживания"), QStringLiteral("TIPPROG_NAME")},
        {QStringLiteral("Дата прибытия"), QStringLiteral("GILEC_DATAPRIB")},
        {QStringLiteral("Причина убытия"), QStringLiteral("PRUB_NAME")},
        {QStringLiteral("Дата убытия"), QStringLiteral("GILEC_DATAUB")},
        {QStringLiteral("Родство"), QStringLiteral("RODSTVO_NAME")},
        {QStringLiteral("Признак владения"), QStringLiteral("GILEC_PRVLAD")},
        {QStringLiteral("№ карты пенс. страх."), QStringLiteral("GILEC_NOMERPENSSTRAX")},
        {QStringLiteral("Признак излишек"), QStringLiteral("PRIZL_NAME")},
        {QStringLiteral("Документ"), QStringLiteral("DOCUDLICHNOST_NAME")},
        {QStringLiteral("Серия"), QStringLiteral("GILEC_DOCUDLICHNOST_SER")},
        {QStringLiteral("Номер"), QStringLiteral("GILEC_DOCUDLICHNOST_NOMER")},
        {QStringLiteral("Дата выдачи"), QStringLiteral("GILEC_DOCUDLICHNOST_DATE")},
        {QStringLiteral("Кем выдан"), QStringLiteral("GILEC_DOCUDLICHNOST_KEM")},
        {QStringLiteral("Место рождения"), QStringLiteral("GILEC_MESTOROJ")},
        {QStringLiteral("Откуда"), QStringLiteral("GILEC_OTKUDA")},
        {QStringLiteral("Гражданство"), QStringLiteral("GRAJDANSTVO_NAME")},
        {QStringLiteral("Отнош. к воен."), QStringLiteral("VOEN_NAME")},
        {QStringLiteral("Куда"), QStringLiteral("GILEC_KUDA")},
        {QStringLiteral("Дата прописки"), QStringLiteral("GILEC_DATAPROPIS")},
    };
    return items;
}

namespace {
QStringList captionsOf(const QList<FieldChoice> &items)
{
    QStringList out;
    for (const FieldChoice &f : items)
        out << f.caption;
    return out;
}

// Works only for a list filled from the same `items` in the same order, since the row number is
// the sole link between them. Rows past the end of `items` are skipped.
QList<FieldChoice> tickedOf(const TickList *list, const QList<FieldChoice> &items)
{
    QList<FieldChoice> out;
    for (int r : list->tickedRows())
        if (r < items.size())
            out << items.at(r);
    return out;
}
} // namespace

FieldSetDialog::FieldSetDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborField"), QStringLiteral("Выбор полей"), parent)
{
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("sPageControl1"));
    const auto page = [this](TickList *list, const QString &caption, QPushButton *save, QPushButton *load) {
        auto *w = new QWidget(pages);
        auto *l = new QVBoxLayout(w);
        // The widgets were first made as children of the dialog; here they move under the tab
        // page, so they show and hide with it.
        list->setParent(w);
        l->addWidget(list, 1);
        auto *buttons = new QHBoxLayout;
        save->setParent(w);
        load->setParent(w);
        buttons->addWidget(save);
        buttons->addWidget(load);
        buttons->addStretch();
        l->addLayout(buttons);
        pages->addTab(w, caption);
    };
    // No limitWarning is set for these two lists here, so with it empty a tick beyond 10 or 9 is
    // undone without a message.
    accountList = new TickList(QStringLiteral("CheckListBoxLS"), 10, this);
    accountList->setItems(captionsOf(accountFieldItems()));
    residentList = new TickList(QStringLiteral("CheckListBoxJilec"), 9, this);
    residentList->setItems(captionsOf(residentFieldItems()));
    saveAccountSet = plainButton(this, "sButton1", QStringLiteral("Сохранить выборку по л.с."));
    loadAccountSet = plainButton(this, "sButton2", QStringLiteral("Загрузить выборку по л.с."));
    saveResidentSet = plainButton(this, "sButton3", QStringLiteral("Сохранить выборку по жильцам"));
    loadResidentSet = plainButton(this, "sButton4", QStringLiteral("Загрузить выборку по жильцам"));
    page(accountList, QStringLiteral("Поля л.с."), saveAccountSet, loadAccountSet);
    page(residentList, QStringLiteral("Поля по жильцам"), saveResidentSet, loadResidentSet);
    body->insertWidget(0, pages, 1);
    connect(saveAccountSet, &QPushButton::clicked, this, [this] { saveSet(accountList); });
    connect(loadAccountSet, &QPushButton::clicked, this, [this] { loadSet(accountList); });
    connect(saveResidentSet, &QPushButton::clicked, this, [this] { saveSet(residentList); });
    connect(loadResidentSet, &QPushButton::clicked, this, [this] { loadSet(residentList); });

    titleEdit = new QLineEdit(this);
    titleEdit->setObjectName(QStringLiteral("Title"));
    form->addRow(QStringLiteral("Заголовок отчета"), titleEdit);
    byResidentsBox = new QCheckBox(QStringLiteral("Формировать отчет по жильцам"), this);
    byResidentsBox->setObjectName(QStringLiteral("CheckBoxJilec"));
    byFlatsBox = new QCheckBox(QStringLiteral("Формировать отчет по квартирам"), this);
    byFlatsBox->setObjectName(QStringLiteral("CheckBoxKW"));
    form->addRow(byResidentsBox);
    form->addRow(byFlatsBox);
    addSelection("sButton7");
    addButtons("sButton5", "sButton6");
    setSelectionKept(true);
    resize(560, 620);
}

QList<FieldChoice> FieldSetDialog::accountFields() const { return tickedOf(accountList, accountFieldItems()); }
QList<FieldChoice> FieldSetDialog::residentFields() const { return tickedOf(residentList, residentFieldItems()); }
QString FieldSetDialog::title() const { return titleEdit->text(); }
bool FieldSetDialog::byResidents() const { return byResidentsBox->isChecked(); }
bool FieldSetDialog::byFlats() const { return byFlatsBox->isChecked(); }

bool FieldSetDialog::saveSet(TickList *list) { return saveCaptions(this, list->tickedCaptions()); }

// Adds to the present ticks and clears none, so earlier ticks use up part of the limit. The file
// doesn't record which list it came from: a set of the other list ticks whatever captions both
// share, such as "Код". True means the file was read, even if nothing matched.
bool FieldSetDialog::loadSet(TickList *list)
{
    const auto lines = loadCaptions(this);
    if (!lines)
        return false;
    list->tickCaptions(*lines);
    return true;
}

// Leaves the lists alone, as they were filled in the constructor; this is how the ticks outlast
// one use. ServiceSetDialog refills its list at this point instead.
bool FieldSetDialog::prepareShow()
{
    fieldsets::folder();
    return true;
}

bool FieldSetDialog::selectionStep()
{
    // Id 0 stands for no chosen selection; the step then succeeds without running the base class's
    // part.
    if (otborId() == 0)
        return true;
    return ReportDialog::selectionStep();
}

// ------------------------------------------------------------ services of the chessboard

QList<int> chargedServiceCodes(fb::Database &charges, int from, int to, ChargeVariant variant)
{
    // Periods compare as year × 12 + month: a range over the new year
    // (November to February) holds the months of both years.
    QStringList sql{QStringLiteral(" select distinct "), QStringLiteral(" KOPLATE_USLUGS_ID_GCJS "),
                    QStringLiteral(" from "), QStringLiteral(" T_KOPLATE "), QStringLiteral(" where "),
                    QStringLiteral(" (KOPLATE_SETTINGS_YEAR * 12 + KOPLATE_SETTINGS_MONTH >= ?) "),
                    QStringLiteral(" and (KOPLATE_SETTINGS_YEAR * 12 + KOPLATE_SETTINGS_MONTH <= ?) ")};
    // Full adds no condition, so it also takes in the rows the other three kinds pick out. A null
    // key fails ">= 1" and drops out of those kinds.
    switch (variant) {
    case ChargeVariant::Full: break;
    case ChargeVariant::Shares: sql << QStringLiteral(" and (KOPLATE_DOLI_ID >= 1) "); break;
    case ChargeVariant::Certificates: sql << QStringLiteral(" and (KOPLATE_SPRAVKI_ID >= 1) "); break;
    case ChargeVariant::Rates: sql << QStringLiteral(" and (KOPLATE_STAVKIPER_ID >= 1) "); break;
    }
    // Ordering by the code decides which services win when rowsForCodes reaches its limit: the
    // lowest codes come first.
    sql << QStringLiteral(" and KOPLATE_USLUGS_ID_GCJS is not null ") << QStringLiteral(" order by 1 ");
    fb::Query q(&charges);
    q.setSql(sql);
    // Both bounds are included. November of year 10 is 10 × 12 + 11 = 131 and February of year 11
    // is 134, so the range covers 131 to 134, four months in a row. If `from` is greater than
    // `to`, no row fits.
    q.setParam(0, from);
    q.setParam(1, to);
    q.open();
    QList<int> out;
    for (const auto &row : q.rows())
        out << int(row.at(0).toInt());
    q.transaction()->commit();
    return out;
}

// Rows come in the order of `codes`, not of the list. With codes 5, 9, 7, services coded 7, 5, 5
// and limit 1, code 5 takes row 1, code 9 finds nothing, and code 7 finds row 0 but the limit is
// full: the result is row 1 with `stopped` true.
QList<int> rowsForCodes(const QList<int> &codes, const QList<ServiceChoice> &services, int limit, bool *stopped)
{
    QList<int> rows;
    if (stopped)
        *stopped = false;
    for (int code : codes) {
        int row = -1;
        // Rows already taken are passed over, so a code given twice would take the next service
        // with that code and not the same row again.
        for (int i = 0; i < services.size(); ++i)
            if (services.at(i).gcjsCode == code && !rows.contains(i)) {
                row = i;
                break;
            }
        if (row < 0)
            continue;
        // Tested only once a row is found, so codes without a service neither use up the limit nor
        // set `stopped`.
        if (rows.size() >= limit) {
            if (stopped)
                *stopped = true;
            break;
        }
        rows << row;
    }
    return rows;
}

// The left join keeps services that have no matching row in S_USLUG. The sort order fixes the row
// each service gets in the dialog's list.
QList<ServiceChoice> ServiceSetDialog::readServices(fb::Database &main)
{
    fb::Query q(&main);
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" S_USLUGS.*, "), QStringLiteral(" S_USLUG.USLUG_NAME "),
                         QStringLiteral(" from "), QStringLiteral(" S_USLUGS "),
                         QStringLiteral(" left join S_USLUG on (USLUGS_USLUG_ID=USLUG_NPP) "),
                         QStringLiteral(" order by USLUGS_ID, USLUGS_NPP ")});
    q.open();
    QList<ServiceChoice> out;
    for (int r = 0; r < q.rowCount(); ++r) {
        q.setRecNo(r);
        out << ServiceChoice{q.field(QStringLiteral("USLUGS_NAME")).toString(),
                             int(q.field(QStringLiteral("USLUGS_ID_GCJS")).toInt()),
                             int(q.field(QStringLiteral("USLUGS_USLUG_ID")).toInt())};
    }
    q.transaction()->commit();
    return out;
}

ServiceSetDialog::ServiceSetDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborFieldShah"), QStringLiteral("Выбор полей"), parent)
{
    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("sPageControl1"));
    auto *w = new QWidget(pages);
    auto *l = new QVBoxLayout(w);
    // The limit here and the number in limitWarning must be changed together. The text serves
    // ticks by hand, loaded sets and markCharged alike.
    serviceList = new TickList(QStringLiteral("CheckListBoxRus"), 20, w);
    serviceList->limitWarning = QStringLiteral("Нельзя выбрать больше 20-ти услуг!");
    l->addWidget(serviceList, 1);
    auto *buttons = new QHBoxLayout;
    saveSetButton = plainButton(w, "sButton1", QStringLiteral("Сохранить выборку"));
    loadSetButton = plainButton(w, "sButton2", QStringLiteral("Загрузить выборку"));
    markChargedButton = plainButton(w, "sButton3", QStringLiteral("Отметить расчитываемые услуги"));
    buttons->addWidget(saveSetButton);
    buttons->addWidget(loadSetButton);
    buttons->addWidget(markChargedButton);
    buttons->addStretch();
    l->addLayout(buttons);
    pages->addTab(w, QStringLiteral("Поля л.с."));
    body->insertWidget(0, pages, 1);
    connect(saveSetButton, &QPushButton::clicked, this, [this] { saveSet(); });
    connect(loadSetButton, &QPushButton::clicked, this, [this] { loadSet(); });
    connect(markChargedButton, &QPushButton::clicked, this, [this] { markCharged(); });

    titleEdit = new QLineEdit(this);
    titleEdit->setObjectName(QStringLiteral("Title"));
    form->addRow(QStringLiteral("Заголовок отчета"), titleEdit);
    addSelection("sButton4");
    addButtons("sButton5", "sButton6");
    resize(560, 620);
}

// Goes by row and not by name, so two services with the same name stay distinct. The list is empty
// until prepareShow has read the services.
QList<ServiceChoice> ServiceSetDialog::tickedServices() const
{
    QList<ServiceChoice> out;
    for (int r : serviceList->tickedRows())
        if (r < services.size())
            out << services.at(r);
    return out;
}

QString ServiceSetDialog::title() const { return titleEdit->text(); }

bool ServiceSetDialog::prepareShow()
{
    fieldsets::folder();
    // `services` and the list's items are replaced together from one read, which keeps row n the
    // same service in both. Setting the items clears the ticks, so the dialog starts with none.
    services = readServices(app().IBDatabase1);
    QStringList names;
    for (const ServiceChoice &s : std::as_const(services))
        names << s.name;
    serviceList->setItems(names);
    return true;
}

// Only the names are saved, not the codes: a renamed service is no longer found on loading, and
// services sharing a name are all ticked as far as the limit allows.
bool ServiceSetDialog::saveSet() { return saveCaptions(this, serviceList->tickedCaptions()); }

bool ServiceSetDialog::loadSet()
{
    const auto lines = loadCaptions(this);
    if (!lines)
        return false;
    serviceList->tickCaptions(*lines);
    return true;
}

// The present ticks are touched only after the query has succeeded; if the ledger is not ready or
// the read fails, they stay as they were.
void ServiceSetDialog::markCharged()
{
    // Without a period window the range is 0 to 0, which no month of a year from 1 on can reach.
    // The query then finds nothing and the list ends with no ticks.
    auto *periods = windows::instanceAs<ChessPeriodDialog>(QStringLiteral("AViborPeriodShah"));
    const ChargeVariant variant = periods ? periods->variant() : ChargeVariant::Full;
    const int from = periods ? periods->fromIndex() : 0;
    const int to = periods ? periods->toIndex() : 0;
    // The services charged are read from the ledger: the accounts waiting
    // for their rebuild go first.
    if (!ledgerReady(this))
        return;
    QList<int> codes;
    try {
        codes = chargedServiceCodes(app().IBDatabaseNach, from, to, variant);
    } catch (const std::exception &e) {
        msg::error(QStringLiteral("Начисленные услуги не прочитаны: %1").arg(failurewords::text(e)));
        return;
    }
    bool stopped = false;
    const QList<int> rows = rowsForCodes(codes, services, serviceList->limit(), &stopped);
    // Old ticks must go first: they would count towards the limit, and setTicked would have new
    // ones undone. With an empty list and at most limit() rows, no tick below can exceed it.
    serviceList->untickAll();
    for (int r : rows)
        serviceList->setTicked(r, true);
    // As the rows were cut to the limit beforehand, itemTicked has nothing to undo and shows no
    // warning, so it is given here.
    if (stopped)
        msg::warning(serviceList->limitWarning);
}

// ------------------------------------------------------------ chessboard periods

ChessPeriodDialog::ChessPeriodDialog(QWidget *parent)
    : ReportDialog(QStringLiteral("AViborPeriodShah"), QStringLiteral("Выбор периода"), parent)
{
    addPeriods(Periods::Range, PeriodPreselect::Current, QStringLiteral("C:"), QStringLiteral("По:"));
    auto *group = new QGroupBox(this);
    auto *l = new QVBoxLayout(group);
    // Qt makes radio buttons with the same parent exclusive, so putting all four in `group` is
    // what keeps just one checked.
    const auto radio = [&](const char *name, const QString &text) {
        auto *r = new QRadioButton(text, group);
        r->setObjectName(QLatin1String(name));
        l->addWidget(r);
        return r;
    };
    fullButton = radio("sFull", QStringLiteral("Полные начисления"));
    sharesButton = radio("sDoli", QStringLiteral("Долевые начисления"));
    certificatesButton = radio("sPerSpravki", QStringLiteral("Начисления перерасчета по справкам"));
    ratesButton = radio("sPerStavki", QStringLiteral("Начисления перерасчета по ставкам"));
    fullButton->setChecked(true);
    form->addRow(group);
    addButtons();
    setFieldKeys(true);
}

// Full is the fallback and not tested for, so it is also the answer if no button is checked. A
// further kind needs its own test here and a case in chargedServiceCodes.
ChargeVariant ChessPeriodDialog::variant() const
{
    if (sharesButton->isChecked())
        return ChargeVariant::Shares;
    if (certificatesButton->isChecked())
        return ChargeVariant::Certificates;
    if (ratesButton->isChecked())
        return ChargeVariant::Rates;
    return ChargeVariant::Full;
}

// The names must equal those the constructors pass to ReportDialog. markCharged also looks up
// "AViborPeriodShah" by name, and a mismatch would quietly leave it with the empty range.
void registerFieldSetDialogs()
{
    windows::registerWindow(QStringLiteral("AViborField"), [](QWidget *p) { return new FieldSetDialog(p); });
    windows::registerWindow(QStringLiteral("AViborFieldShah"), [](QWidget *p) { return new ServiceSetDialog(p); });
    windows::registerWindow(QStringLiteral("AViborPeriodShah"), [](QWidget *p) { return new ChessPeriodDialog(p); });
}

} // namespace selections
