// Makes the workbook template of a statistics form from its readable cell
// list (tools/formtemplates/*.cells):
//   domschet-formtemplates CELLS OUTPUT.xlsx
// The shipped templates (Report/22jkh.xlsx, ...) are made so; the office may
// replace them with its own layout as long as the filled cells stay put.
//
// The cell list, one command a line, rows and columns counted from 1 as the
// spreadsheet counts them; '#' starts a comment line:
//   sheet NAME                      a new sheet, written to from here on
//   widths FIRST LAST WIDTH         width of columns FIRST..LAST in characters
//   height ROW POINTS               height of a row
//   cell ROW COL STYLE TEXT         a cell (TEXT may be empty)
//   merge ROW COL ROW2 COL2 STYLE TEXT   a merged range, TEXT in its first cell
//   formula ROW COL STYLE EXPR      a formula ("=D18+D20") in a cell
// STYLE is "-" or letters: b bold, f frame, w wrap, c centred, then an
// optional font size ("bc12").
#include "platform/xlsxfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace {

bool parseStyle(const QString &token, XlsxFile::Style *s)
{
    *s = XlsxFile::Style();
    if (token == QLatin1String("-"))
        return true;
    qsizetype i = 0;
    for (; i < token.size() && token.at(i).isLetter(); ++i) {
        switch (token.at(i).unicode()) {
        case u'b': s->bold = true; break;
        case u'f': s->border = true; break;
        case u'w': s->wrap = true; break;
        case u'c': s->centre = true; break;
        default: return false;
        }
    }
    if (i < token.size()) {
        bool ok = false;
        s->fontSize = token.mid(i).toDouble(&ok);
        return ok && s->fontSize > 0;
    }
    return true;
}

int fail(const QString &file, int line, const QString &why)
{
    std::fprintf(stderr, "%s:%d: %s\n", qPrintable(file), line, qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: domschet-formtemplates CELLS OUTPUT.xlsx\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QString out = args[2];
    const QString tmp = out + QStringLiteral(".part");
    QFile::remove(tmp);
    {
        XlsxFile book(tmp);
        QTextStream ts(&in);
        ts.setEncoding(QStringConverter::Utf8);
        int lineNo = 0;
        bool sheet = false;
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        while (!ts.atEnd()) {
            const QString raw = ts.readLine();
            ++lineNo;
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            // The command and its fixed fields; the text is the rest of the line.
            const QString command = line.section(blanks, 0, 0);
            const auto field = [&](int n) { return line.section(blanks, n, n); };
            const auto rest = [&](int n) { return line.section(blanks, n).trimmed(); };
            const auto number = [&](int n, bool *ok) { return field(n).toInt(ok); };
            bool ok1 = true, ok2 = true, ok3 = true, ok4 = true;
            if (command == QLatin1String("sheet")) {
                book.addSheet(rest(1));
                sheet = true;
                continue;
            }
            if (!sheet)
                return fail(args[1], lineNo, QStringLiteral("no sheet yet"));
            if (command == QLatin1String("widths")) {
                const int a = number(1, &ok1), b = number(2, &ok2);
                const double w = field(3).toDouble(&ok3);
                if (!ok1 || !ok2 || !ok3 || a < 1 || b < a)
                    return fail(args[1], lineNo, QStringLiteral("bad widths"));
                for (int c = a; c <= b; ++c)
                    book.setColumnWidth(c - 1, w);
            } else if (command == QLatin1String("height")) {
                const int r = number(1, &ok1);
                const double h = field(2).toDouble(&ok2);
                if (!ok1 || !ok2 || r < 1)
                    return fail(args[1], lineNo, QStringLiteral("bad height"));
                book.setRowHeight(r - 1, h);
            } else if (command == QLatin1String("cell")) {
                const int r = number(1, &ok1), c = number(2, &ok2);
                XlsxFile::Style s;
                if (!ok1 || !ok2 || r < 1 || c < 1 || !parseStyle(field(3), &s))
                    return fail(args[1], lineNo, QStringLiteral("bad cell"));
                book.writeStyled(r - 1, c - 1, rest(4), s);
            } else if (command == QLatin1String("formula")) {
                const int r = number(1, &ok1), c = number(2, &ok2);
                XlsxFile::Style s;
                if (!ok1 || !ok2 || r < 1 || c < 1 || !parseStyle(field(3), &s) || !rest(4).startsWith(u'='))
                    return fail(args[1], lineNo, QStringLiteral("bad formula"));
                book.writeStyledFormula(r - 1, c - 1, rest(4), s);
            } else if (command == QLatin1String("merge")) {
                const int r = number(1, &ok1), c = number(2, &ok2), r2 = number(3, &ok3), c2 = number(4, &ok4);
                XlsxFile::Style s;
                if (!ok1 || !ok2 || !ok3 || !ok4 || r < 1 || c < 1 || r2 < r || c2 < c || !parseStyle(field(5), &s))
                    return fail(args[1], lineNo, QStringLiteral("bad merge"));
                book.mergeRange(r - 1, c - 1, r2 - 1, c2 - 1, rest(6), s);
            } else {
                return fail(args[1], lineNo, QStringLiteral("unknown command ") + command);
            }
        }
        if (!book.close()) {
            std::fprintf(stderr, "%s\n", qPrintable(book.error()));
            QFile::remove(tmp);
            return 1;
        }
    }
    QFile::remove(out);
    if (!QFile::rename(tmp, out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
