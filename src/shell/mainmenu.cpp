/*
 * Builds the main window's menu bar from one flat table of rows and carries out the entry the user
 * chooses. build() walks the table once, turning each row's depth into nested menus, and stores
 * the row's position in the actions that can be chosen. A chosen action looks its row up again and
 * passes it to run(), which goes by the row's kind to the window registry or to a built-in
 * function. refresh() uses the same stored position to grey rows whose target is not registered,
 * and runs again whenever the registry signals a change.
 */
#include "mainmenu.h"

#include "appcontext.h"
#include "dbadmin.h"
#include "calculator.h"
#include "logowindow.h"
#include "platform/messages.h"
#include "settingsdialog.h"
#include "windowregistry.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace mainmenu {

// clang-format off
const std::vector<Item> &items()
{
    // Rows stand in menu order, and a row belongs to the nearest Menu row above it whose depth is
    // one less. A depth may therefore exceed that of the row before it by one at most, and only
    // when that row is a Menu; otherwise the entry would land on the bar instead of in a submenu.
    // The fifth column is the registry name for Window and Command rows and a key for runBuiltin()
    // in Builtin rows. Names become Qt object names, which are matched with case: NSPRAVKIALL is
    // an entry, NSpravkiAll a submenu.
    static const std::vector<Item> table{
    {0, "Справочники", "NSpravochniki", Kind::Menu, "", ""},
    {1, "Пользовательские", "NPolzovatelskie", Kind::Menu, "", ""},
    {2, "Адресные", "NAdresnye", Kind::Menu, "", ""},
    {3, "Районы", "NRAION", Kind::Window, "A_S_RAION", "refbooks"},
    {3, "Улицы", "NSTREET", Kind::Window, "A_S_STREET", "refbooks"},
    {3, "Типы населенных пунктов", "NTIPCITY", Kind::Window, "A_S_TIPCITY", "refbooks"},
    {3, "Населенные пункты", "NCITY", Kind::Window, "A_S_CITY", "refbooks"},
    {3, "Округа", "NOKRUG", Kind::Window, "A_S_OKRUG", "refbooks"},
    {3, "Тип улицы", "NTIPSTREET", Kind::Window, "A_S_TIPSTREET", "refbooks"},
    {3, "Государство", "NGOSUD", Kind::Window, "A_S_GOSUD", "refbooks"},
    {3, "Область", "NOBLAST", Kind::Window, "A_S_OBLAST", "refbooks"},
    {3, "Район", "NRAIONGOS", Kind::Window, "A_S_RAIONGOS", "refbooks"},
    {2, "Банки", "NBANK", Kind::Window, "A_S_BANK", "housing"},
    {2, "Отделы ГЦЖС", "NGCJS", Kind::Window, "A_S_GCJS", "refbooks"},
    {2, "Документы на льготы", "NDOCLGS", Kind::Window, "A_S_DOCLGS", "benefits"},
    {2, "Документы, удостоверяющие личноость", "NDOCUDLICHNOST", Kind::Window, "A_S_DOCUDLICHNOST", "refbooks"},
    {2, "Причина убытия", "NPRUB", Kind::Window, "A_S_PRUB", "refbooks"},
    {2, "Родство", "NRODSTVO", Kind::Window, "A_S_RODSTVO", "refbooks"},
    {2, "Характеристики", "NHARAKTERS", Kind::Window, "A_S_HARAKTERS", "refbooks"},
    {2, "Материалы", "NMATERIAL", Kind::Window, "A_S_MATERIAL", "refbooks"},
    {2, "Основания для разовых начислений", "NOSNOV", Kind::Window, "A_T_OSNOV", "billing"},
    {2, "Вводы", "NVVODS", Kind::Window, "A_S_VVODS", "refbooks"},
    {2, "ЦТП", "NCTPS", Kind::Window, "A_S_CTPS", "refbooks"},
    {2, "Гражданство", "NGRAJDANSTVO", Kind::Window, "A_S_GRAJDANSTVO", "refbooks"},
    {2, "Воинский учет", "NVOEN", Kind::Window, "A_S_VOEN", "refbooks"},
    {2, "Список организаций", "NORGANIZ", Kind::Window, "A_S_ORGANIZ", "refbooks"},
    {2, "Семейное положение", "NSEMPOL", Kind::Window, "A_S_SEMPOL", "refbooks"},
    {2, "Группы льгот", "NLG_GROUP", Kind::Window, "A_S_LG_GROUP", "benefits"},
    {2, "Национальность", "NNACIONALNOST", Kind::Window, "A_S_NACIONALNOST", "refbooks"},
    {2, "Причина замены документа", "NPRICHINAZAMENI", Kind::Window, "A_S_PRICHINAZAMENI", "refbooks"},
    {2, "Причина регистрации", "NPRICHINAREG", Kind::Window, "A_S_PRICHINAREG", "refbooks"},
    {1, "Для расчета начислений", "NDlyaRascheta", Kind::Menu, "", ""},
    {2, "Тип площади для расчета льготы по найму/оплате жилья", "NOPLG_PLOSHAD", Kind::Window, "A_S_OPLG_PLOSHAD", "benefits"},
    {2, "Тип площади для расчета льготы по отоплению", "NOTOPL_PLOSHAD", Kind::Window, "A_S_OTOPL_PLOSHAD", "benefits"},
    {2, "Тип площади для расчета льготы по ТО", "NTEHOB_PLOSHAD", Kind::Window, "A_S_TEHOB_PLOSHAD", "benefits"},
    {2, "Зоны Москвы", "NZONA", Kind::Window, "A_S_ZONA", "refbooks"},
    {2, "Цели использования жилфонда", "NCELIISPJILFOND", Kind::Window, "A_S_CELIISPJILFOND", "refbooks"},
    {2, "Формы собственности", "NFORMASOBSTV", Kind::Window, "A_S_FORMASOBSTV", "refbooks"},
    {2, "Вид сделки", "NPRIVAT", Kind::Window, "A_S_PRIVAT", "refbooks"},
    {2, "Тип комнаты", "NTIPKOMNAT", Kind::Window, "A_S_TIPKOMNAT", "refbooks"},
    {2, "Тип балкона", "NBALKON", Kind::Window, "A_S_BALKON", "refbooks"},
    {2, "Количество каналов ТВ", "NKOLVOKANALTV", Kind::Window, "A_S_KOLVOKANALTV", "refbooks"},
    {2, "Тип счетчика", "NTIPSHETCHIK", Kind::Window, "A_S_TIPSHETCHIK", "housing"},
    {2, "Высота потолков", "NVUSOTAPOTOLKA", Kind::Window, "A_S_VUSOTAPOTOLKA", "refbooks"},
    {2, "Тип жилых помещений", "NVIDJILPOM", Kind::Window, "A_S_VIDJILPOM", "refbooks"},
    {2, "Тип запирающего устройства", "NTIPZU", Kind::Window, "A_S_TIPZU", "refbooks"},
    {2, "Типы лиц, пользующихся льготой", "NKU_CHEL", Kind::Window, "A_S_KU_CHEL", "benefits"},
    {2, "Расположение квартиры", "NNADCHEMNAHODKW", Kind::Window, "A_S_NADCHEMNAHODKW", "refbooks"},
    {2, "Цели использования помещений", "NVIDJILCPECJIL", Kind::Window, "A_S_VIDJILCPECJIL", "refbooks"},
    {2, "Тип проживания", "NTIPPROG", Kind::Window, "A_S_TIPPROG", "refbooks"},
    {2, "Этажность", "NETAJNOST", Kind::Window, "A_S_ETAJNOST", "refbooks"},
    {2, "Тип газовой колонки", "NGKOL", Kind::Window, "A_S_GKOL", "refbooks"},
    {2, "Износ", "NIZNOS", Kind::Window, "A_S_IZNOS", "refbooks"},
    {2, "Тип плиты", "NPLITA", Kind::Window, "A_S_PLITA", "refbooks"},
    {2, "Признак на излишки", "NPRIZL", Kind::Window, "A_S_PRIZL", "refbooks"},
    {2, "Признак второго жилья", "NPRVTORJIL", Kind::Window, "A_S_PRVTORJIL", "refbooks"},
    {2, "Тип договора", "NSDELKA", Kind::Window, "A_S_SDELKA", "refbooks"},
    {2, "Схема подключения воды", "NSHEMAVODA", Kind::Window, "A_S_SHEMAVODA", "refbooks"},
    {2, "Тип жилфонда", "NTIPGILFOND", Kind::Window, "A_S_TIPGILFOND", "refbooks"},
    {2, "Тип квартиры", "NTIPKW", Kind::Window, "A_S_TIPKW", "refbooks"},
    {2, "Тип дома", "NTIPDOMA", Kind::Window, "A_S_TIPDOMA", "refbooks"},
    {2, "Тип льгот", "NTIPLG", Kind::Window, "A_S_TIPLG", "benefits"},
    {2, "Тип заселения", "NTIPZASELEN", Kind::Window, "A_S_TIPZASELEN", "refbooks"},
    {1, "Системные", "NSistemnye", Kind::Menu, "", ""},
    {2, "Да/Нет", "NDANET", Kind::Window, "A_S_DANET", "refbooks"},
    {2, "Пол", "NPOL", Kind::Window, "A_S_POL", "refbooks"},
    {2, "Интервал л/с", "NINTERVALNOMLS", Kind::Window, "A_S_INTERVALNOMLS", "refbooks"},
    {2, "Тип людей для перерасчета", "NLUDIPERTIP", Kind::Window, "A_S_LUDIPERTIP", "refbooks"},
    {2, "Месяцы", "NMONTH", Kind::Window, "A_S_MONTH", "refbooks"},
    {2, "За что начислено", "NZACHTONACH", Kind::Window, "A_S_ZACHTONACH", "housing"},
    {2, "Виды начислений", "NVIDNACH", Kind::Window, "A_S_VIDNACH", "housing"},
    {2, "Наименование таблиц", "NNAMETABLEMY", Kind::Window, "A_S_NAMETABLEMY", "refbooks"},
    {2, "Тип справки для расчета начислений", "NSPRAVKI_TYPE", Kind::Window, "A_S_SPRAVKI_TYPE", "refbooks"},
    {1, "Администраторские", "NAdministratorskie", Kind::Menu, "", ""},
    {2, "Права пользователей", "NRULLS", Kind::Window, "A_S_RULLS", "refbooks"},
    {2, "Должности", "NDOLGNOST", Kind::Window, "A_S_DOLGNOST", "refbooks"},
    {2, "Сотрудники", "NSOTRUDNIK", Kind::Window, "A_S_SOTRUDNIK", "refbooks"},
    {2, "Пользователи", "NUSERS", Kind::Window, "A_T_USERS", "shell/users"},
    {0, "Основные справочники", "NOsnovnye", Kind::Menu, "", ""},
    {1, "Дома", "NADRES", Kind::Window, "A_T_ADRES", "housing"},
    {1, "Ставки", "NSTAVKI", Kind::Window, "A_T_STAVKI", "housing"},
    {1, "Льготы", "NLG", Kind::Window, "A_S_LG", "benefits"},
    {1, "Правила расчета услуг", "NUSLUG", Kind::Window, "A_S_USLUG", "housing"},
    {1, "Услуги по ГЦЖС", "NUSLUGS", Kind::Window, "A_S_USLUGS", "housing"},
    {1, "Поставщики жку", "NPOSTAVSHIKS", Kind::Window, "A_S_POSTAVSHIKS", "housing"},
    {1, "Счетчики по группам услуг", "NSHETCHIKGROUP", Kind::Window, "A_T_SHETCHIKGROUP", "housing"},
    {1, "Нормы потребления", "NNORMPOTR", Kind::Window, "A_T_NORMPOTR", "housing"},
    {0, "Лицевые счета", "NLS", Kind::Window, "A_T_LS", "accounts"},
    {0, "Ввод", "NVvod", Kind::Menu, "", ""},
    {1, "Ввод оплат", "NPAY_REESTR", Kind::Window, "A_T_PAY_REESTR", "payments", 0, Opening::WarnBeforePayments},
    {1, "—", "", Kind::Separator},
    {1, "Ввод показания счетчиков", "NSHVV", Kind::Window, "A_T_SHVV", "housing"},
    {1, "—", "", Kind::Separator},
    {1, "Субсидии", "NVvodSubsid", Kind::Menu, "", ""},
    {2, "Ввод начислений по субсидиям", "NSUBSNACHLS", Kind::Window, "A_T_SUBSNACHLS", "subsidies"},
    {2, "Ввод оплат по субсидиям", "NSUBSOPLATLS", Kind::Window, "A_T_SUBSOPLATLS", "subsidies"},
    {2, "Ввод перерасчета по субсидиям", "NSUBSIDPERLS", Kind::Window, "A_T_SUBSIDPERLS", "subsidies"},
    {2, "Ввод начального сальдо по субсидиям", "NSUBSID_SALDO_IN_LS", Kind::Window, "A_T_SUBSID_SALDO_IN_LS", "subsidies"},
    {1, "—", "", Kind::Separator},
    {1, "Льготы", "NVvodLgoty", Kind::Menu, "", ""},
    {2, "Ввод входящего сальдо по льготам", "NLG_SALDO_IN_LS", Kind::Window, "A_T_LG_SALDO_IN_LS", "benefits"},
    {2, "Ввод оплат по льготам в разрезе лицевых счетов", "NLGOPLAT_LS", Kind::Window, "A_T_LGOPLAT_LS", "benefits"},
    {2, "—", "", Kind::Separator},
    {2, "Ввод оплат по льготам в разрезе льгот", "NOPLLG", Kind::Window, "A_T_OPLLG", "benefits"},
    {1, "—", "", Kind::Separator},
    {1, "Ввод перерасчета пропорционально начислениям", "NPER_LS", Kind::Window, "A_T_PER_LS", "payments", 0, Opening::ClearAccountKey},
    {1, "—", "", Kind::Separator},
    {1, "Ввод начального сальдо по начислениям", "NSALDO_IN_LS", Kind::Window, "A_T_SALDO_IN_LS", "payments"},
    {1, "—", "", Kind::Separator},
    {1, "Пени", "NVvodPeni", Kind::Menu, "", ""},
    {2, "Ввод начального сальдо по пеням", "NPENI_IN", Kind::Window, "A_T_PENI_IN", "payments"},
    {2, "Ввод начислений по пеням", "NPENI_NACH", Kind::Window, "A_T_PENI_NACH", "payments", 0, Opening::ClearAccountKey},
    {2, "Ввод оплат по пеням", "NPENI_OPLAT", Kind::Window, "A_T_PENI_OPLAT", "payments"},
    {0, "Действия", "NDeistviya", Kind::Menu, "", ""},
    {1, "Пересчитать начисления всех л.с", "N186", Kind::Command, "N186", "billing"},
    {1, "Пересчитать начисления всех л.с очень новый вариант", "N159", Kind::Command, "N159", "billing", Hidden},
    {1, "Пересчитать начисления всех л.с Старый вариант", "NPerFull", Kind::Command, "NPerFull", "billing", Hidden},
    {1, "—", "", Kind::Separator},
    {1, "Перерасчет ставок", "NSTAVKIPER", Kind::Window, "A_T_STAVKIPER", "billing", 0, Opening::RefuseInArchive},
    {1, "—", "", Kind::Separator},
    {1, "Перерасчет справок по домовым приборам учета", "NSPRAVKIALL", Kind::Window, "A_T_SPRAVKIALL", "housing"},
    {1, "—", "", Kind::Separator},
    {1, "Специальное", "NDeistviyaSpecial", Kind::Menu, "", ""},
    {2, "Расставить автоматически правила расчета услуг (для счетчиков)", "N188", Kind::Command, "N188", "shell/admin"},
    {2, "Поиск несоответствия разнесенных и севших оплат", "N187", Kind::Command, "N187", "shell/admin"},
    {2, "—", "", Kind::Separator},
    {2, "Перебросить входящее сальдо нерасчитываемых услуг в перерасчет, расчитываемых (по дому)", "N185", Kind::Command, "N185", "billing"},
    {2, "Преобразовать домовые ставки", "N11", Kind::Command, "N11", "shell/admin"},
    {2, "Добавление в архивные месяца показаний ДПУ", "N147", Kind::Command, "N147", "shell/admin"},
    {2, "Сопоставить тип проживания у жильцов", "N114", Kind::Command, "N114", "shell/admin"},
    {2, "Пересчитать кол-во жильцов в л.с.", "Jil1", Kind::Command, "Jil1", "billing"},
    {2, "Загрузить исх. сальдо пред. месяца во вх.сальдо тек. месяца", "N50", Kind::Command, "N50", "shell/imports"},
    {2, "Загрузить информацию о субсидентах", "N99", Kind::Command, "N99", "shell/imports"},
    {2, "Приведение льгот к новому формату", "N79", Kind::Command, "N79", "shell/admin"},
    {2, "Добавить информацию в л.с. по долям, льготам, счетчикам", "N83", Kind::Command, "N83", "shell/admin"},
    {2, "тест", "N86", Kind::Command, "N86", "shell/admin", Hidden},
    {2, "Загрузить разницу между исх.сальдо предыдущего месяца и вх.сальдо тек. месяца в перерасчет тек. месяца", "NRaznicaIsh", Kind::Nothing, "", ""},
    {2, "Загрузить разницу между вх.сальдо тек. месяца и исх.сальдо прошлого месяца в перерасчет прошлого месяца", "NRaznicaVh", Kind::Nothing, "", ""},
    {2, "Перебросить отрицательные суммы входящего сальдо (переплата) в перерасчет", "N136", Kind::Command, "N136", "billing", Hidden},
    {2, "—", "", Kind::Separator},
    {2, "Ввод показаний счетчиков по формату НПО \"Текон-Автоматика\"", "N94", Kind::Command, "N94", "shell/imports"},
    {1, "—", "", Kind::Separator},
    {1, "Открыть список л.с. с возможностью их удаления", "NLSDelete", Kind::Window, "A_T_LS", "accounts", 0, Opening::AccountsWithDelete},
    {1, "Изменение характеристик группы л.с.", "NZAMENALS", Kind::Window, "A_T_ZAMENALS", "selections"},
    {1, "Перерасчет по всем справкам одновременно", "NSpravkiAll", Kind::Menu, "", "", Hidden},
    {2, "Обработка всех справок", "NObrabotkaSpravok", Kind::Nothing, "", ""},
    {2, "Удалить перерасчет по всем справкам", "N171", Kind::Command, "N171", "certificates"},
    {2, "Гениальный алгоритм составления интервалов дат", "N172", Kind::Command, "N172", "certificates"},
    {0, "Специальное", "NSpesial", Kind::Menu, "", "", AdminOnly},
    {1, "Перенос сальдо начислений из предыдущего месяца", "N58", Kind::Command, "N58", "billing"},
    {1, "Очистить данные таблиц...", "NDeleteNach", Kind::Window, "ADeleteNach", "billing"},
    {1, "Удалить месяц", "N24", Kind::Command, "N24", "billing"},
    {1, "Сделать данные не архивными (жильцы и льготы)", "N67", Kind::Command, "N67", "shell/admin"},
    {1, "Сделать месяц не архивным", "N6", Kind::Command, "N6", "shell/admin"},
    {1, "Перенести вх. сальдо удаленных долей из предыдущего месяца в перерасчет текущего месяца", "N97", Kind::Command, "N97", "billing"},
    {1, "Поиск л.с. с несовпадающими исх. и вх. сальдо", "N96", Kind::Command, "N96", "billing"},
    {1, "—", "", Kind::Separator},
    {1, "Включить индексы", "N126", Kind::Command, "N126", "shell/admin"},
    {1, "Сбросить версию программы", "N128", Kind::Command, "N128", "shell/admin"},
    {0, "Отчеты", "NOtcheti", Kind::Menu, "", ""},
    {1, "ЕПД", "N29", Kind::Command, "N29", "reports"},
    {1, "—", "", Kind::Separator},
    {1, "Оборотки", "NOborotki", Kind::Menu, "", ""},
    {2, "Сводно-оборотная ведомость", "NSvodOborot", Kind::Menu, "", ""},
    {3, "в разрезе услуг", "NSvodKoplateUslugAll", Kind::Command, "NSvodKoplateUslugAll", "reports"},
    {3, "в разрезе л.с.", "N10", Kind::Command, "N10", "reports"},
    {3, "в разрезе услуг и л.с.", "N12", Kind::Command, "N12", "reports"},
    {3, "в разрезе услуг и поставщиков", "N84", Kind::Command, "N84", "reports"},
    {3, "в разрезе л.с.(краткая форма)", "c1", Kind::Command, "c1", "reports"},
    {3, "в разрезе месяцев", "N60", Kind::Command, "N60", "reports"},
    {3, "в разрезе л.с.(краткая форма)", "N23", Kind::Command, "N23", "reports", Hidden},
    {3, "в разрезе домов", "N100", Kind::Command, "N100", "reports"},
    {2, "Шахматка (краткая форма)", "N27", Kind::Command, "N27", "reports", Hidden},
    {2, "Настраиваемая шахматка", "NUnShah", Kind::Command, "NUnShah", "reports"},
    {2, "Сводная ведомость начислений - шахматка (с % банка)", "N44", Kind::Command, "N44", "reports", Hidden},
    {2, "Доходы управляющей организации", "N85", Kind::Command, "N85", "reports"},
    {2, "Новая шахматка", "N168", Kind::Command, "N168", "reports"},
    {1, "Отчеты для ГЦЖС Москвы", "NOtchGCJS", Kind::Menu, "", ""},
    {2, "Отчет о выпадающих доходах до 1 октября 2007", "nOtchVipDoh", Kind::Command, "nOtchVipDoh", "reports/gcjs", Hidden},
    {2, "Отчет о выпадающих доходах", "N120071", Kind::Command, "N120071", "reports/gcjs"},
    {2, "Отчет о выпадающих доходах по льготникам", "NOtxhLgotiPoJil", Kind::Command, "NOtxhLgotiPoJil", "reports/gcjs"},
    {2, "Сведения о гражданах, имеющих право на льготы", "N8", Kind::Command, "N8", "reports/gcjs"},
    {2, "—", "", Kind::Separator},
    {2, "Отчет о корректировке льгот до 1 октября 2007", "N63", Kind::Command, "N63", "reports/gcjs", Hidden},
    {2, "Отчет о корректировке льгот", "N120072", Kind::Command, "N120072", "reports/gcjs"},
    {2, "Отчет о корректировке льгот по льготникам", "N64", Kind::Command, "N64", "reports/gcjs"},
    {2, "—", "", Kind::Separator},
    {2, "Сведения о потребителе (плательщике) жилищно-коммунальных и прочих услуг", "NPotrKU", Kind::Command, "NPotrKU", "reports/gcjs"},
    {1, "Отчеты по потерям от льгот для поставщиков услуг", "NPoteri", Kind::Menu, "", ""},
    {2, "Для Мостелеком (по антенне)", "NMostelekom", Kind::Menu, "", ""},
    {3, "Свод", "N73", Kind::Command, "N73", "reports"},
    {3, "По домам", "N129", Kind::Command, "N129", "reports"},
    {3, "—", "", Kind::Separator},
    {3, "По жильцам", "N74", Kind::Command, "N74", "reports"},
    {2, "Для МГРС (по радио)", "NMGRS", Kind::Menu, "", ""},
    {3, "Свод", "N77", Kind::Command, "N77", "reports", Hidden},
    {3, "По жильцам", "N78", Kind::Command, "N78", "reports"},
    {1, "Поступления", "NPostupleniya", Kind::Menu, "", ""},
    {2, "Реестр поступлений", "N25", Kind::Command, "N25", "reports"},
    {2, "Сводный реестр поступлений", "N30", Kind::Command, "N30", "reports"},
    {2, "Поступления по датам и по л.с.", "N52", Kind::Command, "N52", "reports"},
    {2, "Поступления по л.с.", "N53", Kind::Command, "N53", "reports"},
    {2, "Поступления по услугам", "N54", Kind::Command, "N54", "reports"},
    {1, "Субсидии", "NOtchSubsid", Kind::Menu, "", ""},
    {2, "Сводно-оборотная ведомость по услугам", "NSubsNachOpl", Kind::Command, "NSubsNachOpl", "reports"},
    {2, "Оборотная ведомость по л.с.", "N36", Kind::Command, "N36", "reports"},
    {2, "Список л.с. - субсидентов", "NSpisokSubsident", Kind::Command, "NSpisokSubsident", "reports"},
    {1, "Льготы", "NOtchLgoty", Kind::Menu, "", ""},
    {2, "Сводно-оборотная ведомость по услагам", "N31", Kind::Command, "N31", "reports"},
    {2, "Сводная ведомость по л.с.", "N37", Kind::Command, "N37", "reports"},
    {2, "Начислено по категориям льгот по услугам", "NOtchLgUsl", Kind::Command, "NOtchLgUsl", "reports"},
    {2, "Начислено по категориям льгот по л.с.", "NOtchLgLS", Kind::Command, "NOtchLgLS", "reports"},
    {2, "Начислено-оплачено по льготам", "NNACHLG", Kind::Command, "NNACHLG", "reports"},
    {2, "—", "", Kind::Separator},
    {2, "Список льготников", "N183", Kind::Command, "N183", "reports"},
    {1, "Корректировка льгот", "NKorrLgot", Kind::Menu, "", ""},
    {2, "Начисленные корректировки льгот по месяцам", "N194", Kind::Command, "N194", "reports"},
    {2, "Начисленные корректировки льгот по л.с. и месяцам", "N195", Kind::Command, "N195", "reports"},
    {2, "Начисленные корректировки льгот по льготам", "N196", Kind::Command, "N196", "reports"},
    {2, "Начисленные корректировки льгот по льготам и месяцам", "N197", Kind::Command, "N197", "reports"},
    {1, "Счетчики", "NOtchShetchiki", Kind::Menu, "", ""},
    {2, "Квартирные счетчики", "N135", Kind::Command, "N135", "reports"},
    {2, "Домовые счетчики", "N555", Kind::Command, "N555", "reports"},
    {1, "Должники", "NDolzhniki", Kind::Menu, "", ""},
    {2, "Должники по сумме долга (форма 1)", "NDolgForma1", Kind::Menu, "", ""},
    {3, "Список должников", "NDolgPoSumme", Kind::Command, "NDolgPoSumme", "reports"},
    {3, "Уведомления всем должникам", "N181", Kind::Command, "N181", "reports"},
    {2, "Список должников по сумме долга (форма 2)", "N110", Kind::Command, "N110", "reports"},
    {2, "Список должников по отношению долга к начислениям (от месяцев задолжн.)", "N107", Kind::Command, "N107", "reports"},
    {2, "Должники по отношению оплаты к начислению", "N49", Kind::Command, "N49", "reports"},
    {2, "Начислено-оплачено по периодам по л.с.", "N51", Kind::Command, "N51", "reports"},
    {1, "Отчет для субсидий на капитальный ремонт", "NKapRemont", Kind::Menu, "", ""},
    {2, "Список квартир с площадями  по подъездам", "N175", Kind::Command, "N175", "reports"},
    {2, "Список собственников - основание проживания", "N176", Kind::Command, "N176", "reports"},
    {2, "Список собственников - с совместно проживающими", "N179", Kind::Command, "N179", "reports"},
    {2, "Список собственников - схемы долей", "N124", Kind::Command, "N124", "reports"},
    {2, "Список квартир по типам", "N122", Kind::Command, "N122", "reports"},
    {2, "—", "", Kind::Separator},
    {2, "Расчет субсидий", "N123", Kind::Command, "N123", "reports"},
    {1, "Пени", "NOtchPeni", Kind::Menu, "", ""},
    {2, "Начисление пеней по л.с.", "N144", Kind::Command, "N144", "reports"},
    {2, "Начисление пеней по месяцам", "N145", Kind::Command, "N145", "reports"},
    {2, "Начисление пеней по л.с. по месяцам", "N166", Kind::Command, "N166", "reports"},
    {1, "Статистика", "NStatistika", Kind::Menu, "", ""},
    {2, "Форма 22-жкх", "N221", Kind::Command, "N221", "reports/statistics"},
    {2, "Форма 26-жкх", "N261", Kind::Command, "N261", "reports/statistics"},
    {1, "—", "", Kind::Separator},
    {1, "Сводная информация по домам", "NSvodDoma", Kind::Menu, "", ""},
    {2, "Всего по домам", "N101", Kind::Command, "N101", "reports"},
    {2, "По видам сделки", "N104", Kind::Command, "N104", "reports"},
    {2, "По количеству комнат в л.с.", "N105", Kind::Command, "N105", "reports"},
    {2, "Универсальный отчет по домам", "N106", Kind::Command, "N106", "reports"},
    {2, "—", "", Kind::Separator},
    {2, "Всего по домам по категории", "N132", Kind::Command, "N132", "reports"},
    {2, "Информация по домам для субсидии", "N137", Kind::Command, "N137", "reports"},
    {1, "Информация по лицевым счетам", "NInfoLS", Kind::Menu, "", ""},
    {2, "Настраиваемый отчет", "NLsGilec", Kind::Command, "NLsGilec", "reports"},
    {2, "Список документов на право собственности", "N40", Kind::Command, "N40", "reports"},
    {1, "—", "", Kind::Separator},
    {1, "Отчеты для Управляющей организации", "NOtchUO", Kind::Menu, "", ""},
    {2, "Поставщики - х/в", "N109", Kind::Command, "N109", "reports"},
    {2, "Поставщики - г/в", "N111", Kind::Command, "N111", "reports"},
    {2, "—", "", Kind::Separator},
    {2, "Доходы УО (новый)", "N113", Kind::Command, "N113", "reports"},
    {2, "—", "", Kind::Separator},
    {2, "Список долгов - дебет", "N117", Kind::Command, "N117", "reports"},
    {2, "Список долгов - кредит", "N118", Kind::Command, "N118", "reports"},
    {2, "Доходы УО (старый)", "N133", Kind::Command, "N133", "reports"},
    {1, "Специальные", "NOtchSpecial", Kind::Menu, "", ""},
    {2, "Поиск ошибок", "N57", Kind::Command, "N57", "reports"},
    {2, "—", "", Kind::Separator},
    {2, "Список услуг по л.с.", "N65", Kind::Command, "N65", "reports"},
    {2, "Список объектов с окончившимися датами", "N68", Kind::Command, "N68", "reports"},
    {2, "Отчет по признаку излишек по возрасту жильцов", "N55", Kind::Command, "N55", "reports"},
    {1, "—", "", Kind::Separator},
    {1, "Списки для Паспортного стола", "NPaspSpiski", Kind::Menu, "", ""},
    {2, "Сведения о гражданах изменивших фамилию", "NPasp1", Kind::Command, "NPasp1", "passport"},
    {2, "Сведения о регистрации фактов смерти", "NPasp2", Kind::Command, "NPasp2", "passport"},
    {2, "Сведения о регистрации в связи с рождением", "NPasp3", Kind::Command, "NPasp3", "passport"},
    {2, "Сведения о регистрации по месту жительства", "NPasp4", Kind::Command, "NPasp4", "passport"},
    {2, "Сведения о снятии с регистрации по месту жительства", "NPasp5", Kind::Command, "NPasp5", "passport"},
    {2, "Сведения о выдачи паспортов", "NPasp6", Kind::Command, "NPasp6", "passport"},
    {2, "Сведения о замене паспортов", "NPasp7", Kind::Command, "NPasp7", "passport"},
    {1, "—", "", Kind::Separator},
    {1, "Открыть отчет", "NOtchetOpen", Kind::Command, "NOtchetOpen", "reports"},
    {1, "—", "", Kind::Separator},
    {1, "Отчет по жильцам", "NFindGilec", Kind::Window, "AFindGilec", "accounts"},
    {1, "Отчет по л.с.", "NFindLS", Kind::Window, "AFindLS", "accounts"},
    {0, "Смена расчетного периода", "NSmenaPerioda", Kind::Menu, "", ""},
    {1, "Переход на новый месяц", "N5", Kind::Command, "N5", "billing"},
    {1, "Переход на месяц назад", "N66", Kind::Command, "N66", "billing"},
    {0, "Бухгалтерия", "NBuhgalteriya", Kind::Menu, "", ""},
    {1, "Платежные поручения", "NPlatPor", Kind::Builtin, "paymentOrders", "shell"},
    {0, "Сервис", "NServis", Kind::Menu, "", ""},
    {1, "Сведения об организации", "NASSIST", Kind::Window, "A_T_ASSIST", "housing"},
    {1, "—", "", Kind::Separator},
    {1, "Выборки", "NOTBOR", Kind::Window, "A_T_OTBOR", "selections"},
    {1, "Глобальные настройки", "NGLOBAL_SETTINGS", Kind::Window, "A_T_GLOBAL_SETTINGS", "billing"},
    {1, "Цветовые настройки", "NNastroiki", Kind::Window, "ANastroiki", "shell"},
    {1, "Пользовательские настройки", "NUserNastroiki", Kind::Window, "AUserNastroiki", "shell"},
    {1, "—", "", Kind::Separator},
    {1, "Калькулятор", "NCalculator", Kind::Window, "sCalculator1", "shell"},
    {1, "—", "", Kind::Separator},
    {1, "Журнал регламентных операций", "NREGLAMENTDO", Kind::Window, "AREGLAMENTDO", "billing"},
    {1, "—", "", Kind::Separator},
    {1, "Сохранить программу со всеми базами в архив", "N161", Kind::Command, "N161", "shell/dbadmin"},
    {0, "Поиск", "NPoisk", Kind::Menu, "", ""},
    {1, "По жильцам", "NSearchFIO", Kind::Window, "ASearchFIO", "accounts"},
    {0, "Помощь", "NPomosh", Kind::Menu, "", ""},
    {1, "Справка", "NSpravka", Kind::Nothing, "", ""},
    {1, "—", "", Kind::Separator},
    {1, "О программе", "NAbout", Kind::Builtin, "about", "shell"},
    };
    // The table is filled at the first call and is const from then on, so the reference stays good
    // for the rest of the run and positions never shift. The actions depend on this: they keep a
    // row's index, not a copy of the row.
    return table;
}
// clang-format on

