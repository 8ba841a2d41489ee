// Number conversion of a typed line: value and the position of the first
// character that does not fit.
#include "platform/ParseInteger.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string Text;
    int32_t Value;
    int ErrorPosition;
};

const Case Cases[] = {
    {"7", 7, 0},
    {"12", 12, 0},
    {"   12", 12, 0},
    {"+5", 5, 0},
    {"-3", -3, 0},
    {"-0", 0, 0},
    {"0", 0, 0},
    {"000000000000042", 42, 0},
    {"$1A", 26, 0},
    {"$1a", 26, 0},
    {"$ff", 255, 0},
    {"-$10", -16, 0},
    {"  +$7FFFFFFF", 2147483647, 0},
    {"2147483647", 2147483647, 0},
    {"-2147483648", -2147483647 - 1, 0},
    {"-$80000000", -2147483647 - 1, 0},
    // Misfits: the 1-based place of the first one, and the value 0.
    {"", 0, 1},
    {"   ", 0, 4},
    {"+", 0, 2},
    {"-", 0, 2},
    {"$", 0, 2},
    {"  -$", 0, 5},
    {"12 ", 0, 3},
    {" 1 2", 0, 3},
    {"12a", 0, 3},
    {"a", 0, 1},
    {"..", 0, 1},
    {"A:", 0, 1},
    {"- 5", 0, 2},
    {"+-5", 0, 2},
    {"$G", 0, 2},
    {"$1g", 0, 3},
    {"1A", 0, 2},
    {"\t12", 0, 1},
    {"1.5", 0, 2},
    {"2147483648", 0, 10},
    {"99999999999", 0, 10},
    {"-2147483649", 0, 11},
    {"$80000000", 0, 9},
    {"$100000000", 0, 10},
    {"-$80000001", 0, 10},
};

TEST(ParseInteger, Table) {
    for (const Case& c : Cases) {
        ParsedInteger p = ParseInteger(c.Text);
        EXPECT_EQ(p.Value, c.Value) << '"' << c.Text << '"';
        EXPECT_EQ(p.ErrorPosition, c.ErrorPosition) << '"' << c.Text << '"';
    }
}

}  // namespace
