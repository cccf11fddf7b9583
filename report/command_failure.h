// Why a command the report sent brought nothing back, in the terms of its typed result
// (platform/commands.h), and the words every front end shows it in: the identity probes and the
// health requests keep the same record and say it the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/sense.h"
#include "platform/commands.h"

namespace tolvex {

struct CommandFailure {
  enum class Kind {
    NoRoute,        // nothing is sent to a drive of this kind
    NoSmart,        // its IDENTIFY data says it has no SMART
    SmartDisabled,  // ... or that SMART is disabled
    Device,         // the drive refused it: sense data, a SCSI or NVMe status, the ATA error bit
    Driver,         // the system refused the call (systemError)
    AccessDenied,   // ... for want of rights
    NoMedium,
    TimedOut,
    Transport,      // the command did not reach the drive, or came back broken
    NoData,         // it completed without an answer, or with one its decoder cannot read
    NotListed,      // the drive does not list the page
    PowerNotSaid,   // the power check completed without saying the condition
    NoAnswer,       // a replayed capture holds no answer for it
  };
  Kind kind = Kind::NoRoute;
  std::string request;  // the request's name ("CHECK POWER MODE"); empty where the caller names it
  std::optional<std::uint32_t> systemError;  // the code of a system call that failed
  std::optional<scsi::SenseCodes> sense;
  std::optional<std::uint8_t> scsiStatus;
  std::optional<std::uint16_t> nvmeStatus;
  std::optional<std::uint8_t> ataError;  // the error register of an aborted ATA command
};

CommandFailure FailureOf(CommandFailure::Kind kind, std::string_view request);
// A system call that failed with `code`: the code says whose refusal it was.
CommandFailure SystemFailure(std::string_view request, std::uint32_t code);
// A SCSI command that did not complete with data: the category says why; one that completed
// (GOOD) is no data.
CommandFailure ScsiFailure(std::string_view request, const ScsiResult& result);
// An ATA command through the system's ATA interface that did not complete.
CommandFailure AtaFailure(std::string_view request, const AtaResult& result);

// The kind as a stable lowercase word for data ("device", "no-medium").
std::string_view FailureKindName(CommandFailure::Kind kind);

// What the words may add beyond the record's own: the sense codes' names and the system's text
// for its error code (which only the caller can ask the system for).
struct FailureNotes {
  bool senseNames = false;
  std::optional<std::string> systemMessage;  // UTF-8, without its line break
};
// "not supported by the drive, sense 5/20/00", "refused by the driver, error 0x1", "timed out";
// with the notes "... sense 5/20/00 (ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE)" or
// "... error 0x1 (Incorrect function.)". They leave out the request's name.
std::string FailureWords(const CommandFailure& failure, const FailureNotes& notes = {});

}  // namespace tolvex
