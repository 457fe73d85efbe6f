/*
 * Opens a temporary database for a test and fills it with rows through plain SQL. A test calls
 * open() first, since the other helpers go through the connection it makes and new accounts are
 * placed in the house it inserts; close() ends the work. The inserting helpers return the new
 * row's key, which the next one takes: an account's key goes to a resident or a share. Each
 * statement is committed at once, so code with its own transaction can see the rows.
 */
#pragma once
// A fresh database set with one house, and small helpers that put rows in
// directly, for the residents', shares' and rooms' tests.
#include "dbtest.h"
#include "accounts/accountrecord.h"
#include "accounts/accountstore.h"
#include "platform/fbdb.h"
#include "testsupport.h"

#include <QtTest>

// Owns set and main through plain pointers and has no destructor, so close() is what releases
// them.
struct AccountsFixture {
    testsupport::TempDatabaseSet *set = nullptr;
    fb::Database *main = nullptr;
    int house = 0;

    // On false no connection was made and main is still null: no helper that runs SQL may be
    // called, though close() may.
    bool open()
    {
        set = new testsupport::TempDatabaseSet;
        if (!set->isValid())
            return false;
        main = new fb::Database(set->mainPath());
        // The character set belongs to the attachment, so it has to be given before open().
        main->setParams({QStringLiteral("lc_ctype=UTF8")});
        main->open();
        house = int(scalar(QStringLiteral("insert into T_ADRES (ADRES_DOM_CIFRA) values (5) returning ADRES_NPP")).toInt());
        return true;
    }
    // The connection goes before the set that holds its database file. Both pointers are cleared,
    // so a second close() does nothing.
    void close()
    {
        delete main;
        delete set;
        main = nullptr;
        set = nullptr;
    }
    void exec(const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(main);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.exec();
        q.transaction()->commit();
    }
    fb::Value scalar(const QString &sql, const QList<fb::Value> &params = {})
    {
        fb::Query q(main);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        // The value is taken before the commit, which ends the cursor it is read from. A query
        // without rows gives a default fb::Value. The commit also keeps the row of an "insert ...
        // returning".
        const fb::Value v = q.isEmpty() ? fb::Value() : q.field(0);
        q.transaction()->commit();
        return v;
    }
    int count(const QString &sql, const QList<fb::Value> &params = {}) { return int(scalar(sql, params).toInt()); }
    QStringList dump(const QString &sql, const QList<fb::Value> &params = {})
    {
        return testsupport::dump(sql, params, main);
    }
    int account(int contractKind = -1, const char *op = "0", const char *gp = "0")
    {
        return int(scalar(QStringLiteral("insert into T_LS (LS_ADRES_ID, LS_PRIVAT_ID, LS_OP, LS_GP) values (?, ?, ?, ?) "
                                         "returning LS_NPP"),
                          {house, contractKind, QString::fromLatin1(op), QString::fromLatin1(gp)})
                       .toInt());
    }
    int resident(int account, int type, int share = -1, int archived = 0, const QString &surname = {})
    {
        return int(scalar(QStringLiteral("insert into T_GILEC (GILEC_NOMLS_ID, GILEC_TIPPROG_ID, GILEC_DOLI_ID, GILEC_ARHIVE, "
                                         "GILEC_NAMEF, GILEC_RASHCET) values (?, ?, ?, ?, ?, 0) returning GILEC_NPP"),
                          {account, type, share, archived, surname})
                       .toInt());
    }
    int share(int account, int owner = 0, const char *op = "0", const char *gp = "0")
    {
        return int(scalar(QStringLiteral("insert into T_DOLI (DOLI_NOMLS_ID, DOLI_GILEC_ID, DOLI_OP, DOLI_GP) values (?, ?, ?, ?) "
                                         "returning DOLI_NPP"),
                          {account, owner, QString::fromLatin1(op), QString::fromLatin1(gp)})
                       .toInt());
    }
    // The books the windows join that the schema may not hold yet (they
    // come with the books of persons and passports): a minimal table each.
    void ensureBooks(const QStringList &tables)
    {
        // Names must be given in upper case: the server stores unquoted names that way, so a
        // lower-case one would not be found here and the create would fail on an existing table.
        for (const QString &t : tables) {
            if (count(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = ?"), {t}) > 0)
                continue;
            // Drops the two-letter prefix: a table S_ABC gets the columns ABC_NPP, ABC_ID and
            // ABC_NAME.
            const QString stem = t.mid(2);
            // A parameter cannot stand for a table or column name, so the names are put into the
            // text. The commit in exec() makes the table usable by the next statement.
            exec(QStringLiteral("create table %1 (%2_NPP integer not null primary key, %2_ID integer, %2_NAME varchar(100))")
                     .arg(t, stem));
        }
    }
    QString counts(int account)
    {
        // value(0) gives an empty string when no account has this key, where an index would be out
        // of range.
        return dump(QStringLiteral("select LS_KPROG, LS_KVPROG, LS_KVVIB from T_LS where LS_NPP = ?"), {account}).value(0);
    }
    QString shareCounts(int share)
    {
        return dump(QStringLiteral("select DOLI_PPROG, DOLI_VPROG, DOLI_VVIB from T_DOLI where DOLI_NPP = ?"), {share}).value(0);
    }
};

// A failure thrown in the middle of a write.
inline void failHere()
{
    // Throws the database layer's own error type, so the code under test meets it as it would a
    // failed statement.
    throw fb::Error(QStringLiteral("injected failure"));
}
