/*
 * Compares yearly purchase sums of structures or regions as two bar charts, profit above quantity,
 * drawn over the same years. The constructor starts a job that reads the span of purchase years
 * and the structure names; its callback sets the pickers, fills the list and calls draw. Draw
 * checks the years, copies the ticked names and starts a second job for the sums, whose callback
 * rebuilds both charts in showCharts. The years kept in shownYears_ let labelYears choose the
 * labels again whenever a plot area changes size. Widgets are read before a job starts and written
 * in its callbacks, while the job functions work on copied values and shared results.
 */
#include "frmTrend.h"

#include "CurrentDb.h"
#include "DatePicker.h"
#include "DbError.h"
#include "FileChooser.h"
#include "Prompt.h"
#include "Common.h"
#include "Recordset.h"
#include "ReportOutput.h"
#include "Schema.h"
#include "TableText.h"
#include "UiCommon.h"

#include <QCategoryAxis>
#include <QFontMetricsF>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

namespace velmora {

using namespace schema;

namespace {

// Builds one empty chart with its view; the view takes ownership of the chart, and the parent owns
// the view. With animation off the bars stand at full height as soon as they are set, so a picture
// exported right after drawing holds the finished chart.
QChartView *newChartView(const QString &title, QWidget *parent)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignRight);
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(twipsToPixels(3000));
    return view;
}

// The most years the window opens on.
constexpr int OpeningYears = 10;

// The years of the purchases: the first and the last, or this year twice when there is none.
std::pair<int, int> purchaseYears(clsCurrentDb &db)
{
    // Taken before the query because both the empty table and the failed query fall back on it.
    const int now = QDate::currentDate().year();
    try {
        std::unique_ptr<Recordset> rs = db.OpenRecordset(
            QStringLiteral("select min(%1), max(%1) from %2").arg(col::PurchaseDate, tbl::Purchase));
        std::pair<int, int> years{now, now};
        // An aggregate without rows still returns one row, with null in both columns, so the row
        // count alone does not tell an empty table.
        if (rs->RecordCount() > 0 && !rs->valueAt(0, 0).isNull()) {
            years = {rs->valueAt(0, 0).toDateTime().date().year(), rs->valueAt(0, 1).toDateTime().date().year()};
            // A value that does not convert to a date gives year 0, and such a pair is replaced by
            // the current year so that the pickers get a usable range.
            if (years.first <= 0 || years.second < years.first)
                years = {now, now};
        }
        rs->Close();
        return years;
    } catch (const DbError &) {
        // A failed query costs only the opening range: the error ends here, and the caller goes on
        // to read the names.
        return {now, now};
    }
}

// The names of the structures (byStructure) or the regions, empty ones left out.
QStringList groupNames(clsCurrentDb &db, bool byStructure)
{
    std::unique_ptr<Recordset> rs = db.OpenRecordset(
        byStructure ? QStringLiteral("select %1 from %2").arg(col::StructureName, tbl::Structure)
                    : QStringLiteral("select %1 from %2").arg(col::Region, tbl::Region));
    QStringList names;
    for (int r = 0; r < rs->RecordCount(); ++r) {
        const QString name = rs->valueAt(r, 0).toString();
        if (!name.isEmpty())
            names << name;
    }
    rs->Close();
    return names;
}

}  // namespace

