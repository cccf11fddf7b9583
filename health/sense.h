// Sense data as the health decoders name it: the decoding is the wire layer's (protocol/sense.h).
#pragma once

#include "protocol/sense.h"

namespace tolvex::health {

using scsi::AtaReturnedRegisters;
using scsi::DecodeAtaReturnedRegisters;
using scsi::DecodeSense;
using scsi::SenseCodes;

}  // namespace tolvex::health
