#include "backends/linux/sysfs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tolvex::sysfs {

namespace {

// The smallest page a Linux system uses; sysfs hands out at least this much a read while more is left.
constexpr std::size_t kShortestPage = 4096;

}  // namespace

Path operator/(const Path& path, std::string_view name) {
  if (!name.empty() && name.front() == '/') return Path(std::string(name));
  std::string joined;
  joined.reserve(path.text_.size() + 1 + name.size());
  joined = path.text_;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return Path(std::move(joined));
}

std::string Path::filename() const {
  const std::size_t slash = text_.rfind('/');
  return slash == std::string::npos ? text_ : text_.substr(slash + 1);
}

Path Path::parent_path() const {
  const std::size_t slash = text_.rfind('/');
  if (slash == std::string::npos) return Path();
  const std::size_t first = text_.find_first_not_of('/');
  if (first == std::string::npos) return *this;  // the root alone
  std::size_t end = slash;
  while (end > 0 && text_[end - 1] == '/') --end;
  if (end == 0) return Path(text_.substr(0, 1));
  // "/a/b/" ends with an empty name after b: its parent is "/a/b".
  return Path(text_.substr(0, end));
}

std::vector<std::string_view> Path::Names() const {
  std::vector<std::string_view> names;
  const std::string_view text = text_;
  std::size_t at = text.find_first_not_of('/');
  while (at != std::string_view::npos && at < text.size()) {
    const std::size_t end = std::min(text.find('/', at), text.size());
    names.push_back(text.substr(at, end - at));
    at = text.find_first_not_of('/', end);
    if (at == std::string_view::npos && end < text.size()) names.push_back(text.substr(text.size()));
  }
  return names;
}

Path Path::lexically_normal() const {
  std::vector<std::string_view> kept;
  for (std::string_view name : Names()) {
    if (name == "." || name.empty()) continue;
    if (name == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
      continue;
    }
    if (name == ".." && is_absolute()) continue;  // nothing lies above the root
    kept.push_back(name);
  }
  std::string text = is_absolute() ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) text += '/';
    text += kept[i];
  }
  if (text.empty() && !text_.empty()) text = ".";
  else if (!kept.empty() && !text_.empty() && text_.back() == '/') text += '/';
  return Path(std::move(text));
}

std::vector<std::string_view> Path::NamesPast(const Path& base) const {
  if (is_absolute() != base.is_absolute()) return {};
  std::vector<std::string_view> names = Names();
  const std::vector<std::string_view> baseNames = base.Names();
  const auto past = std::mismatch(names.begin(), names.end(), baseNames.begin(), baseNames.end()).first;
  names.erase(names.begin(), past);
  return names;
}

std::strong_ordering operator<=>(const Path& a, const Path& b) {
  if (a.is_absolute() != b.is_absolute()) return a.is_absolute() ? std::strong_ordering::greater : std::strong_ordering::less;
  const std::vector<std::string_view> left = a.Names(), right = b.Names();
  return std::lexicographical_compare_three_way(left.begin(), left.end(), right.begin(), right.end());
}

Files Files::Real() {
  Files files;
  files.read = [](const Path& path) -> std::optional<std::string> {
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
  files.resolve = [](const Path& path) -> std::optional<Path> {
    // The kernel walks the path in one lookup and names where it ended; canonical() instead
    // reads each component as a link, a dozen failing calls for every sysfs device path.
    if (int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC); fd >= 0) {
      char target[PATH_MAX];
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      const ssize_t n = ::readlink(self.c_str(), target, sizeof target);
      ::close(fd);
      if (n > 0 && static_cast<std::size_t>(n) < sizeof target && target[0] == '/')
        return Path(std::string(target, static_cast<std::size_t>(n)));
    }
    // Without /proc, or for a path that does not open, the component-by-component way decides.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    Path result{std::string(resolved)};
    std::free(resolved);
    return result;
  };
  // stat and readdir as std::filesystem's exists and directory_iterator use them, without their
  // layers of path objects: a run executes each instruction of those once, and under an emulator
  // translates it first (docs/testing.md).
  files.exists = [](const Path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
  };
  files.list = [](const Path& directory) {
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

const Path& Tree::Sys() const {
  // A root that does not resolve still gives paths that nothing lies under.
  if (!sys_) sys_ = Resolve(root_ / "sys").value_or(root_ / "sys");
  return *sys_;
}

std::optional<std::string> Tree::ReadText(const Path& path) const {
  auto data = Read(path);
  if (data && !data->empty() && data->back() == '\n') data->pop_back();
  return data;
}

}  // namespace tolvex::sysfs
