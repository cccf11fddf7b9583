// The capture file: a capture written as JSON and read back strictly. Reading refuses anything
// that is not a capture of a known version, with a message that names the problem.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "backends/capture/capture.h"
#include "backends/capture/typed_capture.h"
#include "text/hex.h"

namespace tolvex::capture {

// What a capture may hold at most: its size in bytes and its JSON elements (arrays, objects,
// members and array entries). A capture of sixteen drives takes 64 KiB and 3,700 elements; the
// limits keep the memory a hostile file can cost under 100 MB (docs/capture.md gives the figures).
inline constexpr std::size_t kMaxFileBytes = 16u << 20;
inline constexpr std::size_t kMaxElements = 400'000;
// The longest path an open may name, in UTF-16 units. The programs open only "\\.\PHYSICALDRIVE<n>"
// (at most 27 characters); this is the Windows path limit (MAX_PATH), which no drive path reaches.
inline constexpr std::size_t kMaxPathLength = 260;

// The refusal when memory runs out while a capture is read or its answers are laid out for a
// replay (a machine with little to spare, or a process limit): a bad capture like any other.
inline constexpr char kOutOfMemory[] = "not enough memory for this capture";

// The file's text, ending in a line break.
std::string WriteCapture(const Capture& capture);

// The capture, or the reason the text is no capture this program can replay: a capture of
// format version 1 in `capture`, one of version 3 (typed_capture.h) in `typed`.
struct LoadResult {
  std::optional<Capture> capture;
  std::string error;
  std::optional<typed::Capture> typed = std::nullopt;
};
LoadResult ParseCapture(std::string_view text);
LoadResult LoadCaptureFile(const std::filesystem::path& file);

// Writes the file; false with the reason in `error` when it cannot.
bool SaveCaptureFile(const Capture& capture, const std::filesystem::path& file, std::string& error);

// "0x" and eight upper-case hexadecimal digits, as the file and replay messages write codes and masks.
std::string FullHexCode(std::uint32_t value);

}  // namespace tolvex::capture
