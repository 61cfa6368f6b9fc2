#pragma once

#include "FormRegistry.h"

namespace velmora {

// The searches and purchase log views the main window's menu opens, all modal:
// "渠道成员查询", "成员评价查询", "物流", "资金流" and "信息流".
MenuFormTable searchMenuForms();

}  // namespace velmora
