// The Linux backend's typed calls over commands, open purposes and kernel answers from the input,
// on the fake machine of the backend's tests. The fake kernel reads or writes every byte of each
// area the backend hands it, so an area that does not fit the backend's own buffers shows under
// AddressSanitizer. What must hold besides: a command the allow list refuses fails with
// ERROR_INVALID_FUNCTION and no kernel call; a SCSI or ATA command on a handle opened for the
// list fails with ERROR_ACCESS_DENIED and no kernel call; SG_IO and the NVMe admin pass-through
// see only reading commands; every result has the data length its command asked for, never claims
// more data or sense than there is room for, carries no data the device did not send, and carries
// the last error; an ATA command goes to SG_IO with the transfer its protocol has (none and
// CK_COND for a non-data one); an ATA result that did not complete carries no data, and one that
// did carries no registers with ERR or DF set; and every descriptor opened is closed. Besides raw bytes,
// an input may pick one of the reading commands (the identity and health commands in each form
// the core sends) and change one of its fields, so that the near neighbours of what is admitted
// are tried as often as the commands themselves.
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "backends/linux/fake_machine.h"
#include "backends/linux/linux_storage.h"
#include "fuzz/fuzz_input.h"
#include "platform/allow_list.h"
#include "protocol/nvme.h"
#include "protocol/nvme_log.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"
#include "protocol/scsi_log.h"
#include "protocol/sense.h"

namespace {

using tolvex::fuzz::FuzzInput;
using tolvex::fuzz::Require;

// What the kernel answers to one request.
struct KernelAnswer {
  int result = 0;  // 0 or a negated errno
  std::uint8_t status = 0;
  std::uint16_t hostStatus = 0, driverStatus = 0;
  std::uint8_t senseWritten = 0;
  std::int32_t resid = 0;  // SG_IO's residue; the namespace id NVME_IOCTL_ID tells
  std::array<std::uint8_t, 32> sense{};
  std::vector<std::uint8_t> data;  // repeated over the whole data area

  static KernelAnswer From(FuzzInput& in) {
    KernelAnswer a;
    const std::uint8_t result = in.Byte();
    // Mostly success, else an errno below 64.
    if (result >= 0xC0) a.result = -(result & 0x3F) - 1;
    const std::uint8_t transport = in.Byte();
    a.status = in.Byte();
    if (transport & 1) a.hostStatus = in.U16();
    if (transport & 2) a.driverStatus = in.U16();
    if (transport & 4) a.resid = static_cast<std::int32_t>(in.U32());
    a.senseWritten = in.Byte();
    const auto sense = in.Bytes(a.sense.size());
    std::copy(sense.begin(), sense.end(), a.sense.begin());
    a.data = in.Blob();
    return a;
  }

  std::uint8_t DataByte(std::size_t i) const { return data.empty() ? 0x5A : data[i % data.size()]; }
};

// Lays out the disks of every family that takes commands differently: SCSI, SATA (ATA commands go
// to the drive), NVMe (INQUIRY answered from the controller's strings, Identify through the admin
// pass-through) and virtio-blk (no commands).
struct Machine {
  tolvex::testing::FakeMachine fake;
  std::unique_ptr<tolvex::LinuxStorage> storage;
  int kernelRequests = 0;
  std::vector<KernelAnswer> answers;  // one per request, in order; the last one repeats
  std::size_t nextAnswer = 0;
  // The protocol of the ATA command being answered through Drives::Ata, if one is.
  std::optional<tolvex::AtaProtocol> ataProtocol;

