#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

#include "SysUtils.h"

namespace {

struct NumberCase {
    std::string text;
    std::optional<int> expected;  // nothing: not a number
};

const NumberCase kNumberCases[] = {
    // decimal, signs, leading zeros
    {"0", 0},
    {"123", 123},
    {"+5", 5},
    {"-5", -5},
    {"-0", 0},
    {"007", 7},
    {"2147483647", INT_MAX},
    {"-2147483648", INT_MIN},
    {"+0000000000002147483647", INT_MAX},
    // decimal overflow
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999999", std::nullopt},
    // leading blanks are spaces only; nothing may follow the number
    {"   42", 42},
    {"  -42", -42},
    {"\t42", std::nullopt},
    {"42 ", std::nullopt},
    {"4 2", std::nullopt},
    {"- 4", std::nullopt},
    {"+-4", std::nullopt},
    {"10px", std::nullopt},
    {"1.5", std::nullopt},
    {std::string("1\0", 2), std::nullopt},
    // hexadecimal marks, letters in either case
    {"$1F", 31},
    {"$1f", 31},
    {"x1F", 31},
    {"X1f", 31},
    {"0x1F", 31},
    {"0X1f", 31},
    {"  $10", 16},
    {"$0", 0},
    // eight significant digits as a two's-complement pattern; leading zeros do not count
    {"$7FFFFFFF", INT_MAX},
    {"$80000000", INT_MIN},
    {"$FFFFFFFF", -1},
    {"0xfffffffe", -2},
    {"$0000000000000001", 1},
    {"$000FFFFFFFF", -1},
    {"$100000000", std::nullopt},
    {"$FFFFFFFFF", std::nullopt},
    // marks without digits, signs before a mark, foreign digits
    {"$", std::nullopt},
    {"x", std::nullopt},
    {"0x", std::nullopt},
    {"-$10", std::nullopt},
    {"+0x10", std::nullopt},
    {"$ 1", std::nullopt},
    {"$1G", std::nullopt},
    {"0x1F ", std::nullopt},
    // nothing at all
    {"", std::nullopt},
    {" ", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
};

// Control characters show as \xNN so that every case has a readable test name.
void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << '\'';
    for (unsigned char ch : c.text) {
        if (ch < 0x20)
            *out << "\\x" << "0123456789abcdef"[ch >> 4] << "0123456789abcdef"[ch & 15];
        else
            *out << ch;
    }
    *out << '\'';
}

class StrToIntCases : public ::testing::TestWithParam<NumberCase> {};

// TryStrToInt answers as StrToInt does, and leaves the value alone for a non-number.
TEST_P(StrToIntCases, ConvertsOrRaisesWithTheExactMessage)
{
    const NumberCase& c = GetParam();
    int tried = 777;
    if (c.expected) {
        EXPECT_EQ(StrToInt(c.text), *c.expected);
        EXPECT_EQ(StrToIntDef(c.text, 777), *c.expected);
        EXPECT_TRUE(TryStrToInt(c.text, tried));
        EXPECT_EQ(tried, *c.expected);
        return;
    }
    EXPECT_EQ(StrToIntDef(c.text, 777), 777);
    EXPECT_FALSE(TryStrToInt(c.text, tried));
    EXPECT_EQ(tried, 777);
    try {
        StrToInt(c.text);
        ADD_FAILURE() << "no error for '" << c.text << "'";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "'" + c.text + "' は整数ではありません");
    }
}

INSTANTIATE_TEST_SUITE_P(NumberForms, StrToIntCases, ::testing::ValuesIn(kNumberCases));

TEST(StrToInt, ErrorIsAFormLibraryException)
{
    EXPECT_THROW(StrToInt("abc"), Exception);
    try {
        StrToInt("abc");
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "'abc' は整数ではありません");
    }
}

TEST(IntToStr, PlainDecimalThatReadsBack)
{
    const std::pair<int, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {320, "320"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(IntToStr(value), text);
        EXPECT_EQ(StrToInt(IntToStr(value)), value);
    }
}

}  // namespace
