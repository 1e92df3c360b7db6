/*
 * Checks the ColumnLayout helpers against a bare ten-column QHeaderView. isOrder decides whether
 * eight positions for columns 2..9 form a valid order. applyOrder and positionsOf must round-trip
 * every such order, and applyWidth turns one stored width into a hidden flag, a resize mode and a
 * size. The round-trip tests reuse one header and apply each order over whatever the previous one
 * left. So they also check that applyOrder works from any starting arrangement. Columns 0 and 1
 * take whichever two positions the eight leave free, and the tests read that back through
 * visualIndex.
 */
#include "testenv.h"

#include "columnlayout.h"

#include <QHeaderView>
#include <QStandardItemModel>

#include <algorithm>

using ColumnLayout::Positions;

// Registers Positions with the meta-type system so QTest::addColumn and QFETCH can carry it
// through the data table.
Q_DECLARE_METATYPE(Positions)

namespace {

// A header over ten columns, like the playlist's, and no view around it.
struct BareHeader
{
    // Zero rows and ten columns give the header sections 0..9 with no data, which is all that
    // moving and resizing sections needs.
    BareHeader() : model(0, 10), header(Qt::Horizontal)
    {
        header.setModel(&model);
        header.setSectionsMovable(true);
    }
    QStandardItemModel model;
    QHeaderView header;
};

} // namespace

class TestColumnLayout : public QObject
{
    Q_OBJECT

private slots:
    void isOrder_data();
    void isOrder();
    void everyOrderRoundTrips();
    void ordersAroundColumnsZeroAndOneRoundTrip();
    void orderIgnoresWhereColumnsZeroAndOneWere();
    void width_data();
    void width();
};

void TestColumnLayout::isOrder_data()
{
    QTest::addColumn<Positions>("positions");   // of columns 2..9
    QTest::addColumn<bool>("order");

    QTest::newRow("default") << ColumnLayout::defaultPositions() << true;
    // Reversed and swapped positions are still each of 2..9 once, so they count as orders.
    QTest::newRow("reversed") << Positions{9, 8, 7, 6, 5, 4, 3, 2} << true;
    QTest::newRow("one swap") << Positions{2, 3, 5, 4, 6, 7, 8, 9} << true;
    // Position 3 appears twice, so isOrder rejects it even though every value is in range.
    QTest::newRow("duplicate") << Positions{2, 3, 3, 5, 6, 7, 8, 9} << false;
    // Columns 0 and 1 then take the two positions left free.
    QTest::newRow("onto column 1") << Positions{1, 3, 4, 5, 6, 7, 8, 9} << true;
    // Positions 1 and 9 stay free here, so columns 0 and 1 end up there instead of at 0 and 1.
    QTest::newRow("onto column 0") << Positions{2, 3, 4, 5, 6, 7, 8, 0} << true;
    // Positions 1..8 leave 0 and 9 free, which puts column 1 last.
    QTest::newRow("icon column last") << Positions{1, 2, 3, 4, 5, 6, 7, 8} << true;
    QTest::newRow("duplicate below 2") << Positions{1, 1, 4, 5, 6, 7, 8, 9} << false;
    // With ten sections the valid positions are 0..9, so 10, -1 and 42 all fall outside.
    QTest::newRow("past the end") << Positions{2, 3, 4, 5, 6, 7, 8, 10} << false;
    QTest::newRow("negative") << Positions{-1, 3, 4, 5, 6, 7, 8, 9} << false;
    QTest::newRow("far off") << Positions{42, 3, 4, 5, 6, 7, 8, 9} << false;
}

void TestColumnLayout::isOrder()
{
    QFETCH(Positions, positions);
    QFETCH(bool, order);
    QCOMPARE(ColumnLayout::isOrder(positions), order);
}

