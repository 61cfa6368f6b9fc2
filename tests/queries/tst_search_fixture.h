#pragma once

// Shared by the search, purchase log and export tests: a logged-in program on a fresh database,
// and ways to drive and read the query forms as a person would.

#include "CurrentDb.h"
#include "DataGrid.h"
#include "LoginGlobals.h"
#include "SpreadsheetExport.h"
#include "TestDb.h"
#include "TestPlatform.h"
#include "UsrText.h"
#include "WidgetHelpers.h"
#include "usrCombo.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <memory>

namespace velmora::testing {

// The program's connection released before and after, somebody logged in so that combos fill.
class QueryFixture {
public:
    QueryFixture()
    {
        CloseDatabase();
        db = std::make_unique<TestDb>();
        gLoginOk = true;
        gUserName = QStringLiteral("admin");
        gUserLevel = QStringLiteral("1");
    }
    ~QueryFixture()
    {
        CloseDatabase();
        db.reset();
        gLoginOk = false;
        gUserName.clear();
        gUserLevel.clear();
    }
    QueryFixture(const QueryFixture &) = delete;
    QueryFixture &operator=(const QueryFixture &) = delete;

    std::unique_ptr<TestDb> db;
};

// Installs an opener of exported spreadsheets that records each path and reports the file opened
// (or, with succeed false, that nothing could open it); removes the files at the end.
struct RecordingOpener {
    explicit RecordingOpener(bool succeed = true)
    {
        setSpreadsheetOpener([this, succeed](const QString &path) {
            opened << path;
            return succeed;
        });
    }
    ~RecordingOpener()
    {
        setSpreadsheetOpener({});
        for (const QString &p : opened)
            QFile::remove(p);
    }
    RecordingOpener(const RecordingOpener &) = delete;
    RecordingOpener &operator=(const RecordingOpener &) = delete;
    QStringList opened;
};

// Puts a date into a picker as a person does with the keyboard: tabbing into it selects its first
// section, and typing a section's digits fills it and moves on to the next.
inline void typeDate(QDateEdit *picker, const QDate &date)
{
    picker->setFocus(Qt::TabFocusReason);
    typeText(picker, date.toString(picker->displayFormat()).remove(QLatin1Char('-')));
}

// The grid's header texts.
inline QStringList gridHeader(const QAbstractItemView *grid)
{
    QStringList names;
    const QAbstractItemModel *m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c)
        names << m->headerData(c, Qt::Horizontal).toString();
    return names;
}

// The texts the grid shows in the column named column, top to bottom.
inline QStringList gridColumn(const QAbstractItemView *grid, const QString &column)
{
    const QAbstractItemModel *m = grid->model();
    const int c = gridHeader(grid).indexOf(column);
    if (c < 0)
        return {QStringLiteral("<no column %1>").arg(column)};
    QStringList values;
    for (int r = 0; r < m->rowCount(); ++r)
        values << m->data(m->index(r, c)).toString();
    return values;
}

// Every sheet of an .xlsx as read by openpyxl: per sheet, per row, each cell as "type:value"
// ("int:5", "str:张三", "NoneType:"), or one entry "error: ..." when it cannot be read.
inline QList<QList<QStringList>> readXlsx(const QString &path)
{
    static const char script[] =
        "import json, sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "out = []\n"
        "for ws in wb.worksheets:\n"
        "    out.append([[type(c.value).__name__ + ':' + ('' if c.value is None else str(c.value))\n"
        "                 for c in row] for row in ws.iter_rows()])\n"
        "sys.stdout.write(json.dumps(out, ensure_ascii=False))\n";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {{{QStringLiteral("error: ") + QString::fromUtf8(p.readAllStandardError())}}};
    QList<QList<QStringList>> sheets;
    for (const QJsonValue &sheet : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QList<QStringList> rows;
        for (const QJsonValue &row : sheet.toArray())
            rows << row.toVariant().toStringList();
        sheets << rows;
    }
    return sheets;
}

}  // namespace velmora::testing
