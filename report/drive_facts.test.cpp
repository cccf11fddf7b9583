#include "report/drive_facts.h"

#include <gtest/gtest.h>

#include "testing/test_rig.h"

namespace tolvex {
namespace {

using identity::Source;

// Where the fact came from and what it is; none for a fact no layer reports.
template <typename T>
std::optional<identity::Sourced<T>> Best(const identity::Fact<T>& fact) {
  if (fact.Best() == nullptr) return std::nullopt;
  return *fact.Best();
}
template <typename T>
identity::Sourced<T> From(Source source, T value) {
  return {source, std::move(value)};
}

class Record : public ::testing::Test, protected TestRig {
 protected:
  Record() {
    storage.SetDrive(0, sim::SataDisk("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0", 0, sim::Geometry(130, 255, 63, 512)));
    storage.SetDrive(1, sim::UsbDrive(false, "Bridge", "Disk Box", "2.1", "USBFIX04", sim::Geometry(1024, 64, 32, 512)));
  }
  DriveReport Report(int index, bool identity) { return ReportDrive(platform, index, view, ReportOptions{identity}); }

  // The system's names of drives 0 to 2, counted as they are asked for.
  DriveSources Sources(int index, const DriveReport* report) {
    DriveSources sources;
    sources.index = index;
    sources.report = report;
    sources.kernelName = [this, index]() -> std::optional<std::string> {
      ++asked.kernelName;
      static const char* const kNames[] = {"sda", ""};
      if (index > 1) return std::nullopt;
      return kNames[index];
    };
    sources.byIdNames = [this]() -> std::optional<std::vector<std::string>> {
      ++asked.byId;
      return std::vector<std::string>{"ata-QEMU_SATA_Disk_Alpha_ALPHA0001"};
    };
    sources.trueSizeBytes = [this]() -> std::optional<std::uint64_t> {
      ++asked.trueSize;
      return 1073741824;
    };
    return sources;
  }
  struct {
    int kernelName = 0, byId = 0, trueSize = 0;
  } asked;
};

TEST_F(Record, AsksTheSystemOnlyForWhatItKeeps) {
  // A drive with a device node, listed, opened: every name and the system's size, which stands.
  const std::vector<ListedDrive> listed = GetPhysicalDrives(platform, view);
  ASSERT_EQ(listed.size(), 2u);
  const DriveReport sata = Report(0, true);
  DriveSources sources = Sources(0, &sata);
  sources.listed = &listed[0];
  const DriveFacts facts = CollectDriveFacts(sources, numbers);
  EXPECT_EQ(facts.path, u"\\\\.\\PHYSICALDRIVE0");
  EXPECT_EQ(facts.kernelName, "sda");
  EXPECT_EQ(facts.deviceNode, "/dev/sda");
  EXPECT_EQ(facts.byIdNames, std::vector<std::string>{"ata-QEMU_SATA_Disk_Alpha_ALPHA0001"});
  EXPECT_EQ(facts.listLine, listed[0].line);
  ASSERT_TRUE(facts.listSize);
  EXPECT_EQ(facts.listSize->bytes, 1069286400u);
  EXPECT_EQ(facts.geometryBytes, 1069286400u);
  EXPECT_EQ(facts.trueSizeBytes, 1073741824u);
  EXPECT_EQ(Best(facts.size), From<std::uint64_t>(Source::System, 1073741824));
  EXPECT_EQ((std::vector{asked.kernelName, asked.byId, asked.trueSize}), (std::vector{1, 1, 1}));

  // An empty kernel name is no device node, and a drive without one is asked no by-id names.
  const DriveReport usb = Report(1, true);
  const DriveFacts unnamed = CollectDriveFacts(Sources(1, &usb), numbers);
  EXPECT_EQ(unnamed.kernelName, "");
  EXPECT_EQ(unnamed.deviceNode, std::nullopt);
  EXPECT_EQ(unnamed.byIdNames, std::nullopt);
  EXPECT_EQ(asked.byId, 1);

  // A drive that did not open: neither its size nor a size of the list's kind; nothing it said.
  const DriveReport refused = Report(2, true);
  const DriveFacts closed = CollectDriveFacts(Sources(2, &refused), numbers);
  EXPECT_TRUE(closed.reported);
  EXPECT_FALSE(closed.opened);
  EXPECT_EQ(asked.trueSize, 2);
  EXPECT_EQ(closed.trueSizeBytes, std::nullopt);
  EXPECT_EQ(closed.listSize.has_value(), false);
  EXPECT_TRUE(closed.size.Layers().empty() && closed.model.Layers().empty() && !closed.bus && !closed.decoded);

  // The list alone: the names and the list's size, no report, no system size asked.
  const DriveFacts listOnly = CollectDriveFacts(
      [&] {
        DriveSources s = Sources(0, nullptr);
        s.listed = &listed[0];
        return s;
      }(),
      numbers);
  EXPECT_FALSE(listOnly.reported);
  EXPECT_EQ(asked.trueSize, 2);
  EXPECT_EQ(Best(listOnly.size), From<std::uint64_t>(Source::Geometry, 1069286400));
}

TEST_F(Record, TheReportsLayersMakeTheFacts) {
  // With the identity requests: the decoded identity, IDENTIFY's strings, INQUIRY's vendor where
  // the descriptor has none.
  const DriveReport sata = Report(0, true);
  const DriveFacts facts = CollectDriveFacts(DriveSources{0, nullptr, &sata, {}, {}, {}}, numbers);
  ASSERT_TRUE(facts.decoded && facts.decoded->ata);
  EXPECT_EQ(facts.bus, u"Sata");
  EXPECT_EQ(Best(facts.model), From<std::string>(Source::AtaIdentify, "QEMU SATA Disk Alpha"));
  EXPECT_EQ(Best(facts.vendor), From<std::string>(Source::Inquiry, "ATA"));
  // Reported without the list it is sized from its own geometry answer.
  ASSERT_TRUE(facts.listSize);
  EXPECT_EQ(facts.listSize->text, u"1.00GB");
  EXPECT_EQ(Best(facts.size), From<std::uint64_t>(Source::Geometry, 1069286400));

  // Without them only the system's layer is left: the descriptor names the drive.
  const DriveReport plain = Report(0, false);
  const DriveFacts undecoded = CollectDriveFacts(DriveSources{0, nullptr, &plain, {}, {}, {}}, numbers);
  EXPECT_FALSE(undecoded.decoded);
  EXPECT_EQ(Best(undecoded.model), From<std::string>(Source::Descriptor, "QEMU SATA Disk Alpha"));

  // A geometry request that failed sizes an unlisted drive at zero, as the list would; the report
  // has no geometry capacity.
  storage.DriveAt(1).geometry.reset();
  storage.DriveAt(1).unsupportedError = ERROR_NOT_READY;
  const DriveReport blind = Report(1, true);
  const DriveFacts zero = CollectDriveFacts(DriveSources{1, nullptr, &blind, {}, {}, {}}, numbers);
  ASSERT_TRUE(zero.listSize);
  EXPECT_EQ(zero.listSize->bytes, 0u);
  EXPECT_EQ(zero.geometryBytes, std::nullopt);
  // The bridge's serial from its descriptor; the LUN gave no unit serial of its own.
  EXPECT_EQ(Best(zero.serial), From<std::string>(Source::Descriptor, "USBFIX04"));
  EXPECT_EQ(zero.serial.Own(), nullptr);
}

// A USB bridge's LUN that answers its unit serial and, where given, a device identification page.
sim::Drive Lun(const std::string& unitSerial, const Bytes& identification = {}) {
  sim::Drive d = sim::UsbDrive(false, "Bridge", "Disk Box", "2.1", "USBFIX04", sim::Geometry(1024, 64, 32, 512));
  sim::VpdPage(d, 0x00, identification.empty() ? Bytes{0x00, 0x80} : Bytes{0x00, 0x80, 0x83});
  sim::VpdPage(d, 0x80, Bytes(unitSerial.begin(), unitSerial.end()));
  if (!identification.empty()) sim::VpdPage(d, 0x83, identification);
  return d;
}

// An NVMe drive whose namespace names itself by its EUI-64 and, where given, its NGUID.
sim::Drive Nvme(bool nguid) {
  sim::Drive d;
  d.geometry = sim::GeometryAnswer(sim::Geometry(1044, 255, 63, 512));
  d.descriptor = sim::Descriptor(BusTypeNvme, false, std::nullopt, "NVMe Eta Disk", "1.0", "NVME-ETA-05");
  d.deviceNumber = 3;
  Bytes controller(4096, ' '), ns(4096, 0);
  const std::string strings = "NVME-ETA-05         NVMe Eta Disk                           1.0     ";
  std::copy(strings.begin(), strings.end(), controller.begin() + 4);
  std::fill(controller.begin() + 72, controller.end(), std::uint8_t{0});
  ns[2] = ns[10] = 0x40;
  for (std::size_t i = 0; i < 8; ++i) ns[120 + i] = static_cast<std::uint8_t>(0xA0 + i);
  if (nguid)
    for (std::size_t i = 0; i < 16; ++i) ns[104 + i] = static_cast<std::uint8_t>(0x10 + i);
  sim::Answer(d, sim::NvmeIdentify(1), controller);
  sim::Answer(d, sim::NvmeIdentify(0), ns);
  return d;
}

// The key, in order: the drive's own world wide name, a by-id name of the system's, its own model
// and serial; the by-id names are asked only of a drive that names itself no other way.
TEST_F(Record, TheKeyIsTheDrivesOwnNameElseAByIdNameElseItsModelAndSerial) {
  using Names = std::optional<std::vector<std::string>>;
  const Bytes naa = {0x01, 0x03, 0x00, 0x08, 0x50, 0x01, 0x40, 0x50, 0x0A, 0x1F, 0xA0, 0x01};
  const Bytes eui = {0x01, 0x02, 0x00, 0x08, 0x00, 0x25, 0x38, 0x5B, 0x91, 0x23, 0x45, 0x67};
  const Bytes zeroNaa = {0x01, 0x03, 0x00, 0x08, 0x50, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::string> scsiNames = {"usb-Bridge_Disk_Box_USBFIX04-0:0", "scsi-SBridge_Disk_Box_USBFIX04",
                                              "ata-Disk_Box_USBFIX04-part2", "scsi-1Bridge_Disk_Box"};
  struct Case {
    const char* name;
    sim::Drive drive;
    Names byId;
    std::optional<std::string> key;
    int asked;  // how often the by-id names were asked for
  };
  const Case cases[] = {
      {"SCSI unit NAA", Lun("LUN-7", naa), scsiNames, "wwn-0x500140500a1fa001", 0},
      {"SCSI unit EUI-64", Lun("LUN-7", eui), scsiNames, "eui.0025385b91234567", 0},
      {"NVMe namespace EUI-64", Nvme(false), scsiNames, "eui.a0a1a2a3a4a5a6a7", 0},
      {"NVMe namespace NGUID before its EUI-64", Nvme(true), scsiNames, "eui.101112131415161718191a1b1c1d1e1f", 0},
      {"a name of zeros is none", Lun("LUN-7", zeroNaa), scsiNames, "by-id:scsi-1Bridge_Disk_Box", 1},
      {"by-id: the first ata-, scsi- or nvme- name, no partition's", Lun("LUN-7"), scsiNames,
       "by-id:scsi-1Bridge_Disk_Box", 1},
      {"by-id: a wwn- name before the others, as the drive's own would be",
       Lun("LUN-7"), std::vector<std::string>{"scsi-SBridge", "wwn-0x6001405abcdef012-part1", "wwn-0x6001405abcdef012"},
       "wwn-0x6001405abcdef012", 1},
      {"by-id: an nvme-eui. name as the namespace's own", Lun("LUN-7"),
       std::vector<std::string>{"nvme-Eta_Disk_NVME-ETA-05", "nvme-eui.00a0b0c0d0e0f014"}, "eui.00a0b0c0d0e0f014", 1},
      {"model and the LUN's own serial, not the bridge's", Lun("LUN-7"),
       std::vector<std::string>{"usb-Bridge_Disk_Box_USBFIX04-0:0", "scsi-1Bridge_Disk_Box-part1"},
       "model_serial:Disk Box LUN-7", 1},
      {"model and the descriptor's serial where the drive gives none", sim::UsbDrive(false, "Bridge", "Disk Box", "2.1",
       "USBFIX04", sim::Geometry(1024, 64, 32, 512)), std::vector<std::string>{}, "model_serial:Disk Box USBFIX04", 1},
      {"no serial: nothing identifies it", sim::UsbDrive(false, "Bridge", "Disk Box", "2.1", "",
       sim::Geometry(1024, 64, 32, 512)), std::vector<std::string>{"usb-Bridge_Disk_Box-0:0"}, std::nullopt, 1},
      {"refused and unnamed", sim::OpenFails(ERROR_ACCESS_DENIED), std::nullopt, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storage.SetDrive(3, c.drive);
    const DriveReport report = Report(3, true);
    int byIdAsked = 0;
    DriveSources sources;
    sources.index = 3;
    sources.report = &report;
    sources.kernelName = []() -> std::optional<std::string> { return "sdd"; };
    sources.byIdNames = [&] {
      ++byIdAsked;
      return c.byId;
    };
    sources.keepByIdNames = false;  // as the exposition asks, for the key alone
    const DriveFacts facts = CollectDriveFacts(sources, numbers);
    EXPECT_EQ(facts.key, c.key);
    EXPECT_EQ(byIdAsked, c.asked);
    EXPECT_EQ(facts.byIdNames, std::nullopt);  // not kept
  }
}

}  // namespace
}  // namespace tolvex
