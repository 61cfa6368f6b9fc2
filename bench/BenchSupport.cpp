/*
 * Prints measurements as key=value lines and turns values into text that can be compared. Every
 * report variant ends in the QString overload, the one place that writes.
 */
#include "BenchSupport.h"

#include <QVariant>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace velmora::bench {

void report(const char *key, const QString &value)
{
    std::printf("%s=%s\n", key, value.toUtf8().constData());
    // Flushed per line, so lines already printed survive a process that ends through _exit.
    std::fflush(stdout);
}

void report(const char *key, qint64 value) { report(key, QString::number(value)); }

void reportMs(const char *key, const QElapsedTimer &timer)
{
    report(key, QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 3));
}

void reportMoment(const char *key)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    report(key, qint64(now.tv_sec) * 1000000000 + now.tv_nsec);
}

qint64 peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QString inlineParams(const QString &sql, const QVariantList &params)
{
    QString out;
    int next = 0;
    bool quoted = false;
    for (const QChar c : sql) {
        // A doubled '' flips the flag twice, so in 'it''s ?' the question mark still counts as
        // quoted.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c != QLatin1Char('?') || quoted) {
            out += c;
            continue;
        }
        // When params runs out, value() gives an invalid QVariant, which is written as NULL.
        const QVariant p = params.value(next++);
        if (p.isNull()) {
            out += QStringLiteral("NULL");
        } else if (p.typeId() == QMetaType::QString) {
            QString text = p.toString();
            text.replace(QLatin1Char('\''), QStringLiteral("''"));
            out += QLatin1Char('\'') + text + QLatin1Char('\'');
        } else {
            out += p.toString();
        }
    }
    return out;
}

QString numberText(double value)
{
    // Below 1e15 a double holds whole numbers exactly, so the cast loses nothing: 12.0 gives "12",
    // 0.5 gives "0.500000".
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 6);
}

}  // namespace velmora::bench
