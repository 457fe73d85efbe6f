/*
 * Describes the lists and commands that the account editor offers as buttons, turns a description
 * plus an account number into SQL text, and shows the chosen list inside a page. The builders in
 * the unnamed namespace produce descriptions, which three accessors build once and then hand out
 * by reference. A DockingPage makes a button for each description; a press either announces an
 * action and opens a window, or passes the description with the current account and house to its
 * DockingHost. The host finds the list widget by window name, sets its key spin boxes, writes the
 * query texts into dynamic properties and then brings it to the front. That order matters, because
 * a list is expected to read its rows when it is shown. The window registry decides which buttons
 * are enabled, and its notifier refreshes them.
 */
#include "accounts/editorpages.h"

#include "refbooks/booklist.h"
#include "shell/appcontext.h"
#include "shell/servicenames.h"
#include "shell/windowregistry.h"

#include <QAbstractSpinBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace accounts {

namespace {

// " select ", the columns a line each (commas between), " from ", the table,
// the joins, " where ".
QStringList sel(const QStringList &cols, const QString &from, const QStringList &joins)
{
    // With columns A and B, table T and one join J the result is seven lines: " select ", " A, ",
    // " B ", " from ", " T ", " left join J ", " where ". The last line is " where " whatever is
    // passed in, and buildDockingQuery relies on that when it splits the text. The spaces around
    // each piece keep words apart if the lines are joined without a separator.
    QStringList out{QStringLiteral(" select ")};
    for (int i = 0; i < cols.size(); ++i)
        out << QLatin1Char(' ') + cols[i] + (i + 1 < cols.size() ? QStringLiteral(", ") : QStringLiteral(" "));
    // The joins come out in the order given, so one that refers to a column of another joined
    // table has to stand after that table. They are left joins, which keep a row of the main table
    // even when the joined table has no match; the joined columns are then null.
    out << QStringLiteral(" from ") << QLatin1Char(' ') + from + QLatin1Char(' ');
    for (const QString &j : joins)
        out << QStringLiteral(" left join ") + j + QLatin1Char(' ');
    out << QStringLiteral(" where ");
    return out;
}

// Takes one column or several separated by commas and yields a single line, because a description
// keeps its order as one string. Callers wanting no order pass an empty QString instead of calling
// this, since an empty argument would still give " order by ".
QString ord(const QString &cols) { return QStringLiteral(" order by ") + cols + QLatin1Char(' '); }

// The empty value is a marker: conditionLine puts the account number in its place, so the
// descriptions can be built once and used for any account.
DockCondition acc(const QString &col) { return {col, QStringLiteral("="), QString()}; }
// The value is fixed here, so this condition stays the same for each account. It is listed after
// the account condition wherever it is used, because BaseSqlFilter takes the first condition as
// the filter.
DockCondition notArchived(const QString &col) { return {col, QStringLiteral("<>"), QStringLiteral("1")}; }

// Fills the fields that an ordinary list needs and leaves the rest at their defaults; callers set
// houseKeyControl, fixedKeys, sharesOnly, adminOnly or action on the returned value. The caption
// is read as UTF-8 because it holds Cyrillic text, while the button and window names are plain
// Latin-1 and have to match object names and registry names exactly.
DockingDescription dock(const char *button, const char *caption, const char *window, const QString &key,
                        const QStringList &select, const QList<DockCondition> &conds, const QString &order,
                        DockTexts texts = DockTexts::None)
{
    DockingDescription d;
    d.button = QString::fromLatin1(button);
    d.caption = QString::fromUtf8(caption);
    d.window = QString::fromLatin1(window);
    d.keyControl = key;
    d.select = select;
    d.conditions = conds;
    d.order = order;
    d.texts = texts;
    return d;
}

// The money lists of the history page: the table's own columns with the
// account number, the service and the centre's code of the service.
DockingDescription money(const char *button, const char *caption, const char *table, DockTexts texts)
{
    const QString t = QString::fromLatin1(table);
    // Cuts the two characters "T_", since the columns carry the table's name without them.
    // "T_SALDO_IN" becomes "SALDO_IN", which gives SALDO_IN_NOMLS_ID, SALDO_IN_USLUG_ID and
    // SALDO_IN_USLUGS_ID, and the window is "A_T_SALDO_IN". A table that doesn't follow this
    // naming can't be described through this function. The account column's name also serves as
    // the name of the list's key spin box.
    const QString stem = t.mid(2);
    const QString account = stem + QStringLiteral("_NOMLS_ID");
    const QString service = stem + QStringLiteral("_USLUG_ID");
    const QString code = stem + QStringLiteral("_USLUGS_ID");
    // The temporary QByteArray lives until the end of this full expression, so the pointer stays
    // valid while dock copies it into a QString. Keeping the pointer in a variable for a later
    // statement would leave it dangling.
    return dock(button, caption, QByteArray("A_" + t.toLatin1()).constData(), account,
                sel({t + QStringLiteral(".*"), QStringLiteral("LS_NOMLS as NOMLS_NAME"), QStringLiteral("USLUG_NAME"),
                     servicenames::shownColumn()},
                    t,
                    {QStringLiteral("T_LS on (%1=LS_NPP)").arg(account),
                     QStringLiteral("S_USLUG on (%1=USLUG_NPP)").arg(service),
                     QStringLiteral("S_USLUGS on (%1=USLUGS_ID)").arg(code)}),
                {acc(account)}, ord(service), texts);
}

// The columns of the shares list. The third one builds a fraction as text in the database: 1 and 3
// come back as "1/3". This is a namespace-level object, set up during static initialisation, so
// makeInput must not be run from another static initialiser that could come earlier.
const QStringList kDoliCols{QStringLiteral("T_DOLI.*"), QStringLiteral("DOLI_NPP"),
                            QStringLiteral("t_doli.doli_chisl||'/'||t_doli.doli_znam as DOLI_CHISLZNAM"),
                            QStringLiteral("GILEC_NPP"), QStringLiteral("GILEC_NAMEF"), QStringLiteral("GILEC_NAMEI"),
                            QStringLiteral("GILEC_NAMEO"), QStringLiteral("GILEC_DATAROG"),
                            QStringLiteral("GILEC_TIPPROG_ID"), QStringLiteral("FORMASOBSTV_NAME"),
                            QStringLiteral("PRVTORJIL_NAME"), QStringLiteral("PRIVAT_NAME")};

// The order of this list is the order of the buttons on the page, because DockingPage adds them
// one after another. The numbers in the button names play no part in it.
QList<DockingDescription> makeInput()
{
    QList<DockingDescription> out;
    out << dock("sBitBtn1", "Жильцы", "A_T_GILEC", QStringLiteral("GILEC_NOMLS_ID"),
                sel({QStringLiteral("T_GILEC.GILEC_NPP"), QStringLiteral("T_GILEC.GILEC_NOMLS_ID"),
                     QStringLiteral("T_GILEC.GILEC_NAMEF"), QStringLiteral("T_GILEC.GILEC_NAMEI"),
                     QStringLiteral("T_GILEC.GILEC_NAMEO"), QStringLiteral("GILEC_TIPPROG_ID"),
                     QStringLiteral("GILEC_RASHCET"), QStringLiteral("RODSTVO_NAME"),
                     QStringLiteral("S_DANET1.DANET_NAME as DANET_SOBSTVENNIK")},
                    QStringLiteral("T_GILEC"),
                    {QStringLiteral("S_RODSTVO on (GILEC_RODSTVO_ID=RODSTVO_NPP)"),
                     QStringLiteral("S_DANET S_DANET1 on (GILEC_PRVLAD=S_DANET1.DANET_ID)")}),
                {acc(QStringLiteral("GILEC_NOMLS_ID")), notArchived(QStringLiteral("GILEC_ARHIVE"))}, QString(),
                DockTexts::BaseSqlFilter);
    // Kept in a variable because dock has no parameter for sharesOnly.
    DockingDescription shares = dock(
        "sBitBtn2", "Доли", "A_T_DOLI", QStringLiteral("DOLI_NOMLS_ID"),
        sel(kDoliCols, QStringLiteral("T_DOLI"),
            {QStringLiteral("T_GILEC on (DOLI_GILEC_ID=GILEC_NPP)"),
             QStringLiteral("S_FORMASOBSTV on (DOLI_FORMASOBSTV_ID=FORMASOBSTV_NPP)"),
             QStringLiteral("S_PRVTORJIL on (DOLI_PRVTORJIL_ID=PRVTORJIL_NPP)"),
             QStringLiteral("S_PRIVAT on (DOLI_PRIVAT_ID=PRIVAT_NPP)")}),
        {acc(QStringLiteral("DOLI_NOMLS_ID"))}, QString());
    // Ties the button to DockingPage::setShareMode: it is enabled while share mode is on and the
    // window is registered, and disabled otherwise.
    shares.sharesOnly = true;
    out << shares;
    // S_DANET is joined twice under two aliases, because two different columns of the row each
    // need their own looked-up name. T_DOLI is reached through GILEC_DOLI_ID, so its join has to
    // stay after that of T_GILEC.
    out << dock("sBitBtn4", "Льготы", "A_T_LGOTUN", QStringLiteral("LGOTU_NOMLS_ID"),
                sel({QStringLiteral("T_LGOTU.*"), QStringLiteral("GILEC_NPP"), QStringLiteral("GILEC_NAMEF"),
                     QStringLiteral("GILEC_NAMEI"), QStringLiteral("GILEC_NAMEO"), QStringLiteral("GILEC_DATAROG"),
                     QStringLiteral("GILEC_TIPPROG_ID"), QStringLiteral("LG_NAZVLG"),
                     QStringLiteral("S_DANET1.DANET_NAME as DANET_ESTRASHCET"), QStringLiteral("DOLI_NPP"),
                     QStringLiteral("t_doli.doli_chisl||'/'||t_doli.doli_znam as DOLI_CHISLZNAM"),
                     QStringLiteral("S_DANET2.DANET_NAME as DANET_SOBSTVENNIK")},
                    QStringLiteral("T_LGOTU"),
                    {QStringLiteral("S_LG on (LGOTU_LG_ID=LG_NPP)"), QStringLiteral("T_GILEC on (LGOTU_GILEC_ID=GILEC_NPP)"),
                     QStringLiteral("S_DANET S_DANET1 on (LGOTU_ESTRASHCET=S_DANET1.DANET_ID)"),
                     QStringLiteral("T_DOLI on (GILEC_DOLI_ID=DOLI_NPP)"),
                     QStringLiteral("S_DANET S_DANET2 on (GILEC_PRVLAD=S_DANET2.DANET_ID)")}),
                {acc(QStringLiteral("LGOTU_NOMLS_ID")), notArchived(QStringLiteral("LGOTU_ARHIVE"))}, QString(),
                DockTexts::BaseSqlFilter);
    // The meters list builds its own query from its two key controls: the
    // account's own meters and the house meters of the account's house.
    DockingDescription meters = dock("sBitBtn5", "Счетчики", "A_T_SHETCHIKDOM", QStringLiteral("SHETCHIK_NOMLS_ID"),
                                     {}, {}, QString());
    // Makes dockList set a second spin box, this one to the house number. With no select and no
    // conditions, buildDockingQuery returns no lines for this list, and the two key controls are
    // what tells it which rows to show.
    meters.houseKeyControl = QStringLiteral("SHETCHIK_ADRES_ID");
    out << meters;
    out << dock("sBitBtn6", "Правила расчета услуг по л/с", "A_T_LS_USLUG", QStringLiteral("LS_USLUG_NOMLS_ID"),
                sel({QStringLiteral("T_LS_USLUG.*"), QStringLiteral("USLUG_NAME"), QStringLiteral("VIDNACH_NAME")},
                    QStringLiteral("T_LS_USLUG"),
                    {QStringLiteral("S_USLUG on (LS_USLUG_USLUG_ID=USLUG_NPP)"),
                     QStringLiteral("S_VIDNACH on (LS_USLUG_VIDNACH_ID=VIDNACH_NPP)")}),
                {acc(QStringLiteral("LS_USLUG_NOMLS_ID"))}, ord(QStringLiteral("LS_USLUG_USLUG_ID")),
                DockTexts::ListSqlBaseOrder);
    // Five columns of T_SPRAVKI point into S_DANET, so it is joined five times, as S_DANET1 to
    // S_DANET5, each with its own result name. A further such column needs a new alias in both the
    // column list and the joins; reusing one would tie two conditions to the same joined row.
    out << dock("sBitBtn7", "Справки на перерасчет", "A_T_SPRAVKI", QStringLiteral("SPRAVKI_NOMLS_ID"),
                sel({QStringLiteral("T_SPRAVKI.*"), QStringLiteral("GILEC_NPP"), QStringLiteral("GILEC_NAMEF"),
                     QStringLiteral("GILEC_NAMEI"), QStringLiteral("GILEC_NAMEO"), QStringLiteral("GILEC_DATAROG"),
                     QStringLiteral("GILEC_TIPPROG_ID"), QStringLiteral("S_LUDIPERTIP.LUDIPERTIP_NAME"),
                     QStringLiteral("S_DANET1.DANET_NAME as DANET_GOST"),
                     QStringLiteral("S_SPRAVKI_TYPE.SPRAVKI_TYPE_NAME"),
                     QStringLiteral("S_DANET2.DANET_NAME as DANET_SPRAVKI_GILEC"),
                     QStringLiteral("S_DANET3.DANET_NAME as DANET_SPRAVKI_LGOT"),
                     QStringLiteral("S_DANET4.DANET_NAME as DANET_SPRAVKI_LSHAR"),
                     QStringLiteral("S_DANET5.DANET_NAME as DANET_SPRAVKI_USLUG")},
                    QStringLiteral("T_SPRAVKI"),
                    {QStringLiteral("T_GILEC on (SPRAVKI_GILECKOMU_ID=GILEC_NPP)"),
                     QStringLiteral("S_LUDIPERTIP on (SPRAVKI_LUDIPERTIP_ID=LUDIPERTIP_NPP)"),
                     QStringLiteral("S_DANET S_DANET1 on (S_DANET1.DANET_ID=SPRAVKI_GOST)"),
                     QStringLiteral("S_SPRAVKI_TYPE on (SPRAVKI_TYPE=SPRAVKI_TYPE_ID)"),
                     QStringLiteral("S_DANET S_DANET2 on (S_DANET2.DANET_ID=SPRAVKI_GILEC)"),
                     QStringLiteral("S_DANET S_DANET3 on (S_DANET3.DANET_ID=SPRAVKI_LGOT)"),
                     QStringLiteral("S_DANET S_DANET4 on (S_DANET4.DANET_ID=SPRAVKI_LSHAR)"),
                     QStringLiteral("S_DANET S_DANET5 on (S_DANET5.DANET_ID=SPRAVKI_USLUG)")}),
                {acc(QStringLiteral("SPRAVKI_NOMLS_ID"))}, ord(QStringLiteral("SPRAVKI_DATREG")));
    out << dock("sBitBtn18", "Ручной перерасчет по одной услуге", "A_T_NACHPERRUK", QStringLiteral("NACHPERRUK_NOMLS_ID"),
                sel({QStringLiteral("T_NACHPERRUK.*"), QStringLiteral("USLUGS_NAME")}, QStringLiteral("T_NACHPERRUK"),
                    {QStringLiteral("S_USLUGS on (NACHPERRUK_USLUGS_ID=USLUGS_ID)")}),
                {acc(QStringLiteral("NACHPERRUK_NOMLS_ID"))}, ord(QStringLiteral("NACHPERRUK_NPP")));
    // T_LS is joined three times, since a row refers to accounts through three columns:
    // STAVKIDOM_NOMLSN_ID, STAVKIDOM_NOMLSK_ID and STAVKIDOM_NOMLS. The results are told apart by
    // the names LS_NOMLSN, LS_NOMLSK and LS_NOMLS.
    DockingDescription rates = dock(
        "sBitBtn27", "Ставки только для данного л.с.", "A_T_STAVKIDOMNEW", QStringLiteral("STAVKIDOM_NOMLS"),
        sel({QStringLiteral("T_STAVKIDOM.*"), QStringLiteral("S_USLUG.USLUG_NAME"),
             QStringLiteral("T_LS1.LS_NOMLS as LS_NOMLSN"), QStringLiteral("T_LS2.LS_NOMLS as LS_NOMLSK"),
             QStringLiteral("T_LS3.LS_NOMLS as LS_NOMLS")},
            QStringLiteral("T_STAVKIDOM"),
            {QStringLiteral("S_USLUG on (STAVKIDOM_USLUG_ID=USLUG_NPP)"),
             QStringLiteral("T_LS T_LS1 on (STAVKIDOM_NOMLSN_ID=T_LS1.LS_NPP)"),
             QStringLiteral("T_LS T_LS2 on (STAVKIDOM_NOMLSK_ID=T_LS2.LS_NPP)"),
             QStringLiteral("T_LS T_LS3 on (STAVKIDOM_NOMLS=T_LS3.LS_NPP)")}),
        {acc(QStringLiteral("STAVKIDOM_NOMLS"))}, ord(QStringLiteral("USLUG_NAME")), DockTexts::ListSqlSelectWhereOrder);
    // The house reaches the list through this control alone; the query built from the description
    // filters by account and doesn't mention the house.
    rates.houseKeyControl = QStringLiteral("STAVKIDOM_ADRES_ID");
    out << rates;
    out << dock("sBitBtn3", "Комнаты", "A_T_NUMLS_KOMNAT", QStringLiteral("NUMLS_KOMNAT_NOMLS_ID"),
                sel({QStringLiteral("T_NUMLS_KOMNAT.*"), QStringLiteral("TIPKOMNAT_NAME")}, QStringLiteral("T_NUMLS_KOMNAT"),
                    {QStringLiteral("S_TIPKOMNAT on (NUMLS_KOMNAT_TIPKOMNAT_ID=TIPKOMNAT_NPP)")}),
                {acc(QStringLiteral("NUMLS_KOMNAT_NOMLS_ID"))}, QString());
    // A list of its own, so that the main menu's keeps every account's entries.
    out << dock("sBitBtn28", "Ручной перерасчет по нескольким услугам пропорционально начислениям", "A_T_PER_LS_LS",
                QStringLiteral("PER_LS_NOMLS_ID"),
                sel({QStringLiteral("T_PER_LS.*"), QStringLiteral("T_LS.LS_NOMLS as NOMLS_NAME")}, QStringLiteral("T_PER_LS"),
                    {QStringLiteral("T_LS on (PER_LS_NOMLS_ID=T_LS.LS_NPP)")}),
                {acc(QStringLiteral("PER_LS_NOMLS_ID"))}, ord(QStringLiteral("PER_LS_NPP")));
    out << dock("sBitBtn32", "Правила распределения начислений по л.с. и долям", "A_T_NACHPERDOLA",
                QStringLiteral("NACHPERDOLA_NOMLS_ID"),
                sel({QStringLiteral("T_NACHPERDOLA.*"), QStringLiteral("USLUGS_NAME")}, QStringLiteral("T_NACHPERDOLA"),
                    {QStringLiteral("S_USLUGS on (NACHPERDOLA_USLUGS_ID=USLUGS_ID)")}),
                {acc(QStringLiteral("NACHPERDOLA_NOMLS_ID"))}, ord(QStringLiteral("NACHPERDOLA_NPP")),
                DockTexts::ListSqlSelectWhereOrder);
    // The select is written out by hand but keeps the shape that sel gives, with " where " as the
    // last line, so that the condition can follow it directly.
    DockingDescription transfer = dock(
        "sBitBtn29", "Переброска сумм с нерасчитываемых услуг на расчитываемые по одной группе услуг", "A_T_PERERBRSALDO",
        QStringLiteral("PERERBRSALDO_NUMLS_ID"),
        {QStringLiteral(" select "), QStringLiteral(" T_PERERBRSALDO.* "), QStringLiteral(" from "),
         QStringLiteral(" T_PERERBRSALDO "), QStringLiteral(" where ")},
        {acc(QStringLiteral("PERERBRSALDO_NUMLS_ID"))}, QString());
    // The balance procedures are a command of their own, registered by the
    // part that keeps them; it reads the account from the editor.
    transfer.window = QStringLiteral("ReallocateBalanceOfAccount");
    // An action other than Dock makes DockingPage::press emit actionRequested and open the window
    // by name, instead of placing it in the host.
    transfer.action = DockAction::BalanceTransfer;
    out << transfer;
    // Filled field by field rather than through dock, as a command has no key control, select or
    // conditions. Its window name still has to be registered, or the button stays disabled.
    DockingDescription overpayment;
    overpayment.button = QStringLiteral("sBitBtn33");
    overpayment.caption = QStringLiteral("Перебросить отрицательное сальдо (переплата) в перерасчет");
    overpayment.window = QStringLiteral("MoveOverpaymentOfAccount");
    overpayment.action = DockAction::Overpayment;
    out << overpayment;
    out << dock("sBitBtn34", "Ввод начисления пеней", "A_T_PENI_NACH_LS", QStringLiteral("PENI_NACH_NOMLS_ID"),
                sel({QStringLiteral("T_PENI_NACH.*"), QStringLiteral("T_LS.LS_NOMLS as NOMLS_NAME"),
                     QStringLiteral("T_LS.LS_ADRES_ID"), QStringLiteral("DOLI_NPP"), QStringLiteral("DOLI_NOMER")},
                    QStringLiteral("T_PENI_NACH"),
                    {QStringLiteral("T_LS on (PENI_NACH_NOMLS_ID=LS_NPP)"),
                     QStringLiteral("T_DOLI on (PENI_NACH_DOLI_ID=DOLI_NPP)")}),
                {acc(QStringLiteral("PENI_NACH_NOMLS_ID"))}, ord(QStringLiteral("PENI_NACH_NOMLS_ID")));
    out << dock("sBitBtn35", "Ввод сальдо по одной услуге", "A_T_SALDOPERRUK", QStringLiteral("SALDOPERRUK_NOMLS_ID"),
                sel({QStringLiteral("T_SALDOPERRUK.*"), QStringLiteral("USLUGS_NAME")}, QStringLiteral("T_SALDOPERRUK"),
                    {QStringLiteral("S_USLUGS on (SALDOPERRUK_USLUGS_ID=USLUGS_ID)")}),
                {acc(QStringLiteral("SALDOPERRUK_NOMLS_ID"))}, ord(QStringLiteral("SALDOPERRUK_NPP")),
                DockTexts::ListSqlSelectWhereOrder);
    // The order uses columns of the joined T_PAY_REESTR, so that join can't be dropped without
    // changing the order too.
    out << dock("sBitBtn36", "Ввод оплат по л.с.", "A_T_OPLATLS_LS", QStringLiteral("OPLATLS_NOMLS_ID"),
                sel({QStringLiteral("T_OPLATLS.*"), QStringLiteral("T_PAY_REESTR.*"),
                     QStringLiteral("T_LS.LS_NOMLS as NOMLS_NAME")},
                    QStringLiteral("T_OPLATLS"),
                    {QStringLiteral("T_LS on (OPLATLS_NOMLS_ID=T_LS.LS_NPP)"),
                     QStringLiteral("T_PAY_REESTR on (OPLATLS_PAY_REESTR_ID=T_PAY_REESTR.PAY_REESTR_NPP)")}),
                {acc(QStringLiteral("OPLATLS_NOMLS_ID"))}, ord(QStringLiteral("PAY_REESTR_DATE,PAY_REESTR_SUMMA")));
    DockingDescription fromPrevious;
    fromPrevious.button = QStringLiteral("sBitBtn30");
    fromPrevious.caption = QStringLiteral("Перебросить сальдо из предыдущего месяца");
    fromPrevious.window = QStringLiteral("TransferSaldoFromPrevious");
    fromPrevious.action = DockAction::SaldoFromPrevious;
    // DockingPage creates this button hidden and shows it once updateButtons runs with
    // AdminSetupMode set. It still needs its window registered to become enabled.
    fromPrevious.adminOnly = true;
    out << fromPrevious;
    return out;
}

QList<DockingDescription> makeCertificatePages();

// Builds the history page in button order. Three shapes recur: money for the tables with an
// account, a service and a service code, recalc for the recalculation tables, and plain dock calls
// for queries that fit neither.
QList<DockingDescription> makeHistory()
{
    // Describes a recalculation list over T_ plus the stem. With byRates it joins T_STAVKIPER,
    // shows STAVKIPER_DATREG and takes rows of type 2; without it, it joins T_SPRAVKI, shows
    // SPRAVKI_DATREG and takes rows of type 1. The benefits flag adds the LG_NAZVLG column
    // together with its S_LG join, and the two have to go together, since the column comes from
    // that table.
    auto recalc = [](const char *button, const char *caption, const char *window, const QString &stem, bool byRates,
                     bool benefits, DockTexts texts) {
        const QString t = QStringLiteral("T_") + stem;
        QStringList cols{t + QStringLiteral(".*"), QStringLiteral("ZACHTONACH_NAME"), QStringLiteral("LS_NOMLS"),
                         QStringLiteral("USLUG_NAME"), QStringLiteral("USLUGS_NAME"),
                         byRates ? QStringLiteral("STAVKIPER_DATREG") : QStringLiteral("SPRAVKI_DATREG")};
        if (benefits)
            cols << QStringLiteral("LG_NAZVLG");
        cols << QStringLiteral("S_DANET1.DANET_NAME as DANET_GOST");
        // Each arg call replaces every %1 in its text, so the stem supplies the column prefix:
        // with NACHFULLPER the second join reads T_LS on (NACHFULLPER_NOMLS_ID=LS_NPP).
        QStringList joins{QStringLiteral("S_ZACHTONACH on (%1_ZACHTONACH_ID=ZACHTONACH_NPP)").arg(stem),
                          QStringLiteral("T_LS on (%1_NOMLS_ID=LS_NPP)").arg(stem),
                          QStringLiteral("S_USLUG on (%1_USLUG_ID=USLUG_NPP)").arg(stem),
                          QStringLiteral("S_USLUGS on (%1_USLUGS_ID=USLUGS_ID)").arg(stem),
                          byRates ? QStringLiteral("T_STAVKIPER on (%1_STAVKIPER_ID=STAVKIPER_NPP)").arg(stem)
                                  : QStringLiteral("T_SPRAVKI on (%1_SPRAVKI_ID=SPRAVKI_NPP)").arg(stem)};
        if (benefits)
            joins << QStringLiteral("S_LG on (%1_LG_ID=LG_NPP)").arg(stem);
        joins << QStringLiteral("S_DANET S_DANET1 on (S_DANET1.DANET_ID=%1_GOST)").arg(stem);
        // Two lists can share one table, and this condition splits its rows between them. For the
        // stem NACHFULLPER by rates, where it comes first, it is written as "
        // (NACHFULLPER_TIPPER_ID= '2') ".
        const DockCondition type{stem + QStringLiteral("_TIPPER_ID"), QStringLiteral("="),
                                 byRates ? QStringLiteral("2") : QStringLiteral("1")};
        const DockCondition account = acc(stem + QStringLiteral("_NOMLS_ID"));
        DockingDescription d = dock(button, caption, window, stem + QStringLiteral("_NOMLS_ID"), sel(cols, t, joins),
                                    byRates ? QList<DockCondition>{type, account} : QList<DockCondition>{account, type},
                                    ord(QStringLiteral("%1_MONTH_A,%1_YEAR_A,%1_USLUG_ID").arg(stem)), texts);
        // For the certificate lists dockList also sets these two spin boxes to -1, after the
        // account key. QSpinBox limits a value to its range, so the controls must have a minimum
        // of -1 or lower for the number to arrive unchanged.
        if (!byRates)
            d.fixedKeys = {{stem + QStringLiteral("_SPRAVKI_ID"), -1}, {stem + QStringLiteral("_STAVKIPER_ID"), -1}};
        return d;
    };
    QList<DockingDescription> out;
    out << money("sBitBtn25", "Начисление: входящее сальдо", "T_SALDO_IN", DockTexts::ListSqlBaseOrder);
    // The person's columns come through the share: T_DOLI is joined by NACHFULL_DOLI_ID and
    // T_GILEC then by DOLI_GILEC_ID. Swapping these two joins would use a DOLI column before its
    // table is there.
    out << dock("sBitBtn14", "Начисление: начисление", "A_T_NACHFULL", QStringLiteral("NACHFULL_NOMLS_ID"),
                sel({QStringLiteral("T_NACHFULL.*"), QStringLiteral("ZACHTONACH_NAME"), QStringLiteral("LS_NOMLS"),
                     QStringLiteral("USLUG_NAME"), QStringLiteral("USLUGS_NAME"), QStringLiteral("VIDNACH_NAME"),
                     QStringLiteral("T_DOLI.*"), QStringLiteral("GILEC_NPP"), QStringLiteral("GILEC_NAMEF"),
                     QStringLiteral("GILEC_NAMEI"), QStringLiteral("GILEC_NAMEO"), QStringLiteral("GILEC_DATAROG"),
                     QStringLiteral("GILEC_TIPPROG_ID")},
                    QStringLiteral("T_NACHFULL"),
                    {QStringLiteral("S_ZACHTONACH on (NACHFULL_ZACHTONACH_ID=ZACHTONACH_NPP)"),
                     QStringLiteral("T_LS on (NACHFULL_NOMLS_ID=LS_NPP)"),
                     QStringLiteral("S_USLUG on (NACHFULL_USLUG_ID=USLUG_NPP)"),
                     QStringLiteral("S_USLUGS on (NACHFULL_USLUGS_ID=USLUGS_ID)"),
                     QStringLiteral("T_DOLI on (NACHFULL_DOLI_ID=DOLI_NPP)"),
                     QStringLiteral("T_GILEC on (DOLI_GILEC_ID=GILEC_NPP)"),
                     QStringLiteral("S_VIDNACH on (NACHFULL_VIDNACH_ID=VIDNACH_NPP)")}),
                {acc(QStringLiteral("NACHFULL_NOMLS_ID"))}, ord(QStringLiteral("USLUG_NAME")),
                DockTexts::ListSqlBaseOrder);
    out << recalc("sBitBtn13", "Начисление: перерасчет нач. по справкам", "A_T_NACHFULLPER", QStringLiteral("NACHFULLPER"),
                  false, false, DockTexts::ListSqlBaseOrder);
    // Reads the same table as the list before it, but under a window name of its own, so the two
    // are separate widgets with separate query properties.
    out << recalc("sBitBtn22", "Начисление: перерасчет нач. по ставкам", "A_T_NACHFULLPERSPR",
                  QStringLiteral("NACHFULLPER"), true, false, DockTexts::ListSqlBaseOrder);
    out << dock("sBitBtn17", "Начисление: оплаты", "A_T_OPLAT", QStringLiteral("OPLAT_NOMLS_ID"),
                sel({QStringLiteral("T_OPLAT.*"), QStringLiteral("S_USLUG.USLUG_NAME"), QStringLiteral("S_USLUGS.USLUGS_NAME")},
                    QStringLiteral("T_OPLAT"),
                    {QStringLiteral("S_USLUG on (OPLAT_USLUG_ID=S_USLUG.USLUG_NPP)"),
                     QStringLiteral("S_USLUGS on (OPLAT_USLUGS_ID=S_USLUGS.USLUGS_ID)")}),
                {acc(QStringLiteral("OPLAT_NOMLS_ID"))}, ord(QStringLiteral("OPLAT_USLUG_ID")),
                DockTexts::ListSqlBaseOrder);
    out << money("sBitBtn26", "Начисление: исходящее сальдо", "T_SALDO_OUT", DockTexts::ListSqlBaseOrder);
    out << money("sBitBtn20", "Льготы: входящее сальдо", "T_LG_SALDO_IN", DockTexts::ListSqlBaseOrder);
    // T_GILEC appears twice: T_GILEC1 is the person named by the row itself, T_GILEC2 the one the
    // share belongs to, whose name columns get a final D to keep them apart. With ListSqlBaseOnly
    // the order goes into the full query lines but not into ListSqlOrder.
    out << dock("sBitBtn15", "Льготы: Начисление", "A_T_LGPOTERIFULL", QStringLiteral("LGPOTERIFULL_NOMLS_ID"),
                sel({QStringLiteral("T_LGPOTERIFULL.*"), QStringLiteral("ZACHTONACH_NAME"), QStringLiteral("LS_NOMLS"),
                     QStringLiteral("USLUG_NAME"), QStringLiteral("USLUGS_NAME"), QStringLiteral("LG_NAZVLG"),
                     QStringLiteral("T_DOLI.*"), QStringLiteral("T_GILEC2.GILEC_NAMEF as GILEC_NAMEFD"),
                     QStringLiteral("T_GILEC2.GILEC_NAMEI as GILEC_NAMEID"),
                     QStringLiteral("T_GILEC2.GILEC_NAMEO as GILEC_NAMEOD"), QStringLiteral("T_GILEC1.GILEC_NPP"),
                     QStringLiteral("T_GILEC1.GILEC_NAMEF"), QStringLiteral("T_GILEC1.GILEC_NAMEI"),
                     QStringLiteral("T_GILEC1.GILEC_NAMEO"), QStringLiteral("T_GILEC1.GILEC_DATAROG"),
                     QStringLiteral("T_GILEC1.GILEC_TIPPROG_ID")},
                    QStringLiteral("T_LGPOTERIFULL"),
                    {QStringLiteral("S_ZACHTONACH on (LGPOTERIFULL_ZACHTONACH_ID=ZACHTONACH_NPP)"),
                     QStringLiteral("T_LS on (LGPOTERIFULL_NOMLS_ID=LS_NPP)"),
                     QStringLiteral("S_USLUG on (LGPOTERIFULL_USLUG_ID=USLUG_NPP)"),
                     QStringLiteral("S_USLUGS on (LGPOTERIFULL_USLUGS_ID=USLUGS_ID)"),
                     QStringLiteral("S_LG on (LGPOTERIFULL_LG_ID=LG_NPP)"),
                     QStringLiteral("T_DOLI on (LGPOTERIFULL_DOLI_ID=DOLI_NPP)"),
                     QStringLiteral("T_GILEC T_GILEC1 on (LGPOTERIFULL_GILEC_ID=T_GILEC1.GILEC_NPP)"),
                     QStringLiteral("T_GILEC T_GILEC2 on (DOLI_GILEC_ID=T_GILEC2.GILEC_NPP)")}),
                {acc(QStringLiteral("LGPOTERIFULL_NOMLS_ID"))}, ord(QStringLiteral("LG_NAZVLG")),
                DockTexts::ListSqlBaseOnly);
    out << recalc("sBitBtn21", "Льготы: перерасчет по справкам", "A_T_LGPOTERIFULLPER", QStringLiteral("LGPOTERIFULLPER"),
                  false, true, DockTexts::ListSqlBaseOrder);
    out << recalc("sBitBtn23", "Льготы: перерасчет по ставкам", "A_T_LGPOTERIFULLPERST",
                  QStringLiteral("LGPOTERIFULLPER"), true, true, DockTexts::None);
    out << money("sBitBtn16", "Льготы: Оплата", "T_LGOPLAT", DockTexts::None);
    out << money("sBitBtn19", "Льготы: исходящее сальдо", "T_LG_SALDO_OUT", DockTexts::ListSqlBaseOrder);
    out << dock("sBitBtn24", "Оплаты по услугам и реестру", "AOplatsLSReestrUslug", QStringLiteral("OPLAT_NOMLS_ID"),
                sel({QStringLiteral("T_OPLAT.*"), QStringLiteral("T_OPLATLS.*"), QStringLiteral("LS_NOMLS"),
                     QStringLiteral("USLUG_NAME"), QStringLiteral("USLUGS_NAME"),
                     QStringLiteral("T_PAY_REESTR.PAY_REESTR_NPP"), QStringLiteral("T_PAY_REESTR.PAY_REESTR_DATE")},
                    QStringLiteral("T_OPLAT"),
                    {QStringLiteral("T_LS on (OPLAT_NOMLS_ID=LS_NPP)"), QStringLiteral("S_USLUG on (OPLAT_USLUG_ID=USLUG_NPP)"),
                     QStringLiteral("S_USLUGS on (OPLAT_USLUGS_ID=USLUGS_ID)"),
                     QStringLiteral("T_OPLATLS on (OPLAT_OPLATLS_ID=OPLATLS_NPP)"),
                     QStringLiteral("T_PAY_REESTR on (OPLAT_PAY_REESTR_ID=PAY_REESTR_NPP)")}),
                {acc(QStringLiteral("OPLAT_NOMLS_ID"))},
                ord(QStringLiteral("OPLAT_PAY_REESTR_ID,OPLAT_OPLATLS_ID,OPLAT_USLUG_ID")));
    out << dock("sBitBtn31", "Оплаты по реестрам", "AOplatsLSReestr", QStringLiteral("OPLATLS_NOMLS_ID"),
                sel({QStringLiteral("T_OPLATLS.*"), QStringLiteral("PAY_REESTR_NPP"), QStringLiteral("PAY_REESTR_DATE")},
                    QStringLiteral("T_OPLATLS"), {QStringLiteral("T_PAY_REESTR on (OPLATLS_PAY_REESTR_ID=PAY_REESTR_NPP)")}),
                {acc(QStringLiteral("OPLATLS_NOMLS_ID"))}, ord(QStringLiteral("OPLATLS_PAY_REESTR_ID")));
    // With DockTexts::None the five lists from here on receive their query in DockedSql alone; the
    // separate base, order and filter texts stay empty.
    out << money("sBitBtn9", "Субсидии: Входящее сальдо", "T_SUBSID_SALDO_IN", DockTexts::None);
    out << money("sBitBtn10", "Субсидии: Начисление", "T_SUBSID_NACH", DockTexts::None);
    out << money("sBitBtn11", "Субсидии: Перерасчет", "T_SUBSIDPER", DockTexts::None);
    out << money("sBitBtn12", "Субсидии: Оплачено", "T_SUBSID_OPLAT", DockTexts::None);
    out << money("sBitBtn8", "Субсидии: Исходящее сальдо", "T_SUBSID_SALDO_OUT", DockTexts::None);
    return out;
}

// The history page's two certificate-row buttons without their order.
QList<DockingDescription> makeCertificatePages()
{
    // Works on fresh copies from makeInput and makeHistory, so the changes below don't touch the
    // lists the two pages use. The result has three pages in a fixed order: the certificates, then
    // the charge rows, then the benefit rows.
    QList<DockingDescription> out;
    // "Перерасчет": the account's certificates, as the input page's button docks them.
    for (const DockingDescription &d : makeInput())
        if (d.window == QLatin1String("A_T_SPRAVKI")) {
            DockingDescription page = d;
            // These pages have no button of their own, so the name is cleared; the window, key
            // control and conditions stay as the source described them. This first page also keeps
            // its order, unlike the two below.
            page.button.clear();
            page.caption = QStringLiteral("Перерасчет");
            out << page;
        }
    for (const DockingDescription &d : makeHistory()) {
        // The names are compared whole, so A_T_NACHFULLPERSPR and A_T_LGPOTERIFULLPERST, the lists
        // by rates, are left out although they begin the same way.
        if (d.window != QLatin1String("A_T_NACHFULLPER") && d.window != QLatin1String("A_T_LGPOTERIFULLPER"))
            continue;
        DockingDescription page = d;
        page.button.clear();
        page.caption = d.window == QLatin1String("A_T_NACHFULLPER") ? QStringLiteral("Перер. нач. по справкам")
                                                                    : QStringLiteral("Пер. льгот по справкам");
        // With an empty order buildDockingQuery adds no order line, and ListSqlOrder becomes empty
        // as well.
        page.order.clear();
        out << page;
    }
    return out;
}

} // namespace

