// Numbers read from text: command-line values, worker messages. The whole
// text must be the number (no blanks, no sign other than a leading "-"
// where signs are allowed), and the form is the C locale's whatever locale
// the process runs in. Pure functions: any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace vl {

// Decimal digits only ("0" .. "2147483647", leading zeros allowed); false
// when the text is anything else or too large.
bool ParseDigits(std::string_view text, int32_t& value);

// An optional "-" and decimal digits, within int32_t.
bool ParseInt32(std::string_view text, int32_t& value);

// An optional "-" and decimal digits, within int64_t (process ids, sizes).
bool ParseInt64(std::string_view text, int64_t& value);

// A finite decimal number ("5", "-2", "0.25", ".5", "1e3"); false for
// anything else, for infinities and NaN, and for values out of range.
bool ParseDouble(std::string_view text, double& value);

} // namespace vl
