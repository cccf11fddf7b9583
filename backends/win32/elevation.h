// Whether this process runs elevated: the terminal program decides its rights hint by it, the
// window how it may open a web address.
#pragma once

namespace tolvex {

// The process token's TokenElevation; false when the token cannot be read.
bool ProcessIsElevated();

}  // namespace tolvex
