#pragma once
// What the tests of the statistics forms share: the billing periods the
// period dialog lists, the scripted answers of the period and house dialogs,
// the shipped templates, and the workbook read back as a spreadsheet reader
// sees it.
#include "../selections/selectionfixture.h"
#include "workbookread.h"

#include "selections/reportdialog.h"
#include "selections/reportdialogs.h"
#include "waitguard.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QComboBox>

namespace statformsfixture {

using fixture::chargesDb;
using testsupport::run;

inline void addPeriod(int month0, int year, const QString &name)
{
    run(QStringLiteral("insert into T_PERIODS (PERIODS_NAME, PERIODS_MONTH, PERIODS_YEAR) values (?, ?, ?)"),
        {name, month0, year}, &chargesDb());
}

// Answers the period dialog with the periods at `from` and `to` of its
// lists (or cancels it), then the house dialog with the item `house` (-1
// cancels).
inline void answerDialogs(int from, int to, int house, bool cancelPeriod = false)
{
    testsupport::onNextModal([=](QWidget *w) {
        auto *d = qobject_cast<selections::ReportDialog *>(w);
        QVERIFY(d && w->objectName() == QStringLiteral("AViborPeriod"));
        if (cancelPeriod) {
            d->cancel();
            return;
        }
        d->fromCombo->setCurrentIndex(from);
        d->toCombo->setCurrentIndex(to);
        testsupport::onNextModal([=](QWidget *h) {
            auto *hd = qobject_cast<selections::HouseChoiceDialog *>(h);
            QVERIFY(hd);
            if (house < 0) {
                hd->cancel();
                return;
            }
            hd->houseName->setCurrentIndex(house);
            hd->ok();
        });
        d->ok();
    });
}

inline QString shippedTemplate(const QString &name = QStringLiteral("22jkh.xlsx"))
{
    return QDir(QFINDTESTDATA("../../Report")).filePath(name);
}

// Every cell of every sheet as the spreadsheet reader sees it:
// "sheet:row:col" -> [value, type, has a frame], the merged ranges, and each
// sheet's page setup: "sheet" -> [orientation, fit to page, pages across,
// pages down].
inline QJsonObject readBack(const QString &path)
{
    const QString script =
        QStringLiteral("wb=openpyxl.load_workbook(sys.argv[1])\n"
                       "cells={}\nmerged=[]\npages={}\n"
                       "for i,ws in enumerate(wb.worksheets,1):\n"
                       "  pr=ws.sheet_properties.pageSetUpPr\n"
                       "  pages[str(i)]=[ws.page_setup.orientation,bool(pr and pr.fitToPage),"
                       "ws.page_setup.fitToWidth,ws.page_setup.fitToHeight]\n"
                       "  merged+=['%d:%s'%(i,r) for r in ws.merged_cells.ranges]\n"
                       "  for row in ws.iter_rows():\n"
                       "    for c in row:\n"
                       "      if c.value is None and not c.has_style: continue\n"
                       "      cells['%d:%d:%d'%(i,c.row,c.column)]=[c.value,c.data_type,"
                       "type(c.value).__name__,c.border.left.style or '']\n"
                       "print(json.dumps({'cells':cells,'merged':sorted(merged),'pages':pages},"
                       "ensure_ascii=False,default=str))\n");
    return testsupport::readWorkbookJson(script, path).object();
}

inline QStringList savedFiles()
{
    return QDir(QDir(app().DbFolder).filePath(QStringLiteral("ReportSave"))).entryList(QDir::Files, QDir::Name);
}

} // namespace statformsfixture