namespace {

// Dynamic property that holds an action's row number in items(). Only build() sets it, and only on
// entries that can be chosen; its absence is how refresh() recognises submenus, separators and
// actions that did not come from the table.
const char *const kItemIndex = "mainmenuItem";

// The window given to the latest build(), kept for the code that is called without one: the
// built-in functions and the archive action. It is returned by reference so that build() can
// assign it through the same function.
QPointer<QMainWindow> &mainWindow()
{
    // A QPointer turns null by itself when the window is destroyed, so a late call finds null
    // instead of a dangling address. The users here either test it or pass the null on.
    static QPointer<QMainWindow> w;
    return w;
}

// Shows or hides a named part of a window, whether that part is a menu action or a widget such as
// a button. A null window or a name that is not found changes nothing and reports nothing, so a
// renamed item would quietly stop being switched.
void setChildVisible(QWidget *window, const char *name, bool visible)
{
    if (!window)
        return;
    // Actions are tried first, and a widget of the same name is looked for only when there is no
    // such action. Both searches go through the whole tree of children, not just the direct ones.
    if (auto *a = window->findChild<QAction *>(QString::fromLatin1(name)))
        a->setVisible(visible);
    else if (auto *w = window->findChild<QWidget *>(QString::fromLatin1(name)))
        w->setVisible(visible);
}

// Opens the window of a Window row with the preparation its opening column asks for. Each path
// that opens ends in windows::open() with the same name; the cases differ in what happens around
// that call. Two rows may share a target and differ only here, as the two A_T_LS rows do: one
// opens the list plainly, the other with deletion.
void openWindow(const Item &item)
{
    const QString name = QString::fromLatin1(item.target);
    switch (item.opening) {
    case Opening::Plain:
        windows::open(name);
        break;
    // This only warns. Nothing checks whether the charges have been calculated, and the window is
    // opened whatever the answer would be.
    case Opening::WarnBeforePayments:
        msg::show(QStringLiteral("Внимание"),
                  QStringLiteral("Прежде, чем приступить к вводу оплат необходимо рассчитать полное начисление по "
                                 "лицевым счетам. Т.е. должны быть расчитаны начисления, льготы и введены субсидии."),
                  msg::Icon::Warning);
        windows::open(name);
        break;
    // ArchiveMode is read at each choice, not when the menu is built, so
    // MainForm::archiveEditChord() takes effect at once and the entry itself stays enabled in an
    // archive.
    case Opening::RefuseInArchive:
        // The administrator mode does not lift this one; only the archive-edit chord does.
        if (app().ArchiveMode) {
            msg::show(QStringLiteral("Внимание"), QStringLiteral("В архивной базе нельзя делать изменения"),
                      msg::Icon::Warning);
            // Leaving here skips windows::open(), so a refused entry does not bring up the window
            // even for reading.
            return;
        }
        windows::open(name);
        break;
    case Opening::ClearAccountKey: {
        // A_T_PER_LS -> PER_LS_NOMLS_ID: the window starts with no account chosen.
        QString stem = name;
        // Drops the four characters of the "A_T_" prefix, so A_T_PENI_NACH leads to
        // PENI_NACH_NOMLS_ID. A target with a prefix of another length would give a wrong property
        // name, and setProperty() would then just create a new dynamic property without an error.
        stem.remove(0, 4);
        // The key is cleared before the opening, so the window already has zero in it when
        // windows::open() runs. If there is no instance, the clearing is skipped and the opening
        // still goes ahead.
        if (QWidget *w = windows::instance(name))
            w->setProperty((stem + QStringLiteral("_NOMLS_ID")).toLatin1().constData(), 0);
        windows::open(name);
        break;
    }
    // Same list of accounts as the plain entry, but with its delete item shown for this opening.
    // The item is switched on before windows::open() and off once that call returns, so the order
    // of the calls is what limits it to this entry.
    case Opening::AccountsWithDelete: {
        // The instances are fetched first because the items to switch are children of the windows
        // and can be found only once those exist. Both pointers are used again after
        // windows::open(), so the two windows have to outlive that call.
        QWidget *accounts = windows::instance(name);
        QWidget *residents = windows::instance(QStringLiteral("A_T_GILEC"));
        // The residents' window has a delete item of its own, which this entry does not offer. It
        // is hidden before the opening and once more afterwards, so it ends up hidden even if it
        // was shown in between.
        setChildVisible(residents, kResidentFinalDeleteItem, false);
        setChildVisible(accounts, kAccountDeleteItem, true);
        windows::open(name);
        // The next plain opening of the list has no delete item.
        setChildVisible(accounts, kAccountDeleteItem, false);
        setChildVisible(residents, kResidentFinalDeleteItem, false);
        break;
    }
    }
}

// Handles the rows that have no entry in the registry, told apart by their target text.
// available() leaves every Builtin row enabled, so a new one needs its own branch here; a target
// that matches none of them does nothing when chosen.
void runBuiltin(const Item &item)
{
    // Held as a QByteArray so that == below compares the text and not the address of a literal.
    const QByteArray which(item.target);
    if (which == "about") {
        // The logo window is looked up by object name at the moment of choice, as a child of the
        // main window; MainForm creates it with itself as parent before it calls build(). With no
        // main window or no such child, the entry does nothing.
        if (QMainWindow *main = mainWindow().data())
            if (auto *logo = main->findChild<LogoWindow *>(QStringLiteral("ALogo")))
                logo->showAbout();
    } else if (which == "paymentOrders") {
        msg::show(QStringLiteral("Орвета:Кверант"), QStringLiteral("Данная функция находится в стадии разработки."),
                  msg::Icon::Warning);
    }
}

// Tells whether choosing the entry can lead anywhere. Window and Command rows depend on the
// registry, so the answer can change during the run and must be asked again after each
// registration; for the other kinds it is fixed.
bool available(const Item &item)
{
    switch (item.kind) {
    case Kind::Window:
    case Kind::Command:
        return windows::isRegistered(QString::fromLatin1(item.target));
    case Kind::Nothing:
        // Chosen, it would do nothing: shown greyed, not dead.
        return false;
    // In practice this is reached by Builtin rows, since refresh() asks only about actions that
    // carry an index, and submenus and separators carry none.
    default:
        return true;
    }
}

// Registers the windows and the action that the shell itself provides. build() calls it before its
// first refresh(), so their entries are already enabled when the bar is first filled.
void registerShellWindows()
{
    // Registers a factory only if the name is still free. An earlier registration therefore wins,
    // and a second build(), for instance for another main window, does not register the same names
    // again.
    auto once = [](const char *name, windows::Factory make) {
        if (!windows::isRegistered(QString::fromLatin1(name)))
            windows::registerWindow(QString::fromLatin1(name), std::move(make));
    };
    // Each factory hands its parent on to the new window, so under Qt's ownership rules the window
    // is deleted together with that parent.
    once(windows::names::kColourSettings, [](QWidget *parent) { return new SettingsDialog(parent); });
    once(windows::names::kUserSettings, [](QWidget *parent) { return new UserSettingsDialog(parent); });
    once(windows::names::kCalculator, [](QWidget *parent) { return new CalculatorWindow(parent); });
    // The archive is an action and not a window, so it cannot go through the helper above and
    // repeats the test for a free name. The main window is read inside the lambda, when the action
    // runs, so it is the one from the latest build() and not the one known at registration.
    if (!windows::isRegistered(QString::fromLatin1(windows::names::kProgramArchive)))
        windows::registerAction(QString::fromLatin1(windows::names::kProgramArchive),
                                [] { dbadmin::runProgramArchive(mainWindow().data()); });
}

} // namespace