// Writes one condition with the value in quotes. For account 15 the first condition on
// GILEC_NOMLS_ID gives " (GILEC_NOMLS_ID= '15') " and a second on GILEC_ARHIVE gives " and
// (GILEC_ARHIVE<> '1') ". An empty value stands for the account, so a comparison with an empty
// string can't be expressed this way.
QString conditionLine(const DockCondition &c, int account, bool first)
{
    const QString value = c.value.isEmpty() ? QString::number(account) : c.value;
    // The four strings go into one arg call, which fills all the places in a single pass. With
    // chained calls, a percent sign and digit inside an earlier value could be taken for a place
    // to fill.
    return QStringLiteral(" %1(%2%3 '%4') ")
        .arg(first ? QString() : QStringLiteral("and "), c.column, c.sign, value);
}

// Builds the complete query as lines and, depending on d.texts, the same query cut into the pieces
// a list asks for. It touches no widget, and the result depends on its two arguments alone. A
// select that ends in " where " needs at least one condition, or the text would end there or run
// straight into the order.
DockingQuery buildDockingQuery(const DockingDescription &d, int account)
{
    DockingQuery q;
    QStringList conds;
    for (int i = 0; i < d.conditions.size(); ++i)
        conds << conditionLine(d.conditions[i], account, i == 0);
    // For the rooms list and account 15 this makes eight lines: seven from sel, with two columns
    // and one join, and then " (NUMLS_KOMNAT_NOMLS_ID= '15') ". That list has an empty order, so
    // nothing follows.
    q.lines = d.select + conds;
    if (!d.order.isEmpty())
        q.lines << d.order;
    // The two texts differ in where they stop: before ends with " where " and is open for a
    // filter, while through already includes the conditions.
    const QString before = d.select.join(QLatin1Char('\n'));
    const QString through = (d.select + conds).join(QLatin1Char('\n'));
    switch (d.texts) {
    case DockTexts::None:
        break;
    case DockTexts::ListSqlBaseOrder:
        q.listSqlBase = through;
        q.listSqlOrder = d.order;
        break;
    case DockTexts::ListSqlBaseOnly:
        q.listSqlBase = through;
        break;
    case DockTexts::ListSqlSelectWhereOrder: {
        // The select ends in " where "; the where text carries it.
        QStringList head = d.select;
        // removeLast must not be called on an empty list, and a description may come without a
        // select.
        if (!head.isEmpty())
            head.removeLast();
        q.listSqlSelect = head.join(QLatin1Char('\n'));
        // The conditions carry their own "and", so they are joined with nothing between them, and
        // trimming removes just the outer spaces. For SALDOPERRUK and account 15 the text is "
        // where (SALDOPERRUK_NOMLS_ID= '15') ".
        q.listSqlWhere = QStringLiteral(" where ") + conds.join(QString()).trimmed() + QLatin1Char(' ');
        q.listSqlOrder = d.order;
        break;
    }
    case DockTexts::BaseSqlFilter:
        // The base text ends in " where " and the filter is the first condition alone, which has
        // no "and" in front and can follow it directly. Further conditions, such as the archive
        // one, appear in the full lines but not in baseFilter. A description with this mode must
        // therefore list its account condition first.
        q.baseSql = QStringList{before};
        if (!conds.isEmpty())
            q.baseFilter = QStringList{conds.first()};
        break;
    }
    return q;
}

