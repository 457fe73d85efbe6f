/*
 * Reads a report template, a text of bracketed sections with key=value lines, into a Template of
 * bands, objects, shared styles and sums. Template::load checks that the file exists, opens and is
 * UTF-8, then Template::parse gives the text to a Parser, whose run() walks the lines once, passes
 * keys to the setter of the current section, and afterwards numbers the SUM expressions.
 * Expr::compile splits a text with [ ] expressions into parts for later evaluation. A mistake
 * found on the way throws TemplateError, so a caller gets a complete Template or none.
 */
#include "reporttemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

namespace report {

namespace {
QString templateMessage(const QString &file, int line, const QString &what)
{
    return line > 0 ? QStringLiteral("Ошибка в шаблоне отчета %1, строка %2: %3").arg(file).arg(line).arg(what)
                    : QStringLiteral("Ошибка в шаблоне отчета %1: %2").arg(file, what);
}
} // namespace

TemplateError::TemplateError(const QString &file, int line, const QString &what)
    : std::runtime_error(templateMessage(file, line, what).toStdString()),
      m_file(file), m_what(what), m_message(templateMessage(file, line, what)), m_line(line)
{
}

// These spellings are also what a template may write: bandType() finds a type by comparing with
// the names returned here. With no default in the switch, compilers can warn about an enumerator
// left out.
QString bandTypeName(BandType t)
{
    switch (t) {
    case BandType::ReportTitle: return QStringLiteral("ReportTitle");
    case BandType::ReportSummary: return QStringLiteral("ReportSummary");
    case BandType::PageHeader: return QStringLiteral("PageHeader");
    case BandType::PageFooter: return QStringLiteral("PageFooter");
    case BandType::MasterHeader: return QStringLiteral("MasterHeader");
    case BandType::MasterData: return QStringLiteral("MasterData");
    case BandType::MasterFooter: return QStringLiteral("MasterFooter");
    case BandType::DetailHeader: return QStringLiteral("DetailHeader");
    case BandType::DetailData: return QStringLiteral("DetailData");
    case BandType::DetailFooter: return QStringLiteral("DetailFooter");
    case BandType::GroupHeader: return QStringLiteral("GroupHeader");
    case BandType::GroupFooter: return QStringLiteral("GroupFooter");
    case BandType::Band: return QStringLiteral("Band");
    }
    return {};
}

QString objectKindName(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Memo: return QStringLiteral("Memo");
    case ObjectKind::Rich: return QStringLiteral("Rich");
    case ObjectKind::Line: return QStringLiteral("Line");
    case ObjectKind::Rect: return QStringLiteral("Rect");
    case ObjectKind::Picture: return QStringLiteral("Picture");
    case ObjectKind::Barcode: return QStringLiteral("Barcode");
    }
    return {};
}

// Goes by the compiled parts, not the source text: "[[TOTALPAGES#]" or a text given to setText
// holds the word only as a literal and does not count.
bool Expr::usesTotalPages() const
{
    for (const TextPart &p : parts)
        if (p.kind == TextPart::TotalPages)
            return true;
    return false;
}

namespace {

// One [ ... ] expression: NAME, NAME:FORMAT, SUM(NAME), SUM(NAME, Band):FORMAT,
// PAGE#, TOTALPAGES#, LINE#.
bool compilePart(const QString &inner, TextPart &part, QString *error)
{
    QString body = inner.trimmed();
    QString format;
    // The format starts at the first colon after the closing parenthesis, or at the first colon if
    // there is no parenthesis. "SUM(total, Data):0.00" gives body "SUM(total, Data)" and format
    // "0.00"; "time:hh:mm" gives "time" and "hh:mm".
    const int close = body.lastIndexOf(')');
    const int colon = body.indexOf(':', close < 0 ? 0 : close);
    if (colon >= 0) {
        format = body.mid(colon + 1).trimmed();
        body = body.left(colon).trimmed();
    }
    if (body.isEmpty()) {
        *error = QStringLiteral("пустое выражение []");
        return false;
    }
    part.format = format;
    const QString upper = body.toUpper();
    if (upper == QLatin1String("PAGE#")) {
        part.kind = TextPart::Page;
        return true;
    }
    if (upper == QLatin1String("TOTALPAGES#")) {
        part.kind = TextPart::TotalPages;
        return true;
    }
    if (upper == QLatin1String("LINE#")) {
        part.kind = TextPart::LineNo;
        return true;
    }
    if (upper.startsWith(QLatin1String("SUM(")) || upper.startsWith(QLatin1String("SUM ("))) {
        const int open = body.indexOf('(');
        if (!body.endsWith(')')) {
            *error = QStringLiteral("в выражении [%1] нет закрывающей скобки").arg(inner);
            return false;
        }
        const QStringList args = body.mid(open + 1, body.size() - open - 2).split(',');
        const QString arg = args.value(0).trimmed();
        if (arg.isEmpty() || args.size() > 2) {
            *error = QStringLiteral("SUM ждет имя поля и, может быть, имя бэнда: [%1]").arg(inner);
            return false;
        }
        part.kind = TextPart::Sum;
        part.text = arg.toCaseFolded();
        part.format = format;
        // The band goes in `text` after a tab until the template assigns the sum.
        if (args.size() == 2)
            part.text += '\t' + args[1].trimmed();
        return true;
    }
    // Anything else counts as a field name, and no check is made here that such a field exists:
    // "PAGE" without # becomes the value "page".
    part.kind = TextPart::Value;
    part.text = body.toCaseFolded();
    return true;
}

} // namespace

