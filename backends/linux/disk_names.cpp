#include "backends/linux/disk_names.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tolvex::sysfs {

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllLower(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// "nvme<controller>n<namespace>"; nvme0c0n1, a controller path of a multipath namespace, is not
// a disk of its own.
bool NvmeSuffix(std::string_view rest) {
  auto n = rest.find('n');
  return n != std::string_view::npos && AllDigits(rest.substr(0, n)) && AllDigits(rest.substr(n + 1));
}

struct FamilyPattern {
  Family family;
  std::string_view prefix;
  bool (*suffix)(std::string_view);
};

// Whole disks only: mmcblk0boot0 and mmcblk0rpmb (hardware partitions) and partitions do not
// match. Longer prefixes first, so that "xvd" is not taken for "vd".
constexpr FamilyPattern kPatterns[] = {
    {Family::Mmc, "mmcblk", AllDigits},     {Family::Nvme, "nvme", NvmeSuffix},
    {Family::Loop, "loop", AllDigits},      {Family::XenBlock, "xvd", AllLower},
    {Family::Scsi, "sd", AllLower},         {Family::VirtioBlock, "vd", AllLower},
};

const FamilyPattern* PatternOf(std::string_view name) {
  for (const auto& p : kPatterns)
    if (name.substr(0, p.prefix.size()) == p.prefix && p.suffix(name.substr(p.prefix.size()))) return &p;
  return nullptr;
}

std::string_view PrefixOf(const std::string& name) {
  const FamilyPattern* p = PatternOf(name);
  return p == nullptr ? std::string_view() : p->prefix;
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Splits the part after the family prefix into runs of digits and runs of letters.
std::vector<std::string> Runs(const std::string& text) {
  std::vector<std::string> runs;
  for (char c : text) {
    if (runs.empty() || IsDigit(runs.back()[0]) != IsDigit(c)) runs.emplace_back();
    runs.back() += c;
  }
  return runs;
}

// Digit runs by value, letter runs as the kernel counts disk letters (a..z, aa..zz, ...).
bool RunLess(const std::string& a, const std::string& b) {
  const bool aDigit = IsDigit(a[0]), bDigit = IsDigit(b[0]);
  if (aDigit != bDigit) return aDigit;
  if (aDigit) {
    auto strip = [](const std::string& s) {
      auto nz = s.find_first_not_of('0');
      return nz == std::string::npos ? std::string("0") : s.substr(nz);
    };
    std::string x = strip(a), y = strip(b);
    if (x.size() != y.size()) return x.size() < y.size();
    return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

std::optional<Family> FamilyOf(const std::string& kernelName) {
  const FamilyPattern* p = PatternOf(kernelName);
  if (p == nullptr) return std::nullopt;
  return p->family;
}

bool KernelNameLess(const std::string& a, const std::string& b) {
  std::string_view pa = PrefixOf(a), pb = PrefixOf(b);
  if (pa != pb) return pa < pb;
  auto ra = Runs(a.substr(pa.size())), rb = Runs(b.substr(pb.size()));
  for (std::size_t i = 0; i < ra.size() && i < rb.size(); ++i) {
    if (RunLess(ra[i], rb[i])) return true;
    if (RunLess(rb[i], ra[i])) return false;
  }
  if (ra.size() != rb.size()) return ra.size() < rb.size();
  return a < b;
}

std::vector<std::string> WholeDisks(const Tree& tree) {
  std::vector<std::string> disks;
  for (const std::string& name : tree.List(tree.Blocks())) {
    auto family = FamilyOf(name);
    if (!family) continue;
    if (*family == Family::Loop) {
      // Only a loop device with a file behind it that it may write is an attached virtual disk.
      if (!tree.Exists(tree.Block(name) / "loop" / "backing_file")) continue;
      if (tree.ReadText(tree.Block(name) / "ro").value_or("1") != "0") continue;
    }
    disks.push_back(name);
  }
  std::sort(disks.begin(), disks.end(), KernelNameLess);
  return disks;
}

}  // namespace tolvex::sysfs
