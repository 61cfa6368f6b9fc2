// Dates are wall-clock values: what was typed or picked is stored and read back unchanged whatever
// the machine's time zone, also a time that the zone skips at a daylight-saving change.

#include "CurrentDb.h"
#include "DateValue.h"
#include "Recordset.h"
#include "Schema.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QDateTime>
#include <QTest>

using namespace velmora;
using velmora::testing::ScopedTimeZone;
using velmora::testing::TestDb;
namespace col = velmora::schema::col;
namespace tbl = velmora::schema::tbl;

class TstWallClockDates : public QObject {
    Q_OBJECT

private slots:
    void datesAreStoredAndReadAsTyped_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("moment");  // a time the zone's clocks skip, or the same elsewhere
        const QList<std::pair<const char *, const char *>> gaps{
            {"America/Sao_Paulo", "2011-10-16 00:00:00"},
            {"America/New_York", "2010-03-14 02:30:00"},
            {"Asia/Shanghai", "1988-04-17 02:30:00"},
        };
        for (const char *zone : {"America/Sao_Paulo", "America/New_York", "Asia/Shanghai", "UTC"})
            for (const auto &[gapZone, moment] : gaps)
                QTest::addRow("%s in %s%s", moment, zone, qstrcmp(zone, gapZone) == 0 ? " (skipped there)" : "")
                    << QByteArray(zone) << QString::fromLatin1(moment);
    }
    void datesAreStoredAndReadAsTyped()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, moment);
        const ScopedTimeZone inZone(zone);
        TestDb db;
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));

        // Typed as text, and picked as a day (the date picker gives a QDate, midnight).
        rs->AddNew();
        rs->SetValue(col::Quantity, 1);
        rs->SetValue(col::PurchaseDate, moment);
        rs->UpdateBatch();
        rs->AddNew();
        rs->SetValue(col::Quantity, 2);
        rs->SetValue(col::PurchaseDate, QDate::fromString(moment.left(10), QStringLiteral("yyyy-MM-dd")));
        rs->UpdateBatch();
        // A QDateTime of the local zone that the zone skips still names the time it was built from.
        rs->AddNew();
        rs->SetValue(col::Quantity, 3);
        rs->SetValue(col::PurchaseDate, QDateTime::fromString(moment, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        rs->UpdateBatch();
        const QString day = moment.left(10) + QStringLiteral(" 00:00:00");
        QCOMPARE(db.independentQuery(QStringLiteral("select 进货日期 from 物流 order by ID")),
                 QStringList({moment, day, moment}).join(QLatin1Char('\n')));

        // Read back, in a set opened afresh: the same moment, and the row can be written again.
        auto again = c->OpenRecordset(QStringLiteral("select * from 物流"));
        const QVariant read = again->Value(col::PurchaseDate);
        QVERIFY(read.toDateTime().isValid());
        QCOMPARE(values::storedText(read.toDateTime()), moment);
        QCOMPARE(again->storedValueAt(0, again->fieldIndex(col::PurchaseDate)).toString(), moment);
        again->SetValue(col::Quantity, 10);
        again->SetValue(col::PurchaseDate, read);  // the value read, written back: no change
        again->UpdateBatch();
        QCOMPARE(db.independentQuery(QStringLiteral("select 采购数量 from 物流 where ID = 1")), QStringLiteral("10"));
        again->Delete();
        QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from 物流 where 进货日期 = '%1'").arg(moment)),
                 QString::number(day == moment ? 2 : 1));
    }
};

VELMORA_TEST_CLASS(TstWallClockDates)
#include "tst_walldates.moc"
