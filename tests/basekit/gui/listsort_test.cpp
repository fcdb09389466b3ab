// Sorting list rows: the four ready-made sort functions on the texts users
// see in lists, the row comparison with its secondary column, and the
// exchange sort (direction, stability, non-transitive comparators).
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/listsort.h"
#include "tests/support/guibench.h"

namespace {

// Checks list sorting from the bottom up: first the ready-made functions on single pairs of cells,
// then the row comparison that calls them through a sort key, then the exchange sort that orders
// whole rows by that comparison. The fixture owns the cells that Cell makes until the test ends,
// so rows can hold bare pointers to them. Single pairs mostly go through ExpectOrder, while the
// sort tests give each row an id and compare the resulting order of ids.
class ListSortTest : public GuiBenchTest {
protected:
    CControlBase* Cell(const std::string& text, const std::string& key = "") {
        cells_.emplace_back();
        cells_.back().SetText(text);
        cells_.back().SetUserStrData(key);
        return &cells_.back();
    }
    // Both orders of the pair, so each case checks the sign flips too.
    void ExpectOrder(ListSortFunction f, const std::string& a, const std::string& b, int expected) {
        // Names the pair in a failure message, since one test sends many pairs through this
        // helper.
        SCOPED_TRACE("\"" + a + "\" vs \"" + b + "\"");
        EXPECT_EQ(f(Cell(a), Cell(b)), expected);
        // The swapped call must give the exact negative, so a function has to answer -1, 0 or 1
        // and not just some number of the right sign.
        EXPECT_EQ(f(Cell(b), Cell(a)), -expected);
    }

private:
    // A deque keeps its elements in place when it grows at the end. A vector could move them and
    // leave the pointers that Cell has already returned dangling.
    std::deque<CControlBase> cells_;
};

TEST_F(ListSortTest, TextSortComparesBytesWithoutFolding) {
    // 'B' is 0x42 and 'a' is 0x61, so the capital comes first; a comparison that folded case would
    // answer 1.
    ExpectOrder(StaticTextSort, "B", "a", -1);
    ExpectOrder(StaticTextSort, "ab", "abc", -1);
    ExpectOrder(StaticTextSort, "same", "same", 0);
    ExpectOrder(StaticTextSort, "z", "\xC3\xA9", -1);  // bytes above 0x7F sort after ASCII
    ExpectOrder(StaticTextSort, "", "a", -1);
    // A null cell counts as an empty text: equal to "" and before "a".
    EXPECT_EQ(StaticTextSort(nullptr, Cell("")), 0);
    EXPECT_EQ(StaticTextSort(nullptr, Cell("a")), -1);
}

TEST_F(ListSortTest, DateSortUsesTheStoredKeyNotTheText) {
    // The texts alone would order the other way, because '1' comes before '3'; the keys 20260601
    // and 20260531 put June after May.
    CControlBase* june = Cell("1 June 2026", "20260601");
    CControlBase* may = Cell("31 May 2026", "20260531");
    EXPECT_EQ(StaticDateSort(june, may), 1);
    EXPECT_EQ(StaticDateSort(may, june), -1);
    // Equal keys make the cells equal even though their texts differ.
    EXPECT_EQ(StaticDateSort(may, Cell("other text", "20260531")), 0);
    EXPECT_EQ(StaticDateSort(nullptr, may), -1);
}

TEST_F(ListSortTest, IntegerSortReadsNumbersWithSeparators) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1,000", "999", 1},
        {"12 345", "12345", 0},
        {"7,", "7", 0},
        {"-5", "3", -1},
        {"1 , 2 3 4", "1233", 1},
        {"  +42", "41", 1},
        {"12abc", "12", 0},
        {"no number", "5", 0},
        {"", "5", 0},
        {"-", "5", 0},
        // Out of range values stop at the ends of 32 bits.
        {"99999999999", "2147483647", 0},
        {"-99999999999", "-2147483648", 0},
        {"99999999999", "2147483646", 1},
    };
    // "1 , 2 3 4" reads as 1234 and beats 1233, while "12abc" reads as 12. A text without a
    // leading number equals whatever it is compared with, so these functions do not give a strict
    // order.
    for (const Case& c : cases) ExpectOrder(StaticIntegerSort, c.a, c.b, c.expected);
    EXPECT_EQ(StaticIntegerSort(nullptr, Cell("5")), 0);
}

TEST_F(ListSortTest, DecimalAmountSortReadsAmountsWithSeparators) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1,234.50", "999.99", 1}, {"12.00 EUR", "12", 0}, {"12.00EUR", "12", 0}, {"0.5", "0.25", 1},
        {"-1.5", "1", -1},         {"1e3", "999", 1},      {"1,5", "15", 0},  // the comma is a thousands separator, not
                                                                              // a decimal point
        {"nan", "1", 0},           {"amount", "1", 0},     {"", "1", 0},
    };
    // "1e3" reads as 1000 and beats 999, but "nan" is treated like "amount", as a text without a
    // number.
    for (const Case& c : cases) ExpectOrder(StaticDecimalAmountSort, c.a, c.b, c.expected);
}