// Carries out one row. It does not ask available() itself: for the menu, that is ensured by the
// disabled state refresh() sets, since a disabled action does not emit triggered. Code that calls
// this directly has to make that check on its own.
void run(const Item &item)
{
    switch (item.kind) {
    case Kind::Window:
        openWindow(item);
        break;
    // Commands and windows share one registry and one call; the difference is that a Command row
    // gets none of the special preparations of openWindow().
    case Kind::Command:
        windows::open(QString::fromLatin1(item.target));
        break;
    case Kind::Builtin:
        runBuiltin(item);
        break;
    // Menu, Separator and Nothing rows have no action to carry out and end here without a message.
    default:
        break;
    }
}

// Brings the enabled state of the entries in line with the registry. It overwrites the state of
// each indexed action, so an entry disabled elsewhere would come back at the next call. Visibility
// is left alone: a Hidden row stays hidden even when its target is registered. A null bar is
// ignored.
void refresh(QMenuBar *bar)
{
    if (!bar)
        return;
    const auto &table = items();
    // The search is recursive, which is what reaches the entries inside submenus: each action is a
    // child of its menu, and each menu a child of the menu above it or of the bar.
    for (QAction *a : bar->findChildren<QAction *>()) {
        const QVariant idx = a->property(kItemIndex);
        // An action without the property gives an invalid QVariant, whose toInt() is 0. Without
        // this test, separators, submenus and foreign actions would all be treated as row 0, a
        // Menu row, and be enabled.
        if (idx.isValid())
            a->setEnabled(available(table[size_t(idx.toInt())]));
    }
}

