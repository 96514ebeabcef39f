// The values a parameter sweep writes, shared by the knob search and the
// film-strip grab: 0, then 1000 values from 0.001 up to just below 1.
//
// The value is held as a 32-bit float; each step adds 0.001 held in extended
// precision, in extended precision, and rounds the sum to a float. The sweep
// goes on while the value is at most 1.0; the rounding makes the last value
// 0.999990701675415 (bits 0x3F7FFF64), so 1.0 itself is never written.
// Pure arithmetic: any thread, no order.
#pragma once

#include <cstdint>
#include <vector>

namespace vl {

// Number of values after the first (0) value of a sweep.
inline constexpr int kSweepSteps = 1000;

// 0.001 rounded to a float: the first value after 0.
float FirstSweepValue();

// v + 0.001 in extended precision, rounded to the nearest float.
float NextSweepValue(float v);

// True while v still belongs to the sweep (v <= 1.0).
bool InSweep(float v);

// The kSweepSteps values after 0, in sweep order (computed once).
const std::vector<float>& SweepValues();

// The most parameters a plug-in may report and still be grabbed: more is a
// broken count, not a plug-in (a sweep each would take years).
inline constexpr int32_t kMaxParameterCount = 100000;

// `count` as the plug-in reported it, when it is 0..kMaxParameterCount;
// else raises Exception "The plug-in reports N parameters; ...".
int32_t CheckedParameterCount(int32_t count);

} // namespace vl
