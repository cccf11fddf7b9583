// The decoded identity as a JSON object under the key names and value conventions of the peer
// tools' identity output (model_name, wwn, user_capacity, rotation_rate 0 for a solid state
// device, ...), so that a query written for them reads it unchanged.
#pragma once

#include "identity/facts.h"
#include "identity/model.h"
#include "text/json_writer.h"

namespace tolvex::identity {

// Writes the object as the writer's next value. The facts several layers report (model, serial,
// firmware, world wide name, user capacity) are the drive's own answers as `facts` chose them
// (ChooseFacts), each in the block of the layer it came from.
void WriteJson(JsonWriter& w, const DriveIdentity& identity, const LayeredFacts& facts);

}  // namespace tolvex::identity