// Opening takes two jobs in turn: the first brings years and names, and its callback starts the
// second, which brings the sums. Until then the charts are bare. The signals are connected before
// the first job starts, so a resize or a press finds its handler in place.
frmTrend::frmTrend(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm年度趋势"));
    setWindowTitle(caption());
    setModal(true);
    resize(twipsToPixels(12600), twipsToPixels(8400));

    auto *controls = new QVBoxLayout;
    auto *groupBox = new QGroupBox(QStringLiteral("统计对象"), this);
    auto *groupLayout = new QVBoxLayout(groupBox);
    byStructure_ = new QRadioButton(QStringLiteral("渠道结构"), groupBox);
    byStructure_->setObjectName(QStringLiteral("optByStructure"));
    byRegion_ = new QRadioButton(QStringLiteral("地区"), groupBox);
    byRegion_->setObjectName(QStringLiteral("optByRegion"));
    byStructure_->setChecked(true);
    groupLayout->addWidget(byStructure_);
    groupLayout->addWidget(byRegion_);
    controls->addWidget(groupBox);
    names_ = new QListWidget(this);
    names_->setObjectName(QStringLiteral("lstNames"));
    names_->setToolTip(QStringLiteral("勾选要比较的渠道结构或地区(可多选)"));
    controls->addWidget(names_, 1);

    const auto yearPicker = [this, controls](const char *name, const QString &label) {
        auto *row = new QHBoxLayout;
        auto *l = new QLabel(label, this);
        auto *picker = new DatePicker(this);
        picker->setObjectName(QString::fromLatin1(name));
        // Only the year is displayed, but the picker still holds a whole date; draw therefore
        // takes just the year of it, and month and day have no effect.
        picker->setDisplayFormat(QStringLiteral("yyyy"));
        l->setBuddy(picker);
        row->addWidget(l);
        row->addWidget(picker, 1);
        controls->addLayout(row);
        return picker;
    };
    from_ = yearPicker("DTPickerFrom", QStringLiteral("起始年份:"));
    to_ = yearPicker("DTPickerTo", QStringLiteral("结束年份:"));
    const auto button = [this, controls](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a picker
        // or the list would then press one of them.
        b->setAutoDefault(false);
        controls->addWidget(b);
        return b;
    };
    draw_ = button("cmdDraw", QStringLiteral("生成图表"));
    export_ = button("cmdExportImage", QStringLiteral("导出图片…"));
    close_ = button("cmdClose", QStringLiteral("关闭"));

    charts_ = new QWidget(this);
    charts_->setObjectName(QStringLiteral("charts"));
    auto *chartLayout = new QVBoxLayout(charts_);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    profitView_ = newChartView(QStringLiteral("总利润(元)"), charts_);
    quantityView_ = newChartView(QStringLiteral("采购数量(台)"), charts_);
    chartLayout->addWidget(profitView_);
    chartLayout->addWidget(quantityView_);

    auto *main = new QHBoxLayout(this);
    main->addLayout(controls);
    main->addWidget(charts_, 1);
    controls->setSizeConstraint(QLayout::SetDefaultConstraint);
    // The box and the list keep one width, so extra window width goes to the charts, which have
    // the stretch factor.
    groupBox->setFixedWidth(twipsToPixels(2700));
    names_->setFixedWidth(twipsToPixels(2700));

    for (QChartView *view : {profitView_, quantityView_}) {
        QChart *c = view->chart();
        // A resize changes how many labels fit. The handler looks the axis up each time instead of
        // capturing it, because showCharts deletes the axes and makes new ones on each drawing.
        connect(c, &QChart::plotAreaChanged, this, [this, c] {
            for (QAbstractAxis *axis : c->axes(Qt::Horizontal))
                if (auto *years = qobject_cast<QCategoryAxis *>(axis))
                    labelYears(c, years, shownYears_.first, shownYears_.second);
        });
    }
    // Connected after the first option was ticked above, so that tick does not start a read of its
    // own. The two options exclude each other, so listening to one of them catches a switch in
    // either direction exactly once.
    connect(byStructure_, &QRadioButton::toggled, this, [this] { fillNames(); });
    connect(draw_, &QPushButton::clicked, this, &frmTrend::draw);
    connect(export_, &QPushButton::clicked, this, &frmTrend::exportImage);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    // Load, in a job: the structures, and the years of the purchases (the last ten of them at most).
    auto years = std::make_shared<std::pair<int, int>>();
    // Shared between the job's function, which fills it, and the callback, which reads it; the
    // constructor has returned by the time a later callback needs it.
    auto names = std::make_shared<QStringList>();
    readInJob(
        namesJob_, this, QStringLiteral("正在读取"),
        [years, names](clsCurrentDb &db) {
            *years = purchaseYears(db);
            // The years' failure is no failure of the window; after 取消 nothing more is read.
            if (JobControl::current()->cancelled())
                return QVariant();
            *names = groupNames(db, true);
            return QVariant();
        },
        [this, years, names](const QVariant &) {
            const auto [first, last] = *years;
            // With purchases from 2005 to 2024 the start is max(2005, 2024 - 10 + 1) = 2015, ten
            // years counting both ends; with purchases from 2020 on it stays 2020. Pickers and
            // ticks must be set before draw, which reads them.
            from_->setValue(QDate(std::max(first, last - OpeningYears + 1), 1, 1));
            to_->setValue(QDate(last, 1, 1));
            showNames(*names);
            draw();
        },
        [this](const QString &description) { failLoad(description); });
}

// Handles a failure of the opening read only; fillNames and draw pass no such handler, so a later
// failure does not close the window from here. Failed year queries do not arrive either, since
// purchaseYears catches DbError. The close is skipped while the window is not yet visible, and the
// mark set before it records the failure in both cases.
void frmTrend::failLoad(const QString &description)
{
    ShowErrorBox(description);
    setLoadFailed();
    if (isVisible())
        close();
}

frmTrend::~frmTrend() = default;

StatisticsGroup frmTrend::group() const
{
    return byStructure_->isChecked() ? StatisticsGroup::ByStructure : StatisticsGroup::ByRegion;
}

QChart *frmTrend::chart(Figure f) const
{
    return (f == Figure::Profit ? profitView_ : quantityView_)->chart();
}

