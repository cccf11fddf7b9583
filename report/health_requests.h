// The requests behind a drive's health, sent on the report's own handle after its identity: the
// route follows the bus and what the probes found (an NVMe drive, an ATA disk the SMART probe
// reached, one behind a SCSI/ATA translation the SAT probe reached, a SCSI direct-access device).
// A disk is asked its power condition first, with a request that leaves it as it is, and a disk in
// standby is asked nothing more unless the caller says to wake it: no health read spins a disk up
// on its own. Every request passes the one allow list; failures are not raised.
#pragma once

#include "platform/drives.h"
#include "platform/platform.h"
#include "report/drive_health.h"

namespace tolvex {

struct DriveReport;

// The route the report so far calls for.
HealthRoute HealthRouteOf(const DriveReport& report);

// Reads the health of the drive open on `handle`. `wake`: read a drive in standby, or one that
// did not say its power condition, all the same.
DriveHealth ReadDriveHealth(const Platform& platform, DeviceHandle handle, const DriveReport& report, bool wake);

}  // namespace tolvex
