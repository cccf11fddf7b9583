// The Linux backend's five control codes over records, buffer lengths and kernel answers from the
// input, on the fake machine of the backend's tests. The caller's buffers are heap blocks of
// exactly the lengths it names, so AddressSanitizer reports any byte read or written outside them;
// the fake kernel reads or writes every byte of each area the backend hands it, so an area that
// does not fit in the backend's own buffers shows the same way. What must hold besides: a request
// the allow list refuses fails with ERROR_INVALID_FUNCTION and no kernel call, SG_IO sees only
// reading commands, a malformed admitted record fails with ERROR_INVALID_PARAMETER before anything
// reaches the kernel, no answer claims more bytes than the output buffer holds, and every
// descriptor opened is closed.
#include <fcntl.h>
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
#include "backends/win32/records/records.h"

namespace {

using tolvex::fuzz::FuzzInput;
using tolvex::fuzz::Require;

// What the kernel answers to one request.
struct KernelAnswer {
  int result = 0;  // 0 or a negated errno
  std::uint8_t status = 0;
  std::uint16_t hostStatus = 0, driverStatus = 0;
  std::uint8_t senseWritten = 0;
  std::int32_t resid = 0;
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

// Lays out the disks of every family that takes requests differently: SCSI, SATA (SMART goes to
// the drive), NVMe (INQUIRY answered from the controller's strings) and virtio-blk (no SCSI
// commands).
struct Machine {
  tolvex::testing::FakeMachine fake;
  std::unique_ptr<tolvex::LinuxStorage> storage;
  int kernelRequests = 0;
  std::vector<KernelAnswer> answers;  // one per request, in order; the last one repeats
  std::size_t nextAnswer = 0;

