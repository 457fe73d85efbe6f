#pragma once
// The described books and their registration: each book's list window is
// registered in the window registry as "A_<TABLE>" and its edit window as
// "A_<TABLE>_E". A book of this folder is listed in registerBooks(); a book
// of a folder above (accounts, housing, ...) is registered by that folder's
// own registration function with registerBook(description), which
// program::registerAllWindows() calls.
#include "bookdescription.h"

#include <QList>

namespace refbooks {

// Registers both windows of one book (replacing earlier ones of that name).
void registerBook(const BookDescription &description);

// The description a book was registered with; nullptr for an unknown table.
const BookDescription *registeredBook(const QString &table);
// The tables of every registered book, sorted.
QStringList registeredTables();

// Registers every book of the program; main() calls it once at start.
void registerBooks();

// Members (each returns its description; registerBooks registers them).
BookDescription settlementTypesBook(); // S_TIPCITY "Типы населенных пунктов"
BookDescription settlementsBook();     // S_CITY "Населенный пункт"
BookDescription okrugsBook();          // S_OKRUG "Округ"
BookDescription districtsBook();       // S_RAION "Район"
BookDescription departmentsBook();     // S_GCJS "Отдел ГЦЖС"
BookDescription streetTypesBook();     // S_TIPSTREET "Тип улицы"
BookDescription streetsBook();         // S_STREET "Улица"
BookDescription usersBook();           // T_USERS "Пользователи"
QList<BookDescription> personBooks();  // S_GRAJDANSTVO, S_VOEN, S_ORGANIZ, S_NACIONALNOST, S_OBLAST, S_LUDIPERTIP
QList<BookDescription> placeBooks();   // S_GOSUD, S_RAIONGOS, S_PRICHINAZAMENI, S_PRICHINAREG, S_SEMPOL, S_SPRAVKI_TYPE
BookDescription identityDocumentsBook(); // T_DOCUDLICHNOSTT, docked by the resident
BookDescription monthsBook();          // S_MONTH "Месяц"
BookDescription tableNamesBook();      // S_NAMETABLEMY "Наименование таблицы"
QList<BookDescription> houseDescriptionBooks(); // S_PRIVAT, S_TIPDOMA, S_NADCHEMNAHODKW, S_VUSOTAPOTOLKA, S_BALKON, S_KOLVOKANALTV
BookDescription addressCharacteristicsBook(); // T_ADRES_HARAKTER, docked by the house

// Members by topic, one function per file.
QList<BookDescription> systemBooks();    // S_DANET, S_INTERVALNOMLS, S_DOLGNOST, S_SOTRUDNIK, S_RULLS
QList<BookDescription> sexKinBooks();    // S_POL, S_RODSTVO, S_DOCUDLICHNOST
QList<BookDescription> residenceBooks(); // S_PRUB, S_PRIZL, S_TIPPROG, S_PRVTORJIL
QList<BookDescription> ownershipBooks(); // S_FORMASOBSTV, S_SDELKA, S_TIPGILFOND, S_CELIISPJILFOND
QList<BookDescription> buildingBooks();  // S_ETAJNOST, S_IZNOS, S_ZONA, S_MATERIAL, S_HARAKTERS
QList<BookDescription> flatBooks();      // S_GKOL .. S_VIDJILCPECJIL
QList<BookDescription> supplyBooks();    // S_CTPS, S_VVODS
BookDescription employeesBook();         // S_SOTRUDNIK "Сотрудник" (docked by a supplier's editor)

} // namespace refbooks
