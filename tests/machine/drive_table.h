// The drive set's table of configured drives ($TOLVEX_EXPECTED in the guest) and what the program
// should show for each of them: listed or not, geometry and capacity, bus type, descriptor strings,
// and which of the three identity probes answers. Shared by the guest checks of the core and of the
// terminal program; it knows the emulated devices, not the program's code.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tolvex::machine {

// One row of the table; "-" fields are empty here.
struct ConfiguredDrive {
  std::string id, kname, transport, bus, vendor, model, revision, serial, unitSerial;
  std::uint64_t size = 0;
  std::uint32_t lbs = 512;
  bool removable = false, medium = true;
};

// The rows of a table file, or an empty list with `error` set.
inline std::vector<ConfiguredDrive> ReadDriveTable(const std::string& path, std::string* error = nullptr) {
  std::vector<ConfiguredDrive> rows;
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read the drive table " + path;
    return rows;
  }
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell == "-" ? "" : cell);
    if (f.size() != 13) {
      if (error) *error = path + ": a row without 13 columns: " + line;
      return {};
    }
    ConfiguredDrive d{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
    d.size = std::stoull(f[9]);
    d.lbs = static_cast<std::uint32_t>(std::stoul(f[10]));
    d.removable = f[11] == "1";
    d.medium = f[12] == "1";
    rows.push_back(d);
  }
  return rows;
}

inline std::vector<ConfiguredDrive> ReadDriveTableFromEnvironment(std::string* error = nullptr) {
  const char* path = std::getenv("TOLVEX_EXPECTED");
  if (path == nullptr) {
    if (error) *error = "TOLVEX_EXPECTED is not set: this check runs in the emulated machine";
    return {};
  }
  return ReadDriveTable(path, error);
}

// A name usable in a test name: letters, digits and '_'.
inline std::string TestName(const std::string& id) {
  std::string name = id;
  for (char& c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)))) c = '_';
  return name;
}

// How the program meets the drive, which decides its strings and probes.
enum class Kind { Ata, Nvme, Scsi, UsbRemovable, UsbFixed, VirtioBlk, Card, CdRom };

inline Kind KindOf(const ConfiguredDrive& d) {
  if (d.kname == "sr") return Kind::CdRom;
  if (d.kname == "nvme") return Kind::Nvme;
  if (d.kname == "vd") return Kind::VirtioBlk;
  if (d.kname == "mmcblk") return Kind::Card;
  if (d.transport == "ahci" || d.transport == "ata_piix") return Kind::Ata;
  if (d.transport == "usb-storage" || d.transport == "uas") return d.removable ? Kind::UsbRemovable : Kind::UsbFixed;
  return Kind::Scsi;
}

// Windows lists no CD-ROM among the physical drives.
inline bool Listed(const ConfiguredDrive& d) { return KindOf(d) != Kind::CdRom; }

// The STORAGE_BUS_TYPE names, by value, as the report prints them.
inline constexpr const char* kBusTypeNames[] = {"Unknown", "Scsi", "Atapi", "Ata", "1394", "Ssa", "Fibre",
                                                "Usb", "RAID", "iScsi", "Sas", "Sata", "Sd", "Mmc", "Virtual",
                                                "FileBackedVirtual", "Spaces", "Nvme"};

// -1 for a name not in the list.
inline int BusTypeNumber(const std::string& name) {
  for (int i = 0; i < static_cast<int>(std::size(kBusTypeNames)); ++i)
    if (name == kBusTypeNames[i]) return i;
  return -1;
}

inline std::string BusTypeNameOf(std::uint32_t value) {
  return value < std::size(kBusTypeNames) ? kBusTypeNames[value] : "#" + std::to_string(value);
}

// Where the Linux backend is known to answer otherwise than Windows. The check accepts either
// answer for these and says which one it saw; any other answer fails.
struct KnownDifference {
  const char* transport;
  const char* windowsBus;
  const char* linuxBus;
  const char* why;
};
inline constexpr KnownDifference kKnownBusDifferences[] = {
    {"megaraid_sas", "RAID", "Scsi",
     "Windows' MegaRAID driver reports RAID; the Linux backend sees a plain SCSI host (the driver "
     "name under /sys/class/scsi_host/hostN/proc_name would tell)"},
};

// The bus type the rest of a check should expect, given what the program answered: the table's,
// or the known Linux answer when that is what came. `note` tells which case it was.
inline std::string BusToExpect(const ConfiguredDrive& d, const std::string& answered, std::string* note) {
  for (const KnownDifference& k : kKnownBusDifferences) {
    if (d.transport != k.transport || d.bus != k.windowsBus) continue;
    if (answered == k.linuxBus) {
      if (note) *note = "known difference: " + d.id + " shows bus type " + k.linuxBus + " where Windows shows " +
                        k.windowsBus + ": " + k.why;
      return k.linuxBus;
    }
    if (note && answered == d.bus) *note = d.id + ": bus type " + d.bus + " as Windows; the known difference is gone";
  }
  return d.bus;
}

