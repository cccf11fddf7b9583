// The capture file on disk. The program runs as root or administrator and a capture holds serial
// numbers, so a file is written where nobody else can have put anything first, made private, and
// only then moved over the name the user gave; and a file is read only when it is a regular file
// of a sane size, so that a FIFO, a device or an endless file costs nothing. A name a caller gives
// may lead to a device whose mere open does something (a watchdog arms, a tape rewinds, a serial
// port changes its lines), so the program finds out what a name leads to before it opens anything
// for reading.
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
// system's reason. On Windows a device's name (NamesWindowsDevice) is refused before the system
// is asked anything about it.
bool WritePrivateFile(const std::filesystem::path& file, std::string_view bytes, std::string& error);

// The whole of `file` into `text`, when it is a regular file of at most `maxBytes`: on Linux
// through OpenRegularFile; on Windows a device name is refused before any open (NamesWindowsDevice),
// the file opened for its attributes alone and asked what it is, and only a file on a disk (no
// folder, device or pipe) opened again for reading from that handle and checked to be the same
// file. False with the reason in `error`: the step and the system's own words, or "not a regular
// file (a folder)", "(a FIFO)", "(a device)".
bool ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& text, std::string& error);

// Whether Windows takes `path` for a device rather than a file, whatever is on the disk: a name in
// the device namespace (\\.\COM1, //./PhysicalDrive0, and \\?\ with anything but a drive, UNC or
// volume path after it), an object manager path (\??\), or a reserved device name as the last
// component (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, the superscript ports, CONIN$,
// CONOUT$) in any case, with an extension, trailing blanks or a colon ("nul.json", "Com1 :").
// Portable, so that every build tests the rule; only the Windows build acts on it.
bool NamesWindowsDevice(std::u16string_view path);

#if !defined(_WIN32)
// A descriptor open for reading (O_RDONLY, O_NOCTTY, O_NONBLOCK, O_CLOEXEC) on `file` when it is a
// regular file, without ever calling a device's or a FIFO's open: the name is first opened as a
// path alone (O_PATH, which follows links and reaches no driver), asked with fstat what it
// is, and only a regular file is opened for reading, through that descriptor (/proc/self/fd/N,
// never the name a second time), and checked to be the same regular file. Without /proc it
// refuses. -1 with the reason in `error`, as ReadRegularFile's. For any file a privileged
// program opens on its caller's say-so; the caller closes the descriptor.
int OpenRegularFile(const std::filesystem::path& file, std::string& error);
#endif

}  // namespace tolvex::capture
