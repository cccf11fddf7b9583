// Reading sysfs: the files of one machine below a root directory (normally "/", a temporary
// folder in tests), through file operations that tests can stand in for and count.
#pragma once

#include <compare>
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvex::sysfs {

// A path as its text, joined and taken apart the way std::filesystem::path does for the
// absolute and relative paths sysfs uses. Not std::filesystem::path: a run walks a dozen paths
// per drive, and each of that class's instructions executed is one more for an emulator to
// translate (docs/testing.md).
class Path {
 public:
  Path() = default;
  Path(std::string text) : text_(std::move(text)) {}
  Path(const char* text) : text_(text) {}
  // A std::filesystem::path (tests build their trees with one), without naming that class here.
  template <typename Other>
    requires requires(const Other& other) {
      { other.native() } -> std::convertible_to<const std::string&>;
    }
  Path(const Other& other) : text_(other.native()) {}

  const std::string& string() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }
  bool is_absolute() const { return !text_.empty() && text_.front() == '/'; }

  // `name` below this path; an absolute one instead of it.
  friend Path operator/(const Path& path, std::string_view name);
  // The last name; empty when the path ends with a separator.
  std::string filename() const;
  // The path without its last name, and without the separators before it; the root is its own.
  Path parent_path() const;
  // Without "." and "name/.." and repeated separators.
  Path lexically_normal() const;
  // Its names past those it shares with `base` from the start, as lexically_relative keeps them
  // after its ".." (none when one of the two is absolute and the other not).
  std::vector<std::string_view> NamesPast(const Path& base) const;
  // Its names in order; a separator at the end adds an empty one.
  std::vector<std::string_view> Names() const;

  // Name by name, as std::filesystem::path compares: "/a//b" and "/a/b" are equal, "a/b" comes
  // before "a.b" and "a-b".
  friend std::strong_ordering operator<=>(const Path& a, const Path& b);
  friend bool operator==(const Path& a, const Path& b) { return (a <=> b) == 0; }

 private:
  std::string text_;
};

// The file operations sysfs is read with.
struct Files {
  // The whole content of a file as bytes; none when it cannot be read.
  std::function<std::optional<std::string>(const Path&)> read;
  // The path with every link resolved; none when it does not resolve.
  std::function<std::optional<Path>(const Path&)> resolve;
  std::function<bool(const Path&)> exists;
  // The names of a directory's entries; empty when it cannot be listed.
  std::function<std::vector<std::string>(const Path&)> list;

  // The real file system.
  static Files Real();
};

class Tree {
 public:
  explicit Tree(Path root, Files files = Files::Real())
      : root_(std::move(root)), files_(std::move(files)) {}

  // sys/block, where the kernel lists its block devices, and the entry of one of them.
  Path Blocks() const { return root_ / "sys" / "block"; }
  Path Block(const std::string& kernelName) const { return Blocks() / kernelName; }
  // dev/<name>, the device node.
  Path DeviceNode(const std::string& kernelName) const { return root_ / "dev" / kernelName; }
  // The sys folder with its links resolved, resolved once; device paths are read relative to it.
  const Path& Sys() const;

  std::optional<std::string> Read(const Path& path) const { return files_.read(path); }
  // A text attribute without the one line break sysfs ends it with.
  std::optional<std::string> ReadText(const Path& path) const;
  std::optional<Path> Resolve(const Path& path) const { return files_.resolve(path); }
  bool Exists(const Path& path) const { return files_.exists(path); }
  std::vector<std::string> List(const Path& directory) const { return files_.list(directory); }

 private:
  Path root_;
  Files files_;
  mutable std::optional<Path> sys_;
};

}  // namespace tolvex::sysfs
