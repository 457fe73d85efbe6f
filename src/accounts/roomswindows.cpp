#include "accounts/roomswindows.h"

#include "accounts/rooms.h"
#include "platform/messages.h"
#include "refbooks/bookeditor.h"
#include "refbooks/booklist.h"
#include "refbooks/usagecheck.h"
#include "shell/appcontext.h"

#include <QSpinBox>

namespace accounts {

namespace {

using namespace refbooks;

class RoomList : public BookList {
public:
    using BookList::BookList;
    void deleteRow() override
    {
        deleteCurrentThrough([](int key) { deleteRoom(app().IBDatabase1, key); });
    }
};

class RoomEditor : public BookEditor {
public:
    using BookEditor::BookEditor;

protected:
    void writeRow(bool insert) override
    {
        Card c;
        for (const QString &col : roomColumns())
            c[col] = columnValue(col);
        int npp = -1;
        try {
            npp = writeRoom(app().IBDatabase1, c, insert ? -1 : keyEdit->value());
        } catch (const usage::HoldRefused &e) {
            msg::warning(e.message());
            refuseWrite();
            return;
        }
        keyEdit->setValue(npp);
        if (Caller && Caller->isVisible())
            Caller->reopenOn(npp);
    }
};

} // namespace

BookDescription roomsBook()
{
    BookDescription d;
    d.table = QStringLiteral("T_NUMLS_KOMNAT");
    d.caption = QStringLiteral("Комнаты");
    d.listQuery = QStringLiteral("select T_NUMLS_KOMNAT.*, TIPKOMNAT_NAME from T_NUMLS_KOMNAT "
                                 "left join S_TIPKOMNAT on (NUMLS_KOMNAT_TIPKOMNAT_ID=TIPKOMNAT_NPP)");
    d.columns = {{QStringLiteral("NUMLS_KOMNAT_NOMERCIFRA"), QStringLiteral("Номер|цифра")},
                 {QStringLiteral("NUMLS_KOMNAT_NOMERBUKVA"), QStringLiteral("Номер|буква")},
                 {QStringLiteral("TIPKOMNAT_NAME"), QStringLiteral("Тип")},
                 {QStringLiteral("NUMLS_KOMNAT_GP"), QStringLiteral("Жил. площадь")},
                 {QStringLiteral("NUMLS_KOMNAT_SHKAF"), QStringLiteral("Площадь шкафа")}};
    d.hasCode = false;
    d.hasName = false;
    d.uniqueCode = false;
    d.deleteCheck = DeleteCheck::None;
    d.parentKeyColumn = QStringLiteral("NUMLS_KOMNAT_NOMLS_ID");
    EditField number{QStringLiteral("NUMLS_KOMNAT_NOMERCIFRA"), QStringLiteral("Номер комнаты"), FieldKind::Integer};
    number.minimum = 0;
    EditField letters{QStringLiteral("NUMLS_KOMNAT_NOMERBUKVA"), QStringLiteral("буква"), FieldKind::Text};
    EditField op{QStringLiteral("NUMLS_KOMNAT_OP"), QStringLiteral("Общая площадь"), FieldKind::Decimal};
    EditField gp{QStringLiteral("NUMLS_KOMNAT_GP"), QStringLiteral("Жилая площадь"), FieldKind::Decimal};
    EditField type{QStringLiteral("NUMLS_KOMNAT_TIPKOMNAT_ID"), QStringLiteral("Тип комнаты"), FieldKind::Lookup};
    type.lookupTable = QStringLiteral("S_TIPKOMNAT");
    EditField shkaf{QStringLiteral("NUMLS_KOMNAT_SHKAF"), QStringLiteral("Площадь встроеного шкафа"), FieldKind::Decimal};
    d.fields = {number, letters, op, gp, type, shkaf};
    d.makeList = [](QWidget *p, const BookDescription &desc) -> BookList * { return new RoomList(desc, p); };
    d.makeEditor = [](QWidget *p, const BookDescription &desc) -> BookEditor * { return new RoomEditor(desc, p); };
    return d;
}

} // namespace accounts
