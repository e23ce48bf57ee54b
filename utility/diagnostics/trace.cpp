#include "utility/diagnostics/trace.h"

#include <cstdio>
#include <ctime>
#include <iomanip>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/module.h"
#include "platform/kernel/systime.h"
#include "utility/diagnostics/trace_groups.h"

namespace tracesys {

TraceGroupImpl::TraceGroupImpl() : m_tree(-1) {
  for (auto &f : m_flags) f = 1;
}

NodeValue TraceGroupImpl::MakeNodeValue(const std::u16string &fullPath, detail::NameTree &) {
  uint32_t id = m_idCount;
  m_names.push_back(fullPath);
  if (id < kFlagCount) m_flags[id] = 0;
  ++m_idCount;
  return static_cast<NodeValue>(id);
}

uint32_t TraceGroupImpl::Register(const WCHAR *name, unsigned char **flagAddress,
                                  unsigned char enabled) {
  std::u16string text = name ? name : u"";
  std::vector<std::u16string> elements;
  boost::algorithm::split(elements, text, boost::algorithm::is_any_of(u"."));
  if (elements.empty()) elements.emplace_back();
  detail::NameTree *node = &m_tree;
  std::u16string path;
  size_t i = 0;
  for (; i < elements.size(); ++i) {
    auto it = node->find(elements[i]);
    if (it == node->not_found()) break;
    node = &it->second;
    if (i) path += u'.';
    path += elements[i];
  }
  for (; i < elements.size(); ++i) {
    auto &child = node->push_back(std::make_pair(elements[i], detail::NameTree(-1)))->second;
    if (i) path += u'.';
    path += elements[i];
    child.data() = MakeNodeValue(path, child);
    node = &child;
  }
  auto id = static_cast<uint32_t>(node->data());
  // Ids beyond the flag table have no flag: their groups stay disabled.
  if (id < kFlagCount) {
    m_flags[id] = enabled;
    if (flagAddress) *flagAddress = &m_flags[id];
  } else if (flagAddress) {
    *flagAddress = nullptr;
  }
  return id;
}

std::string TraceGroupImpl::GetGroupName(uint32_t id) const {
  if (id >= m_names.size()) return "GroupError";
  return qv::Utf16ToUtf8(m_names[id]);
}

TraceGroupRegistry &GetTraceGroupRegistry() {
  static TraceGroupRegistry *holder = [] {
    auto *h = new TraceGroupRegistry;
    h->registry.Register(u"tracesys", nullptr, 1);
    return h;
  }();
  return *holder;
}

}  // namespace tracesys

namespace utl::trace {

std::atomic<AbstractTraceLogger *> CurrentLogger{nullptr};
ZEL::String TraceBasePath;
ZEL::String TraceFolderPath;

TraceGroup::TraceGroup(const WCHAR *name, bool enabledByDefault) : m_default(enabledByDefault) {
  auto &holder = tracesys::GetTraceGroupRegistry();
  {
    std::lock_guard<std::mutex> lock(holder.lock);
    m_id = holder.registry.Register(name, &m_flag, enabledByDefault ? 1 : 0);
  }
  std::lock_guard<std::mutex> lock(m_loggerLock);
  m_logger = CurrentLogger.load();
}

void TraceGroup::UpdateLogger() {
  std::lock_guard<std::mutex> lock(m_loggerLock);
  m_logger = CurrentLogger.load();
}

void TraceGroup::Write(int32_t level, const char *sourceFile, const char *function, int32_t line) {
  if (!m_logger) UpdateLogger();
  std::lock_guard<std::mutex> lock(m_loggerLock);
  if (!m_logger) return;
  m_cache = m_stream.str();
  std::string copy = m_cache;
  static const uint64_t startTick = GetTickCount64();
  uint64_t elapsed = GetTickCount64() - startTick;
  m_logger->Log(elapsed, m_id, level, sourceFile, line, function ? function : "", copy.c_str());
}

std::string GetGroupName(uint32_t id) {
  auto &holder = tracesys::GetTraceGroupRegistry();
  std::lock_guard<std::mutex> lock(holder.lock);
  return holder.registry.GetGroupName(id);
}

EnterExitTracer::EnterExitTracer(TraceGroup &group, const char *name)
    : m_group(group), m_name(name ? name : "") {
  UTL_TRACE(m_group, kLevelInfo, m_name << " - enter");
}

EnterExitTracer::~EnterExitTracer() { UTL_TRACE(m_group, kLevelInfo, m_name << " - exit"); }

// Loggers ----------------------------------------------------------------------------------

void GlobalLogger::Log(uint64_t elapsedMs, uint32_t groupId, int32_t level, const char *sourceFile,
                       int32_t line, const char *function, const char *message) {
  for (AbstractTraceLogger *logger : m_loggers)
    logger->Log(elapsedMs, groupId, level, sourceFile, line, function, message);
}

void GlobalLogger::AddLogger(AbstractTraceLogger *logger) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_loggers.push_back(logger);
}

// The loggers are never destroyed, so a trace from a static destructor at exit stays safe.
GlobalLogger &TheGlobalLogger() {
  static auto *logger = new GlobalLogger;
  return *logger;
}

void OutputDebugStringLogger::Log(uint64_t elapsedMs, uint32_t groupId, int32_t level, const char *,
                                  int32_t, const char *, const char *message) {
  std::string line = FormatTraceLine(elapsedMs, groupId, level, message);
  line += '\n';
  OutputDebugStringA(line.c_str());
}

