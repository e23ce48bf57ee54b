// The single-instance hand-off over QLockFile and QLocalServer.
#include "platform/kernel/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QtCore/QLockFile>
#include <QtCore/QThread>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"

namespace qv {

namespace {

constexpr uint8_t kAccepted = 0x06;
constexpr uint8_t kRefused = 0x15;
// Limit for each single wait in ReadExactly and Reply, in milliseconds, not for a whole message.
constexpr int kReadTimeoutMs = 2000;

// Guards the two hooks below. They are set from the caller's threads and read on the listener
// thread.
std::mutex g_hooksMutex;
PeerUidSource g_peerUid;
HandOffLog g_log;

void Log(const std::string &line) {
  // The hook is copied under the lock and called after it is released, so a hook that calls
  // SetHandOffLog itself cannot deadlock.
  HandOffLog log;
  {
    std::lock_guard lock(g_hooksMutex);
    log = g_log;
  }
  if (log)
    log(line);
  else
    std::fprintf(stderr, "hand-off: %s\n", line.c_str());
}

std::optional<uint32_t> PeerUid(int fd) {
  PeerUidSource source;
  {
    std::lock_guard lock(g_hooksMutex);
    source = g_peerUid;
  }
  if (source) return source(fd);
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel fills in these credentials when the socket is connected, so the peer cannot put
  // another user id into its message. An answer of another length counts as none.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
    return std::nullopt;
  return static_cast<uint32_t>(cred.uid);
}

// A folder of this user with no access for others (made 0700 when missing).
bool SafeFolder(const std::string &path) {
  // EEXIST is no failure here: the entry may come from an earlier run, and the checks below decide
  // whether it can be used.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at this path fails S_ISDIR even when it
  // points to a good folder.
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The name becomes part of a file path, so '/' and anything outside ASCII is refused. "viewer-2.1"
// passes; "a/b", ".." and an empty name do not.
bool ValidName(std::u16string_view name) {
  if (name.empty() || name.size() > 100) return false;
  for (char16_t c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
          c == u'_' || c == u'-' || c == u'.'))
      return false;
  return name != u"." && name != u"..";
}

// Runs f on a thread of Qt's own, so that the sockets have an event dispatcher.
template <class F>
void OnQtThread(F f) {
  std::unique_ptr<QThread> t(QThread::create(std::move(f)));
  t->start();
  // The wait makes it sound for f to capture the caller's locals by reference, as HandOff does.
  t->wait();
}

// Reads exactly n bytes within the time left; false when the peer is slow or gone.
bool ReadExactly(QLocalSocket &s, char *out, qint64 n) {
  qint64 got = 0;
  while (got < n) {
    // Bytes already buffered are used first, because waitForReadyRead reports only new data and
    // would otherwise time out with the answer at hand.
    if (s.bytesAvailable() == 0 && !s.waitForReadyRead(kReadTimeoutMs)) return false;
    qint64 r = s.read(out + got, n - got);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

void Reply(QLocalSocket &s, uint8_t answer) {
  char c = static_cast<char>(answer);
  s.write(&c, 1);
  s.waitForBytesWritten(kReadTimeoutMs);
}

}  // namespace

std::string HandOffFolder() {
  std::string folder;
  // A relative path counts as unset. With neither variable usable, user 1000 gets
  // /tmp/quorvane-1000; the id keeps users apart in a shared folder.
  if (const std::string x = qv::EnvValue("XDG_RUNTIME_DIR").value_or(""); x.starts_with('/')) {
    folder = x + "/Quorvane";
  } else {
    const std::string t = qv::EnvValue("TMPDIR").value_or("");
    std::string tmp = t.starts_with('/') ? t : "/tmp";
    folder = tmp + "/quorvane-" + std::to_string(geteuid());
  }
  return SafeFolder(folder) ? folder : std::string();
}

void SetPeerUidSource(PeerUidSource source) {
  std::lock_guard lock(g_hooksMutex);
  g_peerUid = std::move(source);
}

void SetHandOffLog(HandOffLog log) {
  std::lock_guard lock(g_hooksMutex);
  g_log = std::move(log);
}

struct SingleInstance::Impl {
  QString lockPath;
  QString socketPath;
  std::unique_ptr<QLockFile> lock;
  bool first = false;
  bool exists = false;
  std::unique_ptr<QThread> listener;
  std::atomic<bool> stop{false};

  // One connection: checked, read, handed on, answered.
  void Serve(QLocalSocket &s, const Receiver &receiver) {
    // The peer is checked before a byte is read, so another user's data never reaches the decoder.
    auto uid = PeerUid(static_cast<int>(s.socketDescriptor()));
    if (!uid || *uid != static_cast<uint32_t>(geteuid())) {
      Log(uid ? "refused a message from user " + std::to_string(*uid)
              : "refused a message from a peer without credentials");
      Reply(s, kRefused);
      return;
    }
    char header[8];
    if (!ReadExactly(s, header, 8)) {
      Log("dropped a short message");
      Reply(s, kRefused);
      return;
    }
    // Stays 0 unless the header yields a count, which lets the log tell an oversized message from
    // one with a wrong magic.
    size_t claimed = 0;
    auto size = HandOffMessageSize(reinterpret_cast<const uint8_t *>(header), &claimed);
    if (!size) {
      Log(claimed > kMaxHandOffBytes
              ? "refused an oversized message (" + std::to_string(claimed) + " bytes)"
              : "dropped a malformed message");
      Reply(s, kRefused);
      return;
    }
    // The 8 header bytes are kept in front because DecodeHandOff expects the whole message. The
    // buffer grows only after the size has passed the limit.
    std::vector<uint8_t> all(header, header + 8);
    all.resize(*size);
    if (!ReadExactly(s, reinterpret_cast<char *>(all.data() + 8), static_cast<qint64>(*size - 8))) {
      Log("dropped a truncated message");
      Reply(s, kRefused);
      return;
    }
    auto files = DecodeHandOff(all.data(), all.size());
    if (!files) {
      Log("dropped a malformed message");
      Reply(s, kRefused);
      return;
    }
    // An exception leaving this function would end the listener thread and with it the process, so
    // it becomes a refusal.
    try {
      receiver(*files);
    } catch (...) {
      Log("the receiver failed");
      Reply(s, kRefused);
      return;
    }
    Reply(s, kAccepted);
  }
};

SingleInstance::SingleInstance(std::u16string_view name) : m_impl(std::make_unique<Impl>()) {
  // Qt takes the first thread that asks for its thread data for the application's main
  // thread. The listener is started from a thread of the caller's, often before any Qt
  // object exists: the thread that makes the instance is made known first.
  QThread::currentThread();
  // Leaving early keeps first and exists false and the paths empty, so Listen and HandOff both
  // return false later.
  if (!ValidName(name)) return;
  std::string folder = HandOffFolder();
  if (folder.empty()) return;
  std::string base = folder + "/" + Utf16ToUtf8(name);
  m_impl->lockPath = QString::fromStdString(base + ".lock");
  m_impl->socketPath = QString::fromStdString(base + ".socket");
  m_impl->lock = std::make_unique<QLockFile>(m_impl->lockPath);
  // Only a dead holder makes the lock stale, never its age.
  m_impl->lock->setStaleLockTime(0);
  if (m_impl->lock->tryLock(0)) {
    m_impl->first = true;
  } else {
    // LockFailedError means that somebody else holds the lock. Other errors, such as a folder
    // without write permission, leave both IsFirst and AlreadyExists false.
    m_impl->exists = m_impl->lock->error() == QLockFile::LockFailedError;
  }
}

SingleInstance::~SingleInstance() {
  // Listening ends before the lock is given up. In the other order a new first instance could bind
  // the socket path while this server is still closing it.
  StopListening();
  if (m_impl->first) m_impl->lock->unlock();
}

bool SingleInstance::IsFirst() const { return m_impl->first; }
bool SingleInstance::AlreadyExists() const { return m_impl->exists; }

bool SingleInstance::Listen(Receiver receiver) {
  // A second call while the listener exists is refused; after StopListening it may be started
  // again.
  if (!m_impl->first || m_impl->listener || !receiver) return false;
  // Whether the thread listens; the promise's state outlives this frame if need be.
  auto started = std::make_shared<std::promise<bool>>();
  std::future<bool> listening = started->get_future();
  Impl *impl = m_impl.get();
  impl->stop = false;
  impl->listener.reset(QThread::create([impl, receiver = std::move(receiver), started] {
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a dead first instance: the lock is ours, so nobody listens there.
    QLocalServer::removeServer(impl->socketPath);
    if (!server.listen(impl->socketPath)) {
      started->set_value(false);
      return;
    }
    started->set_value(true);
    while (!impl->stop) {
      bool timedOut = false;
      // The short wait bounds how long a stop request goes unnoticed: about 50 ms when no
      // connection is being served.
      if (!server.waitForNewConnection(50, &timedOut)) continue;
      while (QLocalSocket *s = server.nextPendingConnection()) {
        impl->Serve(*s, receiver);
        s->disconnectFromServer();
        // The socket belongs to the server as its child; deleting it here keeps served connections
        // from piling up until the server goes.
        delete s;
      }
    }
    server.close();
  }));
  impl->listener->start();
  // Blocks until the thread has tried to bind, so a true result means that later instances can
  // already connect.
  if (!listening.get()) {
    impl->listener->wait();
    impl->listener.reset();
    return false;
  }
  return true;
}

void SingleInstance::StopListening() {
  if (!m_impl->listener) return;
  m_impl->stop = true;
  // Waits for a message in progress too, so the receiver is not running any more once this
  // returns.
  m_impl->listener->wait();
  m_impl->listener.reset();
}

bool SingleInstance::HandOff(const std::vector<std::u16string> &files, int timeoutMs) const {
  if (m_impl->first || m_impl->socketPath.isEmpty()) return false;
  std::vector<uint8_t> message = EncodeHandOff(files);
  // An empty message stands for names that exceed the size limit; nothing is sent then, not even a
  // part of them.
  if (message.empty()) return false;
  bool ok = false;
  QString path = m_impl->socketPath;
  OnQtThread([&] {
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(timeoutMs)) return;
    s.write(reinterpret_cast<const char *>(message.data()), static_cast<qint64>(message.size()));
    if (!s.waitForBytesWritten(timeoutMs)) return;
    char answer = 0;
    // timeoutMs applies to connecting, writing and this wait separately. The receiver runs before
    // the reply, so a slow one can yield false here although it handled the names.
    if (s.bytesAvailable() == 0 && !s.waitForReadyRead(timeoutMs)) return;
    if (s.read(&answer, 1) == 1) ok = static_cast<uint8_t>(answer) == kAccepted;
  });
  return ok;
}

}  // namespace qv
