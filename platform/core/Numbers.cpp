/*
 * Parses numbers strictly through std::from_chars, which ignores the locale and skips no blanks.
 * The public functions share ParseWhole and leave `value` untouched when they return false.
 */
#include "Numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vl {

namespace {

template <typename T, typename... Format>
bool ParseWhole(std::string_view text, T& value, Format... format)
{
    const char* const end = text.data() + text.size();
    T v{};
    const std::from_chars_result r = std::from_chars(text.data(), end, v, format...);
    // A pointer short of the end means trailing text: "12a" stops after two characters and is
    // refused.
    if (text.empty() || r.ec != std::errc() || r.ptr != end)
        return false;
    value = v;
    return true;
}

} // namespace

bool ParseDigits(std::string_view text, int32_t& value)
{
    // from_chars takes a minus for signed types, so "-5" must be refused beforehand.
    return !text.empty() && text.front() != '-' && ParseWhole(text, value, 10);
}

bool ParseInt32(std::string_view text, int32_t& value)
{
    return ParseWhole(text, value, 10);
}

bool ParseInt64(std::string_view text, int64_t& value)
{
    return ParseWhole(text, value, 10);
}

bool ParseDouble(std::string_view text, double& value)
{
    double v = 0.0;
    // from_chars also reads "inf" and "nan", hence the isfinite test.
    if (!ParseWhole(text, v, std::chars_format::general) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace vl