// Null until the first drawing. Each drawing puts one bar series in a chart, so the first is the
// one wanted; the pointer is good until the next drawing, which deletes the series.
QBarSeries *frmTrend::series(Figure f) const
{
    const QList<QAbstractSeries *> all = chart(f)->series();
    return all.isEmpty() ? nullptr : qobject_cast<QBarSeries *>(all.first());
}

void frmTrend::fillNames()
{
    const bool byStructure = group() == StatisticsGroup::ByStructure;
    // Emptied at once, before the new names arrive, so that draw cannot pair names of the old kind
    // with the new grouping. The charts keep their bars until draw runs again.
    names_->clear();
    auto names = std::make_shared<QStringList>();
    readInJob(
        namesJob_, this, QStringLiteral("正在读取"),
        [byStructure, names](clsCurrentDb &db) {
            *names = groupNames(db, byStructure);
            return QVariant();
        },
        [this, names](const QVariant &) { showNames(*names); });
}

void frmTrend::showNames(const QStringList &names)
{
    names_->clear();
    for (const QString &name : names) {
        // Constructing the item with the list as its parent appends it, so the count below already
        // includes it: the third item sees 3 and is ticked, the fourth sees 4 and is not.
        auto *item = new QListWidgetItem(name, names_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The first few are ticked, so that the window opens with a chart to read.
        item->setCheckState(names_->count() <= 3 ? Qt::Checked : Qt::Unchecked);
    }
    if (names_->count() > 0)
        names_->setCurrentRow(0);
}

void frmTrend::draw()
{
    const int first = from_->Value().year();
    const int last = to_->Value().year();
    if (last < first) {
        ShowMessage(QStringLiteral("结束年份不能早于起始年份。"), MsgStyle::Information);
        return;
    }
    // The difference is one less than the number of years: 2001 to 2050 gives 49 and passes, 2001
    // to 2051 gives 50 and is refused.
    if (last - first >= 50) {
        ShowMessage(QStringLiteral("一次最多比较 50 年。"), MsgStyle::Information);
        return;
    }
    QStringList chosen;
    for (int i = 0; i < names_->count(); ++i)
        if (names_->item(i)->checkState() == Qt::Checked)
            chosen << names_->item(i)->text();

    // The sums are read by a job; a second press replaces the first.
    const StatisticsGroup grouping = group();
    // One inner list per chosen name, in the order of chosen; showCharts matches the two by index.
    auto sums = std::make_shared<QList<QList<YearlyTotals::YearSums>>>();
    readInJob(
        drawJob_, this, QStringLiteral("正在统计"),
        [grouping, chosen, first, last, sums](clsCurrentDb &db) {
            // Cancellation is looked at before each name, so a name whose sums are already being
            // read is finished first.
            for (const QString &name : chosen)
                if (!JobControl::current()->cancelled())
                    *sums << YearlyTotals::yearlySeries(db, grouping, name, first, last);
            return QVariant();
        },
        [this, chosen, first, last, sums](const QVariant &) { showCharts(chosen, first, last, *sums); });
}

void frmTrend::showCharts(const QStringList &chosen, int first, int last, const QList<QList<YearlyTotals::YearSums>> &sums)
{
    QStringList years;
    for (int y = first; y <= last; ++y)
        years << QString::number(y);
    // Set before the charts are touched, because the plot area handler labels the axis from these
    // years and may run while the chart is being rebuilt.
    shownYears_ = {first, last};
    for (Figure f : {Figure::Profit, Figure::Quantity}) {
        QChart *c = chart(f);
        // Removing the series deletes them with their bar sets, which also ends the hover
        // connections. Removing an axis only hands it back to the caller, hence the explicit
        // delete.
        c->removeAllSeries();
        for (QAbstractAxis *axis : c->axes())
            c->removeAxis(axis), delete axis;
        auto *series = new QBarSeries;
        const QString what = f == Figure::Profit ? QStringLiteral("总利润") : QStringLiteral("采购数量");
        double top = 0;
        for (int i = 0; i < chosen.size(); ++i) {
            auto *set = new QBarSet(chosen[i]);
            // A bar's height is a double; its value is shown as the yearly totals print it.
            QStringList texts;
            for (const YearlyTotals::YearSums &s : sums[i]) {
                // A bar's position in its set is its year's position on the axis, so a missing sum
                // is entered as 0; leaving it out would shift the later years to the left.
                const double v = f == Figure::Profit ? (s.profit ? s.profit->toDouble() : 0.0) : double(s.quantity.value_or(0));
                *set << v;
                top = std::max(top, v);
                const QString text = f == Figure::Profit ? YearlyTotals::profitText(s) : YearlyTotals::quantityText(s);
                texts << (text.isEmpty() ? QStringLiteral("0") : text);
            }
            connect(set, &QBarSet::hovered, this, [set, what, years, texts](bool on, int index) {
                if (!on) {
                    QToolTip::hideText();
                    return;
                }
                // The four texts go into one arg call, which replaces the markers in a single
                // pass, so a percent sign and digit inside a structure's name is not taken for a
                // marker.
                QToolTip::showText(QCursor::pos(), QStringLiteral("%1 %2年 %3: %4")
                                                       .arg(set->label(), years.value(index), what, texts.value(index)));
            });
            series->append(set);
        }
        // The series has to belong to the chart before an axis can be attached to it, and so does
        // the axis; that fixes the order of these calls for both axes.
        c->addSeries(series);
        auto *x = new QCategoryAxis;
        x->setTitleText(QStringLiteral("年份"));
        x->setGridLineVisible(false);
        x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // Half a unit of room on either side keeps the outer groups whole: ten years stand at 0 to
        // 9 on an axis from -0.5 to 9.5.
        x->setRange(-0.5, years.size() - 0.5);
        c->addAxis(x, Qt::AlignBottom);
        series->attachAxis(x);
        labelYears(c, x, first, last);
        auto *y = new QValueAxis;
        // When no value is above 0 the axis runs to 1, since a range from 0 to 0 has no height.
        // The rounding to nice numbers works on this range and so comes after it.
        y->setRange(0, top > 0 ? top : 1);
        y->applyNiceNumbers();
        y->setLabelFormat(QStringLiteral("%.0f"));
        y->setTitleText(f == Figure::Profit ? QStringLiteral("元") : QStringLiteral("台"));
        c->addAxis(y, Qt::AlignLeft);
        series->attachAxis(y);
    }
}

void frmTrend::labelYears(QChart *chart, QCategoryAxis *axis, int first, int last)
{
    // A label under every year when they fit side by side, else under every second, fifth,
    // tenth ... year: never one cut short. Bar group i stands at i on the axis.
    const int count = last - first + 1;
    // For example, 50 years on 600 pixels give 12 pixels each. If a label needs 42, steps 1 and 2
    // offer 12 and 24 and fail, and step 5 offers 60 and is taken. If no step is wide enough, the
    // last one, 50, remains.
    const qreal perYear = chart->plotArea().width() / std::max(1, count);
    const QFontMetricsF metrics(axis->labelsFont());
    const qreal needed = metrics.horizontalAdvance(QStringLiteral("8888")) * 1.5;
    int step = 1;
    for (int s : {1, 2, 5, 10, 20, 25, 50}) {
        step = s;
        if (perYear * s >= needed)
            break;
    }
    // New labels can themselves change the plot area and bring the handler back here; stopping at
    // an unchanged step ends that circle. A fresh axis has no such property, which reads as 0 and
    // equals no step, so its first call goes on to add labels.
    if (step == axis->property("step").toInt() && axis->count() > 0)
        return;
    axis->setProperty("step", step);
    for (const QString &label : axis->categoriesLabels())
        axis->remove(label);
    // Labels fall on years divisible by the step, not on every step-th from the first: with 2001
    // as the first year and step 5, the first label is 2005, at position 4. The axis accepts only
    // rising positions, so the years go in ascending order.
    for (int year = first; year <= last; ++year)
        if (year % step == 0 || step == 1)
            axis->append(QString::number(year), year - first);
}

QString frmTrend::saveImage(const QString &path)
{
    const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    bool written = false;
    if (svg) {
        QSvgGenerator generator;
        generator.setFileName(path);
        generator.setSize(charts_->size());
        // The view box has the size of the widget, so one unit of the drawing is one pixel of the
        // window.
        generator.setViewBox(QRect(QPoint(0, 0), charts_->size()));
        generator.setTitle(caption());
        QPainter painter;
        // Fails when the file cannot be opened for writing; written then stays false and the
        // caller gets the message.
        if (painter.begin(&generator)) {
            charts_->render(&painter);
            written = painter.end();
        }
    } else {
        // The format is fixed here, so a path with some other ending still receives PNG data.
        written = charts_->grab().save(path, "PNG");
    }
    return written ? QString() : QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(path));
}

void frmTrend::exportImage()
{
    const QString path = chooseSaveFile(this, {QStringLiteral("导出图片"), exportFileName(caption(), QStringLiteral("png")),
                                               QStringLiteral("PNG 图片 (*.png);;SVG 图片 (*.svg)"), QStringLiteral("png")});
    // An empty path means no file was chosen, and the export ends without a message.
    if (path.isEmpty())
        return;
    const QString problem = saveImage(path);
    if (!problem.isEmpty())
        ShowErrorBox(problem);
}

}  // namespace velmora
