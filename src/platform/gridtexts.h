#pragma once
// The Russian texts of our grid and filter widgets and of the editors' built-in
// menus: one table from the English wording to the Russian one. A text
// assigned twice takes its later wording. Texts that the table does not name
// keep their own wording.
#include <QString>

class QTranslator;

namespace gridtexts {

// The Russian wording of a built-in English text; the text itself when the
// table does not name it.
QString tr(const QString &english);
// Whether the table names the text.
bool has(const QString &english);

// Makes Qt's own widgets speak Russian: Qt's own translation of its standard
// dialogs (qtbase_ru from Qt's translations folder, when installed), and over
// it the table's wording of the edit menus and standard buttons. Installs
// the translators on the application once; a second call changes nothing.
void install();

} // namespace gridtexts
