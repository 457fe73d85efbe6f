// Checks report templates as their readers see them: each template laid out
// with the widest values its fields take, every text measured in its object
// at its font (see platform/reportlayoutcheck.h). Prints the faults and
// exits with 1 when there are any; with --pdf DIR it also writes the widest
// layout of each template to DIR/<name>.pdf to look at.
//   domschet-rptcheck [--pdf DIR] Report/*.rpt
#include "platform/reportlayoutcheck.h"
#include "platform/reportrender.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString pdfDir;
    if (args.size() >= 2 && args.first() == QLatin1String("--pdf")) {
        pdfDir = args.at(1);
        args = args.mid(2);
        QDir().mkpath(pdfDir);
    }
    int faults = 0;
    for (const QString &path : std::as_const(args)) {
        report::Template t;
        try {
            t = report::Template::load(path);
        } catch (const report::TemplateError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            ++faults;
            continue;
        }
        for (const report::LayoutFault &f : report::checkTemplate(t)) {
            std::printf("%s: %s\n", qPrintable(QFileInfo(path).fileName()), qPrintable(f.toString()));
            ++faults;
        }
        if (!pdfDir.isEmpty()) {
            QString error;
            const QString out = QDir(pdfDir).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".pdf"));
            if (!report::exportPdf(*report::prepareWidest(t), out, &error))
                std::fprintf(stderr, "%s\n", qPrintable(error));
        }
    }
    return faults ? 1 : 0;
}