  Machine() {
    tolvex::testing::AddScsi(fake, "sda");
    tolvex::testing::AddSata(fake, "sdb");
    tolvex::testing::AddNvme(fake, "nvme0n1");
    fake.AddDisk("vda", "pci0000:00/0000:00:08.0/virtio1");
    for (const char* name : {"sda", "sdb"})
      fake.DeviceAt(name).sgIo = [this](sg_io_hdr_t& io) { return SgIo(io); };
    fake.DeviceAt("nvme0n1").other = [this](unsigned long request, void* argument) { return Nvme(request, argument); };

    tolvex::SystemCalls calls = fake.Kernel();
    calls.ioctl = [this, ioctl = calls.ioctl](int fd, unsigned long request, void* argument) {
      ++kernelRequests;
      return ioctl(fd, request, argument);
    };
    storage = std::make_unique<tolvex::LinuxStorage>(fake.Root(), std::move(calls));
  }

  const KernelAnswer& Next() {
    static const KernelAnswer kNone;
    if (answers.empty()) return kNone;
    const KernelAnswer& a = answers[std::min(nextAnswer, answers.size() - 1)];
    ++nextAnswer;
    return a;
  }

  int SgIo(sg_io_hdr_t& io) {
    const KernelAnswer& a = Next();
    Require(io.interface_id == 'S', "SG_IO without the interface id");
    Require(io.cmdp != nullptr && io.cmd_len > 0 && io.cmd_len <= 16, "SG_IO without a valid CDB");
    Require(tolvex::IsReadingCommand({io.cmdp, io.cmd_len}), "SG_IO got a command that is not a reading one");
    Require(io.dxfer_direction != SG_DXFER_TO_DEV, "SG_IO sends data to the device");
    if (ataProtocol == tolvex::AtaProtocol::NonData) {
      Require(io.dxfer_direction == SG_DXFER_NONE && io.dxfer_len == 0, "a non-data ATA command with a transfer");
      Require(tolvex::sat::ProtocolOf(io.cmdp[1]) == tolvex::sat::kProtocolNonData && (io.cmdp[2] & tolvex::sat::kCkCond),
              "a non-data ATA command without the registers asked back");
    } else if (ataProtocol == tolvex::AtaProtocol::PioDataIn) {
      Require(io.dxfer_direction == SG_DXFER_FROM_DEV && io.dxfer_len == 512, "an ATA read without its one block");
    }
    auto* data = static_cast<std::uint8_t*>(io.dxferp);
    if (io.dxfer_len > 0 && io.dxfer_direction != SG_DXFER_NONE) {
      Require(data != nullptr, "SG_IO with a data length and no data area");
      for (unsigned i = 0; i < io.dxfer_len; ++i) data[i] = a.DataByte(i);
    }
    if (io.mx_sb_len > 0) {
      Require(io.sbp != nullptr, "SG_IO with a sense length and no sense area");
      for (unsigned i = 0; i < io.mx_sb_len; ++i) io.sbp[i] = a.sense[i % a.sense.size()];
    }
    // The kernel never writes more sense data than there is room for.
    io.sb_len_wr = std::min<unsigned char>(a.senseWritten, io.mx_sb_len);
    io.status = a.status;
    io.host_status = a.hostStatus;
    io.driver_status = a.driverStatus;
    io.resid = a.resid;
    return a.result;
  }

  int Nvme(unsigned long request, void* argument) {
    const KernelAnswer& a = Next();
    if (request == NVME_IOCTL_ID) return a.result < 0 ? a.result : a.resid;
    Require(request == NVME_IOCTL_ADMIN_CMD, "an NVMe request other than the admin command and the id");
    auto* command = static_cast<nvme_admin_cmd*>(argument);
    Require(command->cdw11 == 0 && command->cdw12 == 0 && command->cdw13 == 0 && command->cdw14 == 0 &&
                command->cdw15 == 0 && command->addr != 0,
            "an admin command with more dwords than the reading ones");
    const bool identify = command->opcode == 0x06 && (command->cdw10 == 0 || command->cdw10 == 1) &&
                          command->data_len == 4096;
    const bool healthLog = command->opcode == 0x02 && command->nsid == 0xFFFFFFFFu &&
                           command->cdw10 == 0x007F8002u && command->data_len == 512;
    Require(identify || healthLog, "the controller got an admin command other than Identify and the health log");
    auto* data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(command->addr));
    for (std::uint32_t i = 0; i < command->data_len; ++i) data[i] = a.DataByte(i);
    command->result = a.status * 0x01010101u;
    return a.result < 0 ? a.result : a.status;
  }
};