const QList<DockingDescription> &inputPageDockings()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The descriptions hold no account number, which is why one copy can serve all
    // accounts.
    static const QList<DockingDescription> list = makeInput();
    return list;
}

const QList<DockingDescription> &historyPageDockings()
{
    static const QList<DockingDescription> list = makeHistory();
    return list;
}

const QList<DockingDescription> &certificateRowsPages()
{
    static const QList<DockingDescription> list = makeCertificatePages();
    return list;
}

// The stack starts with an empty widget, so there is something to show before the first list is
// docked and after closeAll. front reports that state as null.
DockingHost::DockingHost(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_empty = new QWidget(this);
    m_stack->addWidget(m_empty);
}

// Shows the described list for the given account and house and returns true. When the window isn't
// registered or no widget can be had, it returns false before changing anything, so whatever was
// in front stays there. Docking the same list again is normal: it is hidden, given new keys and
// texts and shown once more, without a second entry in the stack or in m_docked.
bool DockingHost::dockList(const DockingDescription &d, int account, int house)
{
    if (!windows::isRegistered(d.window))
        return false;
    QWidget *list = windows::instance(d.window);
    if (!list)
        return false;
    // Hidden first, so that its showing below reads its rows afresh.
    if (list->parentWidget() == this)
        list->hide();
    // Looks for a spin box by object name at any depth below the list. An empty name or a missing
    // control is passed over silently, so a misspelt key name in a description shows up as a list
    // with the wrong rows, not as an error. The value is limited to the control's range.
    auto setKey = [list](const QString &name, int value) {
        if (name.isEmpty())
            return;
        if (auto *s = list->findChild<QSpinBox *>(name))
            s->setValue(value);
    };
    // The keys are set while the list is still hidden from this host, ahead of any showing, so
    // that reading rows finds the new account. Fixed keys come last and would win if one had the
    // same name as an earlier key.
    setKey(d.keyControl, account);
    setKey(d.houseKeyControl, house);
    for (const auto &k : d.fixedKeys)
        setKey(k.first, k.second);
    const DockingQuery q = buildDockingQuery(d, account);
    // All seven properties are written at every docking, empty ones included. The same window can
    // be described in more than one way, as the certificate pages do without an order, and a text
    // left over from the previous description would otherwise remain.
    list->setProperty("DockedSql", q.lines);
    list->setProperty("ListSqlBase", q.listSqlBase);
    list->setProperty("ListSqlOrder", q.listSqlOrder);
    list->setProperty("ListSqlSelect", q.listSqlSelect);
    list->setProperty("ListSqlWhere", q.listSqlWhere);
    list->setProperty("BaseSql", q.baseSql);
    list->setProperty("BaseFilter", q.baseFilter);
    // Adding the widget to the layout also makes it a child of this host, so a list last shown
    // elsewhere moves here. The index check prevents a second entry for one that is already in the
    // stack.
    if (m_stack->indexOf(list) < 0)
        m_stack->addWidget(list);
    // A list of the reference-book family docks itself: parent, filter key,
    // showing and reading.
    if (auto *book = qobject_cast<refbooks::BookList *>(list))
        book->dock(this, account);
    else {
        // Makes the list an ordinary child widget rather than a window of its own. Changing the
        // flags can hide a widget, hence the show that follows.
        list->setWindowFlags(Qt::Widget);
        list->show();
    }
    // Checked again because a layout drops a widget that is taken away from its parent, which the
    // docking above may cause, and setCurrentWidget works only for a widget that is in the stack.
    if (m_stack->indexOf(list) < 0)
        m_stack->addWidget(list);
    m_stack->setCurrentWidget(list);
    list->show();
    // What a docked list holds is no value of the host's card.
    for (QWidget *w : list->findChildren<QWidget *>())
        w->setProperty("noSnapshot", true);
    // Keeps one entry for each list, however often it is docked, so docked and closeAll meet it
    // once.
    if (!m_docked.contains(list))
        m_docked.append(list);
    return true;
}

