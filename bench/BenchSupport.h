#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVariantList>

// What the bench programs share: how they report, how they time, how a parameterised query is
// written out as the literal SQL the sqlite3 command runs beside it.
namespace velmora::bench {

// One "key=value" line on standard output; the runner reads these.
void report(const char *key, const QString &value);
void report(const char *key, qint64 value);
void reportMs(const char *key, const QElapsedTimer &timer);
// The moment now on the monotonic clock in nanoseconds, which the runner also reads: it tells how
// long after the runner started the process something happened.
void reportMoment(const char *key);

// The process's peak resident set size in kilobytes so far.
qint64 peakRssKb();

// sql with every "?" replaced by its parameter as an SQLite literal (text quoted, '' doubled;
// numbers as they are; null as NULL). "?" inside quoted text of sql itself is left alone.
QString inlineParams(const QString &sql, const QVariantList &params);

// A number as the runner compares it: whole numbers without a fraction, others with 6 decimals.
QString numberText(double value);

}  // namespace velmora::bench
