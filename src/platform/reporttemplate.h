#pragma once
// A report template: the page, the named bands in the order the file gives
// them, and the named objects on each band. Templates are our own readable
// text files (".rpt", described in docs/report-templates.md); a file that is
// missing, unreadable or malformed gives TemplateError naming the file and
// the line, and nothing is printed from it.
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace report {

class TemplateError : public std::runtime_error {
public:
    TemplateError(const QString &file, int line, const QString &what);
    QString file() const { return m_file; }
    int line() const { return m_line; } // 0 when the file as a whole is at fault
    QString what_() const { return m_what; }
    // "Ошибка в шаблоне отчета <file>, строка <n>: <what>" (or without the line).
    QString message() const { return m_message; }

private:
    QString m_file, m_what, m_message;
    int m_line;
};

enum class BandType {
    ReportTitle, ReportSummary, PageHeader, PageFooter,
    MasterHeader, MasterData, MasterFooter,
    DetailHeader, DetailData, DetailFooter,
    GroupHeader, GroupFooter,
    Band // shown only when the code asks for it
};
QString bandTypeName(BandType t);

enum class ObjectKind { Memo, Rich, Line, Rect, Picture, Barcode };
QString objectKindName(ObjectKind k);

// One piece of a text: a literal or a value put in when the band is shown.
struct TextPart {
    enum Kind { Literal, Value, Sum, Page, TotalPages, LineNo };
    Kind kind = Literal;
    QString text;    // the literal, or the value's name case-folded
    QString format;  // "0.00" and the like
    int sum = -1;    // index into Template::sums for Sum
};

// A text with [expressions], compiled when the template is read.
struct Expr {
    QString source;
    QList<TextPart> parts;
    bool isLiteral() const { return parts.size() <= 1 && (parts.isEmpty() || parts[0].kind == TextPart::Literal); }
    bool usesTotalPages() const;
    static Expr compile(const QString &text, QString *error);
};

struct Style {
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 10; // points
    bool bold = false, italic = false, underline = false;
    int align = 0x0001 | 0x0080; // Qt::AlignLeft | Qt::AlignVCenter
    bool wordWrap = false;
    int frame = 0;               // Left 1, Top 2, Right 4, Bottom 8
    double frameWidth = 0.2;     // mm
    QColor color = Qt::black;
    QColor fill;                 // invalid: no fill
    friend bool operator==(const Style &, const Style &) = default;
};
enum FrameSide { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct TemplateObject {
    QString name;
    ObjectKind kind = ObjectKind::Memo;
    int band = -1;          // index into Template::bands
    QRectF rect;            // mm, relative to the band's top left corner
    Expr text;
    Expr tag;               // handed back when the user clicks the object in the preview
    bool visible = true;
    bool stretch = false;   // the band grows to show all of the (wrapped) text
    int style = 0;          // index into Template::styles
    QString file;           // picture file, relative to the template's folder
    QString barcodeType;    // "code128"
    QString widest;         // the widest value its fields print, for the layout check (reportlayoutcheck.h)
    int line = 0;           // where the file declares it

    // Code may replace the text before or during a build.
    void setText(const QString &text);
};

struct TemplateBand {
    QString name;
    BandType type = BandType::Band;
    double height = 5;      // mm
    bool visible = true;
    QString dataSource;     // for an automatic build: the source whose rows it repeats
    Expr condition;         // group header: a new group starts when this text changes
    bool startNewPage = false;
    bool repeatOnNewPage = false; // headers: printed again at the top of each further page
    bool onFirstPage = true;      // page header/footer on the first page too
    QList<int> objects;     // indices into Template::objects, in file order
    int line = 0;
};

// A sum printed in a footer: the value `arg` added up each time a data band
// is shown (the band named `dataBand`, or by default every master data band;
// every detail data band for a detail footer).
struct SumDef {
    QString arg;            // case-folded name of a field or variable
    QString dataBand;       // case-folded band name, empty for the default
    int footer = -1;        // band that prints it
};

struct Template {
    QString fileName;       // as loaded, for messages
    QString folder;         // pictures are looked for here
    QString title;
    QSizeF pageSize{210, 297};      // mm, as printed (after orientation)
    QMarginsF margins{10, 10, 10, 10};
    QList<Style> styles;            // [0] is the report's default
    QList<TemplateBand> bands;
    QList<TemplateObject> objects;
    QList<SumDef> sums;

    int bandIndex(const QString &name) const;   // -1 when missing; any letter case
    int objectIndex(const QString &name) const;
    TemplateBand *band(const QString &name);
    TemplateObject *object(const QString &name);
    double contentHeight() const { return pageSize.height() - margins.top() - margins.bottom(); }
    double contentWidth() const { return pageSize.width() - margins.left() - margins.right(); }

    static Template load(const QString &path);                      // throws TemplateError
    static Template parse(const QString &text, const QString &fileName); // throws TemplateError
};

} // namespace report
