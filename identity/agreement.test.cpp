/*
 * Checks CompareLayers with hand-made layers and with layers built from decoded identities. The
 * cases cover values that differ just in padding, cutting or rounding, values that truly differ,
 * and the exact limits of a rounded capacity. Expected rows are compared whole, so their order and
 * the layer each one is named against are tested too.
 */
#include "identity/agreement.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvex::identity {
namespace {

// Leaves stringsCut and capacityUnit at their defaults; a test sets them afterwards on the layers
// that cut or round.
LayerFacts Layer(std::string name, std::optional<std::string> model, std::optional<std::string> serial,
                 std::optional<std::string> firmware, std::optional<std::uint64_t> bytes = std::nullopt) {
  LayerFacts facts;
  facts.layer = std::move(name);
  facts.model = std::move(model);
  facts.serial = std::move(serial);
  facts.firmware = std::move(firmware);
  facts.capacityBytes = bytes;
  return facts;
}

TEST(CompareLayers, EqualValuesAndPaddingSayNothing) {
  LayerFacts inquiry = Layer("INQUIRY", "Samsung SSD 860 ", "  S3Z9NB0K123456A", "2B6Q");
  inquiry.stringsCut = true;
  LayerFacts geometry = Layer("geometry", std::nullopt, std::nullopt, std::nullopt, 500105249280);
  geometry.capacityUnit = 255 * 63 * 512;
  // The geometry is 2612736 bytes below IDENTIFY, less than its unit of 8225280. The explicit
  // length 9 keeps the zero byte in the descriptor's firmware. The last layer's empty serial and
  // blank firmware normalise to nothing and are skipped.
  const std::vector<LayerFacts> layers{
      geometry,
      Layer("descriptor", "Samsung  SSD 860 EVO 500GB", "S3Z9NB0K123456A ", std::string("RVT02B6Q\0", 9)),
      Layer("IDENTIFY through SMART", "Samsung SSD 860 EVO 500GB", "S3Z9NB0K123456A", "RVT02B6Q", 500107862016),
      inquiry,
      Layer("nothing", std::nullopt, std::string(), "   "),
  };
  EXPECT_EQ(CompareLayers(layers), std::vector<Disagreement>{});
}

TEST(CompareLayers, NamesEachLayerThatDiffers) {
  LayerFacts geometry = Layer("geometry", std::nullopt, std::nullopt, std::nullopt, 500105249280);
  geometry.capacityUnit = 255 * 63 * 512;
  LayerFacts inquiry = Layer("INQUIRY", "USB3.0 Bridge", std::nullopt, "0100");
  inquiry.stringsCut = true;
  const std::vector<LayerFacts> layers{
      geometry,
      // A USB bridge: its own serial in the descriptor.
      Layer("descriptor", "Samsung SSD 860 EVO 500GB", "0123456789AB", std::nullopt),
      // A host protected area: IDENTIFY counts more than the geometry holds.
      Layer("IDENTIFY through SAT", "Samsung SSD 860 EVO 500GB", "S3Z9NB0K123456A", "RVT02B6Q", 1000204886016),
      inquiry,
      Layer("READ CAPACITY", std::nullopt, std::nullopt, std::nullopt, 500107862016),
  };
  // Rows come fact by fact, not layer by layer. The descriptor has no firmware, so IDENTIFY is the
  // reference for that row. READ CAPACITY differs from IDENTIFY but lies within one unit of the
  // geometry, and agreeing with one earlier layer is enough.
  EXPECT_EQ(CompareLayers(layers),
            (std::vector<Disagreement>{
                {"serial number", "descriptor", "0123456789AB", "IDENTIFY through SAT", "S3Z9NB0K123456A"},
                {"model", "descriptor", "Samsung SSD 860 EVO 500GB", "INQUIRY", "USB3.0 Bridge"},
                {"firmware", "IDENTIFY through SAT", "RVT02B6Q", "INQUIRY", "0100"},
                {"capacity in bytes", "geometry", "500105249280", "IDENTIFY through SAT", "1000204886016"},
            }));
}

TEST(CompareLayers, TheGeometryRoundsDownOnly) {
  LayerFacts geometry = Layer("geometry", std::nullopt, std::nullopt, std::nullopt, 8225280);
  geometry.capacityUnit = 8225280;
  // The differences are 0 and 8225279, the two ends of the range that agrees.
  for (std::uint64_t exact : {8225280ull, 16450559ull}) {
    const std::vector<LayerFacts> layers{geometry, Layer("IDENTIFY", {}, {}, {}, exact)};
    EXPECT_TRUE(CompareLayers(layers).empty()) << exact;
  }
  // One byte below the rounded value, and exactly one full unit above it: both fall outside.
  for (std::uint64_t exact : {8225279ull, 16450560ull}) {
    const std::vector<LayerFacts> layers{geometry, Layer("IDENTIFY", {}, {}, {}, exact)};
    EXPECT_EQ(CompareLayers(layers).size(), 1u) << exact;
  }
}

TEST(CompareLayers, FromDecodedLayers) {
  AtaIdentity ata;
  ata.model = "QEMU HARDDISK";
  ata.serial = "QM00001";
  ata.sectors28 = 2097152;
  ScsiIdentity scsi;
  // The optional has to hold an object before its fields are assigned through the arrow.
  scsi.inquiry = ScsiInquiry{};
  scsi.inquiry->product = "QEMU HARDDISK";
  scsi.unitSerial = "QM00001";
  scsi.capacity = ScsiCapacity{};
  scsi.capacity->blocks = 2097152;
  scsi.capacity->logicalBlockSize = 512;
  NvmeController controller;
  controller.model = "QEMU NVMe Ctrl";
  NvmeNamespace ns;
  ns.size = 2097152;
  ns.formattedLbaSize = 512;
  const std::vector<LayerFacts> layers{AtaLayer("IDENTIFY", ata), ScsiLayer("INQUIRY", scsi, true),
                                       NvmeLayer("NVMe", controller, std::vector<NvmeNamespace>{ns})};
  // 2097152 blocks of 512 bytes. The ATA layer reaches the same number without a sector size,
  // since CapacityBytes then assumes 512.
  EXPECT_EQ(layers[1].capacityBytes, 1073741824u);
  EXPECT_EQ(layers[2].capacityBytes, 1073741824u);
  EXPECT_EQ(CompareLayers(layers),
            (std::vector<Disagreement>{{"model", "IDENTIFY", "QEMU HARDDISK", "NVMe", "QEMU NVMe Ctrl"}}));
}

}  // namespace
}  // namespace tolvex::identity
