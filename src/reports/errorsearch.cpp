#include "reports/errorsearch.h"

#include "platform/fbdb.h"
#include "platform/waitwindow.h"
#include "shell/addresstexts.h"
#include "shell/appcontext.h"
#include "shell/richtextwindow.h"
#include "shell/windowregistry.h"

#include <QHash>
#include <QList>

namespace reports {

namespace {

struct Finding {
    QString text; // the line after "л.с. № <number>"
};

QString numberText(const QString &nomls)
{
    bool ok = false;
    const qlonglong n = nomls.trimmed().toLongLong(&ok);
    return ok ? QString::number(n) : nomls.trimmed();
}

QString fieldText(const fb::Value &v) { return v.isNull() ? QString() : v.toString(); }

// The address texts of the given accounts, one read.
QHash<int, QString> addressesOf(fb::Database &main, fb::Transaction &tr, const QList<int> &accounts)
{
    QHash<int, QString> out;
    if (accounts.isEmpty())
        return out;
    fb::Query q(&main, &tr);
    // Accounts with findings are few; a list of keys per read keeps the
    // statement short.
    constexpr int kPerRead = 200;
    for (int at = 0; at < accounts.size(); at += kPerRead) {
        const int n = int(qMin<qsizetype>(kPerRead, accounts.size() - at));
        QStringList marks;
        for (int i = 0; i < n; ++i)
            marks << QStringLiteral("?");
        q.setSql(QStringLiteral(
                     "select LS_NPP, LS_KW_CIFRA, LS_KW_BUKVA, ADRES_DOM_CIFRA, ADRES_DOM_BUKVA, ADRES_KVARTAL_CIFRA, "
                     "ADRES_KVARTAL_BUKVA, ADRES_KORPUS_CIFRA, ADRES_KORPUS_BUKVA, ADRES_STROEN_CIFRA, "
                     "ADRES_STROEN_BUKVA, STREET_NAME, ADRES_INDEX from T_LS "
                     "left join T_ADRES on (LS_ADRES_ID=ADRES_NPP) left join S_STREET on (ADRES_STREET_ID=STREET_NPP) "
                     "where LS_NPP in (%1)")
                     .arg(marks.join(QLatin1Char(','))));
        for (int i = 0; i < n; ++i)
            q.setParam(i, accounts.at(at + i));
        q.openEach([&](const QVector<fb::Value> &r) {
            AddressParts a;
            a.kwCifra = int(r.at(1).toInt());
            a.kwBukva = fieldText(r.at(2));
            a.domCifra = int(r.at(3).toInt());
            a.domBukva = fieldText(r.at(4));
            a.kvartalCifra = int(r.at(5).toInt());
            a.kvartalBukva = fieldText(r.at(6));
            a.korpusCifra = int(r.at(7).toInt());
            a.korpusBukva = fieldText(r.at(8));
            a.stroenCifra = int(r.at(9).toInt());
            a.stroenBukva = fieldText(r.at(10));
            a.street = fieldText(r.at(11));
            a.index = fieldText(r.at(12));
            out.insert(int(r.at(0).toInt()), accountAddressText(a));
        });
    }
    q.close();
    return out;
}

} // namespace

QStringList findDataErrors(fb::Database &main, const std::function<void(int done, int total)> &progress)
{
    fb::Transaction tr(&main, {QStringLiteral("concurrency"), QStringLiteral("read"), QStringLiteral("nowait")});
    tr.start();
    QStringList lines;
    try {
        // Every finding by account, in the order it is told.
        QHash<int, QList<Finding>> found;
        fb::Query q(&main, &tr);
        q.setSql(QStringLiteral(
            "select D.DOLI_NOMLS_ID, D.DOLI_NPP, G.GILEC_DOLI_ID, G.GILEC_NAMEF, G.GILEC_NAMEI, G.GILEC_NAMEO "
            "from T_DOLI D join T_GILEC G on G.GILEC_NPP = D.DOLI_GILEC_ID and G.GILEC_NOMLS_ID = D.DOLI_NOMLS_ID "
            "where G.GILEC_DOLI_ID is distinct from D.DOLI_NPP order by D.DOLI_NOMLS_ID, D.DOLI_NPP"));
        q.openEach([&](const QVector<fb::Value> &r) {
            const qint64 chosen = r.at(2).isNull() ? 0 : r.at(2).toInt();
            const QString owner = QStringLiteral(". Доля № ") + r.at(1).toString() + QStringLiteral(". Владелец ") +
                                  fieldText(r.at(3)) + QLatin1Char(' ') + fieldText(r.at(4)) + QLatin1Char(' ') +
                                  fieldText(r.at(5)) + QLatin1Char(' ');
            found[int(r.at(0).toInt())].append({owner + (chosen < 1 ? kShareNotChosenText : kOtherShareChosenText)});
        });
        q.setSql(QStringLiteral(
            "select U.LGOTU_NOMLS_ID, L.LG_NAZVLG from T_LGOTU U "
            "join (select LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID, count(*) N from T_LGOTUKU "
            "      group by LGOTUKU_NOMLS_ID, LGOTUKU_LGOTU_ID) K "
            "  on K.LGOTUKU_NOMLS_ID = U.LGOTU_NOMLS_ID and K.LGOTUKU_LGOTU_ID = U.LGOTU_NPP "
            "left join S_LG L on (L.LG_NPP = U.LGOTU_LG_ID) "
            "where U.LGOTU_ARHIVE = 0 and coalesce(U.LGOTU_KOLVOCHEL, 0) < K.N "
            "order by U.LGOTU_NOMLS_ID, U.LGOTU_NPP"));
        q.openEach([&](const QVector<fb::Value> &r) {
            found[int(r.at(0).toInt())].append({QStringLiteral(" Льгота ") + fieldText(r.at(1)) + kBenefitSpreadText});
        });

        // The walk over every account, in key order.
        q.setSql(QStringLiteral("select LS_NPP, LS_NOMLS from T_LS order by LS_NPP"));
        q.open();
        const int total = q.rowCount();
        QList<int> withFindings;
        for (const auto &r : q.rows())
            if (found.contains(int(r.at(0).toInt())))
                withFindings << int(r.at(0).toInt());
        const QHash<int, QString> addresses = addressesOf(main, tr, withFindings);
        int done = 0;
        for (const auto &r : q.rows()) {
            const int account = int(r.at(0).toInt());
            const auto it = found.constFind(account);
            if (it != found.constEnd()) {
                const QString head = addresses.value(account, kNoAddressText) + QStringLiteral(" л.с. № ") +
                                     numberText(fieldText(r.at(1)));
                for (const Finding &f : *it)
                    lines << head + f.text;
            }
            ++done;
            if (progress && (done % 256 == 0 || done == total))
                progress(done, total);
        }
        if (progress && total == 0)
            progress(0, 0);
        q.close();
        tr.commit();
    } catch (...) {
        if (tr.inTransaction())
            tr.rollback();
        throw;
    }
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
                    wait.SetProgress(total > 0 ? int(qint64(done) * 1000 / total) : 1000);
                });
            });
        } catch (const ThreadWindowError &e) {
            throw std::runtime_error(e.text().toStdString());
        }
    }
    for (const QString &l : lines)
        log->addLine(l);
    windows::showModal(log);
}

void registerErrorSearchCommand() { windows::registerAction(QStringLiteral("N57"), [] { runErrorSearch(); }); }

} // namespace reports
