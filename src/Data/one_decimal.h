#pragma once
// Rounding of a temperature to one decimal place, judged on the exact value of
// the double with exact ties going to the even digit.

namespace zarvo {

// The double nearest to the multiple of 0.1 that is nearest to `value`; an
// exact tie goes to the even last digit (36.25 gives 36.2, and 41.35 gives
// 41.4 because its double lies just above the tie). Not-a-number and the
// infinities stay as they are; the sign of zero is kept (-0.04 gives -0.0).
double round_to_one_decimal(double value);

// The same result through exact decimal formatting: slow. It serves values
// outside the fast path's range and is the reference the fast path is
// checked against.
double round_to_one_decimal_exact(double value);

}  // namespace zarvo
