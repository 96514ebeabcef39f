// Numbers read from text: whole texts only, the C locale's form, ranges.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "Numbers.h"

namespace {

struct TIntCase {
    const char* Text;
    bool Digits; // ParseDigits takes it
    bool Int;    // ParseInt32 takes it
    int32_t Value;
};

TEST(Numbers, WholeNumbersAndTheirRanges)
{
    const TIntCase cases[] = {
        {"0", true, true, 0},
        {"7", true, true, 7},
        {"0064", true, true, 64},
        {"2147483647", true, true, 2147483647},
        {"2147483648", false, false, 0},
        {"99999999999999999999", false, false, 0},
        {"-1", false, true, -1},
        {"-2147483648", false, true, INT32_MIN},
        {"-2147483649", false, false, 0},
        {"-", false, false, 0},
        {"+5", false, false, 0},
        {"", false, false, 0},
        {" 5", false, false, 0},
        {"5 ", false, false, 0},
        {"5x", false, false, 0},
        {"1.0", false, false, 0},
        {"1e3", false, false, 0},
        {"0x10", false, false, 0},
    };
    for (const TIntCase& c : cases) {
        int32_t d = -77;
        int32_t i = -77;
        EXPECT_EQ(vl::ParseDigits(c.Text, d), c.Digits) << '"' << c.Text << '"';
        EXPECT_EQ(vl::ParseInt32(c.Text, i), c.Int) << '"' << c.Text << '"';
        EXPECT_EQ(d, c.Digits ? c.Value : -77) << '"' << c.Text << "\": unchanged on failure";
        EXPECT_EQ(i, c.Int ? c.Value : -77) << '"' << c.Text << "\": unchanged on failure";
    }
    // Only the view's characters count, not what follows them.
    const std::string text = "123456";
    int32_t v = 0;
    EXPECT_TRUE(vl::ParseDigits(std::string_view(text).substr(0, 3), v));
    EXPECT_EQ(v, 123);
}

TEST(Numbers, WideWholeNumbers)
{
    const struct {
        const char* Text;
        bool Ok;
        int64_t Value;
    } cases[] = {
        {"4242", true, 4242},
        {"2147483648", true, 2147483648LL},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"-9223372036854775808", true, INT64_MIN},
        {"-9223372036854775809", false, 0},
        {"12-3", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        int64_t v = -77;
        EXPECT_EQ(vl::ParseInt64(c.Text, v), c.Ok) << '"' << c.Text << '"';
        EXPECT_EQ(v, c.Ok ? c.Value : -77) << '"' << c.Text << '"';
    }
}

TEST(Numbers, DecimalNumbersInAnyLocale)
{
    // A decimal comma locale where the system has one: the point stays the
    // separator.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
            break;
    const struct {
        const char* Text;
        bool Ok;
        double Value;
    } cases[] = {
        {"300", true, 300.0},   {"0.25", true, 0.25}, {".5", true, 0.5}, {"-2", true, -2.0}, {"1e3", true, 1000.0},
        {"2.5E-1", true, 0.25}, {"0", true, 0.0},     {"", false, 0},    {"1,5", false, 0},  {" 1", false, 0},
        {"1 ", false, 0},       {"+1", false, 0},     {"inf", false, 0}, {"nan", false, 0},  {"1e999", false, 0},
        {"0x10", false, 0},     {"12abc", false, 0},  {".", false, 0},   {"-", false, 0},
    };
    for (const auto& c : cases) {
        double v = -77.0;
        EXPECT_EQ(vl::ParseDouble(c.Text, v), c.Ok) << '"' << c.Text << '"';
        EXPECT_DOUBLE_EQ(v, c.Ok ? c.Value : -77.0) << '"' << c.Text << '"';
    }
    std::setlocale(LC_NUMERIC, before.c_str());
}

} // namespace
