#pragma once
// The plain list the report benchmarks measure against: page header, a
// repeated column header, a data row with an amount, a footer with the sum
// and a page footer, over made-up rows.
#include "platform/decimal.h"
#include "platform/reportengine.h"

namespace benchlist {

inline const char *kTemplate = R"([Report]
Title=Реестр оплат
PageSize=A4
Margins=10,10,10,10
Font=DejaVu Sans,9
[Band PageHeader1]
Type=PageHeader
Height=10
[Memo Head]
Band=PageHeader1
Rect=0,0,190,8
Text=Реестр оплат за [period]
Font=DejaVu Sans,11,bold
[Band MasterHeader1]
Type=MasterHeader
Height=6
RepeatOnNewPage=1
[Memo H1]
Band=MasterHeader1
Rect=0,0,15,6
Text=№
Frame=all
[Memo H2]
Band=MasterHeader1
Rect=15,0,30,6
Text=Лицевой счет
Frame=all
[Memo H3]
Band=MasterHeader1
Rect=45,0,105,6
Text=Адрес
Frame=all
[Memo H4]
Band=MasterHeader1
Rect=150,0,40,6
Text=Сумма
Frame=all
[Band MasterData1]
Type=MasterData
Height=5
DataSource=rows
[Memo D1]
Band=MasterData1
Rect=0,0,15,5
Text=[LINE#]
Frame=all
[Memo D2]
Band=MasterData1
Rect=15,0,30,5
Text=[LS]
Frame=all
Tag=[NPP]
[Memo D3]
Band=MasterData1
Rect=45,0,105,5
Text=[ADRES]
Frame=all
[Memo D4]
Band=MasterData1
Rect=150,0,40,5
Text=[SUMMA:0.00]
Align=right
Frame=all
[Band MasterFooter1]
Type=MasterFooter
Height=6
[Memo Total]
Band=MasterFooter1
Rect=0,0,190,6
Text=Итого: [SUM(SUMMA):0.00]
Align=right
[Band PageFooter1]
Type=PageFooter
Height=6
[Memo PageNo]
Band=PageFooter1
Rect=0,0,190,6
Text=Страница [PAGE#] из [TOTALPAGES#]
Align=right
)";

// `n` rows of the list: number, account, address and amount.
inline report::RecordsDataSource rows(int n)
{
    report::RecordsDataSource src({QStringLiteral("NPP"), QStringLiteral("LS"), QStringLiteral("ADRES"),
                                   QStringLiteral("SUMMA")});
    for (int i = 1; i <= n; ++i)
        src.append({i, QStringLiteral("%1").arg(100000 + i),
                    QStringLiteral("ул. Садовая-Кудринская, д. %1, кв. %2").arg(i % 97 + 1).arg(i % 211 + 1),
                    Decimal(qint64(i) * 137 % 1000000, 2).toString()});
    return src;
}

} // namespace benchlist
