/*
 * Runs a table of QVariants through TrimValue and checks two effects for each row: the whole
 * number it returns and the text it leaves in the variable passed to it. TrimValue changes its
 * argument in place, so value is compared with after only once the call has been made.
 */
#include "Common.h"
#include "TestRegistry.h"

#include <QTest>

using namespace velmora;

class TstCommon : public QObject {
    Q_OBJECT
private slots:
    void trimValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qlonglong>("result");
        QTest::addColumn<QVariant>("after");
        QTest::newRow("null") << QVariant() << 0LL << QVariant(0);
        QTest::newRow("empty") << QVariant(QString()) << 0LL << QVariant(0);
        QTest::newRow("blanks") << QVariant(QStringLiteral("   ")) << 0LL << QVariant(0);
        QTest::newRow("padded 35") << QVariant(QStringLiteral(" 35 ")) << 35LL << QVariant(QStringLiteral("35"));
        QTest::newRow("number 120") << QVariant(120) << 120LL << QVariant(QStringLiteral("120"));
        QTest::newRow("beyond 16 bits") << QVariant(40000LL) << 40000LL << QVariant(QStringLiteral("40000"));
        QTest::newRow("huge sum") << QVariant(5000000000LL) << 5000000000LL << QVariant(QStringLiteral("5000000000"));
        // The returned number is rounded while the text keeps its fraction. Halves go away from
        // zero, not to the even neighbour: 10.5 gives 11 here, and -2.5 below gives -3.
        QTest::newRow("fraction kept as text") << QVariant(10.5) << 11LL << QVariant(QStringLiteral("10.5"));
        QTest::newRow("whole double") << QVariant(100.0) << 100LL << QVariant(QStringLiteral("100"));
        QTest::newRow("large whole double") << QVariant(100000.0) << 100000LL << QVariant(QStringLiteral("100000"));
        QTest::newRow("small fraction") << QVariant(0.1) << 0LL << QVariant(QStringLiteral("0.1"));
        QTest::newRow("negative fraction") << QVariant(QStringLiteral("-2.5")) << -3LL << QVariant(QStringLiteral("-2.5"));
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << 0LL << QVariant(QStringLiteral("abc"));
    }
    void trimValue()
    {
        QFETCH(QVariant, value);
        QFETCH(qlonglong, result);
        QFETCH(QVariant, after);
        QCOMPARE(TrimValue(value), result);
        // Compared as text, so the type left behind is not checked: a number 0 and a string "0"
        // both match QVariant(0).
        QCOMPARE(value.toString(), after.toString());
    }
};

VELMORA_TEST_CLASS(TstCommon)
#include "tst_common.moc"
