#include "StatisticsForms.h"

#include "frmTJ.h"
#include "frmViewKCXX.h"

namespace velmora {

MenuFormTable statisticsMenuForms()
{
    MenuFormTable forms;
    forms.insert(QStringLiteral("成员淘汰统计"),
                 {FormKind::Modal, [](QWidget *parent) -> QWidget * { return new frmViewKCXX(parent); }});
    forms.insert(QStringLiteral("渠道利润统计"), {FormKind::Modal, [](QWidget *parent) -> QWidget * {
                                                return new frmTJ(StatisticsGroup::ByStructure, parent);
                                            }});
    forms.insert(QStringLiteral("渠道成员销售量统计"), {FormKind::Modal, [](QWidget *parent) -> QWidget * {
                                                      return new frmTJ(StatisticsGroup::ByRegion, parent);
                                                  }});
    return forms;
}

StatisticsNoteBox::StatisticsNoteBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
}

QString StatisticsNoteBox::Text() const
{
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void StatisticsNoteBox::setText(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(shown);
}

}  // namespace velmora
