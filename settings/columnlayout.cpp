/*
 * Converts between a header's display order and the stored positions of columns 2 to 9, and
 * applies stored widths. positionsOf reads the current positions, isOrder checks stored ones, and
 * applyOrder turns them into a full ten-position map that it then builds left to right with
 * moveSection. applyWidth maps a width's sign to a resize mode and visibility.
 */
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
    std::array<bool, headerColumns> taken{};
    for (const int position : positions) {
        // A repeated position fails here, so eight valid entries always leave exactly two
        // positions free.
        if (position < 0 || position >= headerColumns || taken[position])
            return false;
        taken[position] = true;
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
    // The header needs at least ten sections; a rejected order leaves the header as it was.
    if (!header || header->count() <= lastColumn || !isOrder(positions))
        return;
    std::array<int, headerColumns> columnAt;
    columnAt.fill(-1);
    for (int n = firstColumn; n <= lastColumn; ++n)
        columnAt[positions[n - firstColumn]] = n;
    // Free positions are met in ascending order, so column 0 gets the lower one. Example: with
    // positions 3 and 6 free, column 0 lands at 3 and column 1 at 6.
    int unstored = 0;
    for (int &column : columnAt) {
        if (column < 0)
            column = unstored++;
    }
    // Filling the positions from the left: a section moved to position v
    // only shifts the sections at v and beyond, so every position already
    // filled keeps its column.
    for (int position = 0; position < headerColumns; ++position)
        header->moveSection(header->visualIndex(columnAt[position]), position);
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
    // A hidden or fixed width also leaves automatic sizing, so ResizeToContents does not override
    // it.
    header->setSectionResizeMode(column, QHeaderView::Interactive);
    if (width == 0) {
        header->setSectionHidden(column, true);
        return;
    }
    header->setSectionHidden(column, false);
    header->resizeSection(column, width);
}

} // namespace ColumnLayout
