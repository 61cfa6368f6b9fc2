#pragma once

#include "FormRegistry.h"
#include "RecordWindow.h"

namespace velmora {

// The channel structures: name, profit per unit, yearly sales floor and a description.
class frm渠道结构 : public RecordWindow {
public:
    explicit frm渠道结构(QWidget *parent = nullptr);
};

// The channel members, with a pick list of the structures for 结构名称.
class frm成员 : public RecordWindow {
public:
    explicit frm成员(QWidget *parent = nullptr);
};

// The members' purchases, with a pick list of the members and a date picker for 进货日期.
class frm物流 : public RecordWindow {
public:
    explicit frm物流(QWidget *parent = nullptr);
};

// The dated evaluations of members, with a pick list of the members and a date picker for 日期.
// It is opened modeless.
class frm成员评价 : public RecordWindow {
public:
    explicit frm成员评价(QWidget *parent = nullptr);
};

// The regions the pick lists of regions offer; kept by level-1 users only.
class frm地区 : public RecordWindow {
public:
    explicit frm地区(QWidget *parent = nullptr);
};

// The record windows by the name of the menu item that opens them.
MenuFormTable recordMenuForms();

}  // namespace velmora
