#pragma once
// Who is saving which account this moment. A save's rebuild of an account's
// amounts due names the account in a context variable of its transaction
// (nothing is written: RDB$SET_CONTEXT), which the server's monitoring
// tables show to the other attachments; a recalculation that meets the
// save's rows says while it waits whose save it waits for, and names them
// when it gives up. The user is the one whose session row carries the
// save's attachment.
#include <QList>
#include <QString>

namespace fb { class Database; }

namespace billing {

// The context variable (USER_TRANSACTION) that holds the account's key.
inline const QString kSavingAccountVariable = QStringLiteral("DOMSCHET_SAVING_LS");

struct SaveHolder {
    int accountNpp = 0;
    QString account; // the account's number (LS_NOMLS), else its key
    QString user;    // the user's name, "" when no session names the attachment
};

// The saves of other attachments in progress on `main`; none when the server
// will not say (a failure is swallowed: the words then go without names).
QList<SaveHolder> savesInProgress(fb::Database &main);

// "л/с 3 сохраняет пользователь Кассир 1" for each, joined by "; ";
// "" for none.
QString saveHoldersText(const QList<SaveHolder> &holders);

} // namespace billing
