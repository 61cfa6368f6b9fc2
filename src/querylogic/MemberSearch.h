#pragma once

#include "ParamQuery.h"

namespace velmora {

// What the member search compares the search text with.
enum class MemberSearchField {
    Name,       // 成员名称 contains the text (like, "%" and "_" in it keep their wildcard meaning)
    Telephone,  // 电话 equals the text
    Region,     // 地区 equals the text
};

// The queries of the member search; each returns every column of 成员, unsorted. Equality and
// like ignore letter case as the database compares.
namespace MemberSearch {

// Every member.
ParamQuery all();
// The members of structure; an empty structure gives every member.
ParamQuery byStructure(const QString &structure);
// The members whose field matches text (as typed, not trimmed), within structure when it is not
// empty.
ParamQuery find(MemberSearchField field, const QString &text, const QString &structure);

}  // namespace MemberSearch
}  // namespace velmora
