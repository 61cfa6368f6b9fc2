#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velmora {

// The columns text takes on a terminal: two for each East Asian wide or fullwidth character (Han
// characters, kana, Hangul, CJK punctuation, fullwidth forms, emoji), none for combining marks,
// format and control characters, one for every other character.
int displayWidth(QStringView text);

// Rows of cells as a table for a terminal, each line ending in "\n": every column as wide as its
// widest cell by displayWidth, two blanks between columns, a cell right-aligned where
// rightAligned holds true for its column (left-aligned elsewhere), no blanks at a line's end. A
// row may have fewer cells than others.
QString textTable(const QList<QStringList> &rows, const QList<bool> &rightAligned = {});

}  // namespace velmora