// Scans once, collecting plain characters in `literal` and cutting it off at each expression:
// "Page [PAGE#]" becomes the literal "Page " and a Page part. `error` must point to a string, as
// failures write to it; on success it is left untouched, so the caller passes it in empty.
Expr Expr::compile(const QString &text, QString *error)
{
    Expr e;
    e.source = text;
    QString literal;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        const QChar c = text.at(i);
        if (c == '[') {
            if (i + 1 < n && text.at(i + 1) == '[') { // "[[" is a plain "["
                literal += '[';
                i += 2;
                continue;
            }
            // The first ] ends the expression, so a name or format cannot contain one. A ] outside
            // an expression is plain text.
            const int end = text.indexOf(']', i + 1);
            if (end < 0) {
                *error = QStringLiteral("нет закрывающей скобки ] в тексте \"%1\"").arg(text);
                return {};
            }
            TextPart part;
            if (!compilePart(text.mid(i + 1, end - i - 1), part, error))
                return {};
            if (!literal.isEmpty()) {
                e.parts.append(TextPart{TextPart::Literal, literal, {}, -1});
                literal.clear();
            }
            e.parts.append(part);
            i = end + 1;
            continue;
        }
        literal += c;
        ++i;
    }
    // An empty text still gets one empty literal, so a successful compile has at least one part.
    if (!literal.isEmpty() || e.parts.isEmpty())
        e.parts.append(TextPart{TextPart::Literal, literal, {}, -1});
    return e;
}

void TemplateObject::setText(const QString &t)
{
    // Text set by code is printed as it stands, brackets and all.
    text.source = t;
    text.parts = {TextPart{TextPart::Literal, t, {}, -1}};
}

