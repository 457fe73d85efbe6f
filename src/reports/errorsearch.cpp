/*
 * Finds shares and benefits that contradict the records beside them and shows the findings as
 * sorted lines of text. runErrorSearch() clears the log window, runs findDataErrors() under a wait
 * window, then fills the log and shows it modally. findDataErrors() reads the account count and
 * the rows of kFindings in one transaction, turns each row into a text with its sort keys, and
 * returns the texts in order. Rows are read by column position, so the select list and the indexes
 * in the row handler and addressOf() must change together.
 */
#include "reports/errorsearch.h"

#include "platform/fbdb.h"
#include "platform/waitwindow.h"
#include "shell/addresstexts.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"
#include "platform/fbhelpers.h"

#include <QHash>
#include <algorithm>
#include <tuple>
#include <vector>

namespace reports {

namespace {

// Parsing drops leading zeros: " 00123 " becomes "123". Text that is no whole number, or one too
// large for 64 bits, comes back trimmed but otherwise unchanged.
QString numberText(const QString &nomls)
{
    bool ok = false;
    const qlonglong n = nomls.trimmed().toLongLong(&ok);
    return ok ? QString::number(n) : nomls.trimmed();
}

// Every finding with its account's number and address parts: one read.
// The rows come in no order; the program sorts the few findings by their
// keys, which costs far less than the server's sort of the wide rows with
// their address texts.
const char *const kFindings =
    "select F.ACC, F.KIND, F.K, F.CHOSEN, F.T1, F.T2, F.T3, "
    "  LS_NOMLS, LS_KW_CIFRA, LS_KW_BUKVA, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, "
    "  ADRES_KVARTAL_BUKVA, ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, ADRES_STROEN_BUKVA, "
    "  STREET_NAME, ADRES_INDEX "
    "from ("
    "  select D.DOLI_NOMLS_ID ACC, 1 KIND, D.DOLI_NPP K, G.GILEC_DOLI_ID CHOSEN, "
    "         G.GILEC_NAMEF T1, G.GILEC_NAMEI T2, G.GILEC_NAMEO T3 "
    "    from T_DOLI D join T_GILEC G on G.GILEC_NPP = D.DOLI_GILEC_ID and G.GILEC_NOMLS_ID = D.DOLI_NOMLS_ID "
    "    where G.GILEC_DOLI_ID is distinct from D.DOLI_NPP "
    "  union all "
    "  select U.LGOTU_NOMLS_ID, 2, U.LGOTU_NPP, null, L.LG_NAZVLG, null, null "
    "    from T_LGOTU U "
    "    join (select LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, count(*) N from T_LGOTUKU "
    "          group by LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID) C "
    "      on C.LGOTUKU_NOMLS_ID = U.LGOTU_NOMLS_ID and C.LGOTUKU_LGOTU_ID = U.LGOTU_NPP "
    "    left join S_LG L on (L.LG_NPP = U.LGOTU_LG_ID) "
    "    where U.LGOTU_ARHIVE = 0 and coalesce(U.LGOTU_KOLVOCHEL, 0) < C.N "
    ") F "
    "join T_LS on (LS_NPP = F.ACC) "
    "left join T_ADRES on (LS_ADRES_ID = ADRES_NPP) "
    "left join S_STREET on (ADRES_STREET_ID = STREET_NPP)";

// Expects a kFindings row, where columns 8 to 19 are the address parts. Address and street are
// left joined, so an account without them still gets its findings, with nulls in those columns.
QString addressOf(const QVector<fb::Value> &r)
{
    AddressParts a;
    a.kwCifra = int(r.at(8).toInt());
    a.kwBukva = textOf(r.at(9));
    a.domCifra = int(r.at(10).toInt());
    a.domBukva = textOf(r.at(11));
    a.kvartalCifra = int(r.at(12).toInt());
    a.kvartalBukva = textOf(r.at(13));
    a.korpusCifra = int(r.at(14).toInt());
    a.korpusBukva = textOf(r.at(15));
    a.stroenCifra = int(r.at(16).toInt());
    a.stroenBukva = textOf(r.at(17));
    a.street = textOf(r.at(18));
    a.index = textOf(r.at(19));
    return accountAddressText(a);
}

} // namespace

QStringList findDataErrors(fb::Database &main, const std::function<void(int done, int total)> &progress)
{
    // In Firebird "concurrency" is snapshot isolation, so the count and the findings see the same
    // state of the data; "nowait" makes a lock conflict fail at once instead of waiting.
    fb::Transaction tr(&main, {QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")});
    QStringList lines;
    fb::inTransaction(tr, [&] {
        fb::Query q(&main, &tr);
        // The walk's measure: the accounts, counted on the server.
        q.setSql(QStringLiteral("select count(*) from T_LS"));
        q.open();
        const int total = int(q.field(0).toInt());
        q.close();
        // Accounts without findings are passed over by the server; the
        // progress moves as the findings come, and ends full.
        struct Finding {
            int account;
            int kind; // 1 a share, 2 a benefit
            qint64 key;
            QString text;
        };
        std::vector<Finding> found;
        // An account can have several findings; its address text is built once here, and the size
        // of the hash is the number of distinct accounts met so far.
        QHash<int, QString> heads;
        // A benefit is reported when its T_LGOTUKU rows outnumber LGOTU_KOLVOCHEL, null counting
        // as 0: 3 rows against 2 is a finding, 2 against 2 is not. The inner join leaves out
        // benefits without such rows.
        q.setSql(QString::fromLatin1(kFindings));
        q.openEach([&](const QVector<fb::Value> &r) {
            const int account = int(r.at(0).toInt());
            auto head = heads.find(account);
            if (head == heads.end()) {
                head = heads.insert(account, addressOf(r) + QStringLiteral(" л.с. № ") + numberText(textOf(r.at(7))));
                // Reported at every 64th new account only: with 130 accounts having findings, the
                // calls come at 64 and 128.
                if (progress && total > 0 && heads.size() % 64 == 0)
                    progress(qMin(int(heads.size()), total), total);
            }
            Finding f{account, int(r.at(1).toInt()), r.at(2).toInt(), QString()};
            if (f.kind == 1) {
                // Null, 0 and -1 all end below 1 and give the "not chosen" text; a card naming
                // share 7 beside share 3 gives the "other share" text.
                const qint64 chosen = r.at(3).isNull() ? 0 : r.at(3).toInt();
                f.text = *head + QStringLiteral(". Доля № ") + r.at(2).toString() + QStringLiteral(". Владелец ") +
                         textOf(r.at(4)) + QLatin1Char(' ') + textOf(r.at(5)) + QLatin1Char(' ') +
                         textOf(r.at(6)) + QLatin1Char(' ') +
                         (chosen < 1 ? kShareNotChosenText : kOtherShareChosenText);
            } else {
                f.text = *head + QStringLiteral(" Льгота ") + textOf(r.at(4)) + kBenefitSpreadText;
            }
            found.push_back(std::move(f));
        });
        // By account, its shares before its benefits, each by key.
        std::sort(found.begin(), found.end(), [](const Finding &a, const Finding &b) {
            return std::tie(a.account, a.kind, a.key) < std::tie(b.account, b.kind, b.key);
        });
        lines.reserve(qsizetype(found.size()));
        for (Finding &f : found)
            lines << std::move(f.text);
        // This call comes even when there are no accounts, so a callback must cope with a total of
        // 0.
        if (progress)
            progress(total, total);
        q.close();
    });
    return lines;
}

void runErrorSearch()
{
    FormRichText *log = formRichText();
    log->clearLines();
    QStringList lines;
    {
        ThreadWindow wait;
        wait.SetProgress(0);
        try {
            wait.run([&] {
                lines = findDataErrors(app().IBDatabase1, [&wait](int done, int total) {
                    // The bar runs from 0 to 1000: 64 of 2000 accounts gives 32. The product is
                    // taken in 64 bits because done * 1000 would overflow an int above about 2.1
                    // million accounts.
                    wait.SetProgress(total > 0 ? int(qint64(done) * 1000 / total) : 1000);
                });
            });
        } catch (const ThreadWindowError &e) {
            // Leaves before the log is filled or shown; the wait window is destroyed as the
            // exception passes out of its block.
            throw std::runtime_error(e.text().toStdString());
        }
    }
    for (const QString &l : lines)
        log->addLine(l);
    windows::showModal(log);
}

void registerErrorSearchCommand() { windows::registerAction(QStringLiteral("N57"), [] { runErrorSearch(); }); }

} // namespace reports