TEST_F(ListSortTest, CompareRowsFallsBackToTheSecondaryColumn) {
    // The names tie, so the second column decides. As numbers 20 > 3 gives 1, where a text
    // comparison would give -1.
    const listsort::RowCells a{Cell("Ann"), Cell("20")};
    const listsort::RowCells b{Cell("Ann"), Cell("3")};
    const listsort::RowCells c{Cell("Bob"), Cell("1")};
    listsort::SortKey key{0, StaticTextSort, 1, StaticIntegerSort};
    EXPECT_EQ(listsort::CompareRows(a, b, 2, key), 1);
    EXPECT_EQ(listsort::CompareRows(a, c, 2, key), -1);

    struct Case {
        const char* what;
        listsort::SortKey key;
        int columnCount;
        const listsort::RowCells* shortRow;
    } equalCases[] = {
        {"no secondary column", {0, StaticTextSort, -1, StaticIntegerSort}, 2, nullptr},
        {"no secondary function", {0, StaticTextSort, 1, nullptr}, 2, nullptr},
        {"secondary column past the columns", {0, StaticTextSort, 1, StaticIntegerSort}, 1, nullptr},
        {"no primary function", {0, nullptr, 1, StaticIntegerSort}, 2, nullptr},
        {"primary column negative", {-1, StaticTextSort, 1, StaticIntegerSort}, 2, nullptr},
        {"primary column past the columns", {2, StaticTextSort, 1, StaticIntegerSort}, 2, nullptr},
    };
    // The second cells of a and b differ (20 and 3), so a 0 shows that the secondary column was
    // not used, even where it is the primary key that is unusable.
    for (const Case& k : equalCases) EXPECT_EQ(listsort::CompareRows(a, b, k.columnCount, k.key), 0) << k.what;

    // A row with fewer cells than the column compares equal, in either place.
    const listsort::RowCells shortRow{Cell("Ann")};
    EXPECT_EQ(listsort::CompareRows(a, shortRow, 2, key), 0);
    // Here column 1 is the primary one, and the missing cell is on the left.
    EXPECT_EQ(listsort::CompareRows(shortRow, c, 2, {1, StaticIntegerSort, -1, nullptr}), 0);
    // An empty cell reaches the function as null.
    const listsort::RowCells empty{nullptr, nullptr};
    // The text sort takes the null as an empty text, which comes before "Bob".
    EXPECT_EQ(listsort::CompareRows(empty, c, 2, key), -1);
}

// The id stays with the row while it moves, so rows with equal cells can still be told apart.
struct Row {
    int id;
    listsort::RowCells cells;
};

std::vector<int> Ids(const std::vector<Row>& rows) {
    std::vector<int> ids;
    for (const Row& r : rows) ids.push_back(r.id);
    return ids;
}

TEST_F(ListSortTest, ExchangeSortOrdersBothWaysAndKeepsEqualRowsInOrder) {
    std::vector<Row> rows{
        {1, {Cell("b"), Cell("2")}}, {2, {Cell("a"), Cell("9")}}, {3, {Cell("b"), Cell("1")}},
        {4, {Cell("a"), Cell("9")}}, {5, {Cell("c"), Cell("0")}},
    };
    // The reference return type is spelled out because a lambda would otherwise return a copy of
    // the cells.
    auto cellsOf = [](const Row& r) -> const listsort::RowCells& { return r.cells; };
    const listsort::SortKey byName{0, StaticTextSort, -1, nullptr};
    listsort::ExchangeSort(rows, 2, byName, true, cellsOf);
    EXPECT_EQ(Ids(rows), (std::vector<int>{2, 4, 1, 3, 5}));
    listsort::ExchangeSort(rows, 2, byName, false, cellsOf);
    // This pass starts from 2, 4, 1, 3, 5. Equal rows keep that order, so the result is not the
    // mirror image 5, 3, 1, 4, 2.
    EXPECT_EQ(Ids(rows), (std::vector<int>{5, 1, 3, 2, 4}));

    const listsort::SortKey byNameThenNumber{0, StaticTextSort, 1, StaticIntegerSort};
    listsort::ExchangeSort(rows, 2, byNameThenNumber, true, cellsOf);
    // Rows 3 and 1 share the name "b" and are now ordered by 1 < 2; rows 2 and 4 tie on both
    // columns and stay as they were.
    EXPECT_EQ(Ids(rows), (std::vector<int>{2, 4, 3, 1, 5}));
}

TEST_F(ListSortTest, ExchangeSortKeepsTheOrderItsPassesGiveWithTextsWithoutNumbers) {
    // "x" equals every number, so no neighbouring pair is ever exchanged:
    // the rows stay as they are even though 5 > 3.
    std::vector<Row> rows{{1, {Cell("5")}}, {2, {Cell("x")}}, {3, {Cell("3")}}};
    auto cellsOf = [](const Row& r) -> const listsort::RowCells& { return r.cells; };
    listsort::ExchangeSort(rows, 1, {0, StaticIntegerSort, -1, nullptr}, true, cellsOf);
    EXPECT_EQ(Ids(rows), (std::vector<int>{1, 2, 3}));

    // A single row has no neighbour to be compared with and must come through unchanged.
    std::vector<Row> one{{1, {Cell("5")}}};
    listsort::ExchangeSort(one, 1, {0, StaticIntegerSort, -1, nullptr}, true, cellsOf);
    EXPECT_EQ(Ids(one), (std::vector<int>{1}));
}

}  // namespace
