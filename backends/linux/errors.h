// How kernel failures become the Windows system error codes the core shows, and the texts the
// backend gives for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvex::linux_errors {

// Codes this layer produces beyond those platform/error_codes.h names.
constexpr std::uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr std::uint32_t ERROR_WRITE_PROTECT = 19;
constexpr std::uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr std::uint32_t ERROR_BUSY = 170;

// The Windows code for an errno value (positive). Errno values without an entry become
// ERROR_GEN_FAILURE (31).
std::uint32_t FromErrno(int error);

// The backend's own text for a code it can produce, with the line break a system text ends in;
// no text for any other code.
std::optional<std::string_view> MessageText(std::uint32_t code);

// The kernel's reason for an errno value (positive), as the C library describes it in English
// whatever the locale ("Operation not permitted"), without a line break.
std::string ErrnoText(int error);

}  // namespace tolvex::linux_errors