  Machine() {
    tolvex::testing::AddScsi(fake, "sda");
    tolvex::testing::AddSata(fake, "sdb");
    tolvex::testing::AddNvme(fake, "nvme0n1");
    fake.AddDisk("vda", "pci0000:00/0000:00:08.0/virtio1");
    for (const char* name : {"sda", "sdb"})
      fake.DeviceAt(name).sgIo = [this](sg_io_hdr_t& io) { return SgIo(io); };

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
    auto* data = static_cast<std::uint8_t*>(io.dxferp);
    if (io.dxfer_len > 0 && io.dxfer_direction != SG_DXFER_NONE) {
      Require(data != nullptr, "SG_IO with a data length and no data area");
      if (io.dxfer_direction == SG_DXFER_TO_DEV) {
        volatile std::uint8_t sum = 0;
        for (unsigned i = 0; i < io.dxfer_len; ++i) sum = static_cast<std::uint8_t>(sum + data[i]);
      } else {
        for (unsigned i = 0; i < io.dxfer_len; ++i) data[i] = a.DataByte(i);
      }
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
};

Machine& TheMachine() {
  // One machine for many inputs (laying out sysfs costs far more than a request), made afresh now
  // and then so that the fake's call records do not grow without end.
  static std::unique_ptr<Machine> machine;
  static int uses = 0;
  if (!machine || ++uses % 20000 == 0) {
    machine.reset();
    machine = std::make_unique<Machine>();
  }
  return *machine;
}

constexpr std::uint32_t kCodes[] = {tolvex::IOCTL_SCSI_PASS_THROUGH, tolvex::SMART_RCV_DRIVE_DATA,
                                    tolvex::IOCTL_STORAGE_QUERY_PROPERTY,
                                    tolvex::IOCTL_DISK_GET_DRIVE_GEOMETRY,
                                    tolvex::IOCTL_STORAGE_GET_DEVICE_NUMBER};

// A pass-through record the backend must refuse: a head of the wrong size, no CDB or too long
// a one, an unknown direction, or a sense or data area that is not wholly inside its buffer after
// the head, or that overlaps the other one.
bool MalformedPassThrough(const std::uint8_t* in, std::uint32_t inLength, std::uint32_t outLength) {
  using Head = tolvex::SCSI_PASS_THROUGH32;
  if (inLength < sizeof(Head) || outLength < sizeof(Head)) return true;
  Head h{};
  std::memcpy(&h, in, sizeof h);
  if (h.Length != sizeof h || h.CdbLength == 0 || h.CdbLength > 16) return true;
  if (h.DataIn > tolvex::SCSI_IOCTL_DATA_UNSPECIFIED) return true;
  auto outside = [](std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset < sizeof(Head) || offset + length > limit;
  };
  const std::uint64_t so = h.SenseInfoOffset, sl = h.SenseInfoLength;
  const std::uint64_t dof = h.DataBufferOffset, dl = h.DataTransferLength;
  if (sl > 0 && outside(so, sl, outLength)) return true;
  if (dl == 0) return false;
  if (h.DataIn == tolvex::SCSI_IOCTL_DATA_UNSPECIFIED) return true;
  if (outside(dof, dl, h.DataIn == tolvex::SCSI_IOCTL_DATA_IN ? outLength : inLength)) return true;
  return sl > 0 && so < dof + dl && dof < so + sl;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Machine& machine = TheMachine();
  tolvex::LinuxStorage& storage = *machine.storage;

  // Drives 0-3 exist (nvme0n1, sda, sdb, vda in drive order); 4 does not.
  const int index = in.Byte() % 5;
  const std::uint8_t mode = in.Byte();
  const bool fullAccess = (mode & 1) == 0;
  const std::uint32_t access = fullAccess ? tolvex::GENERIC_READ | tolvex::GENERIC_WRITE : in.U32();
  const std::uint32_t code = (mode & 2) ? in.U32() : kCodes[((mode >> 2) & 7) % std::size(kCodes)];
  const bool oneBuffer = (mode & 0x20) != 0, noInput = (mode & 0x40) != 0, noOutput = (mode & 0x80) != 0;
  const std::uint32_t inLength = in.U16(), outLength = in.U16();

  // Exactly the named lengths (one block of the larger when input and output share it).
  const std::size_t inBlock = oneBuffer ? std::max(inLength, outLength) : inLength;
  std::unique_ptr<std::uint8_t[]> inBuffer(new std::uint8_t[inBlock]);
  std::unique_ptr<std::uint8_t[]> outBuffer(oneBuffer ? nullptr : new std::uint8_t[outLength]);
  const auto record = in.Bytes(inBlock);
  std::fill_n(inBuffer.get(), inBlock, std::uint8_t{0});
  std::copy(record.begin(), record.end(), inBuffer.get());
  if (outBuffer) std::fill_n(outBuffer.get(), outLength, std::uint8_t{0xEE});
  const void* inPointer = noInput ? nullptr : inBuffer.get();
  void* outPointer = noOutput ? nullptr : oneBuffer ? inBuffer.get() : outBuffer.get();

  machine.answers.clear();
  machine.nextAnswer = 0;
  for (int count = 1 + in.Byte() % 2; count > 0; --count) machine.answers.push_back(KernelAnswer::From(in));

  const std::string path = "\\\\.\\PHYSICALDRIVE" + std::to_string(index);
  const tolvex::DeviceHandle handle = storage.CreateFileA(path, access, 3, tolvex::OPEN_EXISTING, 0);
  if (handle == tolvex::kInvalidHandle) {
    Require(index == 4, "a drive of the machine did not open");
    return 0;
  }

  // Judged on the record as sent: with one buffer the answer overwrites it.
  const bool badPointers = (inPointer == nullptr && inLength > 0) || (outPointer == nullptr && outLength > 0);
  bool malformed = badPointers;
  if (!malformed && code == tolvex::IOCTL_SCSI_PASS_THROUGH)
    malformed = MalformedPassThrough(inBuffer.get(), inLength, outLength);
  if (!malformed && code == tolvex::SMART_RCV_DRIVE_DATA)
    malformed = inLength < offsetof(tolvex::SENDCMDINPARAMS, bBuffer);
  const bool admitted = !badPointers && tolvex::IsReadingRequest(code, inPointer, inLength);
  tolvex::SCSI_PASS_THROUGH32 asked{};
  std::memcpy(&asked, inBuffer.get(), std::min<std::size_t>(inBlock, sizeof asked));

  const int requestsBefore = machine.kernelRequests;
  std::uint32_t returned = 0xDEADBEEF;
  const bool ok = storage.DeviceIoControl(handle, code, inPointer, inLength, outPointer, outLength, &returned);
  const std::uint32_t error = storage.GetLastError();
  const bool reachedKernel = machine.kernelRequests != requestsBefore;

  Require(returned <= outLength, "BytesReturned beyond the output buffer");
  if (badPointers) {
    Require(!ok && error == tolvex::ERROR_INVALID_PARAMETER, "a length without a buffer was not refused");
    Require(!reachedKernel, "a length without a buffer reached the kernel");
  } else if (!admitted) {
    Require(!ok && error == tolvex::ERROR_INVALID_FUNCTION, "a refused request was not refused");
    Require(!reachedKernel, "a refused request reached the kernel");
  } else if (malformed && fullAccess) {
    // Which check comes first is the backend's choice when the handle also lacks the access.
    Require(!ok, "a malformed request succeeded");
    Require(error == tolvex::ERROR_INVALID_PARAMETER, "a malformed request failed with another code");
    Require(!reachedKernel, "a malformed request reached the kernel");
  }
  if (ok && code == tolvex::IOCTL_SCSI_PASS_THROUGH) {
    Require(returned >= sizeof(tolvex::SCSI_PASS_THROUGH32), "a pass-through answer without its head");
    tolvex::SCSI_PASS_THROUGH32 answered{};
    std::memcpy(&answered, outPointer, sizeof answered);
    Require(answered.DataTransferLength <= asked.DataTransferLength, "more data than was asked for");
    Require(answered.SenseInfoLength <= asked.SenseInfoLength, "more sense data than was asked for");
  }
  if (ok && code == tolvex::SMART_RCV_DRIVE_DATA)
    Require(returned == offsetof(tolvex::SENDCMDOUTPARAMS, bBuffer) + 512, "a SMART answer of another size");

  Require(storage.CloseHandle(handle), "closing a handle failed");
  Require(machine.fake.OpenDescriptors() == 0, "a device descriptor stayed open");
  return 0;
}
