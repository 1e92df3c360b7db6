#pragma once

#include <array>

class QHeaderView;

// The stored layout of the playlist's movable columns, 2 to 9: for each, the
// header position (0-based display index) it is shown at and its width
// (negative: automatic, 0: hidden, above 0: that many pixels). Columns 0 and
// 1 are never stored: they take the two positions the others leave free,
// column 0 the lower one.
namespace ColumnLayout {

constexpr int firstColumn = 2;
constexpr int lastColumn = 9;
constexpr int columnCount = lastColumn - firstColumn + 1;
constexpr int headerColumns = lastColumn + 1;

// Index n - 2 holds the position of column n.
using Positions = std::array<int, columnCount>;

// The positions of a header in default order: column n at n.
Positions defaultPositions();

// True when the positions put the eight columns on eight different positions
// of the ten-column header: only then do they describe an order.
bool isOrder(const Positions &positions);

// The positions the header shows the columns at now.
Positions positionsOf(const QHeaderView *header);

// Moves the sections so that column n is shown at positions[n - 2] and
// columns 0 and 1 on the two positions left, in that order, whatever order
// the header had before. The positions must pass isOrder().
void applyOrder(QHeaderView *header, const Positions &positions);

// Applies a stored width to column n.
void applyWidth(QHeaderView *header, int column, int width);

} // namespace ColumnLayout
