#pragma once

namespace ltr {

// quality iq: the IQ path's decode rate against carrier-to-noise.
int iqSweep(int argc, char** argv);

}  // namespace ltr
