// The capture file: a capture written as JSON and read back strictly. Reading refuses anything
// that is not a capture of a known version, with a message that names the problem.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "backends/capture/capture.h"
#include "text/hex.h"

namespace tolvex::capture {

// The largest file LoadCaptureFile reads; a capture of a few dozen drives takes well under a MiB.
inline constexpr std::size_t kMaxFileBytes = 64u << 20;

// The file's text, ending in a line break.
std::string WriteCapture(const Capture& capture);

// The capture, or the reason the text is no capture this program can replay.
struct LoadResult {
  std::optional<Capture> capture;
  std::string error;
};
LoadResult ParseCapture(std::string_view text);
LoadResult LoadCaptureFile(const std::filesystem::path& file);

// Writes the file; false with the reason in `error` when it cannot.
bool SaveCaptureFile(const Capture& capture, const std::filesystem::path& file, std::string& error);

// "0x" and eight upper-case hexadecimal digits, as the file and replay messages write codes and masks.
std::string HexCode(std::uint32_t value);

}  // namespace tolvex::capture
