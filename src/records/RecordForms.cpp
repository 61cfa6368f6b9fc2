/*
 * Describes five record windows as data and offers them to the menu. For each window a function
 * fills a RecordWindowSpec with the query, the boxes with their labels and positions, the required
 * columns, any pick list or date picker, and the grid's place. The window's constructor hands that
 * spec to RecordWindow and adds nothing of its own, so a change to a window's content or layout is
 * made in its spec function. recordMenuForms maps menu names to functions that create the windows
 * when asked.
 */
#include "RecordForms.h"

#include "LoginGlobals.h"
#include "Schema.h"
#include "UiCommon.h"

namespace velmora {
namespace {

namespace col = schema::col;
using Field = RecordWindowSpec::Field;
using Helper = RecordWindowSpec::Helper;
using Unit = RecordWindowSpec::UnitLabel;

// The profit and floor boxes end at 2040 + 2895 = 4935, short of the name box's 5415, so that the
// unit labels at 5280 stand clear of them. Keep that gap when either width changes.
RecordWindowSpec structureSpec()
{
    RecordWindowSpec s;
    s.objectName = QStringLiteral("frm渠道结构");
    s.caption = QStringLiteral("渠道结构");
    s.query = QStringLiteral("select * from 渠道结构");
    s.fields = {
        Field{0, col::ID, QStringLiteral("ID:"), {120, 60}, {2040, 60, 3375, 285}},
        Field{4, col::StructureName, QStringLiteral("渠道结构:"), {120, 135}, {2040, 135, 3375, 285}},
        Field{2, col::ProfitPerUnit, QStringLiteral("每台利润:"), {120, 465}, {2040, 465, 2895, 285}},
        Field{3, col::YearlyFloor, QStringLiteral("年销售底线:"), {120, 780}, {2040, 780, 2895, 285}},
        Field{1, col::Description, QStringLiteral("简介:"), {120, 1455}, {2040, 1455, 4095, 1125}, true},
    };
    // Only the name is listed as required; profit, floor and description are not.
    s.required = {col::StructureName};
    s.units = {
        Unit{QStringLiteral("Label1"), QStringLiteral("元"), {5280, 480}},
        Unit{QStringLiteral("lbl"), QStringLiteral("台"), {5280, 840}},
    };
    // The description box ends at 1455 + 1125 = 2580, so the grid at 2880 lies below it. A taller
    // box needs the grid moved down as well.
    s.gridAt = {120, 2880};
    return s;
}

RecordWindowSpec memberSpec()
{
    RecordWindowSpec s;
    s.objectName = QStringLiteral("frm成员");
    s.caption = QStringLiteral("成员");
    s.query = QStringLiteral("select * from 成员");
    s.fields = {
        Field{0, col::ID, QStringLiteral("ID:"), {120, 60}, {2040, 60, 3375, 285}},
        Field{1, col::MemberName, QStringLiteral("成员名称:"), {120, 380}, {2040, 380, 3375, 285}},
        Field{2, col::Region, QStringLiteral("地区:"), {120, 700}, {2040, 700, 3375, 285}},
        Field{3, col::Telephone, QStringLiteral("电话:"), {120, 1020}, {2040, 1020, 3375, 285}},
        Field{4, col::MemberStructure, QStringLiteral("结构名称:"), {120, 1340}, {2040, 1340, 3255, 285}},
        Field{5, col::Contact, QStringLiteral("联系方式:"), {120, 1660}, {2040, 1660, 3375, 285}},
    };
    s.required = {col::MemberName};
    // The pick list lies over the box of the same column and is 240 wider (3495 against 3255), so
    // its right end shows beside the box. The two rectangles have to be moved together.
    s.pickList = Helper{col::MemberStructure, {2040, 1320, 3495, 300}, QStringLiteral("Select 渠道结构 from 渠道结构")};
    s.gridAt = {0, 1980};
    return s;
}

// This spec has both helpers: a pick list that fills the member's name from 成员 and a date picker
// for the purchase date. The date picker's query is empty, as it offers no rows.
RecordWindowSpec purchaseSpec()
{
    RecordWindowSpec s;
    s.objectName = QStringLiteral("frm物流");
    s.caption = QStringLiteral("物流");
    s.query = QStringLiteral("select * from 物流");
    s.fields = {
        Field{0, col::ID, QStringLiteral("ID:"), {120, 60}, {2040, 60, 3375, 285}},
        Field{1, col::Quantity, QStringLiteral("采购数量:"), {120, 380}, {2040, 380, 3375, 285}},
        Field{2, col::MemberName, QStringLiteral("成员名称:"), {120, 700}, {2040, 700, 3255, 285}},
        Field{3, col::PurchaseDate, QStringLiteral("进货日期:"), {120, 1020}, {2040, 1080, 3255, 285}},
    };
    s.required = {col::Quantity, col::MemberName, col::PurchaseDate};
    s.pickList = Helper{col::MemberName, {2040, 720, 3495, 300}, QStringLiteral("Select 成员名称 from 成员")};
    s.datePicker = Helper{col::PurchaseDate, {2040, 1080, 3495, 300}, {}};
    s.gridAt = {0, 1680};
    return s;
}

RecordWindowSpec evaluationSpec()
{
    RecordWindowSpec s;
    s.objectName = QStringLiteral("frm成员评价");
    s.caption = QStringLiteral("成员评价");
    s.query = QStringLiteral("select * from 成员评价");
    s.fields = {
        Field{0, col::ID, QStringLiteral("ID:"), {120, 60}, {2040, 60, 3375, 285}},
        Field{1, col::MemberName, QStringLiteral("成员名称:"), {120, 380}, {2040, 380, 3255, 285}},
        Field{3, col::EvaluationDate, QStringLiteral("日期:"), {120, 840}, {2040, 720, 3255, 285}},
        Field{2, col::EvaluationText, QStringLiteral("评价信息:"), {0, 1560}, {2040, 1200, 5535, 2175}, true},
    };
    // The evaluation text itself is not listed as required, only whose evaluation it is and its
    // date.
    s.required = {col::MemberName, col::EvaluationDate};
    s.pickList = Helper{col::MemberName, {2040, 360, 3495, 300}, QStringLiteral("Select 成员名称 from 成员")};
    s.datePicker = Helper{col::EvaluationDate, {2040, 720, 3495, 300}, {}};
    s.gridAt = {0, 3600};
    return s;
}

// The query reads every column of 地区, but the region's name is the only one with a box; ID gets
// none here.
RecordWindowSpec regionSpec()
{
    RecordWindowSpec s;
    s.objectName = QStringLiteral("frm地区");
    s.caption = QStringLiteral("地区");
    s.query = QStringLiteral("select * from 地区");
    s.fields = {Field{1, col::Region, QStringLiteral("地区:"), {120, 135}, {2040, 135, 3375, 285}}};
    s.required = {col::Region};
    s.gridAt = {120, 600};
    return s;
}

}  // namespace

// The spec is built by a free function before the base class is constructed, so it uses nothing of
// the unfinished window.
frm渠道结构::frm渠道结构(QWidget *parent) : RecordWindow(structureSpec(), parent) {}

frm成员::frm成员(QWidget *parent) : RecordWindow(memberSpec(), parent) {}

frm物流::frm物流(QWidget *parent) : RecordWindow(purchaseSpec(), parent) {}

frm成员评价::frm成员评价(QWidget *parent) : RecordWindow(evaluationSpec(), parent) {}

frm地区::frm地区(QWidget *parent) : RecordWindow(regionSpec(), parent) {}

// Each entry holds a function, not a window: nothing is created until the entry is called, and the
// parent is given then. The evaluations are the one modeless entry.
MenuFormTable recordMenuForms()
{
    MenuFormTable forms;
    forms.insert(QStringLiteral("mnu_AddFolder"),
                 {FormKind::Modal, [](QWidget *parent) { return createForm<frm渠道结构>(parent); }});
    forms.insert(QStringLiteral("渠道成员管理"),
                 {FormKind::Modal, [](QWidget *parent) { return createForm<frm成员>(parent); }});
    forms.insert(QStringLiteral("成员进货"),
                 {FormKind::Modal, [](QWidget *parent) { return createForm<frm物流>(parent); }});
    // The level is tested at each call, so it is that of the user logged in at that moment. A
    // refused user sees the message and the caller gets a null pointer. The return type is written
    // out because the two returns, nullptr and a window, would otherwise not agree on one type.
    forms.insert(QStringLiteral("地区管理"), {FormKind::Modal, [](QWidget *parent) -> std::unique_ptr<QWidget> {
        if (!userIsLevelOne()) {
            ShowMessage(QStringLiteral("你没有权限管理地区"), MsgStyle::Information);
            return nullptr;
        }
        return createForm<frm地区>(parent);
    }});
    forms.insert(QStringLiteral("成员评价管理"),
                 {FormKind::Modeless, [](QWidget *parent) { return createForm<frm成员评价>(parent); }});
    return forms;
}

}  // namespace velmora
