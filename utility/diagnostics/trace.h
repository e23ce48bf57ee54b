// Trace groups, the trace-group registry, the enter/exit tracer, object counters and the
// trace loggers. Nothing is written unless a logger has been installed (SetupTraceLog, when
// ZELTRACE is set).
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "utility/text/zelstring.h"

namespace utl::trace {

inline constexpr int kLevelError = 1;
inline constexpr int kLevelWarning = 2;
inline constexpr int kLevelInfo = 3;

// The logger interface.
class AbstractTraceLogger {
 public:
  virtual void Log(uint64_t elapsedMs, uint32_t groupId, int32_t level, const char *sourceFile,
                   int32_t line, const char *function, const char *message) = 0;

 protected:
  ~AbstractTraceLogger() = default;
};

// The logger that groups pick up; null until tracing is switched on.
extern std::atomic<AbstractTraceLogger *> CurrentLogger;

// A narrow string stream reused for every message of a group.
class TraceStringStream : public std::ostringstream {};

class TraceGroup {
 public:
  TraceGroup(const WCHAR *name, bool enabledByDefault);
  TraceGroup(const TraceGroup &) = delete;
  TraceGroup &operator=(const TraceGroup &) = delete;

  bool Enabled() const { return m_flag && *m_flag; }
  // Hands the stream's text to the logger; the caller holds the message lock and has
  // ended the message with a NUL.
  void Write(int32_t level, const char *sourceFile, const char *function, int32_t line);
  void UpdateLogger();

  std::mutex &MessageLock() { return m_messageLock; }
  TraceStringStream &Stream() { return m_stream; }
  uint32_t Id() const { return m_id; }

 private:
  std::mutex m_messageLock;
  std::mutex m_loggerLock;
  AbstractTraceLogger *m_logger = nullptr;
  TraceStringStream m_stream;
  std::string m_cache;
  uint32_t m_id = 0;
  bool m_default;
  unsigned char *m_flag = nullptr;
};

// The group's full dotted name under the registry lock, "GroupError" for an unknown id.
std::string GetGroupName(uint32_t id);

// Writes " - enter" on construction and " - exit" on destruction while the group is enabled.
class EnterExitTracer {
 public:
  EnterExitTracer(TraceGroup &group, const char *name);
  ~EnterExitTracer();
  EnterExitTracer(const EnterExitTracer &) = delete;
  EnterExitTracer &operator=(const EnterExitTracer &) = delete;

 private:
  TraceGroup &m_group;
  const char *m_name;
};

// Hands each message to every added logger, in the order of addition.
class GlobalLogger final : public AbstractTraceLogger {
 public:
  void Log(uint64_t elapsedMs, uint32_t groupId, int32_t level, const char *sourceFile,
           int32_t line, const char *function, const char *message) override;
  void AddLogger(AbstractTraceLogger *logger);

 private:
  std::vector<AbstractTraceLogger *> m_loggers;
  std::mutex m_lock;
};
GlobalLogger &TheGlobalLogger();

// Sends lines to the debugger output.
class OutputDebugStringLogger final : public AbstractTraceLogger {
 public:
  void Log(uint64_t elapsedMs, uint32_t groupId, int32_t level, const char *sourceFile,
           int32_t line, const char *function, const char *message) override;
};
OutputDebugStringLogger &TheOutputDebugStringLogger();

// "ERR", "WRN", "INF" or "UNK".
const char *LevelText(int32_t level);
// Seconds within the minute in four digits, "." and milliseconds in three.
void WriteTimestamp(uint64_t elapsedMs, std::ostream &out);
// The whole line without its end: "0005.007: [Group][INF]: text".
std::string FormatTraceLine(uint64_t elapsedMs, uint32_t groupId, int32_t level,
                            const char *message);

// The trace base folder with a separator appended, and the folder of this run's log.
extern ZEL::String TraceBasePath;
extern ZEL::String TraceFolderPath;
// The file name of a module path, cut before its first ".exe" (exact case).
std::u16string ExecutableBaseName(const std::u16string &modulePath);
// base/executable name/date-time, created with its parents.
void MakeTraceFolder(const ZEL::String &base);
// Switches tracing on when ZELTRACE is set (an empty value means the user's data folder):
// makes the folder, opens "Quorvane9.log.txt" in it and installs the global logger with the
// file and debugger loggers. Runs once; true when tracing is on.
bool SetupTraceLog();

}  // namespace utl::trace

namespace utl {

// Appends lines ended by "\r\n" to a log file, each flushed at once.
class FileMessageLogger : public trace::AbstractTraceLogger {
 public:
  explicit FileMessageLogger(const char *path);
  virtual ~FileMessageLogger();
  void Log(uint64_t elapsedMs, uint32_t groupId, int32_t level, const char *sourceFile,
           int32_t line, const char *function, const char *message) override;
  virtual void WriteLine(const char *text);
  bool IsOpen() const { return m_file.is_open() && m_file.good(); }

 private:
  std::mutex m_lock;
  std::ofstream m_file;
};

}  // namespace utl

namespace tracesys {

// The id of each dotted name path; the root's value is -1.
using NodeValue = int32_t;

namespace detail {
using NameTree = boost::property_tree::basic_ptree<std::u16string, NodeValue>;
}

class TraceGroupImpl {
 public:
  static constexpr uint32_t kFlagCount = 16384;

  TraceGroupImpl();
  virtual ~TraceGroupImpl() = default;
  virtual NodeValue MakeNodeValue(const std::u16string &fullPath, detail::NameTree &node);

  // Caller holds the registry lock.
  uint32_t Register(const WCHAR *name, unsigned char **flagAddress, unsigned char enabled);
  std::string GetGroupName(uint32_t id) const;
  uint32_t IdCount() const { return m_idCount; }
  unsigned char Flag(uint32_t id) const { return id < kFlagCount ? m_flags[id] : 0; }

 private:
  detail::NameTree m_tree;
  uint32_t m_idCount = 0;
  unsigned char m_flags[kFlagCount];
  std::vector<std::u16string> m_names;
};

struct TraceGroupRegistry {
  std::mutex lock;
  TraceGroupImpl registry;
};
TraceGroupRegistry &GetTraceGroupRegistry();

}  // namespace tracesys

namespace utl::diagtrace {

// One record per counted class, linked at static initialisation, newest first.
struct ObjectCounter {
  explicit ObjectCounter(const char *className);
  const char *className;
  uint32_t created = 0;
  uint32_t destroyed = 0;
  ObjectCounter *next = nullptr;
};
ObjectCounter *FirstObjectCounter();
// Traces the counts of every class in "TrevoMemLeaks".
void ReportObjectCounts();

}  // namespace utl::diagtrace

namespace ZEL {
// "\"0xF060\"" for a standard system-command code, otherwise empty.
std::string SysCommandText(uint32_t code);
}  // namespace ZEL

// A trace statement: UTL_TRACE(group, level, text << value ...).
#define UTL_TRACE(group, level, message)                                        \
  do {                                                                          \
    ::utl::trace::TraceGroup &qvTraceGroup_ = (group);                          \
    if (qvTraceGroup_.Enabled()) {                                              \
      std::lock_guard<std::mutex> qvTraceLock_(qvTraceGroup_.MessageLock());    \
      ::utl::trace::TraceStringStream &qvTraceStream_ = qvTraceGroup_.Stream(); \
      qvTraceStream_.clear();                                                   \
      qvTraceStream_.seekp(0);                                                  \
      qvTraceStream_ << message << '\0';                                        \
      qvTraceGroup_.Write((level), __FILE__, "", __LINE__);                     \
    }                                                                           \
  } while (0)
