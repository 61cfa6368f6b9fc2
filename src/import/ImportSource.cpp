/*
 * Chooses the reader for an import path and turns day numbers into dates. A path is judged by
 * being a folder or by its first bytes, not by its extension. dateFromSerial shifts a
 * spreadsheet's number to the count dateFromDayNumber uses, where day 0 is 1899-12-30.
 */
#include "ImportSource.h"

#include "DbError.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cmath>

namespace velmora::import {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(ImportSource)
};

}  // namespace

std::optional<QDateTime> dateFromDayNumber(double days)
{
    // Refuses NaN and infinity, and keeps the later cast to qint64 in range; the bound reaches
    // past the year 9999.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return std::nullopt;
    double whole = std::trunc(days);
    // The fraction is a time of day counted forwards even below zero: -1.25 is 1899-12-29 06:00.
    qint64 seconds = std::llround(std::fabs(days - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += days < 0 ? -1 : 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)), Qt::UTC);
}

std::optional<QDateTime> dateFromSerial(double serial, bool date1904, QString *note)
{
    // With date1904, 0 becomes 1462, which is 1904-01-01. Otherwise 1 becomes 2 (1900-01-01) and
    // 59 becomes 60 (1900-02-28); 60 stays and gives that same day, and from 61 (1900-03-01) both
    // counts agree.
    double days = serial;
    if (date1904)
        days += 1462;
    else if (days < 60)
        days += 1;
    else if (days < 61 && note)
        *note = Text::tr("the date number %1 stands for 29 February 1900, a day that never was (the "
                         "spreadsheet's leap-year error); imported as 1900-02-28")
                    .arg(serial, 0, 'g', 17);
    return dateFromDayNumber(days);
}

std::unique_ptr<Source> openSource(const QString &path, const SourceOptions &options)
{
    const QFileInfo info(path);
    if (info.isDir())
        return openCsvFolder(path, options.encoding);
    if (!info.exists())
        throw DbError(Text::tr("%1 does not exist").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(Text::tr("cannot read %1: %2").arg(path, f.errorString()));
    // The tests below need 19 bytes at most; an empty or shorter file matches none and ends in the
    // last error.
    const QByteArray head = f.read(32);
    if (head.startsWith("PK\x03\x04"))
        return openWorkbook(path);
    // A Jet file names its engine in its first page: "Standard Jet DB" or "Standard ACE DB".
    if (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB")
        return openJetFile(path);
    throw DbError(Text::tr("%1 is neither an Access/Jet database (.mdb, .accdb), an .xlsx workbook nor a "
                           "folder of CSV files")
                      .arg(path));
}

}  // namespace velmora::import
