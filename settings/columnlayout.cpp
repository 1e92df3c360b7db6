#include "columnlayout.h"

#include <QHeaderView>

namespace ColumnLayout {

Positions defaultPositions()
{
    Positions positions{};
    for (int n = firstColumn; n <= lastColumn; ++n)
        positions[n - firstColumn] = n;
    return positions;
}

bool isOrder(const Positions &positions)
{
    std::array<bool, columnCount> taken{};
    for (const int position : positions) {
        if (position < firstColumn || position > lastColumn || taken[position - firstColumn])
            return false;
        taken[position - firstColumn] = true;
    }
    return true;
}

Positions positionsOf(const QHeaderView *header)
{
    Positions positions{};
    for (int n = firstColumn; n <= lastColumn; ++n)
        positions[n - firstColumn] = header->visualIndex(n);
    return positions;
}

void applyOrder(QHeaderView *header, const Positions &positions)
{
    if (!header || header->count() <= lastColumn || !isOrder(positions))
        return;
    // Filling the positions from the left: a section moved to position v
    // only shifts the sections at v and beyond, so every position already
    // filled keeps its column.
    for (int column = 0; column < firstColumn; ++column)
        header->moveSection(header->visualIndex(column), column);
    for (int position = firstColumn; position <= lastColumn; ++position) {
        for (int n = firstColumn; n <= lastColumn; ++n) {
            if (positions[n - firstColumn] == position) {
                header->moveSection(header->visualIndex(n), position);
                break;
            }
        }
    }
}

void applyWidth(QHeaderView *header, int column, int width)
{
    if (!header || column < 0 || column >= header->count())
        return;
    if (width < 0) {
        header->setSectionHidden(column, false);
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        return;
    }
    header->setSectionResizeMode(column, QHeaderView::Interactive);
    if (width == 0) {
        header->setSectionHidden(column, true);
        return;
    }
    header->setSectionHidden(column, false);
    header->resizeSection(column, width);
}

} // namespace ColumnLayout
