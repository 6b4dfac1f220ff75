// Scenarios of sites the tracker's whole-binary tests share, so that the
// calls one test checks are the calls another one watches.
#pragma once

namespace ltr::testing {

// Calls of known groups on a Regular site of area 1, overlapping as a
// repeater reports them, over idle data that keeps the clock going.
inline constexpr const char* kRegularSite = R"(protocol regular
duration 25
overlap interleave
site area=1
0.2  idle channel=1 free=2 count=170
2.0  call for=4 channel=1 home=1 group=10 free=2
4.0  call for=4 channel=3 home=3 group=5 free=2
9.0  call for=5 channel=2 home=2 group=7 free=4
12.0 call for=3 channel=4 home=4 group=9 free=5
13.0 call for=3 channel=5 home=1 group=10 free=2
)";

}  // namespace ltr::testing
