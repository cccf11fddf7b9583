#include "backends/linux/sysfs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/records.h"

namespace tolvex::sysfs {
namespace fs = std::filesystem;

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllLower(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// "nvme<controller>n<namespace>"; nvme0c0n1, a controller path of a multipath namespace, is not
// a disk of its own.
bool NvmeSuffix(std::string_view rest) {
  auto n = rest.find('n');
  return n != std::string_view::npos && AllDigits(rest.substr(0, n)) && AllDigits(rest.substr(n + 1));
}

struct FamilyPattern {
  Family family;
  std::string_view prefix;
  bool (*suffix)(std::string_view);
};

// Whole disks only: mmcblk0boot0 and mmcblk0rpmb (hardware partitions) and partitions do not
// match. Longer prefixes first, so that "xvd" is not taken for "vd".
constexpr FamilyPattern kPatterns[] = {
    {Family::Mmc, "mmcblk", AllDigits},     {Family::Nvme, "nvme", NvmeSuffix},
    {Family::Loop, "loop", AllDigits},      {Family::XenBlock, "xvd", AllLower},
    {Family::Scsi, "sd", AllLower},         {Family::VirtioBlock, "vd", AllLower},
};

const FamilyPattern* PatternOf(std::string_view name) {
  for (const auto& p : kPatterns)
    if (name.substr(0, p.prefix.size()) == p.prefix && p.suffix(name.substr(p.prefix.size()))) return &p;
  return nullptr;
}

std::string_view PrefixOf(const std::string& name) {
  const FamilyPattern* p = PatternOf(name);
  return p == nullptr ? std::string_view() : p->prefix;
}

// Splits the part after the family prefix into runs of digits and runs of letters.
std::vector<std::string> Runs(const std::string& text) {
  std::vector<std::string> runs;
  for (char c : text) {
    bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (runs.empty() || (std::isdigit(static_cast<unsigned char>(runs.back()[0])) != 0) != digit)
      runs.emplace_back();
    runs.back() += c;
  }
  return runs;
}

// Digit runs by value, letter runs as the kernel counts disk letters (a..z, aa..zz, ...).
bool RunLess(const std::string& a, const std::string& b) {
  bool aDigit = std::isdigit(static_cast<unsigned char>(a[0])) != 0;
  bool bDigit = std::isdigit(static_cast<unsigned char>(b[0])) != 0;
  if (aDigit != bDigit) return aDigit;
  if (aDigit) {
    auto strip = [](const std::string& s) {
      auto nz = s.find_first_not_of('0');
      return nz == std::string::npos ? std::string("0") : s.substr(nz);
    };
    std::string x = strip(a), y = strip(b);
    if (x.size() != y.size()) return x.size() < y.size();
    return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string TrimBlanks(std::string text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// An ATA string field: characters stored pairwise swapped in 16-bit words, blank padded.
std::string AtaString(const std::string& identify, std::size_t offset, std::size_t length) {
  std::string field = identify.substr(offset, length);
  for (std::size_t i = 0; i + 1 < field.size(); i += 2) std::swap(field[i], field[i + 1]);
  return TrimBlanks(field);
}

std::optional<std::string> NonEmpty(std::optional<std::string> text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<std::string> Trimmed(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  return NonEmpty(TrimBlanks(*text));
}

// The ata_device "id" attribute: 256 words in hexadecimal, the first character of each pair in
// the high byte; turned back into the little-endian bytes the drive sent.
std::optional<std::string> IdentifyFromHexWords(const std::string& text) {
  std::string bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
    if (end - i != 4) return std::nullopt;
    auto word = static_cast<unsigned>(std::stoul(text.substr(i, 4), nullptr, 16));
    bytes += static_cast<char>(word & 0xFF);
    bytes += static_cast<char>(word >> 8);
    i = end;
  }
  if (bytes.size() != 512) return std::nullopt;
  return bytes;
}

// The nearest ancestor directory (inclusive) that has the file `marker`.
std::optional<fs::path> AncestorWith(fs::path dir, const fs::path& stop, const char* marker) {
  while (!dir.empty() && dir != stop && dir != dir.parent_path()) {
    if (Exists(dir / marker)) return dir;
    dir = dir.parent_path();
  }
  return std::nullopt;
}

// A path component that is `prefix` followed by digits (digitsOnly) or by anything.
bool IsNumbered(const std::string& part, std::string_view prefix) {
  return part.size() > prefix.size() && part.compare(0, prefix.size(), prefix) == 0 &&
         AllDigits(std::string_view(part).substr(prefix.size()));
}

bool ComponentMatches(const fs::path& path, std::string_view prefix, bool digitsOnly) {
  for (const auto& part : path) {
    std::string text = part.string();
    if (digitsOnly ? IsNumbered(text, prefix)
                   : text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0)
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> ReadAttribute(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The stream's own reads turn a failed read (EISDIR, or an error a driver returns for the
  // attribute) into badbit; reading the buffer through iterators would let it raise instead.
  std::string data;
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
    data.append(chunk, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return data;
}

std::optional<std::string> ReadText(const fs::path& path) {
  auto data = ReadAttribute(path);
  if (data && !data->empty() && data->back() == '\n') data->pop_back();
  return data;
}

std::optional<Family> FamilyOf(const std::string& kernelName) {
  const FamilyPattern* p = PatternOf(kernelName);
  if (p == nullptr) return std::nullopt;
  return p->family;
}

bool KernelNameLess(const std::string& a, const std::string& b) {
  std::string_view pa = PrefixOf(a), pb = PrefixOf(b);
  if (pa != pb) return pa < pb;
  auto ra = Runs(a.substr(pa.size())), rb = Runs(b.substr(pb.size()));
  for (std::size_t i = 0; i < ra.size() && i < rb.size(); ++i) {
    if (RunLess(ra[i], rb[i])) return true;
    if (RunLess(rb[i], ra[i])) return false;
  }
  if (ra.size() != rb.size()) return ra.size() < rb.size();
  return a < b;
}

std::vector<std::string> Tree::WholeDisks() const {
  std::vector<std::string> disks;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root_ / "sys" / "block", ec)) {
    std::string name = entry.path().filename().string();
    auto family = FamilyOf(name);
    if (!family) continue;
    if (*family == Family::Loop) {
      // Only a loop device with a file behind it that it may write is an attached virtual disk.
      if (!Exists(Block(name) / "loop" / "backing_file")) continue;
      if (ReadText(Block(name) / "ro").value_or("1") != "0") continue;
    }
    disks.push_back(name);
  }
  std::sort(disks.begin(), disks.end(), KernelNameLess);
  return disks;
}

bool Tree::Removable(const std::string& kernelName) const {
  return ReadText(Block(kernelName) / "removable").value_or("0") == "1";
}

std::optional<std::uint64_t> Tree::SizeBytes(const std::string& kernelName) const {
  auto text = ReadText(Block(kernelName) / "size");
  if (!text || text->empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    unsigned long long sectors = std::stoull(*text, &used);
    if (used != text->size()) return std::nullopt;
    return static_cast<std::uint64_t>(sectors) * 512u;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::uint32_t Tree::ScsiBusType(const std::string& kernelName) const {
  std::error_code ec;
  fs::path device = fs::canonical(Block(kernelName) / "device", ec);
  if (ec) return BusTypeScsi;
  fs::path sysRoot = fs::canonical(root_ / "sys", ec);
  fs::path relative = device.lexically_relative(sysRoot);
  if (ComponentMatches(relative, "usb", true)) return BusTypeUsb;
  if (Exists(device / "ieee1394_id")) return BusType1394;
  if (ComponentMatches(relative, "end_device-", false)) return BusTypeSas;
  if (ComponentMatches(relative, "session", true)) return BusTypeiScsi;
  if (ComponentMatches(relative, "rport-", false)) return BusTypeFibre;
  // libata: a link that reports a SATA speed is serial ATA, any other is parallel ATA.
  for (fs::path dir = device; !dir.empty() && dir != sysRoot && dir != dir.parent_path();
       dir = dir.parent_path()) {
    if (!IsNumbered(dir.filename().string(), "ata")) continue;
    for (const auto& link : fs::directory_iterator(dir, ec)) {
      std::string linkName = link.path().filename().string();
      if (linkName.rfind("link", 0) != 0) continue;
      auto speed = ReadText(link.path() / "ata_link" / linkName / "sata_spd");
      if (speed && speed->find("Gbps") != std::string::npos) return BusTypeSata;
    }
    return BusTypeAta;
  }
  return BusTypeScsi;
}

std::optional<std::string> Tree::AtaIdentify(const std::string& kernelName) const {
  // The ATA Information VPD page that libata builds holds the IDENTIFY data from byte 60.
  if (auto page = ReadAttribute(Block(kernelName) / "device" / "vpd_pg89");
      page && page->size() >= 60 + 512)
    return page->substr(60, 512);
  // Older kernels: the ata_device of the port the disk hangs off.
  std::error_code ec;
  fs::path device = fs::canonical(Block(kernelName) / "device", ec);
  if (ec) return std::nullopt;
  for (fs::path dir = device; !dir.empty() && dir != dir.parent_path(); dir = dir.parent_path()) {
    if (!IsNumbered(dir.filename().string(), "ata")) continue;
    // libata gives each device of a port its own SCSI target (H:C:T:L).
    unsigned host = 0, channel = 0, target = 0, lun = 0;
    if (std::sscanf(device.filename().c_str(), "%u:%u:%u:%u", &host, &channel, &target, &lun) != 4)
      target = 0;
    std::vector<fs::path> ids;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
      if (entry.path().filename() == "id" &&
          entry.path().parent_path().parent_path().filename() == "ata_device")
        ids.push_back(entry.path());
    std::sort(ids.begin(), ids.end());
    if (target < ids.size())
      if (auto text = ReadText(ids[target])) return IdentifyFromHexWords(*text);
    return std::nullopt;
  }
  return std::nullopt;
}

DiskIdentity Tree::Identify(const std::string& kernelName) const {
  DiskIdentity id;
  auto family = FamilyOf(kernelName);
  fs::path block = Block(kernelName);
  id.removable = Removable(kernelName);
  if (!family) return id;
  switch (*family) {
    case Family::Loop:
      id.busType = BusTypeFileBackedVirtual;
      return id;
    case Family::Nvme: {
      // Windows' NVMe driver names every NVMe drive's vendor "NVMe" and gives the full model.
      id.busType = BusTypeNvme;
      id.commandQueueing = true;
      id.vendor = "NVMe";
      id.product = Trimmed(ReadText(block / "device" / "model"));
      id.revision = Trimmed(ReadText(block / "device" / "firmware_rev"));
      id.serial = Trimmed(ReadText(block / "device" / "serial"));
      return id;
    }
    case Family::VirtioBlock:
    case Family::XenBlock:
      // Paravirtual block disks have no SCSI or ATA identity; the host may give a serial.
      id.busType = BusTypeScsi;
      id.serial = Trimmed(ReadText(block / "serial"));
      return id;
    case Family::Mmc: {
      auto type = ReadText(block / "device" / "type").value_or("");
      id.busType = type == "MMC" ? BusTypeMmc : type == "SD" ? BusTypeSd : BusTypeUnknown;
      id.product = Trimmed(ReadText(block / "device" / "name"));
      id.serial = NonEmpty(ReadText(block / "device" / "serial"));
      return id;
    }
    case Family::Scsi:
      break;
  }

  id.busType = ScsiBusType(kernelName);
  fs::path device = block / "device";
  auto depth = ReadText(device / "queue_depth");
  id.commandQueueing = depth && depth->size() > 0 && *depth != "0" && *depth != "1";

  if (id.busType == BusTypeSata || id.busType == BusTypeAta) {
    // The full model, serial and firmware of the drive, not the SCSI translation's cut.
    if (auto identify = AtaIdentify(kernelName)) {
      id.product = NonEmpty(AtaString(*identify, 54, 40));
      id.revision = NonEmpty(AtaString(*identify, 46, 8));
      id.serial = NonEmpty(AtaString(*identify, 20, 20));
      return id;
    }
  }

  // The standard INQUIRY strings exactly as the device sent them, padding included.
  if (auto inquiry = ReadAttribute(device / "inquiry"); inquiry && inquiry->size() >= 36) {
    id.vendor = inquiry->substr(8, 8);
    id.product = inquiry->substr(16, 16);
    id.revision = inquiry->substr(32, 4);
  } else {
    id.vendor = ReadText(device / "vendor");
    id.product = ReadText(device / "model");
    id.revision = ReadText(device / "rev");
  }

  if (id.busType == BusTypeUsb) {
    // Windows' USB storage driver reports the USB device's serial number string.
    std::error_code ec;
    fs::path real = fs::canonical(device, ec);
    if (!ec)
      if (auto usbDevice = AncestorWith(real, fs::canonical(root_ / "sys", ec), "idVendor"))
        id.serial = NonEmpty(ReadText(*usbDevice / "serial"));
  } else if (auto page = ReadAttribute(device / "vpd_pg80"); page && page->size() >= 4) {
    std::size_t length = (static_cast<unsigned char>((*page)[2]) << 8) |
                         static_cast<unsigned char>((*page)[3]);
    id.serial = NonEmpty(page->substr(4, length));
  }
  return id;
}

}  // namespace tolvex::sysfs