Machine& TheMachine() {
  // One machine for many inputs (laying out sysfs costs far more than a call), made afresh now
  // and then so that the fake's call records do not grow without end.
  static std::unique_ptr<Machine> machine;
  static int uses = 0;
  if (!machine || ++uses % 20000 == 0) {
    machine.reset();
    machine = std::make_unique<Machine>();
  }
  return *machine;
}

enum Call : std::uint8_t { kScsi, kAta, kNvme, kGeometry, kDescriptor, kNumber, kMessage, kCalls };

tolvex::AtaRegisters Registers(FuzzInput& in) {
  return {in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte()};
}

// The reading commands as the core sends them, for an input to start from.
namespace sat = tolvex::sat;
template <std::size_t N>
std::vector<std::uint8_t> Cdb(const std::array<std::uint8_t, N>& cdb) {
  return {cdb.begin(), cdb.end()};
}
const sat::TaskFile kAtaReads[] = {sat::IdentifyDevice(), sat::SmartReadData(), sat::SmartReadThresholds()};
const sat::TaskFile kAtaNonData[] = {sat::SmartReturnStatus(), sat::CheckPowerMode()};
const sat::TaskFile kAtaLogs[] = {
    sat::ReadLogExt(tolvex::ata::log::kDirectory, 0),
    sat::ReadLogExt(tolvex::ata::log::kDeviceStatistics, tolvex::ata::devstat::kSupportedPages),
    sat::ReadLogExt(tolvex::ata::log::kDeviceStatistics, tolvex::ata::devstat::kGeneral),
    sat::ReadLogExt(tolvex::ata::log::kDeviceStatistics, tolvex::ata::devstat::kTemperature)};

std::vector<tolvex::ScsiCommand> ScsiTemplates() {
  std::vector<tolvex::ScsiCommand> all;
  for (const auto& r : kAtaReads) {
    all.push_back({Cdb(sat::PioDataIn16(r)), 512});
    all.push_back({Cdb(sat::PioDataIn12(r)), 512});
  }
  for (const auto& r : kAtaNonData) {
    all.push_back({Cdb(sat::NonData16(r)), 0});
    all.push_back({Cdb(sat::NonData12(r)), 0});
  }
  for (const auto& r : kAtaLogs) all.push_back({Cdb(sat::PioDataIn16Extended(r, {})), 512});
  namespace scsi = tolvex::scsi;
  for (std::uint8_t page : {scsi::log_page::kSupportedPages, scsi::log_page::kTemperature,
                            scsi::log_page::kStartStopCycles, scsi::log_page::kInformationalExceptions})
    all.push_back({Cdb(scsi::LogSenseCdb(page, 256)), 256});
  all.push_back({Cdb(scsi::RequestSenseCdb(false, 252)), 252});
  all.push_back({Cdb(scsi::RequestSenseCdb(true, 252)), 252});
  return all;
}

std::vector<tolvex::AtaCommand> AtaTemplates() {
  std::vector<tolvex::AtaCommand> all;
  const auto add = [&all](const sat::TaskFile& r, tolvex::AtaProtocol protocol, bool extended) {
    tolvex::AtaCommand c;
    c.registers = {r.features, r.sectorCount, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command};
    if (extended) c.previous = tolvex::AtaRegisters{};
    c.protocol = protocol;
    c.dataBlocks = protocol == tolvex::AtaProtocol::PioDataIn ? 1 : 0;
    all.push_back(c);
  };
  for (const auto& r : kAtaReads) add(r, tolvex::AtaProtocol::PioDataIn, false);
  for (const auto& r : kAtaNonData) add(r, tolvex::AtaProtocol::NonData, false);
  for (const auto& r : kAtaLogs) add(r, tolvex::AtaProtocol::PioDataIn, true);
  return all;
}

