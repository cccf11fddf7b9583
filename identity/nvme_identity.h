// NVMe Identify data decoded: the controller (CNS 1) and a namespace (CNS 0).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "identity/model.h"

namespace tolvex::identity {

// None for data too short to hold the controller's identity strings; each later field needs the
// bytes that hold it.
std::optional<NvmeController> DecodeNvmeController(std::span<const std::uint8_t> data);
// The namespace `id`'s data; none for an inactive namespace (no size) or a short answer.
std::optional<NvmeNamespace> DecodeNvmeNamespace(std::span<const std::uint8_t> data, std::uint32_t id);

// "1.4" or "1.3.1" for the version field.
std::string NvmeVersionText(std::uint32_t version);

}  // namespace tolvex::identity
