#pragma once
// Pages of a prepared report kept compactly, for a preview of tens of
// thousands of pages (the ЕПД of a whole office): a prepared page as objects
// in memory takes some 19 KB, so the preview keeps each page as bytes
// instead (band and object names, and rich texts, once for all the pages;
// the rest written plainly and compressed) and decodes a page when it is
// shown, printed, searched or written. A decoded page is the page that was
// added, value for value, so it draws exactly as the page built straight
// into a file.
#include "reportprepared.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

namespace report {

class CompactPages {
public:
    void append(const PreparedPage &page);
    int count() const { return int(m_pages.size()); }
    // The page as it was added; a page of no such number is empty.
    PreparedPage page(int index) const;
    // The compact form's size: the pages' bytes and the table of the texts
    // kept once.
    qint64 bytes() const { return m_pageBytes + m_sharedBytes; }

private:
    int shared(const QString &text);
    QList<QByteArray> m_pages;
    QStringList m_shared;
    QHash<QString, int> m_sharedIndex;
    qint64 m_pageBytes = 0, m_sharedBytes = 0;
};

// A report as a preview holds it, also while it is still being built: the
// head (title and styles, no pages) and the pages made so far.
struct CompactReport {
    PreparedReport head;
    CompactPages pages;
    bool complete = false; // the build has ended
};

} // namespace report