// DISK_GEOMETRY as Windows' disk class driver gives it: 255 x 63 cylinders of logical blocks,
// and for a disk under one such cylinder, one-sector cylinders up to the last sector number.
struct Geometry {
  std::int64_t cylinders;
  std::uint32_t mediaType, tracksPerCylinder, sectorsPerTrack, bytesPerSector;
  std::uint64_t Bytes() const {
    return static_cast<std::uint64_t>(cylinders) * tracksPerCylinder * sectorsPerTrack * bytesPerSector;
  }
};

inline std::optional<Geometry> ExpectedGeometry(const ConfiguredDrive& d) {
  if (!d.medium || d.size == 0) return std::nullopt;  // the request fails with 21
  const std::uint64_t sectors = d.size / d.lbs;
  const std::uint32_t media = d.removable ? 11 : 12;
  const std::uint64_t cylinders = sectors / (255 * 63);
  if (cylinders > 0) return Geometry{static_cast<std::int64_t>(cylinders), media, 255, 63, d.lbs};
  return Geometry{static_cast<std::int64_t>(sectors - 1), media, 1, 1, d.lbs};
}

// `value / divisor` with two decimals, rounded half up; "," groups thousands when `grouped`
// (en-US), none in the POSIX locale.
inline std::string TwoDecimals(std::uint64_t value, std::uint64_t divisor, bool grouped) {
  const std::uint64_t hundredths = (value * 100 + divisor / 2) / divisor;
  std::string whole = std::to_string(hundredths / 100);
  if (grouped)
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<std::size_t>(at), ",");
  char fraction[4];
  std::snprintf(fraction, sizeof fraction, "%02u", static_cast<unsigned>(hundredths % 100));
  return whole + "." + fraction;
}

// The capacity line's value: binary units, the first that fits.
inline std::string CapacityText(std::uint64_t bytes, bool grouped) {
  if (bytes < (1ull << 20)) return TwoDecimals(bytes, 1ull << 10, grouped) + " KB";
  if (bytes < (1ull << 30)) return TwoDecimals(bytes, 1ull << 20, grouped) + " MB";
  if (bytes < (1ull << 40)) return TwoDecimals(bytes, 1ull << 30, grouped) + " GB";
  return TwoDecimals(bytes, 1ull << 40, grouped) + " TB";
}

// The list's size: gigabytes of 2^30 bytes, 0 when the geometry request failed.
inline std::string ListSizeText(const ConfiguredDrive& d, bool grouped) {
  const auto g = ExpectedGeometry(d);
  return TwoDecimals(g ? g->Bytes() : 0, 1ull << 30, grouped) + "GB";
}

inline std::string ListLine(int index, const ConfiguredDrive& d, bool grouped) {
  return "\\\\.\\PHYSICALDRIVE" + std::to_string(index) + " : " + ListSizeText(d, grouped);
}

inline std::string Padded(std::string s, std::size_t width, char pad = ' ') {
  s = s.substr(0, width);
  s.resize(width, pad);
  return s;
}

inline std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The storage device descriptor's four strings; an empty optional where the offset is 0.
struct Strings {
  std::optional<std::string> vendor, product, revision, serial;
};

inline Strings ExpectedDescriptor(const ConfiguredDrive& d) {
  switch (KindOf(d)) {
    case Kind::Ata:  // from the IDENTIFY data, in full
      return {std::nullopt, d.model, d.revision, d.serial};
    case Kind::Nvme:
      return {"NVMe", d.model, d.revision, d.serial};
    case Kind::VirtioBlk:
      return {std::nullopt, std::nullopt, std::nullopt, d.serial};
    case Kind::Card:
      return {std::nullopt, d.model, std::nullopt, d.serial};
    default:  // the kernel's blank-padded copy of the INQUIRY fields; USB: the device's serial
      return {Padded(d.vendor, 8), Padded(d.model, 16), Padded(d.revision, 4), d.serial};
  }
}

struct ExpectedProbe {
  enum class Outcome { NotRun, Printed, Error, Failed };
  Outcome outcome = Outcome::NotRun;
  std::uint32_t errorCode = 0;
  std::array<std::string, 3> fields{};  // as the block prints them
};

struct ExpectedProbes {
  ExpectedProbe ata, enclosure, inquiry;
};

// The ATA strings as the IDENTIFY blocks print them, and libata's INQUIRY translation of them:
// vendor "ATA", the model's first 16 characters, and the firmware's last four characters unless
// they are blank (then its first four).
inline std::array<std::string, 3> AtaInquiry(const ConfiguredDrive& d) {
  const std::string firmware = Padded(d.revision, 8);
  std::string revision = firmware.substr(4, 4);
  if (revision == "    ") revision = firmware.substr(0, 4);
  return {"ATA     ", Padded(d.model, 16), revision};
}