// Fills the window's menu bar and returns the menu marked AdminOnly, which MainForm keeps and
// makes visible in adminChord(). It only adds to the bar, so a second call for the same window
// would double the entries. The result is null if no row has that flag, and MainForm uses the
// pointer without a test, so the table has to keep one such row.
QMenu *build(QMainWindow *main)
{
    // Recorded here for runBuiltin() and the archive action, which are not given a window when
    // they are called.
    mainWindow() = main;
    windows::setDefaultParent(main);
    registerShellWindows();

    QMenuBar *bar = main->menuBar();
    QMenu *special = nullptr;
    // The menu being filled at each depth; depth 0 is the bar itself.
    std::vector<QMenu *> open;
    const auto &table = items();
    for (size_t i = 0; i < table.size(); ++i) {
        const Item &item = table[i];
        // Cuts the chain of open menus back to the parents of this row, closing the deeper ones.
        // After "Адресные" the chain holds three menus, so the depth 3 row "Районы" goes into the
        // last of them; the depth 2 row "Банки" then cuts it to two and goes into
        // "Пользовательские". If the depth jumped too far, resize() would add null entries
        // instead.
        open.resize(size_t(item.depth));
        // back() must not be called on an empty vector, hence the separate case for depth 0, where
        // a null pointer stands for the bar.
        QMenu *into = item.depth == 0 ? nullptr : open.back();
        auto add = [&](QAction *a) {
            if (into)
                into->addAction(a);
            else
                bar->addAction(a);
        };
        // Captions are Cyrillic and are read as UTF-8, while names, targets and shortcuts are read
        // as Latin-1 and have to stay plain ASCII. The dash in separator rows is only a
        // placeholder in the table: that branch does not use the caption.
        const QString caption = QString::fromUtf8(item.caption);
        QAction *action = nullptr;
        if (item.kind == Kind::Separator) {
            action = into ? into->addSeparator() : bar->addSeparator();
        } else if (item.kind == Kind::Menu) {
            // The parent is given explicitly because adding a menu's action to another menu or to
            // the bar does not hand over ownership. It also places the menu in the tree that
            // findChildren() searches.
            auto *menu = new QMenu(caption, into ? static_cast<QWidget *>(into) : bar);
            menu->setObjectName(QString::fromLatin1(item.name));
            action = menu->menuAction();
            add(action);
            // Pushed after the cut above, so the menu sits at the position equal to its own depth,
            // and the rows that follow one level deeper find it as the last element.
            open.push_back(menu);
            if (item.flags & AdminOnly) {
                special = menu;
                // MainForm sets AdminSetupMode to false before it builds the menu, so there the
                // menu starts hidden. The mode is read only once here; turning it on later does
                // not show the menu by itself, which is why adminChord() does so through the
                // returned pointer.
                action->setVisible(app().AdminSetupMode);
            }
        } else {
            // Window, Command, Builtin and Nothing rows all become ordinary actions. At depth 0
            // the action sits directly on the bar, as "Лицевые счета" does, and opens its window
            // without a drop-down.
            action = new QAction(caption, into ? static_cast<QObject *>(into) : bar);
            action->setObjectName(QString::fromLatin1(item.name));
            // Only the first character is tested, so an entry without a shortcut must have an
            // empty string here and not a null pointer.
            if (*item.shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
            action->setProperty(kItemIndex, int(i));
            // The index is captured by value because item and the loop variable are gone by the
            // time the user chooses. With main as the context object, Qt drops the connection when
            // the window is destroyed.
            QObject::connect(action, &QAction::triggered, main, [i] { run(items()[i]); });
            add(action);
        }
        // Applied last, so Hidden wins over the visibility set for an AdminOnly menu. On a Menu
        // row it hides the submenu's own action and with it the way to everything inside: the rows
        // under NSpravkiAll carry no flag themselves and still cannot be reached.
        if (item.flags & Hidden)
            action->setVisible(false);
    }

    // New actions start enabled, so without this first pass entries with no registered target
    // could be chosen until the registry next signalled a change.
    refresh(bar);
    // Windows and commands registered after the menu was built become available through this
    // signal. The bar is the context object, so the connection ends with it and the captured
    // pointer is not used after its deletion.
    QObject::connect(windows::notifier(), &windows::Notifier::changed, bar, [bar] { refresh(bar); });
    return special;
}

} // namespace mainmenu
