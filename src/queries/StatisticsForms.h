#pragma once

#include "FormRegistry.h"

#include <QPlainTextEdit>

namespace velmora {

// The statistics the main window's menu opens, all modal: "成员淘汰统计" (frmViewKCXX),
// "渠道利润统计" (frmTJ) and "渠道成员销售量统计" (frmTJ1).
MenuFormTable statisticsMenuForms();

// The multi-line report box of the statistics forms, with a vertical scroll bar. Its Text has
// CR LF line breaks, as the reports are written and as the command-line reports print them; the
// box shows them as plain line breaks.
class StatisticsNoteBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit StatisticsNoteBox(QWidget *parent = nullptr);

    QString Text() const;
    void setText(const QString &text);
};

}  // namespace velmora
