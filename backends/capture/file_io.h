// The capture file on disk. The program runs as root or administrator and a capture holds serial
// numbers, so a file is written where nobody else can have put anything first, made private, and
// only then moved over the name the user gave; and a file is read only when it is a regular file
// of a sane size, so that a FIFO, a device or an endless file costs nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvex::capture {

// Writes `bytes` into a new file of its own in the folder of `file` (created exclusively, never
// through a symbolic link, readable by its owner only), flushes it to the disk and renames it to
// `file`, which it replaces when there is one. A symbolic link at `file` is replaced, never
// followed; anything there other than a regular file or a link is left alone and refused. On any
// failure the new file is removed, `file` is as it was, and `error` gives the step and the
// system's reason.
bool WritePrivateFile(const std::filesystem::path& file, std::string_view bytes, std::string& error);

// The whole of `file` into `text`, when it is a regular file (asked of the open file itself, which
// is opened without waiting, so that a FIFO or a device is refused rather than waited on) of at
// most `maxBytes`. False with the reason in `error`: the step and the system's own words.
bool ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text, std::string& error);

}  // namespace tolvex::capture