std::vector<tolvex::NvmeAdminCommand> NvmeTemplates() {
  tolvex::NvmeAdminCommand controller, ns, log;
  controller.opcode = ns.opcode = tolvex::nvme::kAdminIdentify;
  controller.cdw[0] = tolvex::nvme::kCnsController;
  ns.cdw[0] = tolvex::nvme::kCnsNamespace;
  ns.namespaceId = tolvex::NvmeAdminCommand::kDriveNamespace;
  controller.dataLength = ns.dataLength = tolvex::nvme::kIdentifySize;
  log.opcode = tolvex::nvme::kAdminGetLogPage;
  log.namespaceId = tolvex::nvme::kAllNamespaces;
  log.cdw[0] = tolvex::nvme::GetLogPageDword10(tolvex::nvme::kLogSmartHealth, tolvex::nvme::kSmartHealthSize);
  log.dataLength = tolvex::nvme::kSmartHealthSize;
  return {controller, ns, log};
}

// One of the templates, with one field changed or none.
tolvex::ScsiCommand PickScsi(FuzzInput& in) {
  static const auto templates = ScsiTemplates();
  tolvex::ScsiCommand c = templates[in.Byte() % templates.size()];
  const std::uint8_t at = in.Byte(), change = in.Byte();
  if (at < c.cdb.size()) c.cdb[at] ^= change;
  c.timeoutSeconds = in.U32();
  return c;
}

tolvex::AtaCommand PickAta(FuzzInput& in) {
  static const auto templates = AtaTemplates();
  tolvex::AtaCommand c = templates[in.Byte() % templates.size()];
  const std::uint8_t at = in.Byte() % 16, change = in.Byte();
  std::uint8_t* const fields[] = {&c.registers.features, &c.registers.count, &c.registers.lbaLow,
                                  &c.registers.lbaMid,   &c.registers.lbaHigh, &c.registers.device,
                                  &c.registers.command};
  if (at < 7) {
    *fields[at] ^= change;
  } else if (at < 12) {
    tolvex::AtaRegisters& p = c.previous ? *c.previous : c.previous.emplace();
    std::uint8_t* const earlier[] = {&p.features, &p.count, &p.lbaLow, &p.lbaMid, &p.lbaHigh};
    *earlier[at - 7] ^= change;
  } else if (at == 12) {
    c.protocol = c.protocol == tolvex::AtaProtocol::NonData ? tolvex::AtaProtocol::PioDataIn
                                                            : tolvex::AtaProtocol::NonData;
  } else if (at == 13) {
    c.dataBlocks = change % 3;
  } else if (at == 14) {
    c.previous.reset();
  }
  return c;
}

tolvex::NvmeAdminCommand PickNvme(FuzzInput& in) {
  static const auto templates = NvmeTemplates();
  tolvex::NvmeAdminCommand c = templates[in.Byte() % templates.size()];
  const std::uint8_t at = in.Byte() % 10;
  const std::uint32_t change = in.U32();
  if (at == 0) c.opcode = static_cast<std::uint8_t>(c.opcode ^ change);
  if (at == 1) c.namespaceId ^= change;
  if (at >= 2 && at < 8) c.cdw[at - 2] ^= change;
  if (at == 8) c.dataLength = (c.dataLength ^ change) & 0xFFFF;
  return c;
}

bool AllZero(const tolvex::Bytes& bytes, std::size_t from = 0) {
  return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())), bytes.end(),
                     [](std::uint8_t b) { return b == 0; });
}