// Names match without regard to case, and the parser relies on this both to resolve Band= and to
// refuse a second band whose name differs only in case. Gives -1 when there is none.
int Template::bandIndex(const QString &name) const
{
    for (int i = 0; i < bands.size(); ++i)
        if (bands[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Template::objectIndex(const QString &name) const
{
    for (int i = 0; i < objects.size(); ++i)
        if (objects[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The pointer goes into `bands` itself: changes through it change the template, and adding or
// removing bands can leave it dangling.
TemplateBand *Template::band(const QString &name)
{
    const int i = bandIndex(name);
    return i < 0 ? nullptr : &bands[i];
}

TemplateObject *Template::object(const QString &name)
{
    const int i = objectIndex(name);
    return i < 0 ? nullptr : &objects[i];
}

namespace {

// Holds the file name and the line being read, so that the helpers can report a mistake without
// being passed either. run() moves m_line on; the helpers only convert or store values and throw.
class Parser {
public:
    Parser(const QString &file) : m_file(file) {}

    Template run(const QString &text);

private:
    // Being [[noreturn]], it may end a function that returns a value, as in flag(), and the code
    // after a check can count on the check having passed.
    [[noreturn]] void fail(const QString &what) const { throw TemplateError(m_file, m_line, what); }
    double number(const QString &v) const;
    QList<double> numbers(const QString &v, int count) const;
    bool flag(const QString &v) const;
    Style parseFont(const QString &v, Style s) const;
    int parseAlign(const QString &v) const;
    int parseFrame(const QString &v) const;
    QColor parseColor(const QString &v) const;
    Expr expr(const QString &v) const;
    void setReportKey(Template &t, const QString &key, const QString &value);
    void setBandKey(TemplateBand &b, const QString &key, const QString &value);
    void setObjectKey(Template &t, TemplateObject &o, Style &style, const QString &key, const QString &value,
                      QString &bandName, bool &textSeen, bool &rectSeen);

    QString m_file;
    int m_line = 0;
};

double Parser::number(const QString &v) const
{
    bool ok = false;
    const double d = QString(v).replace(',', '.').trimmed().toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("\"%1\" — не число").arg(v));
    return d;
}

// The comma separates here, so numbers in a list need a decimal point: "1,5,2,3,4" counts as five
// values and fails when four are due.
QList<double> Parser::numbers(const QString &v, int count) const
{
    const QStringList parts = v.split(',');
    if (parts.size() != count)
        fail(QStringLiteral("ждется %1 числа через запятую, а стоит \"%2\"").arg(count).arg(v));
    QList<double> out;
    for (const QString &p : parts)
        out << number(p);
    return out;
}

bool Parser::flag(const QString &v) const
{
    const QString s = v.trimmed().toLower();
    if (s == QLatin1String("1") || s == QLatin1String("yes") || s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("0") || s == QLatin1String("no") || s == QLatin1String("false"))
        return false;
    fail(QStringLiteral("ждется 1 или 0, а стоит \"%1\"").arg(v));
}

// Works on a copy of the style: family, size and the three font flags are replaced, while
// alignment, frame and colours pass through as they came.
Style Parser::parseFont(const QString &v, Style s) const
{
    const QStringList parts = v.split(',');
    if (parts.size() < 2)
        fail(QStringLiteral("шрифт пишется \"семейство,размер[,bold][,italic][,underline]\": \"%1\"").arg(v));
    s.fontFamily = parts[0].trimmed();
    s.fontSize = number(parts[1]);
    if (s.fontSize <= 0 || s.fontSize > 200)
        fail(QStringLiteral("недопустимый размер шрифта %1").arg(parts[1].trimmed()));
    // Flags are not inherited: a Font= without "bold" turns off the bold that came from the
    // report's font.
    s.bold = s.italic = s.underline = false;
    for (int i = 2; i < parts.size(); ++i) {
        const QString f = parts[i].trimmed().toLower();
        if (f == QLatin1String("bold"))
            s.bold = true;
        else if (f == QLatin1String("italic"))
            s.italic = true;
        else if (f == QLatin1String("underline"))
            s.underline = true;
        else
            fail(QStringLiteral("неизвестное начертание \"%1\"").arg(parts[i].trimmed()));
    }
    return s;
}

// One horizontal and one vertical value are kept apart and joined at the end, starting from left
// and middle. "right,top" gives 0x0002 | 0x0020 = 0x0022, and "center" alone 0x0004 | 0x0080 =
// 0x0084. Of two words for the same direction the last wins.
int Parser::parseAlign(const QString &v) const
{
    int h = 0x0001, vert = 0x0080;
    for (const QString &p : v.split(',')) {
        const QString s = p.trimmed().toLower();
        if (s == QLatin1String("left")) h = 0x0001;
        else if (s == QLatin1String("right")) h = 0x0002;
        else if (s == QLatin1String("center")) h = 0x0004;
        else if (s == QLatin1String("justify")) h = 0x0008;
        else if (s == QLatin1String("top")) vert = 0x0020;
        else if (s == QLatin1String("bottom")) vert = 0x0040;
        else if (s == QLatin1String("middle")) vert = 0x0080;
        else fail(QStringLiteral("неизвестное выравнивание \"%1\"").arg(p.trimmed()));
    }
    return h | vert;
}

// Sides add up as bits from zero, so Frame= replaces the inherited frame. "none" and an empty
// value add nothing: alone they give no frame, but "left,none" still gives the left side.
int Parser::parseFrame(const QString &v) const
{
    int f = 0;
    for (const QString &p : v.split(',')) {
        const QString s = p.trimmed().toLower();
        if (s == QLatin1String("all")) f |= FrameAll;
        else if (s == QLatin1String("none") || s.isEmpty()) {}
        else if (s == QLatin1String("left")) f |= FrameLeft;
        else if (s == QLatin1String("top")) f |= FrameTop;
        else if (s == QLatin1String("right")) f |= FrameRight;
        else if (s == QLatin1String("bottom")) f |= FrameBottom;
        else fail(QStringLiteral("неизвестная сторона рамки \"%1\"").arg(p.trimmed()));
    }
    return f;
}

QColor Parser::parseColor(const QString &v) const
{
    const QColor c = QColor::fromString(v.trimmed());
    if (!c.isValid())
        fail(QStringLiteral("неизвестный цвет \"%1\"").arg(v));
    return c;
}

Expr Parser::expr(const QString &v) const
{
    QString err;
    Expr e = Expr::compile(v, &err);
    if (!err.isEmpty())
        fail(err);
    return e;
}

// Portrait sizes, width before height, in millimetres. For an unknown name `ok` is false and the
// size returned is not usable, which sends setReportKey on to reading the value as two numbers.
QSizeF paperSize(const QString &name, bool *ok)
{
    static const QHash<QString, QSizeF> sizes = {
        {QStringLiteral("a3"), {297, 420}}, {QStringLiteral("a4"), {210, 297}},
        {QStringLiteral("a5"), {148, 210}}, {QStringLiteral("a6"), {105, 148}},
        {QStringLiteral("letter"), {215.9, 279.4}}, {QStringLiteral("legal"), {215.9, 355.6}}};
    *ok = sizes.contains(name.toLower());
    return sizes.value(name.toLower());
}

void Parser::setReportKey(Template &t, const QString &key, const QString &value)
{
    const QString k = key.toLower();
    if (k == QLatin1String("title")) {
        t.title = value;
    } else if (k == QLatin1String("pagesize")) {
        bool ok = false;
        QSizeF s = paperSize(value.trimmed(), &ok);
        if (!ok) {
            const QStringList wh = value.toLower().split('x');
            if (wh.size() != 2)
                fail(QStringLiteral("размер листа: A4, A5, A3, Letter или \"ширинаxвысота\" в мм, а стоит \"%1\"").arg(value));
            s = QSizeF(number(wh[0]), number(wh[1]));
        }
        // A landscape page stays landscape, so for the named sizes Orientation and PageSize may
        // come in either order: after Orientation=Landscape, A5 is stored as 210 by 148.
        const bool landscape = t.pageSize.width() > t.pageSize.height();
        t.pageSize = landscape ? s.transposed() : s;
    } else if (k == QLatin1String("orientation")) {
        const QString o = value.trimmed().toLower();
        const double w = std::min(t.pageSize.width(), t.pageSize.height());
        const double h = std::max(t.pageSize.width(), t.pageSize.height());
        if (o == QLatin1String("portrait"))
            t.pageSize = QSizeF(w, h);
        else if (o == QLatin1String("landscape"))
            t.pageSize = QSizeF(h, w);
        else
            fail(QStringLiteral("ориентация Portrait или Landscape, а стоит \"%1\"").arg(value));
    } else if (k == QLatin1String("margins")) {
        const QList<double> m = numbers(value, 4);
        t.margins = QMarginsF(m[0], m[1], m[2], m[3]);
    } else if (k == QLatin1String("font")) {
        t.styles[0] = parseFont(value, t.styles[0]);
    } else {
        fail(QStringLiteral("неизвестный ключ \"%1\" в разделе [Report]").arg(key));
    }
}

// Tries the names from bandTypeName(), ignoring case and outer blanks. A new band type has to be
// added to this list as well as to that switch, or templates cannot name it.
BandType bandType(const QString &s, bool *ok)
{
    static const QList<BandType> all = {
        BandType::ReportTitle, BandType::ReportSummary, BandType::PageHeader, BandType::PageFooter,
        BandType::MasterHeader, BandType::MasterData, BandType::MasterFooter,
        BandType::DetailHeader, BandType::DetailData, BandType::DetailFooter,
        BandType::GroupHeader, BandType::GroupFooter, BandType::Band};
    for (BandType t : all)
        if (bandTypeName(t).compare(s.trimmed(), Qt::CaseInsensitive) == 0) {
            *ok = true;
            return t;
        }
    *ok = false;
    return BandType::Band;
}

void Parser::setBandKey(TemplateBand &b, const QString &key, const QString &value)
{
    const QString k = key.toLower();
    if (k == QLatin1String("type")) {
        bool ok = false;
        b.type = bandType(value, &ok);
        if (!ok)
            fail(QStringLiteral("неизвестный тип бэнда \"%1\"").arg(value));
    } else if (k == QLatin1String("height")) {
        b.height = number(value);
        if (b.height < 0)
            fail(QStringLiteral("высота бэнда не может быть отрицательной"));
    } else if (k == QLatin1String("visible")) {
        b.visible = flag(value);
    } else if (k == QLatin1String("datasource")) {
        b.dataSource = value.trimmed();
    } else if (k == QLatin1String("condition")) {
        // Compiled like an object's text, so a field stands in brackets; without them the
        // condition would be a constant literal.
        b.condition = expr(value);
    } else if (k == QLatin1String("startnewpage")) {
        b.startNewPage = flag(value);
    } else if (k == QLatin1String("repeatonnewpage")) {
        b.repeatOnNewPage = flag(value);
    } else if (k == QLatin1String("onfirstpage")) {
        b.onFirstPage = flag(value);
    } else {
        fail(QStringLiteral("неизвестный ключ \"%1\" у бэнда").arg(key));
    }
}

// `o` takes the object's own values at once, while style, band name and the two seen flags belong
// to run() and are settled by finishObject. Different keys of an object may therefore come in any
// order; repeated Text lines add up in sequence.
void Parser::setObjectKey(Template &t, TemplateObject &o, Style &style, const QString &key,
                          const QString &value, QString &bandName, bool &textSeen, bool &rectSeen)
{
    const QString k = key.toLower();
    if (k == QLatin1String("band")) {
        bandName = value.trimmed();
    } else if (k == QLatin1String("rect")) {
        const QList<double> r = numbers(value, 4);
        // Only a line may have a negative width or height, as it has a direction; 0 is allowed for
        // all kinds.
        if ((o.kind != ObjectKind::Line && (r[2] < 0 || r[3] < 0)))
            fail(QStringLiteral("ширина и высота объекта не могут быть отрицательными"));
        o.rect = QRectF(r[0], r[1], r[2], r[3]);
        rectSeen = true;
    } else if (k == QLatin1String("text")) {
        // Each further Text line adds a line of text.
        const QString src = textSeen ? o.text.source + '\n' + value : value;
        // The whole source is compiled again with the new line joined on: "Sum" and then "[x]"
        // give the literal "Sum\n" and the value x. An expression cannot run over two lines,
        // because the first would already fail for want of its ]. Blanks after = are kept.
        o.text = expr(src);
        textSeen = true;
    } else if (k == QLatin1String("tag")) {
        o.tag = expr(value);
    } else if (k == QLatin1String("widest")) {
        o.widest = value.trimmed();
    } else if (k == QLatin1String("visible")) {
        o.visible = flag(value);
    } else if (k == QLatin1String("stretch")) {
        o.stretch = flag(value);
    } else if (k == QLatin1String("wordwrap")) {
        style.wordWrap = flag(value);
    } else if (k == QLatin1String("font")) {
        style = parseFont(value, style);
    } else if (k == QLatin1String("align")) {
        style.align = parseAlign(value);
    } else if (k == QLatin1String("frame")) {
        style.frame = parseFrame(value);
    } else if (k == QLatin1String("framewidth") || k == QLatin1String("linewidth")) {
        style.frameWidth = number(value);
    } else if (k == QLatin1String("color")) {
        style.color = parseColor(value);
    } else if (k == QLatin1String("fill")) {
        style.fill = parseColor(value);
    } else if (k == QLatin1String("file") && o.kind == ObjectKind::Picture) {
        o.file = value.trimmed();
    } else if (k == QLatin1String("barcodetype") && o.kind == ObjectKind::Barcode) {
        o.barcodeType = value.trimmed().toLower();
        if (o.barcodeType != QLatin1String("code128"))
            fail(QStringLiteral("неизвестный вид штрихкода \"%1\"").arg(value));
    } else {
        fail(QStringLiteral("неизвестный ключ \"%1\" у объекта %2").arg(key, objectKindName(o.kind)));
    }
    Q_UNUSED(t);
}

bool objectKind(const QString &s, ObjectKind *k)
{
    for (ObjectKind x : {ObjectKind::Memo, ObjectKind::Rich, ObjectKind::Line, ObjectKind::Rect,
                         ObjectKind::Picture, ObjectKind::Barcode})
        if (objectKindName(x).compare(s, Qt::CaseInsensitive) == 0) {
            *k = x;
            return true;
        }
    return false;
}

// Reads in one pass, with `section` telling whose keys the lines are. Band and object sections
// append an entry at once and fill it through last(); an object is completed only when its section
// ends. Checks that need the whole template, and the numbering of sums, follow after the loop.
Template Parser::run(const QString &text)
{
    Template t;
    t.fileName = m_file;
    // styles[0] must exist before the first line is read: Font= of [Report] changes it and object
    // sections copy it.
    t.styles.append(Style());

    enum class Section { None, Report, Band, Object } section = Section::None;
    bool reportSeen = false;
    // The object being read and what it still needs.
    Style objStyle;
    QString objBand;
    bool textSeen = false, rectSeen = false;
    // Line of the object's header, named in errors about keys it lacks.
    int objLine = 0;

    // Runs at each section header and at the end of the text, and does nothing if the section just
    // read was not an object.
    auto finishObject = [&] {
        if (section != Section::Object)
            return;
        TemplateObject &o = t.objects.last();
        const int saveLine = m_line;
        m_line = objLine;
        if (objBand.isEmpty())
            fail(QStringLiteral("у объекта %1 не указан бэнд (Band=)").arg(o.name));
        // Only bands read so far are known, so a band has to be declared above its objects.
        o.band = t.bandIndex(objBand);
        if (o.band < 0)
            fail(QStringLiteral("у объекта %1 указан несуществующий бэнд \"%2\"").arg(o.name, objBand));
        if (!rectSeen)
            fail(QStringLiteral("у объекта %1 не указано положение (Rect=)").arg(o.name));
        if (o.kind == ObjectKind::Picture && o.file.isEmpty())
            fail(QStringLiteral("у рисунка %1 не указан файл (File=)").arg(o.name));
        if (o.kind == ObjectKind::Barcode && o.barcodeType.isEmpty())
            o.barcodeType = QStringLiteral("code128");
        // Objects with equal styles share one entry: a Memo that sets no style keys gets 0, the
        // report's own style. Changing an entry later would therefore change all objects that use
        // it.
        int idx = t.styles.indexOf(objStyle);
        if (idx < 0) {
            t.styles.append(objStyle);
            idx = int(t.styles.size()) - 1;
        }
        o.style = idx;
        t.bands[o.band].objects.append(int(t.objects.size()) - 1);
        m_line = saveLine;
    };

    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        m_line = i + 1;
        QString line = lines[i];
        // Left by files with CR LF line ends; it would otherwise stay in the value, which is not
        // trimmed here.
        if (line.endsWith('\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            if (!trimmed.endsWith(']'))
                fail(QStringLiteral("заголовок раздела должен кончаться на ]"));
            // Must come before `section`, objStyle and objBand are set for the next section, or
            // the object read so far would lose them.
            finishObject();
            const QString head = trimmed.mid(1, trimmed.size() - 2).trimmed();
            const int sp = head.indexOf(' ');
            const QString kind = sp < 0 ? head : head.left(sp);
            const QString name = sp < 0 ? QString() : head.mid(sp + 1).trimmed();
            if (kind.compare(QLatin1String("Report"), Qt::CaseInsensitive) == 0 && name.isEmpty()) {
                if (reportSeen)
                    fail(QStringLiteral("раздел [Report] повторяется"));
                if (!t.bands.isEmpty())
                    fail(QStringLiteral("раздел [Report] должен стоять до бэндов"));
                reportSeen = true;
                section = Section::Report;
                continue;
            }
            if (name.isEmpty())
                fail(QStringLiteral("у раздела [%1] нет имени").arg(head));
            if (kind.compare(QLatin1String("Band"), Qt::CaseInsensitive) == 0) {
                if (t.bandIndex(name) >= 0)
                    fail(QStringLiteral("бэнд %1 уже объявлен").arg(name));
                TemplateBand b;
                b.name = name;
                b.line = m_line;
                t.bands.append(b);
                section = Section::Band;
                continue;
            }
            ObjectKind ok;
            if (!objectKind(kind, &ok))
                fail(QStringLiteral("неизвестный раздел [%1]").arg(head));
            if (t.objectIndex(name) >= 0)
                fail(QStringLiteral("объект %1 уже объявлен").arg(name));
            TemplateObject o;
            o.name = name;
            o.kind = ok;
            o.line = m_line;
            o.text.parts = {TextPart{TextPart::Literal, QString(), {}, -1}};
            t.objects.append(o);
            objStyle = t.styles[0];
            // Lines and rectangles begin with no frame sides, whatever the base style has; a
            // Frame= key can add them.
            if (ok == ObjectKind::Line || ok == ObjectKind::Rect)
                objStyle.frame = 0;
            objBand.clear();
            textSeen = rectSeen = false;
            objLine = m_line;
            section = Section::Object;
            continue;
        }
        const int eq = line.indexOf('=');
        if (eq < 0)
            fail(QStringLiteral("строка без знака = : \"%1\"").arg(trimmed));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1); // kept as written: blanks in texts count
        if (key.isEmpty())
            fail(QStringLiteral("нет имени ключа перед ="));
        switch (section) {
        case Section::None:
            fail(QStringLiteral("ключ %1 стоит вне раздела").arg(key));
        case Section::Report:
            setReportKey(t, key, value);
            break;
        case Section::Band:
            setBandKey(t.bands.last(), key, value);
            break;
        case Section::Object:
            setObjectKey(t, t.objects.last(), objStyle, key, value, objBand, textSeen, rectSeen);
            break;
        }
    }
    // No header follows the last object, so it is finished here; otherwise it would belong to no
    // band and its missing keys would go unnoticed.
    finishObject();
    m_line = 0;
    if (t.bands.isEmpty())
        fail(QStringLiteral("в шаблоне нет ни одного бэнда"));
    // Page size, orientation and margins can come in any order, so the room left is known only
    // now.
    if (t.contentHeight() <= 0 || t.contentWidth() <= 0)
        fail(QStringLiteral("поля не оставляют места на листе"));

    // Sums: each SUM(...) of a footer gets an accumulator of its own.
    for (TemplateObject &o : t.objects) {
        for (TextPart &p : o.text.parts) {
            if (p.kind != TextPart::Sum)
                continue;
            SumDef def;
            // compilePart left "total\tData" for [SUM(Total, Data)]: the argument is "total" and
            // the band "data" after case folding. Without a tab dataBand stays empty.
            const int tab = p.text.indexOf('\t');
            def.arg = tab < 0 ? p.text : p.text.left(tab);
            const QString bandName = tab < 0 ? QString() : p.text.mid(tab + 1);
            def.dataBand = bandName.toCaseFolded();
            def.footer = o.band;
            if (!def.dataBand.isEmpty() && t.bandIndex(def.dataBand) < 0) {
                m_line = o.line;
                fail(QStringLiteral("SUM у объекта %1 ссылается на несуществующий бэнд \"%2\"").arg(o.name, bandName));
            }
            p.text = def.arg;
            // Taken before the append, so the index is that of the new entry: the first sum gets
            // 0. Two equal SUMs still get an entry each.
            p.sum = int(t.sums.size());
            t.sums.append(def);
        }
    }
    return t;
}

} // namespace

Template Template::parse(const QString &text, const QString &fileName)
{
    return Parser(fileName).run(text);
}

Template Template::load(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        throw TemplateError(path, 0, QStringLiteral("файл не найден"));
    if (!f.open(QIODevice::ReadOnly))
        throw TemplateError(path, 0, QStringLiteral("файл не читается: %1").arg(f.errorString()));
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder dec(QStringDecoder::Utf8);
    const QString text = dec(bytes);
    if (dec.hasError()) {
        // Name the first line that is not UTF-8.
        int line = 1;
        // Runs only after the whole text has failed: lines are decoded one by one until one fails,
        // so a bad byte on the third line leaves `line` at 3. The bytes can be split at \n because
        // UTF-8 does not use that byte inside a longer character.
        for (const QByteArray &l : bytes.split('\n')) {
            // A new decoder for each line, as the error state of one would carry over.
            QStringDecoder d(QStringDecoder::Utf8);
            const QString decoded = d(l);
            Q_UNUSED(decoded);
            if (d.hasError())
                break;
            ++line;
        }
        throw TemplateError(path, line, QStringLiteral("текст не в кодировке UTF-8"));
    }
    Template t = parse(text, path);
    // Known only when a file is loaded; a template made by parse() alone does not get it.
    t.folder = QFileInfo(path).absolutePath();
    return t;
}

} // namespace report
