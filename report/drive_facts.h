// One record of a drive's facts: its path and the system's names for it, its bus, the strings that
// name it, its world wide name, its sizes, the decoded identity and the layers that disagree. It
// is made once from what a run has of the drive (its list line, its report, the system's names),
// and every front end writes from it: the terminal block, the JSON document, the Prometheus
// exposition and the windows. Which layer stands for a fact several layers report is decided in
// identity::ChooseFacts; docs/identity.md has the whole record as a table. The record holds facts
// only: how each is shown is its writer's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "identity/facts.h"
#include "identity/model.h"
#include "inventory/inventory.h"
#include "report/report.h"

namespace tolvex {

// The device node of the drive the system names `kernelName`: "/dev/<name>"; none without a name
// or for an empty one.
std::optional<std::string> DeviceNodeOf(const std::optional<std::string>& kernelName);

// What a drive's record is made from: what the run has of it. The system's names are asked for
// only where the record keeps them, so that a run asks (and a capture notes) nothing more than it
// shows; a run that shows none of them gives none.
struct DriveSources {
  std::int32_t index = 0;
  const ListedDrive* listed = nullptr;  // its line in the drive list; none for a drive reported without it
  const DriveReport* report = nullptr;  // its report; none for the list alone
  std::function<std::optional<std::string>()> kernelName;
  // The /dev/disk/by-id names, asked of a drive with a device node: where `keepByIdNames`, always,
  // and the record keeps them; else only for the key of a drive that gives no name of its own.
  std::function<std::optional<std::vector<std::string>>()> byIdNames;
  std::function<std::optional<std::uint64_t>()> trueSizeBytes;  // asked of a drive that opened
  bool keepByIdNames = true;
};

// The vendor, model, serial, firmware, world wide name, capacity and size (LayeredFacts) are kept
// with every layer's value in the order of precedence: Best() is the fact, Own() the drive's own
// answer.
struct DriveFacts : identity::LayeredFacts {
  std::int32_t index = 0;
  Text path;  // \\.\PHYSICALDRIVE<index>

  // The system's names, as it gives them: "sda", "/dev/sda", the /dev/disk/by-id names.
  std::optional<std::string> kernelName;
  std::optional<std::string> deviceNode;
  std::optional<std::vector<std::string>> byIdNames;

  // The key that stays with the drive across boots and ports (identity::DriveKey): its world wide
  // name, else a by-id name, else its own model and serial; none when it says nothing that
  // identifies it. UTF-8 data, never the path.
  std::optional<std::string> key;

  // The drive list's line and size (none for a drive the list could not open). A drive reported
  // without the list that opened is sized as the list sizes a drive, from its report's own
  // geometry answer (zero when that failed).
  std::optional<Text> listLine;
  std::optional<DriveSize> listSize;

  bool reported = false;  // a report was tried (the list alone tries none)
  bool opened = false;
  std::optional<Text> bus;  // the descriptor's bus type name, when it was read
  // The report's geometry capacity (a complete answer's product), and the system's own size of a
  // drive that opened (Linux: the block device's).
  std::optional<std::uint64_t> geometryBytes;
  std::optional<std::uint64_t> trueSizeBytes;

  // The identity decoded from the drive's answers, with the layers that disagree; only where the
  // report read the identity requests' answers.
  std::optional<identity::DriveIdentity> decoded;
};

// The record of drive `sources.index`. `numbers` sizes a drive reported without the list.
DriveFacts CollectDriveFacts(const DriveSources& sources, const NumberFormat& numbers);

}  // namespace tolvex
