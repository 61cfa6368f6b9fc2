/*
 * Compares two texts for sorting, through the system's comparison on Windows and through the
 * QCollator elsewhere.
 */
#include "PinyinCollation.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace velmora::platform {

PinyinCollator::PinyinCollator()
    : collator_(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China))
{
    // Serves the Linux branch of compare(); SORT_DIGITSASNUMBERS does the same job on Windows.
    collator_.setNumericMode(true);
}

int PinyinCollator::compare(const QString &a, const QString &b) const
{
#ifdef Q_OS_WIN
    const int r = CompareStringEx(L"zh-CN", SORT_DIGITSASNUMBERS, reinterpret_cast<const wchar_t *>(a.utf16()),
                                  int(a.size()), reinterpret_cast<const wchar_t *>(b.utf16()), int(b.size()), nullptr,
                                  nullptr, 0);
    if (r == 0)
        return a.compare(b);  // invalid text for the system's order: by code points
    // The results 1, 2 and 3 for less, equal and greater become -1, 0 and 1.
    return r - CSTR_EQUAL;
#else
    return collator_.compare(a, b);
#endif
}

}  // namespace velmora::platform
