#pragma once
// Registers the windows of saved selections and of the mass change:
// "A_T_OTBOR"(_E), "A_T_OTBORUSL"(_E), "A_S_OTBORUSL_GROUP"(_E) and
// "A_T_ZAMENALS", and the report dialogs (reportdialogs.h, fieldsets.h,
// gcjsdialogs.h), among them "ASvodKoplateVibor" in place of the period
// choice that billing registers for "Удалить месяц". The main menu's "Выборки" and "Изменение характеристик
// группы л.с." enable themselves once these names are registered.
namespace selections {
void registerWindows();
}
