// The program's users (T_USERS): who may log in. The password is typed
// masked and kept only as a salted hash; the list and its print never show
// it. An edit that leaves the password empty keeps the stored one.
#include "bookregistry.h"

namespace refbooks {

BookDescription usersBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_USERS");
    d.caption = QStringLiteral("Пользователи");
    d.listQuery = QStringLiteral("select USERS_NPP, USERS_FIO, USERS_LOGIN, USERS_DOLJ from T_USERS");
    d.columns = {{"USERS_NPP", "Код"}, {"USERS_FIO", "ФИО"}, {"USERS_LOGIN", "Логин"}, {"USERS_DOLJ", "Должность"}};
    d.hasCode = false;
    d.nameColumn = QStringLiteral("USERS_FIO");
    d.nameLabel = QStringLiteral("ФИО");
    d.deleteCheck = DeleteCheck::None;
    d.fields = {{"USERS_DOLJ", "Должность", FieldKind::Text},
                {"USERS_LOGIN", "Логин", FieldKind::Text},
                {"USERS_PASS", "Пароль", FieldKind::Password}};
    return d;
}

} // namespace refbooks
