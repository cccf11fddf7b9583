#include "backends/linux/nvme_identify.h"

#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "protocol/nvme_log.h"

namespace tolvex::nvme {

namespace {

void PutLittle(std::span<std::uint8_t, kIdentifySize> data, std::size_t offset, std::uint64_t value,
               std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A text field blank padded to its width, as the controller stores it.
void PutText(std::span<std::uint8_t, kIdentifySize> data, const StringField& field,
             const std::optional<std::string>& text) {
  if (!text) return;
  for (std::size_t i = 0; i < field.length; ++i)
    data[field.offset + i] = i < text->size() ? static_cast<std::uint8_t>((*text)[i]) : ' ';
}

std::optional<std::uint64_t> Number(const std::optional<std::string>& text, int base) {
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (base == 16 && digits.starts_with("0x")) digits.remove_prefix(2);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

// "e8238fa6bf530001001b448b45c3a1d4" or "00:11:22:33:44:55:66:77" as bytes in that order; none for
// any other shape or length.
std::optional<std::vector<std::uint8_t>> HexId(const std::optional<std::string>& text, std::size_t bytes) {
  if (!text) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char c : *text)
    if (c != ' ' && c != ':' && c != '-') digits.push_back(c);
  if (digits.size() != 2 * bytes) return std::nullopt;
  for (std::size_t i = 0; i < bytes; ++i) {
    std::uint8_t b = 0;
    const auto [end, error] = std::from_chars(digits.data() + 2 * i, digits.data() + 2 * i + 2, b, 16);
    if (error != std::errc() || end != digits.data() + 2 * i + 2) return std::nullopt;
    out.push_back(b);
  }
  return out;
}

}  // namespace

Outcome Identify(const SystemCalls& calls, int fd, std::uint32_t cns, std::uint32_t nsid,
                 std::span<std::uint8_t, kIdentifySize> data, std::uint32_t timeoutMs) {
  if (cns != kCnsNamespace) nsid = 0;
  if (cns == kCnsNamespace && nsid == 0) {
    const int id = calls.ioctl(fd, NVME_IOCTL_ID, nullptr);
    if (id < 0) return {FailureErrno(id), 0, 0};
    if (id == 0) return {EINVAL, 0, 0};
    nsid = static_cast<std::uint32_t>(id);
  }
  nvme_admin_cmd command{};
  command.opcode = kAdminIdentify;
  command.nsid = nsid;
  command.addr = reinterpret_cast<std::uintptr_t>(data.data());
  command.data_len = static_cast<std::uint32_t>(data.size());
  command.cdw10 = cns;
  command.timeout_ms = timeoutMs;
  const int r = calls.ioctl(fd, NVME_IOCTL_ADMIN_CMD, &command);
  if (r < 0) return {FailureErrno(r), 0, nsid};
  return {0, static_cast<std::uint16_t>(r), nsid};
}

Outcome GetLogPage(const SystemCalls& calls, int fd, std::uint32_t nsid, const std::array<std::uint32_t, 6>& cdw,
                   std::span<std::uint8_t> data, std::uint32_t timeoutMs) {
  nvme_admin_cmd command{};
  command.opcode = kAdminGetLogPage;
  command.nsid = nsid;
  command.addr = reinterpret_cast<std::uintptr_t>(data.data());
  command.data_len = static_cast<std::uint32_t>(data.size());
  command.cdw10 = cdw[0];
  command.cdw11 = cdw[1];
  command.cdw12 = cdw[2];
  command.cdw13 = cdw[3];
  command.cdw14 = cdw[4];
  command.cdw15 = cdw[5];
  command.timeout_ms = timeoutMs;
  const int r = calls.ioctl(fd, NVME_IOCTL_ADMIN_CMD, &command);
  if (r < 0) return {FailureErrno(r), 0, nsid, 0};
  return {0, static_cast<std::uint16_t>(r), nsid, command.result};
}

void ControllerFromSysfs(const sysfs::Tree& tree, const std::string& kernelName,
                         std::span<std::uint8_t, kIdentifySize> data) {
  std::fill(data.begin(), data.end(), 0);
  const auto controller = tree.Block(kernelName) / "device";
  const auto pci = controller / "device";
  namespace c = nvme::controller;
  if (auto vendor = Number(tree.ReadText(pci / "vendor"), 16)) PutLittle(data, c::kVendorId, *vendor, 2);
  if (auto vendor = Number(tree.ReadText(pci / "subsystem_vendor"), 16))
    PutLittle(data, c::kSubsystemVendorId, *vendor, 2);
  PutText(data, c::kSerial, tree.ReadText(controller / "serial"));
  PutText(data, c::kModel, tree.ReadText(controller / "model"));
  PutText(data, c::kFirmware, tree.ReadText(controller / "firmware_rev"));
  if (auto id = Number(tree.ReadText(controller / "cntlid"), 10)) PutLittle(data, c::kControllerId, *id, 2);
}

void NamespaceFromSysfs(const sysfs::Tree& tree, const std::string& kernelName,
                        std::span<std::uint8_t, kIdentifySize> data) {
  std::fill(data.begin(), data.end(), 0);
  const auto block = tree.Block(kernelName);
  const auto blockSize = Number(tree.ReadText(block / "queue" / "logical_block_size"), 10);
  const auto sectors = Number(tree.ReadText(block / "size"), 10);
  if (blockSize && *blockSize >= 512 && std::has_single_bit(*blockSize)) {
    // LBA format 0 in use, of 2^LBADS bytes.
    data[ns::kLbaFormats + ns::kLbaDataSizeByte] = static_cast<std::uint8_t>(std::countr_zero(*blockSize));
    if (sectors && *sectors <= UINT64_MAX / 512) {
      const std::uint64_t blocks = *sectors * 512 / *blockSize;
      PutLittle(data, ns::kSize, blocks, 8);
      PutLittle(data, ns::kCapacity, blocks, 8);  // sysfs tells no other
    }
  }
  if (auto nguid = HexId(tree.ReadText(block / "nguid"), ns::kNguidSize))
    std::copy(nguid->begin(), nguid->end(), data.begin() + ns::kNguid);
  if (auto eui = HexId(tree.ReadText(block / "eui"), ns::kEui64Size))
    std::copy(eui->begin(), eui->end(), data.begin() + ns::kEui64);
}

std::uint32_t NamespaceIdFromSysfs(const sysfs::Tree& tree, const std::string& kernelName) {
  const auto id = Number(tree.ReadText(tree.Block(kernelName) / "nsid"), 10);
  return id && *id <= UINT32_MAX ? static_cast<std::uint32_t>(*id) : 0;
}

}  // namespace tolvex::nvme
