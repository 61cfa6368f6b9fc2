#pragma once

#include "BackgroundJob.h"
#include "FormRegistry.h"
#include "YearlyTotals.h"

#include <QDialog>
#include <utility>

class QBarSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace velmora {

class DatePicker;

// "年度趋势": for the structures or the regions ticked in the list and a range of years, a bar
// chart per year of 总利润 and one of 采购数量, a bar set per structure or region with its name in
// the legend; hovering a bar shows its value. The sums are those the yearly statistics print
// (a name matches by containment, as there). "导出图片…" saves both charts as PNG or SVG.
// Read-only.
class frmTrend : public QDialog, public LoadableForm {
    Q_OBJECT
public:
    explicit frmTrend(QWidget *parent = nullptr);
    ~frmTrend() override;

    static QString caption() { return QStringLiteral("年度趋势"); }

    // The two charts.
    enum class Figure { Profit, Quantity };

    QRadioButton *byStructureOption() const { return byStructure_; }
    QRadioButton *byRegionOption() const { return byRegion_; }
    QListWidget *names() const { return names_; }
    DatePicker *fromYear() const { return from_; }
    DatePicker *toYear() const { return to_; }
    QPushButton *drawButton() const { return draw_; }
    QPushButton *exportButton() const { return export_; }
    QPushButton *closeButton() const { return close_; }
    QChart *chart(Figure f) const;
    QBarSeries *series(Figure f) const;
    // The widget holding both charts, as the exported picture shows it.
    QWidget *charts() const { return charts_; }

    // Writes the charts to path: SVG when it ends in ".svg", else PNG. Returns an empty text, or
    // why it failed.
    QString saveImage(const QString &path);

private:
    StatisticsGroup group() const;
    // Reads the names of the structures or regions in a job, and shows them.
    void fillNames();
    void showNames(const QStringList &names);
    // Reads the sums of the ticked names in a job, and charts them.
    void draw();
    void showCharts(const QStringList &chosen, int first, int last, const QList<QList<YearlyTotals::YearSums>> &sums);
    void failLoad(const QString &description);
    void exportImage();
    // Labels the year axis of chart for the years first..last, as many as can be read at the
    // chart's size.
    static void labelYears(QChart *chart, QCategoryAxis *axis, int first, int last);

    QRadioButton *byStructure_;
    QRadioButton *byRegion_;
    QListWidget *names_;
    DatePicker *from_;
    DatePicker *to_;
    QPushButton *draw_;
    QPushButton *export_;
    QPushButton *close_;
    QWidget *charts_;
    QChartView *profitView_;
    QChartView *quantityView_;
    std::pair<int, int> shownYears_;  // the years the charts show
    JobSlot namesJob_;
    JobSlot drawJob_;
};

}  // namespace velmora
