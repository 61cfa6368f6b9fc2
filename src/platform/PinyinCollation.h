#pragma once

#include <QCollator>
#include <QString>

namespace velmora::platform {

// The order of text in the grids' sorts: Chinese by pinyin, runs of digits by their value (会员9
// before 会员10). Linux uses Qt's collator (ICU); Windows its own zh-CN order (CompareStringEx),
// as a Qt without ICU would follow the user's language instead.
class PinyinCollator {
public:
    PinyinCollator();
    // Negative, zero or positive as a sorts before, with or after b.
    int compare(const QString &a, const QString &b) const;

private:
    [[maybe_unused]] QCollator collator_;  // Linux
};

}  // namespace velmora::platform