void TestColumnLayout::everyOrderRoundTrips()
{
    BareHeader h;
    // next_permutation walks orders in lexicographic sequence and returns false after the last
    // one. The loop therefore counts 8! only if the default is the sorted 2..9.
    Positions order = ColumnLayout::defaultPositions();
    int orders = 0;
    // Each order is applied to the header as the previous one left it, so
    // every order is also a starting point.
    do {
        ColumnLayout::applyOrder(&h.header, order);
        const Positions shown = ColumnLayout::positionsOf(&h.header);
        // The eight columns fill positions 2..9 here, so columns 0 and 1 must come back exactly at
        // 0 and 1.
        if (shown != order || h.header.visualIndex(0) != 0 || h.header.visualIndex(1) != 1)
            QFAIL(qPrintable(QStringLiteral("order %1 came back wrong").arg(orders)));
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    // 8! = 40320: every order of the eight columns was applied.
    QCOMPARE(orders, 40320);
}

void TestColumnLayout::ordersAroundColumnsZeroAndOneRoundTrip()
{
    BareHeader h;
    int orders = 0;
    // Every pair of places for columns 0 and 1, each with a spread of orders
    // of the other eight over the places left.
    for (int zero = 0; zero < 10; ++zero) {
        // zero < one visits each unordered pair once: C(10,2) = 45 pairs.
        for (int one = zero + 1; one < 10; ++one) {
            std::array<int, 8> free{};
            int k = 0;
            for (int v = 0; v < 10; ++v) {
                if (v != zero && v != one)
                    free[k++] = v;
            }
            Positions order{};
            // free is built in ascending order, so copying it gives the first permutation for
            // next_permutation.
            std::copy(free.begin(), free.end(), order.begin());
            int step = 0;
            do {
                // Keeps steps 0, 331, 662 and so on up to 40051. Since 40320 / 331 rounds up to
                // 122, that is 122 orders per pair instead of all 40320.
                if (step++ % 331 != 0)
                    continue;
                ColumnLayout::applyOrder(&h.header, order);
                // The order leaves exactly the positions zero and one free, so columns 0 and 1
                // must land there and nowhere else.
                if (ColumnLayout::positionsOf(&h.header) != order || h.header.visualIndex(0) != zero
                    || h.header.visualIndex(1) != one)
                    QFAIL(qPrintable(QStringLiteral("0 at %1, 1 at %2: order %3 came back wrong")
                                         .arg(zero)
                                         .arg(one)
                                         .arg(step)));
                ++orders;
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
    // 45 pairs of free positions times 122 sampled orders each.
    QCOMPARE(orders, 45 * 122);
}

void TestColumnLayout::orderIgnoresWhereColumnsZeroAndOneWere()
{
    BareHeader h;
    // Column 0 goes to the last place and column 1 to place 4, so applyOrder starts from a header
    // where both are out of place.
    h.header.moveSection(h.header.visualIndex(0), 9);
    h.header.moveSection(h.header.visualIndex(1), 4);
    // The order uses 2..9, so the check below expects columns 0 and 1 back at 0 and 1.
    const Positions order{5, 2, 9, 3, 8, 4, 7, 6};
    ColumnLayout::applyOrder(&h.header, order);
    QCOMPARE(h.header.visualIndex(0), 0);
    QCOMPARE(h.header.visualIndex(1), 1);
    QCOMPARE(ColumnLayout::positionsOf(&h.header), order);
}

void TestColumnLayout::width_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("mode");   // QHeaderView::ResizeMode
    QTest::addColumn<int>("size");   // -1: not looked at

    QTest::newRow("hidden") << 0 << true << int(QHeaderView::Interactive) << 0;
    // Any negative stored width means automatic; -7 shows that the exact value does not matter.
    QTest::newRow("automatic, -1") << -1 << false << int(QHeaderView::ResizeToContents) << -1;
    QTest::newRow("automatic, -7") << -7 << false << int(QHeaderView::ResizeToContents) << -1;
    QTest::newRow("manual 120") << 120 << false << int(QHeaderView::Interactive) << 120;
    QTest::newRow("manual 300") << 300 << false << int(QHeaderView::Interactive) << 300;
}

void TestColumnLayout::width()
{
    QFETCH(int, stored);
    QFETCH(bool, hidden);
    QFETCH(int, mode);
    QFETCH(int, size);
    BareHeader h;
    // The column starts out in the opposite state: hidden for a shown one,
    // shown for a hidden one.
    h.header.setSectionHidden(3, !hidden);
    // applyWidth has to both show and hide the column, because the header starts in the opposite
    // state.
    ColumnLayout::applyWidth(&h.header, 3, stored);
    QCOMPARE(h.header.isSectionHidden(3), hidden);
    QCOMPARE(int(h.header.sectionResizeMode(3)), mode);
    // An automatic width follows the contents, so size -1 skips the size check.
    if (size >= 0)
        QCOMPARE(h.header.sectionSize(3), size);
}

VEMBA_TEST_MAIN(TestColumnLayout)
#include "tst_columnlayout.moc"