OutputDebugStringLogger &TheOutputDebugStringLogger() {
  static auto *logger = new OutputDebugStringLogger;
  return *logger;
}

const char *LevelText(int32_t level) {
  switch (level) {
    case kLevelError:
      return "ERR";
    case kLevelWarning:
      return "WRN";
    case kLevelInfo:
      return "INF";
    default:
      return "UNK";
  }
}

void WriteTimestamp(uint64_t elapsedMs, std::ostream &out) {
  char fill = out.fill('0');
  out << std::right << std::setw(4) << (elapsedMs / 1000) % 60 << '.' << std::setw(3)
      << elapsedMs % 1000;
  out.fill(fill);
}

std::string FormatTraceLine(uint64_t elapsedMs, uint32_t groupId, int32_t level,
                            const char *message) {
  std::string group = GetGroupName(groupId);
  std::ostringstream line;
  WriteTimestamp(elapsedMs, line);
  line << ": " << '[' << group << ']' << '[' << LevelText(level)
       << "]: " << (message ? message : "");
  return line.str();
}

std::u16string ExecutableBaseName(const std::u16string &modulePath) {
  size_t slash = modulePath.rfind(u'/');
  std::u16string name = slash == std::u16string::npos ? modulePath : modulePath.substr(slash + 1);
  if (name.size() >= 4) {
    size_t ext = name.find(u".exe");
    if (ext != std::u16string::npos) name.resize(ext);
  }
  return name;
}

void MakeTraceFolder(const ZEL::String &base) {
  TraceBasePath = base;
  TraceBasePath += u"/";
  TraceFolderPath = TraceBasePath;
  WCHAR module[260] = {};
  GetModuleFileNameW(nullptr, module, 260);
  TraceFolderPath += ExecutableBaseName(module).c_str();
  TraceFolderPath += u"/";
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
  TraceFolderPath += qv::Widen(stamp).c_str();
  SHCreateDirectoryExW(nullptr, TraceFolderPath.c_str(), nullptr);
}

bool SetupTraceLog() {
  static const bool on = [] {
    const WCHAR *value = _wgetenv(u"ZELTRACE");
    if (!value) return false;
    ZEL::String base(value);
    // An empty value would name the root folder; the user's data folder takes its place.
    if (base.IsEmpty()) base = ZEL::String::FromUtf8(qv::UserDataFolder());
    MakeTraceFolder(base);
    ZEL::String logPath = TraceFolderPath;
    logPath += u"/Quorvane9.log.txt";
    // Every line is flushed as it is written; the file closes with the process.
    auto *fileLogger = new utl::FileMessageLogger(logPath.ToUtf8().c_str());
    TheGlobalLogger().AddLogger(fileLogger);
    TheGlobalLogger().AddLogger(&TheOutputDebugStringLogger());
    CurrentLogger.store(&TheGlobalLogger());
    return true;
  }();
  return on;
}

}  // namespace utl::trace

namespace utl {

FileMessageLogger::FileMessageLogger(const char *path) {
  m_file.open(path ? path : "", std::ios::out | std::ios::binary | std::ios::trunc);
}

FileMessageLogger::~FileMessageLogger() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_file.is_open()) {
    m_file.flush();
    m_file.close();
  }
}

void FileMessageLogger::Log(uint64_t elapsedMs, uint32_t groupId, int32_t level, const char *,
                            int32_t, const char *, const char *message) {
  std::string line = trace::FormatTraceLine(elapsedMs, groupId, level, message);
  line += "\r\n";
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_file.good()) return;
  m_file.write(line.data(), static_cast<std::streamsize>(line.size()));
  m_file.flush();
}

void FileMessageLogger::WriteLine(const char *text) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_file.good()) return;
  m_file << (text ? text : "") << "\r\n";
  m_file.flush();
}

}  // namespace utl

namespace utl::diagtrace {

namespace {
ObjectCounter *g_firstCounter = nullptr;
}

ObjectCounter::ObjectCounter(const char *name) : className(name), next(g_firstCounter) {
  g_firstCounter = this;
}

ObjectCounter *FirstObjectCounter() { return g_firstCounter; }

void ReportObjectCounts() {
  for (ObjectCounter *c = g_firstCounter; c; c = c->next) {
    UTL_TRACE(trace::groups::TrevoMemLeaks, trace::kLevelInfo,
              "Class: " << c->className << ", Created: " << c->created
                        << ", Destroyed: " << c->destroyed);
  }
}

}  // namespace utl::diagtrace

namespace ZEL {

std::string SysCommandText(uint32_t code) {
  static const uint16_t kCodes[] = {0xF000, 0xF010, 0xF020, 0xF030, 0xF040, 0xF050,
                                    0xF060, 0xF070, 0xF080, 0xF090, 0xF100, 0xF120,
                                    0xF130, 0xF140, 0xF150, 0xF160, 0xF170, 0xF180};
  uint16_t low = static_cast<uint16_t>(code & 0xFFFF);
  for (uint16_t c : kCodes) {
    if (c == low) {
      char text[16];
      std::snprintf(text, sizeof text, "\"0x%04X\"", static_cast<unsigned>(c));
      return text;
    }
  }
  return {};
}

}  // namespace ZEL
