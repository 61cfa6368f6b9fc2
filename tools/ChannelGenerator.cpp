/*
 * Fills a database with an invented sales channel: structures, regions, members, their purchases
 * and their evaluations, all drawn from a seeded random stream. Members are made first, since the
 * later tables name them and the weights collected along the way decide who buys. Purchases and
 * evaluations are drawn into memory, sorted by time and only then inserted. Everything runs in one
 * write transaction, during which the yearly totals, and on request the change history, are
 * suspended and then resumed before the commit.
 */
#include "ChannelGenerator.h"

#include "AdminDb.h"
#include "DbError.h"
#include "ChangeHistory.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "WriteTransaction.h"

#include <QCoreApplication>
#include <QDate>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace velmora::admin {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(ChannelGenerator)
};

// splitmix64: the same numbers on every platform and compiler, unlike the standard distributions.
class Random {
public:
    explicit Random(quint64 seed) : state_(seed) {}
    quint64 next()
    {
        // The state moves on by a fixed step and only the returned copy is mixed, so a seed of 0
        // works as well as another. The unsigned arithmetic is meant to wrap around.
        quint64 z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A whole number in lo .. hi, both included.
    qint64 between(qint64 lo, qint64 hi) { return lo + static_cast<qint64>(next() % quint64(hi - lo + 1)); }
    // v must not be empty: the remainder would be a division by zero.
    template <typename T> const T &pick(const std::vector<T> &v) { return v[next() % v.size()]; }
    // The draw is 1 to 100, so 0 percent is never true and 100 percent always is. It uses up one
    // number of the stream in either case.
    bool chance(int percent) { return between(1, 100) <= percent; }

private:
    quint64 state_;
};

struct Structure {
    QString name;
    double profitPerUnit;
    double yearlyFloor;
    QString description;
    int weight;        // share of the members
    int orderWeight;   // how often such a member orders, relative to the others
    int minQuantity, maxQuantity;
};

// The position in this list is what Member::structure stores. The weights add up to 100 (10 + 20 +
// 30 + 30 + 10), so each can be read as a percentage of the members; the code divides by the real
// sum and does not rely on that.
const std::vector<Structure> &structures()
{
    static const std::vector<Structure> s{
        {QStringLiteral("金牌代理"), 120, 180, QStringLiteral("省级总代理,享受最高返利,负责本省的分销与售后。"), 10, 5, 20, 60},
        {QStringLiteral("银牌代理"), 85, 80, QStringLiteral("地市级代理,向金牌代理或公司直接进货。"), 20, 4, 10, 35},
        {QStringLiteral("铜牌代理"), 60, 35, QStringLiteral("县级代理,覆盖县城及周边乡镇的零售网点。"), 30, 3, 5, 20},
        {QStringLiteral("零售店"), 35, 8, QStringLiteral("直接面向消费者的门店,按台结算。"), 30, 2, 1, 8},
        {QStringLiteral("网络分销"), 45, 25, QStringLiteral("网上商城及电话销售渠道,统一由公司发货。"), 10, 3, 3, 15},
    };
    return s;
}

struct City {
    QString name;
    // Text, not a number, because the leading zero belongs to the code.
    QString areaCode;
};

struct Region {
    QString name;
    std::vector<City> cities;
};

const std::vector<Region> &regions()
{
    static const std::vector<Region> r{
        {QStringLiteral("华东"), {{QStringLiteral("上海"), QStringLiteral("021")}, {QStringLiteral("杭州"), QStringLiteral("0571")},
                                 {QStringLiteral("南京"), QStringLiteral("025")}, {QStringLiteral("苏州"), QStringLiteral("0512")},
                                 {QStringLiteral("宁波"), QStringLiteral("0574")}, {QStringLiteral("合肥"), QStringLiteral("0551")}}},
        {QStringLiteral("华南"), {{QStringLiteral("广州"), QStringLiteral("020")}, {QStringLiteral("深圳"), QStringLiteral("0755")},
                                 {QStringLiteral("东莞"), QStringLiteral("0769")}, {QStringLiteral("厦门"), QStringLiteral("0592")},
                                 {QStringLiteral("南宁"), QStringLiteral("0771")}}},
        {QStringLiteral("华北"), {{QStringLiteral("北京"), QStringLiteral("010")}, {QStringLiteral("天津"), QStringLiteral("022")},
                                 {QStringLiteral("石家庄"), QStringLiteral("0311")}, {QStringLiteral("太原"), QStringLiteral("0351")},
                                 {QStringLiteral("济南"), QStringLiteral("0531")}}},
        {QStringLiteral("华中"), {{QStringLiteral("武汉"), QStringLiteral("027")}, {QStringLiteral("长沙"), QStringLiteral("0731")},
                                 {QStringLiteral("郑州"), QStringLiteral("0371")}, {QStringLiteral("南昌"), QStringLiteral("0791")}}},
        {QStringLiteral("西南"), {{QStringLiteral("成都"), QStringLiteral("028")}, {QStringLiteral("重庆"), QStringLiteral("023")},
                                 {QStringLiteral("昆明"), QStringLiteral("0871")}, {QStringLiteral("贵阳"), QStringLiteral("0851")}}},
        {QStringLiteral("西北"), {{QStringLiteral("西安"), QStringLiteral("029")}, {QStringLiteral("兰州"), QStringLiteral("0931")},
                                 {QStringLiteral("银川"), QStringLiteral("0951")}}},
        {QStringLiteral("东北"), {{QStringLiteral("沈阳"), QStringLiteral("024")}, {QStringLiteral("大连"), QStringLiteral("0411")},
                                 {QStringLiteral("长春"), QStringLiteral("0431")}, {QStringLiteral("哈尔滨"), QStringLiteral("0451")}}},
    };
    return r;
}

// which is one of the Words below and is used as an index without a check. A new list needs its
// enumerator at the same position as its entry in all.
const std::vector<QString> &words(int which)
{
    static const std::vector<QString> brands{
        QStringLiteral("恒达"), QStringLiteral("新城"), QStringLiteral("华信"), QStringLiteral("金源"), QStringLiteral("联创"),
        QStringLiteral("宏远"), QStringLiteral("佳和"), QStringLiteral("鑫隆"), QStringLiteral("天成"), QStringLiteral("瑞丰"),
        QStringLiteral("永胜"), QStringLiteral("富康"), QStringLiteral("盛世"), QStringLiteral("安泰"), QStringLiteral("广进"),
        QStringLiteral("明辉"), QStringLiteral("嘉禾"), QStringLiteral("兴业"), QStringLiteral("汇通"), QStringLiteral("隆昌")};
    static const std::vector<QString> trades{
        QStringLiteral("电器"), QStringLiteral("数码"), QStringLiteral("商贸"), QStringLiteral("电子"),
        QStringLiteral("通讯"), QStringLiteral("家电城"), QStringLiteral("科技")};
    static const std::vector<QString> surnames{
        QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"), QStringLiteral("陈"),
        QStringLiteral("杨"), QStringLiteral("黄"), QStringLiteral("赵"), QStringLiteral("周"), QStringLiteral("吴"),
        QStringLiteral("徐"), QStringLiteral("孙"), QStringLiteral("马"), QStringLiteral("朱"), QStringLiteral("胡"),
        QStringLiteral("郭"), QStringLiteral("何"), QStringLiteral("林"), QStringLiteral("高"), QStringLiteral("罗")};
    static const std::vector<QString> titles{
        QStringLiteral("经理"), QStringLiteral("总"), QStringLiteral("先生"), QStringLiteral("女士"), QStringLiteral("主任")};
    static const std::vector<QString> mobilePrefixes{
        QStringLiteral("135"), QStringLiteral("136"), QStringLiteral("138"), QStringLiteral("139"), QStringLiteral("150"),
        QStringLiteral("151"), QStringLiteral("158"), QStringLiteral("186"), QStringLiteral("189"), QStringLiteral("133")};
    static const std::vector<QString> remarks{
        QStringLiteral("回款及时,信誉良好。"),
        QStringLiteral("本季度进货量明显下降,需要业务员跟进。"),
        QStringLiteral("售后服务到位,客户反馈较好。"),
        QStringLiteral("库存积压较多,建议暂缓发货。"),
        QStringLiteral("积极参加公司的促销活动,效果不错。"),
        QStringLiteral("回款拖延,已电话催收。"),
        QStringLiteral("门店形象整洁,样机陈列规范。"),
        QStringLiteral("有窜货现象,已提出警告。"),
        QStringLiteral("新开两家分店,进货需求增加。"),
        QStringLiteral("对新产品兴趣不大,以老型号为主。"),
        QStringLiteral("年度销售目标完成情况良好。"),
        QStringLiteral("店员培训不足,演示讲解不熟练。")};
    static const std::vector<const std::vector<QString> *> all{&brands, &trades, &surnames, &titles, &mobilePrefixes, &remarks};
    return *all[which];
}
enum Words { Brands, Trades, Surnames, Titles, MobilePrefixes, Remarks };

// Built as text digit by digit, so leading zeros stay and the result has exactly count characters.
QString digits(Random &rnd, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(char16_t(u'0' + rnd.between(0, 9)));
    return s;
}

struct Member {
    QString name;
    // Index into structures().
    int structure;
};

// Seconds since firstYear-01-01 00:00:00 of a moment in business hours on a working day.
qint64 businessMoment(Random &rnd, const QDate &first, qint64 days, int fromHour, int toHour)
{
    QDate day;
    do {
        // days must be at least 1. The last possible day is days - 1 after first, so a moment
        // never falls beyond the period.
        day = first.addDays(rnd.between(0, days - 1));
    } while (day.dayOfWeek() == 7 && !rnd.chance(15));  // shops buy on Sundays only now and then
    // toHour itself is excluded: 8 and 19 give 28800 to 68399, which is 08:00:00 to 18:59:59.
    const qint64 seconds = rnd.between(fromHour * 3600, toHour * 3600 - 1);
    return first.daysTo(day) * 86400 + seconds;
}

// Turns a moment back into the text that is stored. With first at 1 January, 31 * 86400 + 30605
// becomes 1 February, 08:30:05. The padding with zeros makes the texts sort in the order of time.
QString storedMoment(const QDate &first, qint64 moment)
{
    const QDate day = first.addDays(moment / 86400);
    const int s = int(moment % 86400);
    return QStringLiteral("%1 %2:%3:%4")
        .arg(day.toString(QStringLiteral("yyyy-MM-dd")))
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// One INSERT, prepared once and run for each row, which spares parsing it again for thousands of
// rows. A failure throws DbError and so leaves generateChannel before its commit.
class Inserter {
public:
    Inserter(QSqlDatabase &db, const QString &sql) : q_(db)
    {
        if (!q_.prepare(sql))
            throw DbError(q_.lastError().text());
    }
    void run(const QVariantList &values)
    {
        // Bound by position: values must come in the order of the question marks in the statement.
        for (int i = 0; i < values.size(); ++i)
            q_.bindValue(i, values[i]);
        if (!q_.exec())
            throw DbError(q_.lastError().text());
    }

private:
    QSqlQuery q_;
};

}  // namespace

ChannelSize demoChannelSize() { return ChannelSize{}; }

// The draws share one stream, so one added or left out in the middle changes what the later ones
// yield for the same seed.
void generateChannel(QSqlDatabase &db, const ChannelSize &size)
{
    // At least one member is needed because buyers and evaluated members are drawn from the list,
    // and at least one year because a day is drawn from the period. Purchases and evaluations may
    // be 0.
    if (size.members < 1 || size.purchases < 0 || size.years < 1 || size.evaluations < 0)
        throw DbError(Text::tr("the sizes must be positive"));
    Random rnd(size.seed);
    WriteTransaction tx(db);
    tx.begin();
    // The per-member-per-year table is filled once at the end rather than by a trigger per row.
    schema::suspendMemberYearTotals(db);
    // Without history the single rows go unrecorded; one entry per table is written in their place
    // further down.
    if (!size.history)
        schema::suspendChangeHistory(db);

    {
        // Structures and regions go in ahead of the members, whose rows name them. Each block ends
        // its prepared statement before the next one begins.
        Inserter add(db, QStringLiteral("INSERT INTO 渠道结构 (渠道结构, 每台利润, 年销售底线, 简介) VALUES (?, ?, ?, ?)"));
        for (const Structure &s : structures())
            add.run({s.name, s.profitPerUnit, s.yearlyFloor, s.description});
    }
    {
        Inserter add(db, QStringLiteral("INSERT INTO 地区 (地区) VALUES (?)"));
        for (const Region &r : regions())
            add.run({r.name});
    }

    // Runs parallel to orderWeights: the same index means the same member in both.
    std::vector<Member> members;
    std::vector<qint64> orderWeights;  // running sum, to pick the buyer of a purchase
    {
        int structureWeights = 0;
        for (const Structure &s : structures())
            structureWeights += s.weight;
        // Members are dealt to the structures in proportion to their weights, so that even a
        // small channel has members of every structure.
        std::vector<int> dealt(structures().size(), 0);
        // Purchases and evaluations refer to a member by name, so no name may come twice.
        QSet<QString> taken;
        Random dormantDraw(size.seed ^ 0xD0A7A47ULL);
        Inserter add(db, QStringLiteral("INSERT INTO 成员 (成员名称, 地区, 电话, 结构名称, 联系方式) VALUES (?, ?, ?, ?, ?)"));
        qint64 runningWeight = 0;
        for (int i = 0; i < size.members; ++i) {
            int structure = 0;
            double largestDeficit = -1e300;
            for (size_t k = 0; k < structures().size(); ++k) {
                // How far structure k lags behind its fair share once i + 1 members are dealt; the
                // largest lag gets the member, and the first one wins a tie. For the first member
                // the lags are 0.1, 0.2, 0.3, 0.3 and 0.1, so index 2 gets it. For the second they
                // are 0.2, 0.4, -0.4, 0.6 and 0.2, so index 3 does. The first seven go to 2, 3, 1,
                // 0, 2, 3 and 4.
                const double deficit = double(structures()[k].weight) * (i + 1) / structureWeights - dealt[k];
                if (deficit > largestDeficit) {
                    largestDeficit = deficit;
                    structure = int(k);
                }
            }
            ++dealt[structure];
            const Region &region = rnd.pick(regions());
            const City &city = rnd.pick(region.cities);
            QString name = city.name + rnd.pick(words(Brands)) + rnd.pick(words(Trades));
            // A name already taken is drawn again with a number at its end, starting at 2. The
            // number grows with each attempt, so the loop finds a free name even when the word
            // combinations of a city run out.
            for (int n = 2; taken.contains(name); ++n)
                name = city.name + rnd.pick(words(Brands)) + rnd.pick(words(Trades)) + QString::number(n) + QStringLiteral("号店");
            taken.insert(name);
            // Eight digits after the area code, the first of them 2 to 8.
            const QString phone = city.areaCode + QLatin1Char('-') + QString::number(rnd.between(2, 8)) + digits(rnd, 7);
            QString contact = QStringLiteral("联系人: %1%2, 手机 %3%4")
                                  .arg(rnd.pick(words(Surnames)), rnd.pick(words(Titles)),
                                       rnd.pick(words(MobilePrefixes)), digits(rnd, 8));
            if (rnd.chance(20))
                contact += QStringLiteral(", 传真 %1-%2").arg(city.areaCode, digits(rnd, 8));
            add.run({name, region.name, phone, structures()[structure].name, contact});
            members.push_back({name, structure});
            // Dormant members are chosen from a stream of their own, so the rest of the channel
            // stays as it is without them.
            const bool dormant = size.dormantPercent > 0 && dormantDraw.chance(size.dormantPercent);
            // Once there are dormant members, the active ones weigh 100 times as much. A dormant
            // member thus still orders, but a hundred times less often than an active one of the
            // same structure; with whole numbers this needs the factor on the active side.
            const int scale = size.dormantPercent == 0 ? 1 : dormant ? 1 : 100;
            runningWeight += structures()[structure].orderWeight * scale;
            orderWeights.push_back(runningWeight);
        }
    }

    const QDate first(size.firstYear, 1, 1);
    // Counted by the calendar, so leap days are in: 2023 with 2 years gives 365 + 366 = 731 days,
    // drawn as 0 to 730.
    const qint64 days = first.daysTo(QDate(size.firstYear + size.years, 1, 1));
    {
        // Generated first and sorted, so that IDs grow with the date as in a real log.
        struct Purchase {
            qint64 moment;
            // Index into members.
            int member;
            int quantity;
        };
        std::vector<Purchase> purchases;
        purchases.reserve(size_t(size.purchases));
        for (qint64 i = 0; i < size.purchases; ++i) {
            const qint64 w = rnd.between(1, orderWeights.back());
            // Finds the first running sum that reaches w, so a member is hit as often as its own
            // weight is large. With no dormant members the first four weigh 3, 2, 4 and 5, which
            // makes the sums 3, 5, 9 and 14: w of 1 to 3 picks member 0, 4 and 5 pick member 1, 6
            // to 9 member 2, and 10 to 14 member 3. Drawing from 1 rather than 0 keeps the first
            // member from getting one chance too many.
            const int member = int(std::lower_bound(orderWeights.begin(), orderWeights.end(), w) - orderWeights.begin());
            const Structure &s = structures()[members[member].structure];
            const int quantity = int(rnd.between(s.minQuantity, s.maxQuantity));
            purchases.push_back({businessMoment(rnd, first, days, 8, 19), member, quantity});
        }
        // Stable, so purchases of the same second keep the order in which they were drawn.
        std::stable_sort(purchases.begin(), purchases.end(),
                         [](const Purchase &a, const Purchase &b) { return a.moment < b.moment; });
        Inserter add(db, QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (?, ?, ?)"));
        for (const Purchase &p : purchases)
            add.run({p.quantity, members[p.member].name, storedMoment(first, p.moment)});
    }
    {
        std::vector<std::pair<qint64, int>> evaluations;
        // Here every member is equally likely, whatever its order weight, and dormant ones are
        // evaluated like the rest.
        for (int i = 0; i < size.evaluations; ++i)
            evaluations.push_back({businessMoment(rnd, first, days, 9, 18), int(rnd.between(0, size.members - 1))});
        // Pairs compare by moment first and then by member. The remark is drawn only while
        // inserting, so the remarks follow the sorted order.
        std::stable_sort(evaluations.begin(), evaluations.end());
        Inserter add(db, QStringLiteral("INSERT INTO 成员评价 (成员名称, 日期, 评价信息) VALUES (?, ?, ?)"));
        for (const auto &[moment, member] : evaluations)
            add.run({members[member].name, storedMoment(first, moment), rnd.pick(words(Remarks))});
    }
    // Has to come after the last purchase is in, and before the commit, so that the totals appear
    // together with the rows they sum up.
    schema::resumeMemberYearTotals(db);
    if (!size.history) {
        for (const QString &table : schema::recordedTables()) {
            QSqlQuery count(db);
            // A table name cannot be a bound value, so it is put into the text; it comes from the
            // schema's own list. count(*) gives one row even for an empty table, so a missing row
            // is treated as an error.
            if (!sqldialect::execute(db, count, QStringLiteral("SELECT count(*) FROM %1").arg(table), {}) || !count.next())
                throw DbError(count.lastError().text());
            const qint64 rows = count.value(0).toLongLong();
            // Ends the read before the same connection goes on to write.
            count.finish();
            // A table that stayed empty gets no entry.
            if (rows > 0)
                history::recordLoad(db, table, QStringLiteral("生成 %1 行").arg(rows));
        }
        // Recording comes back inside the same transaction, so the commit does not leave a
        // database whose history is still suspended.
        schema::resumeChangeHistory(db);
    }
    // Reached only when every step before it succeeded, since each failure throws.
    tx.commit();
}

}  // namespace velmora::admin
