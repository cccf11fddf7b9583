#include "backends/linux/ata_pass_through.h"

#include <algorithm>
#include <array>

#include "protocol/ata.h"
#include "protocol/sat.h"
#include "protocol/sense.h"

namespace tolvex::sat_io {

namespace {

// Room for the longest sense data there is: a translation may put other descriptors before the
// one with the registers.
constexpr std::size_t kSenseRoom = scsi::kMaximumSenseLength;

// The descriptor of `type` among those of descriptor-format sense, within both the additional
// length and the bytes written.
}  // namespace

Outcome Send(const SystemCalls& calls, int fd, const AtaCommand& command, std::span<std::uint8_t> data,
             std::uint32_t timeoutMs) {
  const AtaRegisters& r = command.registers;
  const bool nonData = command.protocol == AtaProtocol::NonData;
  // A data-in command's count is the blocks it reads, which the translation moves.
  const auto count = nonData ? r.count : static_cast<std::uint8_t>(command.dataBlocks);
  const sat::TaskFile task{r.features, count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command};
  std::array<std::uint8_t, sat::kAtaPassThrough16Size> cdb16{};
  std::array<std::uint8_t, sat::kAtaPassThrough12Size> cdb12{};
  if (command.previous) {
    const AtaRegisters& p = *command.previous;
    cdb16 = sat::PioDataIn16Extended(task, {p.features, p.count, p.lbaLow, p.lbaMid, p.lbaHigh});
  } else {
    cdb16 = nonData ? sat::NonData16(task) : sat::PioDataIn16(task);
    cdb12 = nonData ? sat::NonData12(task) : sat::PioDataIn12(task);
  }

  Outcome outcome;
  std::array<std::uint8_t, kSenseRoom> sense{};
  for (std::span<const std::uint8_t> cdb : {std::span<const std::uint8_t>(cdb16), std::span<const std::uint8_t>(cdb12)}) {
    std::fill(data.begin(), data.end(), 0);
    sense.fill(0);
    outcome.result = sg::Execute(calls, fd,
                                 {cdb, nonData ? sg::Direction::None : sg::Direction::FromDevice,
                                  nonData ? std::span<std::uint8_t>() : data, sense, timeoutMs});
    const sg::Result& answer = outcome.result;
    outcome.sense.assign(sense.begin(), sense.begin() + answer.senseLength);
    if (!answer.DeviceAnswered() || answer.category == CommandCategory::Good) break;
    const auto codes = scsi::DecodeSense(outcome.sense);
    const bool unknownCommand = codes && codes->senseKey == scsi::sense_key::kIllegalRequest;
    if (cdb.size() != sat::kAtaPassThrough16Size || command.previous || !unknownCommand) break;
  }
  return outcome;
}

std::optional<AtaRegisters> ReturnedRegisters(std::span<const std::uint8_t> sense) {
  const auto r = scsi::DecodeAtaReturnedRegisters(sense);
  if (!r) return std::nullopt;
  return AtaRegisters{r->error, r->count, r->lbaLow, r->lbaMid, r->lbaHigh, r->device, r->status};
}

bool Failed(const AtaRegisters& registers) {
  return (registers.command & (ata::kStatusError | ata::kStatusDeviceFault)) != 0;
}

bool Completed(const Outcome& outcome, const std::optional<AtaRegisters>& registers) {
  if (registers && Failed(*registers)) return false;
  switch (outcome.result.category) {
    case CommandCategory::Good:
      return true;
    case CommandCategory::Sense: {
      const auto codes = scsi::DecodeSense(outcome.sense);
      return codes && (codes->senseKey == scsi::sense_key::kNoSense || codes->senseKey == scsi::sense_key::kRecoveredError);
    }
    default:
      return false;
  }
}

}  // namespace tolvex::sat_io
