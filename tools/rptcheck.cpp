// Checks report templates as their readers see them: each template laid out
// with the widest values its fields take, every text measured in its object
// at its font (see platform/reportlayoutcheck.h). Prints the faults and
// exits with 1 when there are any; with --pdf DIR it also writes the widest
// layout of each template to DIR/<name>.pdf to look at. Each --db FILE (a
// main or a charges database, opened as SYSDBA through the environment's
// ISC_USER/ISC_PASSWORD or the embedded engine) gives the lengths of its
// columns and the texts of its books to the fields bound to them; --schema
// takes them from the pristine set of the schema in db/ (made when missing).
//   domschet-rptcheck [--pdf DIR] [--schema | --db FILE...] Report/*.rpt
#include "platform/fbdb.h"
#include "platform/reportlayoutcheck.h"
#include "platform/reportrender.h"
#include "platform/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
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
    report::FieldData data;
    // The pristine set is read-only: its two databases are read from copies.
    QTemporaryDir copies;
    if (!args.isEmpty() && args.first() == QLatin1String("--schema")) {
        const QString folder = schema::templateFolder();
        args = args.mid(1);
        for (const QString &name : {schema::kChargesFile, schema::kMainFile}) {
            const QString copy = copies.filePath(name);
            if (!QFile::copy(QDir(folder).filePath(name), copy)
                || !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner)) {
                std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("Не удалось скопировать ") + name));
                return 2;
            }
            args.prepend(copy);
            args.prepend(QStringLiteral("--db"));
        }
    }
    while (args.size() >= 2 && args.first() == QLatin1String("--db")) {
        try {
            fb::Database db;
            db.setDatabaseName(args.at(1));
            db.setParams({QStringLiteral("lc_ctype=UTF8")});
            db.open();
            data.add(report::readFieldData(db));
            db.close();
        } catch (const fb::Error &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return 2;
        }
        args = args.mid(2);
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
        for (const report::LayoutFault &f : report::checkTemplate(t, data)) {
            std::printf("%s: %s\n", qPrintable(QFileInfo(path).fileName()), qPrintable(f.toString()));
            ++faults;
        }
        if (!pdfDir.isEmpty()) {
            QString error;
            const QString out = QDir(pdfDir).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".pdf"));
            if (!report::exportPdf(*report::prepareWidest(t, true, data), out, &error))
                std::fprintf(stderr, "%s\n", qPrintable(error));
        }
    }
    return faults ? 1 : 0;
}
