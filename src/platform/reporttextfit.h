#pragma once
// How a text lays out in its object: the one rule the build (how far a
// stretching text grows), the drawing (which lines, at which size) and the
// layout check (whether it fits) all use, so the three never differ.
//
// Lines break at the text's line breaks and, where the style wraps, between
// words (at blanks, and after a hyphen inside a word). A word wider than the
// object breaks inside itself: after a hyphen where the part before it fits,
// else after the last character that fits; so a long double name or a long
// word is never cut at the object's edge. A text that still does not fit its
// object (too wide, or more lines than it holds) is laid out again at a
// smaller size, step by step down to minimumFontSize(), where it keeps its
// words whole if any of those sizes lets it; only a text that does not fit
// even at the smallest size is cut.
//
// Texts are measured at the PDF's 600 dots an inch, as the paper draws them.
#include "reporttemplate.h"

#include <QList>
#include <QSizeF>
#include <QString>

namespace report {

// The resolution texts are laid out at, device units a millimetre.
constexpr double kLayoutUnitsPerMm = 600 / 25.4;

// The smallest size a text of `size` points is shrunk to: 60% of it, never
// under 5 points (a text set smaller than that keeps its size).
double minimumFontSize(double size);

struct TextLine {
    QString text;
    bool paragraphEnd = true; // the last line of a paragraph (justified text leaves it as it is)
};

struct TextFit {
    QList<TextLine> lines;
    double fontSize = 0;       // points: the style's, or the smaller one the text was shrunk to
    bool shrunk = false;       // laid out below the style's size
    bool fits = true;          // false: cut even at the smallest size (laid out at that size)
    bool brokeWord = false;    // a word wider than the object was broken inside itself
    double widthMm = 0;        // the widest line
    double lineSpacingMm = 0;  // from one line's top to the next
    double fontHeightMm = 0;   // a line's own height (ascent and descent)
    int lineCount() const { return int(lines.size()); }
    // The texts of the lines.
    QStringList texts() const;
};

// The text in an object of `objectMm` (padding included) at the style's
// size; with `mayShrink` it is shrunk as the heading says when it does not
// fit. What a stretching text grows to is measured without shrinking.
TextFit fitText(const Style &style, QSizeF objectMm, const QString &text, bool mayShrink = true);

// The height a stretching object takes for `fit` (laid out at full size): a
// text of one line keeps the object's height; a text of n lines takes n line
// spacings and the padding above and below, never less than the object's
// height plus a spacing for each further line.
double stretchedHeight(const TextFit &fit, double objectHeightMm);

} // namespace report
