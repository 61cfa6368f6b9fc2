/*
 * Reduces a variant to trimmed text plus a 64-bit whole number, and holds two process-wide
 * callbacks through which the data layer reaches the windows without depending on them. Each
 * callback is empty until its setter runs and is tested before it is called. BusyIndicator records
 * in on_ whether it switched the display on, so end() and the destructor together switch it off at
 * most once.
 */
#include "Common.h"

#include <QCoreApplication>
#include <QThread>

#include "Prompt.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace velmora {
namespace {
std::function<void()> &captionStamper()
{
    static std::function<void()> stamper;
    return stamper;
}
std::function<void(bool)> &busyIndicator()
{
    static std::function<void(bool)> show;
    return show;
}
}  // namespace

QString AppTitle() { return QStringLiteral(" 设计制作Orlenne 演示版本"); }

qint64 TrimValue(QVariant &value)
{
    // A double prints in its shortest exact form without an exponent (100000.0 as "100000",
    // 10.5 as "10.5").
    QString text;
    if (!value.isNull()) {
        const int type = value.typeId();
        text = (type == QMetaType::Double || type == QMetaType::Float)
            ? QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest)
            : value.toString();
    }
    text = text.trimmed();
    if (text.isEmpty()) {
        value = 0;
        return 0;
    }
    value = text;

    bool ok = false;
    // Whole numbers are read as integers first because a double has only 53 bits of precision:
    // "9007199254740993" would come back one too small.
    qint64 whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return 0;
    double rounded = std::round(d);  // half away from zero
    // The cast below is undefined outside the 64-bit range, so values are clamped slightly before
    // the limit of about 9.223e18.
    if (rounded >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (rounded <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(rounded);
}

void setCaptionStamper(std::function<void()> stamper) { captionStamper() = std::move(stamper); }

void runCaptionStamper()
{
    // Windows belong to the window thread; a worker's queries stamp nothing.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    if (captionStamper())
        captionStamper()();
}

void setBusyIndicator(std::function<void(bool)> show) { busyIndicator() = std::move(show); }

BusyIndicator::BusyIndicator()
{
    if (busyIndicator()) {
        busyIndicator()(true);
        on_ = true;
    }
}

void BusyIndicator::end()
{
    if (on_ && busyIndicator())
        busyIndicator()(false);
    on_ = false;
}

}  // namespace velmora