template <typename Result>
void CheckCarriesTheLastError(const Result& result, const tolvex::LinuxStorage& storage) {
  Require(result.systemError == storage.LastError(), "a result without the last error");
  Require(result.CallSucceeded() || result.systemError != 0, "a failed command without a code");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Machine& machine = TheMachine();
  tolvex::LinuxStorage& storage = *machine.storage;

  // Drives 0-3 exist (nvme0n1, sda, sdb, vda in drive order); 4 does not.
  const int index = in.Byte() % 5;
  const std::uint8_t mode = in.Byte();
  const auto purpose = (mode & 1) != 0 ? tolvex::OpenPurpose::List : tolvex::OpenPurpose::Report;
  const auto call = static_cast<Call>(((mode >> 1) & 7) % kCalls);

  tolvex::ScsiCommand scsi;
  tolvex::AtaCommand ata;
  tolvex::NvmeAdminCommand nvme;
  std::uint32_t code = 0;
  bool admitted = true;
  switch (call) {
    case kScsi: {
      // A length byte from 0xE0 picks a reading command to start from.
      const std::uint8_t length = in.Byte();
      if (length >= 0xE0) {
        scsi = PickScsi(in);
      } else {
        scsi.cdb = in.Bytes(length % 18);
        scsi.dataInLength = in.U16() % 4097;
        scsi.timeoutSeconds = in.U32();
      }
      admitted = scsi.cdb.size() <= 16 && tolvex::IsReadingCommand(scsi.cdb);
      break;
    }
    case kAta: {
      ata.registers = Registers(in);
      const std::uint8_t flags = in.Byte();
      if (flags & 4) {
        ata = PickAta(in);
      } else {
        if (flags & 1) ata.previous = Registers(in);
        if (flags & 2) ata.protocol = tolvex::AtaProtocol::NonData;
        ata.dataBlocks = in.Byte() % 3;
      }
      ata.driveNumber = in.Byte();
      admitted = tolvex::IsReadingAtaCommand(ata);
      break;
    }
    case kNvme: {
      // Opcode 0xFF (a vendor command, refused) picks a reading command to start from.
      nvme.opcode = in.Byte();
      if (nvme.opcode == 0xFF) {
        nvme = PickNvme(in);
      } else {
        const std::uint8_t namespaceChoice = in.Byte();
        nvme.namespaceId = namespaceChoice == 0 ? tolvex::NvmeAdminCommand::kDriveNamespace
                           : namespaceChoice == 1 ? 0u
                                                  : in.U32();
        for (std::uint32_t& dword : nvme.cdw) dword = in.U32();
        nvme.dataLength = in.U16();
      }
      admitted = tolvex::IsReadingNvmeCommand(nvme);
      break;
    }
    case kMessage:
      code = in.U32();
      break;
    default:
      break;
  }

  machine.answers.clear();
  machine.nextAnswer = 0;
  for (int count = 1 + in.Byte() % 2; count > 0; --count) machine.answers.push_back(KernelAnswer::From(in));

  const tolvex::DeviceHandle handle = storage.Open(index, purpose);
  if (handle == tolvex::kInvalidHandle) {
    Require(index == 4, "a drive of the machine did not open");
    Require(storage.LastError() == tolvex::ERROR_FILE_NOT_FOUND, "a drive that is not there, not as such");
    return 0;
  }

  const int requestsBefore = machine.kernelRequests;
  const auto reachedKernel = [&] { return machine.kernelRequests != requestsBefore; };
  const auto refused = [&](const auto& result) {
    if (!admitted) {
      Require(result.category == tolvex::CommandCategory::SystemError &&
                  result.systemError == tolvex::ERROR_INVALID_FUNCTION,
              "a refused command was not refused");
      Require(!reachedKernel(), "a refused command reached the kernel");
      return true;
    }
    return false;
  };
  const bool mayCommand = purpose == tolvex::OpenPurpose::Report;

  switch (call) {
    case kScsi: {
      const tolvex::ScsiResult r = storage.Scsi(handle, scsi);
      CheckCarriesTheLastError(r, storage);
      Require(r.data.size() == scsi.dataInLength, "SCSI data of another length than asked for");
      if (refused(r)) break;
      if (!mayCommand) {
        Require(r.systemError == tolvex::ERROR_ACCESS_DENIED && !reachedKernel(),
                "a SCSI command went out on a handle opened for the list");
      }
      Require(r.transferred <= scsi.dataInLength, "more data than was asked for");
      Require(r.sense.size() <= tolvex::scsi::kMaximumSenseLength, "more sense data than there is room for");
      Require(AllZero(r.data, r.transferred), "data past what the device sent");
      const bool answered = r.category == tolvex::CommandCategory::Good ||
                            r.category == tolvex::CommandCategory::Sense ||
                            r.category == tolvex::CommandCategory::Status;
      if (!answered) Require(r.transferred == 0 && r.sense.empty(), "data or sense of a command the device never answered");
      break;
    }
    case kAta: {
      machine.ataProtocol = ata.protocol;
      const tolvex::AtaResult r = storage.Ata(handle, ata);
      machine.ataProtocol.reset();
      CheckCarriesTheLastError(r, storage);
      Require(r.data.size() == std::size_t{ata.dataBlocks} * 512, "ATA data of another length than asked for");
      if (refused(r)) break;
      if (!mayCommand) {
        Require(r.systemError == tolvex::ERROR_ACCESS_DENIED && !reachedKernel(),
                "an ATA command went out on a handle opened for the list");
      }
      if (r.category != tolvex::CommandCategory::Good) Require(AllZero(r.data), "data of an ATA command that did not complete");
      if (r.registersOut) {
        Require(index == 2 && ata.registers.command != 0xEC && ata.registers.command != 0xA1,
                "registers of a command that returns none");
        if (r.category == tolvex::CommandCategory::Good)
          Require((r.registersOut->command & 0x21) == 0, "a completed command whose status says ERR or DF");
      }
      break;
    }
    case kNvme: {
      const tolvex::NvmeResult r = storage.NvmeAdmin(handle, nvme);
      CheckCarriesTheLastError(r, storage);
      if (refused(r)) break;
      if (r.category == tolvex::CommandCategory::Good) {
        Require(r.data.size() == nvme.dataLength, "admin command data of another length than asked for");
      } else {
        Require(r.data.empty(), "data of an admin command that did not complete");
      }
      Require(!r.namespaceId || nvme.cdw[0] == 0, "a namespace id for the controller's structure");
      break;
    }
    case kGeometry:
      if (const auto g = storage.ReadGeometry(handle)) {
        Require(g->complete && g->geometry.bytesPerSector > 0 && g->geometry.cylinders >= 0,
                "a geometry that is not whole");
      }
      break;
    case kDescriptor:
      if (const auto d = storage.ReadDescriptor(handle)) {
        std::size_t total = 0;
        for (const auto& s : d->strings) {
          if (!s) continue;
          Require(std::find(s->begin(), s->end(), 0) == s->end(), "a descriptor string with a zero byte");
          total += s->size();
        }
        Require(total <= 512 - 40, "descriptor strings beyond the answer");
      }
      break;
    case kNumber:
      Require(storage.ReadDeviceNumber(handle) == static_cast<std::uint32_t>(index), "a device number not the drive's");
      break;
    case kMessage:
      if (!storage.SystemMessage(code))
        Require(storage.LastError() == tolvex::ERROR_MR_MID_NOT_FOUND, "no text without the code that says so");
      break;
    case kCalls:
      break;
  }

  Require(storage.Close(handle), "closing a handle failed");
  Require(!storage.Close(handle) && storage.LastError() == tolvex::ERROR_INVALID_HANDLE, "a handle closed twice");
  Require(machine.fake.OpenDescriptors() == 0, "a device descriptor stayed open");
  return 0;
}
