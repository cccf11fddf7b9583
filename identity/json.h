// The decoded identity as a JSON object under the key names and value conventions of the peer
// tools' identity output (model_name, wwn, user_capacity, rotation_rate 0 for a solid state
// device, ...), so that a query written for them reads it unchanged. Where two layers report the
// same fact, the ATA layer's value stands, then SCSI's, then NVMe's.
#pragma once

#include "identity/model.h"
#include "text/json_writer.h"

namespace tolvex::identity {

// Writes the object as the writer's next value.
void WriteJson(JsonWriter& w, const DriveIdentity& identity);

}  // namespace tolvex::identity
