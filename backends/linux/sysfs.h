// Reading sysfs: the files of one machine below a root directory (normally "/", a temporary
// folder in tests), through file operations that tests can stand in for and count.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::sysfs {

namespace fs = std::filesystem;

// The file operations sysfs is read with.
struct Files {
  // The whole content of a file as bytes; none when it cannot be read.
  std::function<std::optional<std::string>(const fs::path&)> read;
  // The path with every link resolved; none when it does not resolve.
  std::function<std::optional<fs::path>(const fs::path&)> resolve;
  std::function<bool(const fs::path&)> exists;
  // The names of a directory's entries; empty when it cannot be listed.
  std::function<std::vector<std::string>(const fs::path&)> list;

  // The real file system.
  static Files Real();
};

class Tree {
 public:
  explicit Tree(fs::path root, Files files = Files::Real())
      : root_(std::move(root)), files_(std::move(files)) {}

  // sys/block, where the kernel lists its block devices, and the entry of one of them.
  fs::path Blocks() const { return root_ / "sys" / "block"; }
  fs::path Block(const std::string& kernelName) const { return Blocks() / kernelName; }
  // dev/<name>, the device node.
  fs::path DeviceNode(const std::string& kernelName) const { return root_ / "dev" / kernelName; }
  // The sys folder with its links resolved, resolved once; device paths are read relative to it.
  const fs::path& Sys() const;

  std::optional<std::string> Read(const fs::path& path) const { return files_.read(path); }
  // A text attribute without the one line break sysfs ends it with.
  std::optional<std::string> ReadText(const fs::path& path) const;
  std::optional<fs::path> Resolve(const fs::path& path) const { return files_.resolve(path); }
  bool Exists(const fs::path& path) const { return files_.exists(path); }
  std::vector<std::string> List(const fs::path& directory) const { return files_.list(directory); }

 private:
  fs::path root_;
  Files files_;
  mutable std::optional<fs::path> sys_;
};

}  // namespace tolvex::sysfs
