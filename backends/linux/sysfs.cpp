#include "backends/linux/sysfs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace tolvex::sysfs {

namespace {

// The smallest page a Linux system uses; sysfs hands out at least this much a read while more is left.
constexpr std::size_t kShortestPage = 4096;

}  // namespace

Files Files::Real() {
  Files files;
  files.read = [](const fs::path& path) -> std::optional<std::string> {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string data;
    char chunk[16384];
    bool failed = false;
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      // A failed read (EISDIR, or an error a driver returns for the attribute) reads nothing.
      if (n < 0) failed = true;
      if (n <= 0) break;
      data.append(chunk, static_cast<std::size_t>(n));
      // An attribute comes whole in one read, a binary one a page at a time: a read short of
      // both the page and the buffer was the last, and the read that would say so is saved.
      if (static_cast<std::size_t>(n) < kShortestPage) break;
    }
    ::close(fd);
    if (failed) return std::nullopt;
    return data;
  };
  files.resolve = [](const fs::path& path) -> std::optional<fs::path> {
    // The kernel walks the path in one lookup and names where it ended; canonical() instead
    // reads each component as a link, a dozen failing calls for every sysfs device path.
    if (int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC); fd >= 0) {
      char target[PATH_MAX];
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      const ssize_t n = ::readlink(self.c_str(), target, sizeof target);
      ::close(fd);
      if (n > 0 && static_cast<std::size_t>(n) < sizeof target && target[0] == '/')
        return fs::path(std::string(target, static_cast<std::size_t>(n)));
    }
    // Without /proc, or for a path that does not open, the component-by-component way decides.
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return resolved;
  };
  // stat and readdir as std::filesystem's exists and directory_iterator use them, without their
  // layers of path objects: a run executes each instruction of those once, and under an emulator
  // translates it first (docs/testing.md).
  files.exists = [](const fs::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
  };
  files.list = [](const fs::path& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
  };
  return files;
}

const fs::path& Tree::Sys() const {
  // A root that does not resolve still gives paths that nothing lies under.
  if (!sys_) sys_ = Resolve(root_ / "sys").value_or(root_ / "sys");
  return *sys_;
}

std::optional<std::string> Tree::ReadText(const fs::path& path) const {
  auto data = Read(path);
  if (data && !data->empty() && data->back() == '\n') data->pop_back();
  return data;
}

}  // namespace tolvex::sysfs
