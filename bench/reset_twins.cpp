// TavResolutionData::Reset with and without its frame, for the cost of a
// closed gate.
//
// The twins are linked into a library of their own together with the very
// objects of libtavixres, with the same flags and link-time optimisation
// (bench/CMakeLists.txt). So the framed twin is the library's Reset built
// once more, and the unframed one is the same body, its four partial resets,
// inlined the same way without the frame. The program calls each through its
// PLT, as it calls the library's Reset. A version script keeps every symbol
// but the twins local, so the program still binds to libtavixres's own.
#include "reset_twins.h"

void bench::ResetFramed(TavResolutionData& data) { data.Reset(); }

void bench::ResetUnframed(TavResolutionData& data) {
  data.ResetQType();
  data.ResetPaths();
  data.ResetLevels();
  data.ResetLevelMembers();
}
