// The system error codes the programs print and the backends state their failures in. They are
// Windows' codes on every system, since what the programs print is the Windows program's wording.
//
// A Windows translation unit includes this before <windows.h>, which defines the same names as
// macros.
#pragma once

#include <cstdint>

namespace tolvex {

constexpr std::uint32_t ERROR_SUCCESS = 0;
constexpr std::uint32_t ERROR_INVALID_FUNCTION = 1;
constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr std::uint32_t ERROR_NOT_READY = 21;
constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_SEM_TIMEOUT = 121;
constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr std::uint32_t ERROR_MR_MID_NOT_FOUND = 317;
constexpr std::uint32_t ERROR_IO_DEVICE = 1117;

// What a replayed call fails with when the capture holds no answer for it. Bit 29 marks a code as
// an application's own, so it never stands for anything a system or a drive said.
constexpr std::uint32_t kErrorNoRecordedAnswer = 0x20000001;

}  // namespace tolvex
