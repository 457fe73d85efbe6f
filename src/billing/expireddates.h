#pragma once
// The list of residents who left and of benefits and benefit documents that
// ended before a chosen date while still current: the text the log window
// shows before the clerk sends them to the archive.
#include <QDate>
#include <QStringList>

namespace fb {
class Database;
}

namespace billing {

// One section of the list: its header (the date follows it) and one line per
// row, by house, flat number and letter.
struct ExpiredSection {
    QString header;
    QStringList lines;
};

// The five sections in their order: residents, benefits, documents 1 to 3.
// A date counts when it is after 01.01.2000 and strictly before `date`;
// archived residents and benefits never count. Sections are listed even
// when empty.
QList<ExpiredSection> expiredDateSections(fb::Database &db, const QDate &date);
// The log window's text: each section with rows gets an empty line before
// it (all but the residents' section), its header with the date, an empty line
// and its lines. Empty when nothing was found.
QStringList expiredDateText(const QList<ExpiredSection> &sections, const QDate &date);

} // namespace billing
