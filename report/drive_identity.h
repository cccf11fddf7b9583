// A reported drive's identity, decoded from the answers its report collected: the probes' IDENTIFY
// and INQUIRY data, the identity requests' pages and structures, and the layers the system itself
// reports (the storage device descriptor and the geometry), compared fact by fact.
#pragma once

#include "identity/model.h"
#include "report/report.h"

namespace tolvex {

// Empty (no layer at all) for a drive that was not opened or whose report read no identity.
identity::DriveIdentity DecodeDriveIdentity(const DriveReport& report);

}  // namespace tolvex
