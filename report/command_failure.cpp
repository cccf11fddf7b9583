#include "report/command_failure.h"


#include "platform/error_codes.h"
#include "protocol/ata.h"
#include "protocol/sense.h"
#include "text/hex.h"

namespace tolvex {

namespace {

using Kind = CommandFailure::Kind;

std::string HexByte(unsigned value, int digits = 2) { return UpperHex(value, digits); }

// "ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE": the key always, the pair where it is listed.
std::string SenseNames(const scsi::SenseCodes& sense) {
  std::string text(scsi::SenseKeyName(sense.senseKey));
  if (const auto name = scsi::AdditionalSenseName(sense.asc, sense.ascq); !name.empty()) text += ", " + std::string(name);
  return text;
}

}  // namespace

CommandFailure FailureOf(Kind kind, std::string_view request) {
  CommandFailure failure;
  failure.kind = kind;
  failure.request = request;
  return failure;
}

CommandFailure SystemFailure(std::string_view request, std::uint32_t code) {
  Kind kind = Kind::Driver;
  if (code == ERROR_ACCESS_DENIED) kind = Kind::AccessDenied;
  if (code == ERROR_NOT_READY) kind = Kind::NoMedium;
  if (code == ERROR_SEM_TIMEOUT) kind = Kind::TimedOut;
  if (code == kErrorNoRecordedAnswer) kind = Kind::NoAnswer;
  CommandFailure failure = FailureOf(kind, request);
  failure.systemError = code;
  return failure;
}

CommandFailure ScsiFailure(std::string_view request, const ScsiResult& result) {
  switch (result.category) {
    case CommandCategory::SystemError:
      return SystemFailure(request, result.systemError);
    case CommandCategory::TransportError:
      return FailureOf(Kind::Transport, request);
    case CommandCategory::Good:
      return FailureOf(Kind::NoData, request);
    case CommandCategory::Status:
    case CommandCategory::Sense:
      break;
  }
  CommandFailure failure = FailureOf(Kind::Device, request);
  failure.scsiStatus = result.status;
  failure.sense = scsi::DecodeSense(result.sense);
  if (failure.sense && failure.sense->senseKey == scsi::sense_key::kNotReady &&
      failure.sense->asc == scsi::kAscMediumNotPresent)
    failure.kind = Kind::NoMedium;
  return failure;
}

CommandFailure AtaFailure(std::string_view request, const AtaResult& result) {
  switch (result.category) {
    case CommandCategory::SystemError:
      return SystemFailure(request, result.systemError);
    case CommandCategory::TransportError:
      return FailureOf(Kind::Transport, request);
    default: {
      // Where the registers came back, the error register says why the drive refused.
      CommandFailure refused = FailureOf(Kind::Device, request);
      if (result.registersOut && (result.registersOut->command & ata::kStatusError) != 0)
        refused.ataError = result.registersOut->features;
      return refused;
    }
  }
}

std::string_view FailureKindName(Kind kind) {
  switch (kind) {
    case Kind::NoRoute: return "no-route";
    case Kind::NoSmart: return "no-smart";
    case Kind::SmartDisabled: return "smart-disabled";
    case Kind::Device: return "device";
    case Kind::Driver: return "driver";
    case Kind::AccessDenied: return "access-denied";
    case Kind::NoMedium: return "no-medium";
    case Kind::TimedOut: return "timed-out";
    case Kind::Transport: return "transport";
    case Kind::NoData: return "no-data";
    case Kind::NotListed: return "not-listed";
    case Kind::PowerNotSaid: return "power-not-said";
    case Kind::NoAnswer: return "no-answer";
  }
  return "unknown";
}

std::string FailureWords(const CommandFailure& f, const FailureNotes& notes) {
  // The system's text follows the code it explains, for each kind that shows one.
  const auto withMessage = [&](std::string text) {
    if (notes.systemMessage && !notes.systemMessage->empty()) text += " (" + *notes.systemMessage + ")";
    return text;
  };
  switch (f.kind) {
    case Kind::NoRoute:
      return "no health read for this kind of drive";
    case Kind::NoSmart:
      return "the drive has no SMART, its IDENTIFY data says";
    case Kind::SmartDisabled:
      return "SMART is disabled on the drive";
    case Kind::Device: {
      std::string text = "not supported by the drive";
      if (f.sense) {
        text += ", sense " + HexByte(f.sense->senseKey, 1) + "/" + HexByte(f.sense->asc) + "/" + HexByte(f.sense->ascq);
        if (notes.senseNames) text += " (" + SenseNames(*f.sense) + ")";
      } else if (f.nvmeStatus) {
        text += ", status 0x" + HexByte(*f.nvmeStatus, 4);
      } else if (f.ataError) {
        text += ", aborted with error 0x" + HexByte(*f.ataError);
      } else if (f.scsiStatus) {
        text += ", status 0x" + HexByte(*f.scsiStatus);
      }
      return text;
    }
    case Kind::Driver:
      return withMessage("refused by the driver, error 0x" + HexByte(f.systemError.value_or(0), 1));
    case Kind::AccessDenied:
      return withMessage("access denied, error 0x" + HexByte(f.systemError.value_or(0), 1));
    case Kind::NoMedium:
      // From the system's code or from the drive's sense: the sense names add nothing to it.
      return "no medium";
    case Kind::TimedOut:
      return "timed out";
    case Kind::Transport:
      return "the command did not reach the drive";
    case Kind::NoData:
      return "no data";
    case Kind::NotListed:
      return "not listed by the drive";
    case Kind::PowerNotSaid:
      return "the drive did not say its power condition";
    case Kind::NoAnswer:
      // A replay answers what the capture holds; a request the recorded run never sent has none.
      return "no answer in the capture";
  }
  return "unknown";
}

}  // namespace tolvex
