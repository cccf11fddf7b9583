#include "backends/capture/typed_capture.h"

#include <algorithm>
#include <limits>
#include <set>

#include "backends/capture/capture_json.h"
#include "backends/capture/file_io.h"
#include "backends/capture/typed_capture_json.h"
#include "text/hex.h"
#include "text/utf8.h"

namespace tolvex::capture::typed {

namespace {

using json = nlohmann::ordered_json;

// --- the names the file gives to the interface's values ---------------------------------------------

using reading::At;
using reading::Named;

constexpr Named<OpenPurpose> kPurposes[] = {{OpenPurpose::List, "list"}, {OpenPurpose::Report, "report"}};
constexpr Named<CommandCategory> kCategories[] = {
    {CommandCategory::Good, "good"},
    {CommandCategory::Status, "status"},
    {CommandCategory::Sense, "sense"},
    {CommandCategory::TransportError, "transportError"},
    {CommandCategory::SystemError, "systemError"},
};
constexpr Named<AtaProtocol> kProtocols[] = {{AtaProtocol::NonData, "nonData"}, {AtaProtocol::PioDataIn, "pioDataIn"}};

template <typename Value, std::size_t N>
const char* NameOf(const Named<Value> (&names)[N], Value value) {
  for (const auto& n : names)
    if (n.value == value) return n.name;
  return "";  // no value of the enumeration is without a name
}

constexpr const char* kStringNames[4] = {"vendor", "product", "revision", "serial"};

// --- writing -------------------------------------------------------------------------------------

json Hex(const Bytes& bytes) { return HexBytes(bytes); }
json HexOrNull(const std::optional<Bytes>& bytes) { return bytes ? Hex(*bytes) : json(nullptr); }

// A command's data up to its last byte that is not zero: the file leaves out the zeros after it.
json DataHex(const Bytes& data) {
  const auto end = std::find_if(data.rbegin(), data.rend(), [](std::uint8_t b) { return b != 0; }).base();
  return HexBytes(std::span<const std::uint8_t>(data.data(), static_cast<std::size_t>(end - data.begin())));
}

// Narrow text one character per byte, so that any code page's bytes survive.
json Narrow(const std::string& bytes) { return ToUtf8(NarrowToText(bytes)); }

template <typename T>
json OrNull(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

json RegistersJson(const AtaRegisters& r) {
  return {{"features", r.features}, {"count", r.count},   {"lbaLow", r.lbaLow},  {"lbaMid", r.lbaMid},
          {"lbaHigh", r.lbaHigh},   {"device", r.device}, {"command", r.command}};
}

json RegistersOrNull(const std::optional<AtaRegisters>& r) { return r ? RegistersJson(*r) : json(nullptr); }

struct CallWriter {
  json operator()(const OpenCall& c) const {
    json call = {{"call", "open"},
                 {"drive", c.drive},
                 {"purpose", NameOf(kPurposes, c.purpose)},
                 {"handle", OrNull(c.handle)},
                 {"lastError", c.lastError}};
    if (c.reason) call["reason"] = Narrow(*c.reason);
    return call;
  }
  json operator()(const CloseCall& c) const {
    return {{"call", "close"}, {"handle", c.handle}, {"ok", c.ok}, {"lastError", c.lastError}};
  }
  json operator()(const GeometryCall& c) const {
    json answer = nullptr;
    if (c.answer) {
      const Geometry& g = c.answer->geometry;
      answer = {{"cylinders", g.cylinders},
                {"mediaType", g.mediaType},
                {"tracksPerCylinder", g.tracksPerCylinder},
                {"sectorsPerTrack", g.sectorsPerTrack},
                {"bytesPerSector", g.bytesPerSector},
                {"complete", c.answer->complete}};
    }
    return {{"call", "geometry"}, {"handle", c.handle}, {"answer", std::move(answer)}, {"lastError", c.lastError}};
  }
  json operator()(const DescriptorCall& c) const {
    json answer = nullptr;
    if (c.answer) {
      answer = {{"busType", c.answer->busType}, {"removable", c.answer->removable}};
      for (std::size_t i = 0; i < 4; ++i) answer[kStringNames[i]] = HexOrNull(c.answer->strings[i]);
    }
    return {{"call", "descriptor"}, {"handle", c.handle}, {"answer", std::move(answer)}, {"lastError", c.lastError}};
  }
  json operator()(const DeviceNumberCall& c) const {
    return {{"call", "deviceNumber"}, {"handle", c.handle}, {"answer", OrNull(c.answer)}, {"lastError", c.lastError}};
  }
  json operator()(const ScsiCall& c) const {
    const ScsiResult& r = c.result;
    return {{"call", "scsi"},
            {"handle", c.handle},
            {"command", {{"cdb", Hex(c.command.cdb)}, {"dataInLength", c.command.dataInLength}}},
            {"result",
             {{"category", NameOf(kCategories, r.category)},
              {"systemError", r.systemError},
              {"status", r.status},
              {"sense", Hex(r.sense)},
              {"data", DataHex(r.data)},
              {"transferred", r.transferred}}}};
  }
  json operator()(const AtaCall& c) const {
    const AtaCommand& a = c.command;
    return {{"call", "ata"},
            {"handle", c.handle},
            {"command",
             {{"registers", RegistersJson(a.registers)},
              {"previous", RegistersOrNull(a.previous)},
              {"protocol", NameOf(kProtocols, a.protocol)},
              {"dataBlocks", a.dataBlocks},
              {"driveNumber", a.driveNumber}}},
            {"result",
             {{"category", NameOf(kCategories, c.result.category)},
              {"systemError", c.result.systemError},
              {"registersOut", RegistersOrNull(c.result.registersOut)},
              {"data", DataHex(c.result.data)}}}};
  }
  json operator()(const NvmeCall& c) const {
    const NvmeAdminCommand& n = c.command;
    json command = {{"opcode", n.opcode}, {"namespaceId", n.namespaceId}};
    for (std::size_t i = 0; i < n.cdw.size(); ++i) command["cdw" + std::to_string(10 + i)] = n.cdw[i];
    command["dataLength"] = n.dataLength;
    const NvmeResult& r = c.result;
    return {{"call", "nvmeAdmin"},
            {"handle", c.handle},
            {"command", std::move(command)},
            {"result",
             {{"category", NameOf(kCategories, r.category)},
              {"systemError", r.systemError},
              {"completion", r.completion},
              {"status", r.status},
              {"data", r.data.empty() ? json(nullptr) : DataHex(r.data)},
              {"namespaceId", OrNull(r.namespaceId)}}}};
  }
  json operator()(const NamesCall& c) const {
    json byId = json::array();
    for (const std::string& name : c.names.byId) byId.push_back(Narrow(name));
    return {{"call", "names"},
            {"drive", c.drive},
            {"kernelName", c.names.kernelName ? Narrow(*c.names.kernelName) : json(nullptr)},
            {"byId", std::move(byId)},
            {"trueSizeBytes", OrNull(c.names.trueSizeBytes)}};
  }
  json operator()(const MessageCall& c) const {
    return {{"call", "systemMessage"},
            {"code", c.code},
            {"text", c.text ? Narrow(*c.text) : json(nullptr)},
            {"lastError", c.lastError}};
  }
};

// --- reading -------------------------------------------------------------------------------------

AtaRegisters ReadRegisters(const At& at) {
  if (!at.value().is_object()) at.Refuse("expected an object");
  return {at.Member("features").Byte(), at.Member("count").Byte(),  at.Member("lbaLow").Byte(),
          at.Member("lbaMid").Byte(),   at.Member("lbaHigh").Byte(), at.Member("device").Byte(),
          at.Member("command").Byte()};
}

// The calls in order, each on a handle an earlier open returned and no close has ended since.
class CallReader {
 public:
  Call Read(const At& at) {
    const std::string& kind = at.Member("call").String();
    if (kind == "open") return Open(at);
    if (kind == "names") {
      NamesCall c;
      c.drive = at.Member("drive").Drive();
      c.names.kernelName = at.Member("kernelName").OrNone([](const At& a) { return a.NarrowString(); });
      const At byId = at.Member("byId");
      if (!byId.value().is_array()) byId.Refuse("expected an array");
      for (std::size_t i = 0; i < byId.value().size(); ++i)
        c.names.byId.push_back(At(byId.value()[i], byId.where() + "[" + std::to_string(i) + "]").NarrowString());
      c.names.trueSizeBytes = at.Member("trueSizeBytes").OrNone([](const At& a) {
        return a.Unsigned(std::numeric_limits<std::uint64_t>::max(), "an unsigned 64-bit number");
      });
      return c;
    }
    if (kind == "systemMessage") {
      return MessageCall{at.Member("code").U32(),
                         at.Member("text").OrNone([](const At& a) { return a.NarrowString(); }),
                         at.Member("lastError").U32()};
    }
    const Handle handle = OpenHandle(at.Member("handle"));
    if (kind == "close") {
      open_.erase(handle);
      return CloseCall{handle, at.Member("ok").Bool(), at.Member("lastError").U32()};
    }
    if (kind == "geometry") return Geometry(at, handle);
    if (kind == "descriptor") return Descriptor(at, handle);
    if (kind == "deviceNumber")
      return DeviceNumberCall{handle, at.Member("answer").OrNone([](const At& a) { return a.U32(); }),
                              at.Member("lastError").U32()};
    if (kind == "scsi") return Scsi(at, handle);
    if (kind == "ata") return Ata(at, handle);
    if (kind == "nvmeAdmin") return Nvme(at, handle);
    at.Member("call").Refuse("unknown call \"" + reading::Excerpt(kind) + "\"");
  }

 private:
  Call Open(const At& at) {
    OpenCall c;
    c.drive = at.Member("drive").Drive();
    c.purpose = at.Member("purpose").OneOf(kPurposes, "purpose");
    c.handle = at.Member("handle").OrNone([](const At& a) { return a.HandleValue(); });
    c.lastError = at.Member("lastError").U32();
    if (const auto reason = at.MemberIfThere("reason"))
      c.reason = reason->OrNone([](const At& a) { return a.NarrowString(); });
    if (c.handle) open_.insert(*c.handle);
    return c;
  }

  // A call names an open by its handle; one no open returned (or a close ended) belongs to none.
  Handle OpenHandle(const At& at) const {
    const Handle handle = at.HandleValue();
    if (!open_.contains(handle)) at.Refuse(std::to_string(handle) + " is no handle an open before it returned");
    return handle;
  }

  static Call Geometry(const At& at, Handle handle) {
    GeometryCall c{handle, std::nullopt, at.Member("lastError").U32()};
    c.answer = at.Member("answer").OrNone([](const At& a) {
      GeometryAnswer g;
      g.geometry.cylinders = a.Member("cylinders").Signed(INT64_MIN, INT64_MAX, "a signed 64-bit number");
      g.geometry.mediaType = a.Member("mediaType").U32();
      g.geometry.tracksPerCylinder = a.Member("tracksPerCylinder").I32();
      g.geometry.sectorsPerTrack = a.Member("sectorsPerTrack").I32();
      g.geometry.bytesPerSector = a.Member("bytesPerSector").I32();
      g.complete = a.Member("complete").Bool();
      return g;
    });
    return c;
  }

  static Call Descriptor(const At& at, Handle handle) {
    DescriptorCall c{handle, std::nullopt, at.Member("lastError").U32()};
    c.answer = at.Member("answer").OrNone([](const At& a) {
      tolvex::Descriptor d;
      d.busType = a.Member("busType").U32();
      d.removable = a.Member("removable").Bool();
      for (std::size_t i = 0; i < 4; ++i)
        d.strings[i] = a.Member(kStringNames[i]).OrNone([](const At& s) { return s.HexBytes(); });
      return d;
    });
    return c;
  }

  static Call Scsi(const At& at, Handle handle) {
    ScsiCall c;
    c.handle = handle;
    const At command = at.Object("command"), result = at.Object("result");
    c.command.cdb = command.Member("cdb").HexBytes(16);
    if (c.command.cdb.empty()) command.Member("cdb").Refuse("a CDB of no bytes");
    c.command.dataInLength = command.Member("dataInLength").Length(kMaxDataLength);
    ScsiResult& r = c.result;
    r.category = result.Member("category").OneOf(kCategories, "category");
    r.systemError = result.Member("systemError").U32();
    r.status = result.Member("status").Byte();
    r.sense = result.Member("sense").HexBytes(kMaxSenseLength);
    r.data = result.Member("data").HexBytes(c.command.dataInLength);
    r.transferred = result.Member("transferred").Length(c.command.dataInLength);
    return c;
  }

  static Call Ata(const At& at, Handle handle) {
    AtaCall c;
    c.handle = handle;
    const At command = at.Object("command"), result = at.Object("result");
    c.command.registers = ReadRegisters(command.Member("registers"));
    c.command.previous = command.Member("previous").OrNone(ReadRegisters);
    c.command.protocol = command.Member("protocol").OneOf(kProtocols, "protocol");
    c.command.dataBlocks = command.Member("dataBlocks").Length(kMaxAtaBlocks);
    c.command.driveNumber = command.Member("driveNumber").Byte();
    c.result.category = result.Member("category").OneOf(kCategories, "category");
    c.result.systemError = result.Member("systemError").U32();
    c.result.registersOut = result.Member("registersOut").OrNone(ReadRegisters);
    c.result.data = result.Member("data").HexBytes(DataLength(c.command));
    return c;
  }

  static Call Nvme(const At& at, Handle handle) {
    NvmeCall c;
    c.handle = handle;
    const At command = at.Object("command"), result = at.Object("result");
    c.command.opcode = command.Member("opcode").Byte();
    c.command.namespaceId = command.Member("namespaceId").U32();
    for (std::size_t i = 0; i < c.command.cdw.size(); ++i)
      c.command.cdw[i] = command.Member(("cdw" + std::to_string(10 + i)).c_str()).U32();
    c.command.dataLength = command.Member("dataLength").Length(kMaxDataLength);
    NvmeResult& r = c.result;
    r.category = result.Member("category").OneOf(kCategories, "category");
    r.systemError = result.Member("systemError").U32();
    r.completion = result.Member("completion").U32();
    r.status = result.Member("status").U16();
    const std::size_t length = c.command.dataLength;
    r.data = result.Member("data").OrNone([length](const At& a) { return a.HexBytes(length); }).value_or(Bytes{});
    r.namespaceId = result.Member("namespaceId").OrNone([](const At& a) { return a.U32(); });
    return c;
  }

  std::set<Handle> open_;
};

Capture Read(const json& tree) {
  const At root(tree, "");
  Capture capture;
  const At program = root.Object("program");
  capture.programName = program.Member("name").String();
  capture.programVersion = program.Member("version").String();
  capture.system = root.Object("platform").Member("system").String();
  capture.date = root.Member("date").String();
  capture.anonymized = root.Member("anonymized").Bool();
  CallReader calls;
  capture.calls = reading::ListAt(root, "calls", [&calls](const At& at) { return calls.Read(at); });
  reading::ReadSharedSections(root, capture.toText, capture.fromText, capture.numbers, capture.facts);
  return capture;
}

}  // namespace

Capture NewCapture(std::string programName, std::string programVersion) {
  capture::Capture stamped = capture::NewCapture(std::move(programName), std::move(programVersion));
  Capture capture;
  capture.programName = std::move(stamped.programName);
  capture.programVersion = std::move(stamped.programVersion);
  capture.system = std::move(stamped.system);
  capture.date = std::move(stamped.date);
  return capture;
}

std::string WriteCapture(const Capture& capture) {
  json root;
  root["format"] = kFormatName;
  root["version"] = kFormatVersion;
  root["program"] = {{"name", capture.programName}, {"version", capture.programVersion}};
  root["platform"] = {{"system", capture.system}};
  root["date"] = capture.date;
  root["anonymized"] = capture.anonymized;
  json calls = json::array();
  for (const Call& call : capture.calls) calls.push_back(std::visit(CallWriter{}, call));
  root["calls"] = std::move(calls);
  WriteSharedSections(root, capture.toText, capture.fromText, capture.numbers, capture.facts);
  // Unpaired surrogates and bytes that are no UTF-8 become U+FFFD rather than an exception.
  return root.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool SaveCaptureFile(const Capture& capture, const std::filesystem::path& file, std::string& error) {
  return WritePrivateFile(file, WriteCapture(capture), error);
}

bool IsCaptureOfThisVersion(const json& root) {
  if (!root.is_object()) return false;
  const auto format = root.find("format"), version = root.find("version");
  return format != root.end() && *format == kFormatName && version != root.end() && version->is_number_unsigned() &&
         version->get<std::uint64_t>() == static_cast<std::uint64_t>(kFormatVersion);
}

LoadResult ReadCapture(const json& root) {
  LoadResult result;
  try {
    result.typed = Read(root);
  } catch (const reading::Refused& refused) {
    result.error = reading::Cut(refused.message);
  } catch (const json::exception& e) {
    result.error = reading::Cut(std::string("unreadable capture: ") + e.what());
  }
  return result;
}

}  // namespace tolvex::capture::typed