QWidget *DockingHost::front() const
{
    // Callers get null while the placeholder is in front, so they never mistake it for a list.
    QWidget *w = m_stack->currentWidget();
    return w == m_empty ? nullptr : w;
}

// Returns the lists this host has docked so far, in the order of their first docking, leaving out
// null entries. Lists hidden by closeAll are still included, as nothing here removes them from
// m_docked.
QList<QWidget *> DockingHost::docked() const
{
    QList<QWidget *> out;
    for (const auto &p : m_docked)
        if (p)
            out.append(p);
    return out;
}

// Hides the lists but neither deletes them nor takes them out of the stack, so a later dockList
// can show them again. Setting the placeholder as current makes front return null.
void DockingHost::closeAll()
{
    for (const auto &p : m_docked)
        if (p)
            p->hide();
    m_stack->setCurrentWidget(m_empty);
}

// Builds the button column on the left and the host on the right. Descriptions are copied into
// m_buttons and into each button's handler, so the list passed in needn't outlive the constructor.
DockingPage::DockingPage(const QString &buttonPanel, const QString &hostPanel,
                         const QList<DockingDescription> &descriptions, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *buttons = new QWidget;
    buttons->setObjectName(buttonPanel);
    auto *col = new QVBoxLayout(buttons);
    // A long caption goes on two lines or more, so that the column leaves
    // the docked list the rest of the page.
    const auto wrapped = [buttons](const QString &caption) {
        // Breaks a caption greedily at spaces: a word joins the current line if the result is no
        // wider than 36 zeros in the panel's font, otherwise it starts a new line. A single word
        // wider than that gets a line of its own and isn't cut. Measuring in the font's own units
        // lets the limit follow the font size.
        const QFontMetrics fm = buttons->fontMetrics();
        const int most = fm.horizontalAdvance(QString(36, QLatin1Char('0')));
        QStringList lines;
        for (const QString &word : caption.split(QLatin1Char(' '))) {
            if (!lines.isEmpty() && fm.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= most)
                lines.last() += QLatin1Char(' ') + word;
            else
                lines << word;
        }
        return lines.join(QLatin1Char('\n'));
    };
    for (const DockingDescription &d : descriptions) {
        auto *b = new QPushButton(wrapped(d.caption), buttons);
        b->setObjectName(d.button);
        // The tooltip keeps the caption on one line, without the breaks put in for the button.
        b->setToolTip(d.caption);
        b->setEnabled(false);
        if (d.adminOnly)
            b->setVisible(false);
        col->addWidget(b);
        m_buttons.append({b, d});
        // The handler captures d by value. A reference would point into the caller's list, which
        // may be gone by the time the button is clicked.
        connect(b, &QPushButton::clicked, this, [this, d] { press(d); });
    }
    col->addStretch();
    // The panel was created without a parent; from here the scroll area owns it, and the buttons
    // with it.
    scroll->setWidget(buttons);
    // The column is as wide as its longest caption, shown or not yet.
    int widest = 0;
    for (const auto &b : m_buttons)
        widest = std::max(widest, b.first->sizeHint().width());
    const QMargins m = col->contentsMargins();
    // The horizontal scroll bar is switched off, so the width must hold everything: with a widest
    // button of 250, margins of 9 on each side, a scroll bar of 16 and a frame of 1, the column is
    // 250 + 18 + 16 + 2 = 286 wide. The scroll bar's share is reserved even when it isn't showing,
    // so its appearance doesn't cover the captions.
    scroll->setFixedWidth(widest + m.left() + m.right() + scroll->verticalScrollBar()->sizeHint().width()
                          + 2 * scroll->frameWidth());
    row->addWidget(scroll);
    m_host = new DockingHost(hostPanel, this);
    // The stretch of 1 gives the host all the width that the fixed column leaves.
    row->addWidget(m_host, 1);
    // Windows may be registered after the page is built; the signal then enables their buttons.
    // The direct call that follows covers those registered already.
    connect(windows::notifier(), &windows::Notifier::changed, this, &DockingPage::updateButtons);
    updateButtons();
}

