#pragma once

#include <QFont>
#include <QString>

namespace velmora::platform {

// Sets up the faces the interface is drawn in and returns the application's font (Chinese, 9
// point). The forms ask for 宋体 and Verdana by name. On Linux they stand in for Noto CJK and
// DejaVu (without help Han characters take Japanese glyph shapes). On Windows Microsoft YaHei
// and SimSun are used where the system has them, else the Noto fonts installed beside the
// programs (in "fonts"), which are registered here; printouts are set in that Noto on both.
QFont desktopFont();

// The widget style the desk's users expect: Qt's "windows" on Windows; empty: the platform's own.
QString desktopStyle();

}  // namespace velmora::platform
