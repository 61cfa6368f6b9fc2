#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

// A labelled value of a printout: an input that chose its rows ("自" 2010-03-01) or a total
// ("总利润合计" 13450).
struct ReportInput {
    QString label;
    QString value;

    bool operator==(const ReportInput &) const = default;
};

// What names a printout and its exported file: the window's caption and the inputs that chose
// the rows.
struct ReportHeading {
    QString title;
    QList<ReportInput> inputs;
    QStringList notes;
};

// A printout of rows, as the windows preview and print it and as the PDF files hold it: a title
// (the window's caption) with the inputs that chose the rows, notes, the rows as a table under its
// headings (repeated on each page), the count and totals, and the printing date in the footer
// beside "第 N 页 共 M 页". Rows marked flagged print in red. Built without any window, so that the
// command-line tool writes the same documents.
struct ReportDocument {
    QString title;
    QList<ReportInput> inputs;
    QStringList notes;
    QStringList headings;
    QList<bool> numericColumns;  // right-aligned; missing entries are text
    QList<QStringList> rows;
    QList<bool> flaggedRows;     // printed in red; missing entries are not
    QList<ReportInput> totals;
    QDateTime printed;

    bool operator==(const ReportDocument &) const = default;

    // The line of the inputs under the title: "自: 2010-03-01    至: 2010-03-31".
    QString inputsLine() const;
    // The line of the count and the totals: "共 6 条    总利润合计: 13450".
    QString totalsLine() const;

    // The document as UTF-8 JSON, and back; nothing (and the reason in error) when bytes is not a
    // document.
    QByteArray toJson() const;
    static std::optional<ReportDocument> fromJson(const QByteArray &bytes, QString *error = nullptr);
};

// The count line's label: "共 6 条".
ReportInput rowCountTotal(qint64 rows);

}  // namespace velmora