// The probes the report runs on this drive and what each should show, as the Linux backend
// documents its answers: SMART only on an ATA bus (else it fails with 1, silently), no SCSI
// commands at all to virtio-blk or a card (1), NVMe takes only INQUIRY (the wrapped ATA command
// fails with 1). A SCSI disk takes the wrapped ATA command but sends no data, so that probe shows
// the code the SMART probe before it left (1). A fixed USB drive gets the wrapped ATA command
// alone; QEMU's bridges do not translate it, so it shows the code its successful open left: 0.
inline ExpectedProbes ExpectedProbesOf(const ConfiguredDrive& d) {
  using O = ExpectedProbe::Outcome;
  const ExpectedProbe identify{O::Printed, 0, {d.model, d.serial, d.revision}};
  const ExpectedProbe invalidFunction{O::Error, 1, {}};
  // QEMU's SCSI disks pad vendor and product with blanks and the revision with zero bytes.
  const ExpectedProbe inquiry{O::Printed, 0, {Padded(d.vendor, 8), Padded(d.model, 16), Padded(d.revision, 4, '\0')}};
  switch (KindOf(d)) {
    case Kind::Ata:
      return {identify, identify, {O::Printed, 0, AtaInquiry(d)}};
    case Kind::Nvme: {
      const std::string firmware = Trimmed(d.revision);
      const std::string last4 = firmware.size() > 4 ? firmware.substr(firmware.size() - 4) : firmware;
      return {{O::Failed}, invalidFunction, {O::Printed, 0, {"NVMe    ", Padded(d.model, 16), Padded(last4, 4)}}};
    }
    case Kind::Scsi:
      return {{O::Failed}, invalidFunction, inquiry};
    case Kind::UsbRemovable:
      return {{}, {}, inquiry};
    case Kind::UsbFixed:
      return {{}, {O::Error, 0, {}}, {}};
    case Kind::VirtioBlk:
    case Kind::Card:
      return {{O::Failed}, invalidFunction, invalidFunction};
    case Kind::CdRom:
      break;
  }
  return {};
}

inline std::string Hex(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", code);
  return text;
}

inline std::string Heading(const std::string& words) { return words + " " + std::string(46, '='); }

// The report's lines as the core writes them (zero characters kept), for a drive that answers
// with bus type `bus`.
inline std::vector<std::string> ExpectedReportLines(const ConfiguredDrive& d, const std::string& bus, bool grouped) {
  std::vector<std::string> lines;
  if (const auto g = ExpectedGeometry(d)) lines.push_back("Capacity : " + CapacityText(g->Bytes(), grouped));
  lines.push_back("Bus Type: " + bus);
  const Strings s = ExpectedDescriptor(d);
  if (s.vendor) lines.push_back("Vendor ID : " + *s.vendor);
  if (s.product) lines.push_back("Product ID : " + *s.product);
  if (s.revision) lines.push_back("Product Revision: " + *s.revision);
  if (s.serial) lines.push_back("Serial Number : " + *s.serial);
  using O = ExpectedProbe::Outcome;
  const ExpectedProbes p = ExpectedProbesOf(d);
  if (p.ata.outcome == O::Printed) {
    lines.push_back(Heading("ATA pass-through"));
    lines.push_back("Product ID :" + p.ata.fields[0]);
    lines.push_back("Serial Number :" + p.ata.fields[1]);
    lines.push_back("Product Rev:" + p.ata.fields[2]);
  }
  if (p.enclosure.outcome == O::Printed) {
    lines.push_back(Heading("SCSI pass-through (Enclosure)"));
    lines.push_back("Product ID : " + p.enclosure.fields[0]);
    lines.push_back("Serial Number : " + p.enclosure.fields[1]);
    lines.push_back("Product Rev : " + p.enclosure.fields[2]);
  } else if (p.enclosure.outcome == O::Error) {
    lines.push_back("DeviceIoControl Error(Pt): " + Hex(p.enclosure.errorCode));
  }
  if (p.inquiry.outcome == O::Printed) {
    lines.push_back(Heading("SCSI pass-through Inq"));
    lines.push_back("Vendor ID : " + p.inquiry.fields[0]);
    lines.push_back("Product ID : " + p.inquiry.fields[1]);
    lines.push_back("Product Rev: " + p.inquiry.fields[2]);
  } else if (p.inquiry.outcome == O::Error) {
    lines.push_back("DeviceIoControl Error(Inc): " + Hex(p.inquiry.errorCode));
  }
  return lines;
}

// Whether a drive the program shows is the one a row configured: the kernel name family, the
// size, the serial and the product (which the descriptor may cut to 16 characters) tell apart
// every pair of drives in the sets; kernel names alone do not (they change between boots).
inline bool SameDrive(const ConfiguredDrive& d, const std::string& kernelName, std::uint64_t trueSize,
                      const std::string& serial, const std::string& product) {
  if (kernelName.size() <= d.kname.size() || kernelName.rfind(d.kname, 0) != 0 ||
      !std::isalnum(static_cast<unsigned char>(kernelName[d.kname.size()])))
    return false;
  if (trueSize != d.size || Trimmed(serial) != d.serial) return false;
  const std::string p = Trimmed(product);
  return p == d.model || (!p.empty() && d.model.rfind(p, 0) == 0);
}

inline void PrintTo(const ConfiguredDrive& d, std::ostream* out) { *out << d.id; }

}  // namespace tolvex::machine
