#include "kindsetup.h"

namespace housing {

namespace {

const QStringList kWriteParams{QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};

void exec(fb::Database &db, fb::Transaction &tr, const QString &sql, const QList<fb::Value> &params)
{
    fb::Query q(&db, &tr);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.exec();
}

} // namespace

void KindSetup::run(const QList<int> &houses, const QList<int> &services)
{
    for (int house : houses) {
        QList<int> accounts;
        {
            fb::Transaction tr(&m_db, kWriteParams);
            fb::Query q(&m_db, &tr);
            q.setSql(QStringLiteral(" select LS_NPP from T_LS where (LS_ADRES_ID = ?) "));
            q.setParam(0, house);
            q.open();
            for (const auto &row : q.rows())
                accounts << int(row.at(0).toInt());
            tr.commit();
        }
        if (progress)
            progress(house, 0, int(accounts.size()));
        // An answer for all accounts holds within one house only.
        m_replaceForAll = false;
        m_keepForAll = false;
        int done = 0;
        for (int account : accounts) {
            for (int service : services)
                writeOne(account, service);
            if (progress)
                progress(house, ++done, int(accounts.size()));
        }
    }
}

void KindSetup::writeOne(int account, int service)
{
    fb::Transaction tr(&m_db, kWriteParams);
    fb::inTransaction(tr, [&] {
        fb::Query book(&m_db, &tr);
        book.setSql(QStringLiteral(" select USLUG_VIDNACH_ID, VIDNACH_NAME, USLUG_NAME from S_USLUG "
                                   " left join S_VIDNACH on (USLUG_VIDNACH_ID = VIDNACH_NPP) where USLUG_NPP = ? "));
        book.setParam(0, service);
        book.open();
        if (book.isEmpty()) // the service is gone meanwhile
            return;
        const fb::Value bookKind = book.field(0);
        fb::Query own(&m_db, &tr);
        own.setSql(QStringLiteral(" select LS_USLUG_VIDNACH_ID, VIDNACH_NAME from T_LS_USLUG "
                                  " left join S_VIDNACH on (LS_USLUG_VIDNACH_ID = VIDNACH_NPP) "
                                  " where LS_USLUG_NOMLS_ID = ? and LS_USLUG_USLUG_ID = ? "));
        own.setParam(0, account);
        own.setParam(1, service);
        own.open();

        bool write = own.isEmpty(); // a missing service is added in every mode
        if (!write && options.replace) {
            if (!options.askPerAccount) {
                write = true;
            } else if (own.rowCount() > 1) {
                write = true; // two rows are never left behind
            } else if (own.field(0).toInt() != bookKind.toInt() || own.field(0).isNull() != bookKind.isNull()) {
                bool replace = false;
                if (m_replaceForAll)
                    replace = true;
                else if (m_keepForAll)
                    replace = false;
                else if (ask) {
                    KindQuestion kq{account, service, book.field(2).toString(), own.field(1).toString(),
                                    book.field(1).toString()};
                    switch (ask(kq)) {
                    case KindAnswer::Replace: replace = true; break;
                    case KindAnswer::Keep: replace = false; break;
                    case KindAnswer::ReplaceForAll: m_replaceForAll = true; replace = true; break;
                    case KindAnswer::KeepForAll: m_keepForAll = true; replace = false; break;
                    }
                }
                write = replace;
            }
        }
        if (write) {
            exec(m_db, tr, QStringLiteral(" delete from T_LS_USLUG where LS_USLUG_NOMLS_ID = ? and LS_USLUG_USLUG_ID = ? "),
                 {account, service});
            if (afterDelete)
                afterDelete(account, service);
            exec(m_db, tr,
                 QStringLiteral(" insert into T_LS_USLUG (LS_USLUG_NOMLS_ID, LS_USLUG_USLUG_ID, LS_USLUG_VIDNACH_ID) "
                                " values (?, ?, ?) "),
                 {account, service, bookKind.isNull() ? fb::Value(-1) : bookKind});
        }
        if (options.replace && options.meterRule)
            meterRule(tr, account, service);
    });
}

void KindSetup::meterRule(fb::Transaction &tr, int account, int service)
{
    // A house meter of the service first, then the account's own: an account
    // with both ends with the flat's meters.
    exec(m_db, tr,
         QStringLiteral(" update T_LS_USLUG set LS_USLUG_VIDNACH_ID = 1 where exists ( "
                        " select * from T_SHETCHIK join T_LS on (SHETCHIK_ADRES_ID = LS_ADRES_ID) "
                        " where LS_NPP = LS_USLUG_NOMLS_ID and SHETCHIK_USLUG_ID = LS_USLUG_USLUG_ID "
                        " and SHETCHIK_TIPSHETCHIK_ID = 1) and LS_USLUG_NOMLS_ID = ? and LS_USLUG_USLUG_ID = ? "),
         {account, service});
    exec(m_db, tr,
         QStringLiteral(" update T_LS_USLUG set LS_USLUG_VIDNACH_ID = 2 where exists ( "
                        " select * from T_SHETCHIK where SHETCHIK_NOMLS_ID = LS_USLUG_NOMLS_ID "
                        " and SHETCHIK_USLUG_ID = LS_USLUG_USLUG_ID and SHETCHIK_TIPSHETCHIK_ID = 2) "
                        " and LS_USLUG_NOMLS_ID = ? and LS_USLUG_USLUG_ID = ? "),
         {account, service});
}

} // namespace housing
