#include "backends/linux/errors.h"

#include <cerrno>
#include <cstring>

#include "platform/error_codes.h"

namespace tolvex::linux_errors {
namespace {

struct ErrnoEntry {
  int error;
  std::uint32_t code;
};

// The one table from errno to the Windows code. Each errno is mapped to the code Windows reports
// for the same situation on a physical drive.
constexpr ErrnoEntry kErrnoTable[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},      // no such device node
    {ENXIO, ERROR_FILE_NOT_FOUND},       // node without a device behind it
    {ENODEV, ERROR_FILE_NOT_FOUND},      // device gone
    {EACCES, ERROR_ACCESS_DENIED},       // node permissions
    {EPERM, ERROR_ACCESS_DENIED},        // raw commands without CAP_SYS_RAWIO
    {ENOMEDIUM, ERROR_NOT_READY},        // removable drive without a medium
    {EROFS, ERROR_WRITE_PROTECT},
    {EBUSY, ERROR_BUSY},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOTTY, ERROR_INVALID_FUNCTION},    // the driver has no such request
    {ENOSYS, ERROR_INVALID_FUNCTION},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EFAULT, ERROR_INVALID_PARAMETER},
    {EOVERFLOW, ERROR_INVALID_PARAMETER},
    {ETIMEDOUT, ERROR_SEM_TIMEOUT},
    {EIO, ERROR_IO_DEVICE},
    {EREMOTEIO, ERROR_IO_DEVICE},
};

struct MessageEntry {
  std::uint32_t code;
  std::string_view text;
};

// Every code the backend can set, in its own words.
constexpr MessageEntry kMessages[] = {
    {ERROR_SUCCESS, "The request completed.\r\n"},
    {ERROR_INVALID_FUNCTION, "The drive does not support this request.\r\n"},
    {ERROR_FILE_NOT_FOUND, "There is no such drive.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open to open the drive.\r\n"},
    {ERROR_ACCESS_DENIED, "Permission to use the drive was refused.\r\n"},
    {ERROR_INVALID_HANDLE, "The drive handle is not open.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory for the request.\r\n"},
    {ERROR_WRITE_PROTECT, "The medium is write protected.\r\n"},
    {ERROR_NOT_READY, "The drive has no medium or is not ready.\r\n"},
    {ERROR_GEN_FAILURE, "The drive failed the request.\r\n"},
    {ERROR_SHARING_VIOLATION, "Another program holds the drive.\r\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
    {ERROR_INVALID_PARAMETER, "The request is malformed.\r\n"},
    {ERROR_SEM_TIMEOUT, "The drive did not answer in time.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the answer.\r\n"},
    {ERROR_MR_MID_NOT_FOUND, "There is no text for this code.\r\n"},
    {ERROR_BUSY, "The drive is busy.\r\n"},
    {ERROR_IO_DEVICE, "The drive reported an input/output error.\r\n"},
};

}  // namespace

std::uint32_t FromErrno(int error) {
  for (const auto& entry : kErrnoTable)
    if (entry.error == error) return entry.code;
  return ERROR_GEN_FAILURE;
}

std::string ErrnoText(int error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  // The untranslated description: the same words in every locale, and safe in any thread.
  if (const char* text = ::strerrordesc_np(error)) return text;
  return "Unknown error " + std::to_string(error);
#else
  return std::strerror(error);
#endif
}

std::optional<std::string_view> MessageText(std::uint32_t code) {
  for (const auto& entry : kMessages)
    if (entry.code == code) return entry.text;
  return std::nullopt;
}

}  // namespace tolvex::linux_errors
