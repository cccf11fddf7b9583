// What the core needs of the system it runs on, bundled: the drives and the two text services.
// Front ends build it from a backend and pass it in.
#pragma once

#include "platform/drives.h"
#include "platform/text.h"

namespace tolvex {

// The platform pieces every routine that reads a drive needs, passed in by the front end.
struct Platform {
  Drives& drives;
  const AnsiCodec& ansi;
  const NumberFormat& numbers;
};

}  // namespace tolvex