// Searches by the object name taken from the description and returns the first match, or null if
// there is none. The page keeps ownership of the button.
QPushButton *DockingPage::button(const QString &objectName) const
{
    for (const auto &p : m_buttons)
        if (p.first->objectName() == objectName)
            return p.first;
    return nullptr;
}

// Affects just the buttons whose description has sharesOnly set; the others come out of
// updateButtons with the state the registry gives them.
void DockingPage::setShareMode(bool on)
{
    m_shareMode = on;
    updateButtons();
}

// Works out each button's state afresh from the registry, the share mode and the administrator
// flag, so it can be called at any time and any number of times. Nothing here watches
// AdminSetupMode: a change to it shows at the next registry change or setShareMode call.
void DockingPage::updateButtons()
{
    for (const auto &p : m_buttons) {
        const DockingDescription &d = p.second;
        // For a command the window field holds the command's registered name, so lists and
        // commands are checked the same way.
        bool on = windows::isRegistered(d.window);
        if (d.sharesOnly)
            on = on && m_shareMode;
        p.first->setEnabled(on);
        // Once the administrator mode has shown it, it stays until the end.
        if (d.adminOnly && app().AdminSetupMode)
            p.first->setVisible(true);
    }
}

// The docking signal goes out first, for lists and commands alike. Slots connected directly have
// finished before the account and house are read below, so they can still change what gets docked.
void DockingPage::press(const DockingDescription &d)
{
    emit docking();
    // A command opens by its name alone, without account or house. The actionRequested signal
    // comes before the opening, which lets a listener prepare what the command will read.
    if (d.action != DockAction::Dock) {
        emit actionRequested(d.action);
        windows::open(d.window);
        return;
    }
    // The account and house are taken at the moment of the press, so the same button serves
    // whichever account the page holds at the time.
    m_host->dockList(d, m_account, m_house);
}

} // namespace accounts
