// The single-instance hand-off. One interactive instance of the program runs per user:
// the first holds a lock file and listens on a local socket, both in the user's runtime
// folder; a later instance finds the lock held, hands its file names to the first over the
// socket and ends. A lock left by a process that died is taken over.
//
// The runtime folder is $XDG_RUNTIME_DIR/Quorvane, or $TMPDIR/quorvane-<uid> (default
// /tmp) when that variable is unset; it is made 0700 and must be a folder of this user with
// no access for others, or nothing is done there.
//
// The receiving instance accepts a message only from a peer of its own user (the socket's
// peer credentials) and reads at most kMaxHandOffBytes. A message from another user, a
// malformed or oversized one is dropped, answered with a refusal and logged.
//
// Message: "QVHO", u32 byte count of the rest, then the file names as UTF-16LE, each with
// its NUL. Reply: one byte, 0x06 when the names were handed on, 0x15 when refused.
//
// Threads: the listener runs on its own thread and calls the receiver there, one message
// at a time; the receiver brings the main window forward and opens the files through the
// window system (qv::win::HandOffFiles, which runs on the window's thread). The sender waits
// for the reply, so the names are handled when HandOff returns true. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr size_t kMaxHandOffBytes = 64 * 1024;

// The message for the file names; empty when it would be larger than kMaxHandOffBytes.
std::vector<uint8_t> EncodeHandOff(const std::vector<std::u16string> &files);
// The file names of a whole message; nothing when it is malformed: short, wrong magic, a
// count that disagrees with the size, an odd count, more than kMaxHandOffBytes, an empty
// name or a last name without its NUL.
std::optional<std::vector<std::u16string>> DecodeHandOff(const uint8_t *data, size_t size);

// The whole size of a message from its first 8 bytes; nothing for a wrong magic or a size
// over kMaxHandOffBytes. *claimed (when given) receives the size the header claims.
std::optional<size_t> HandOffMessageSize(const uint8_t *header, size_t *claimed = nullptr);

// The user's runtime folder (made when missing); empty when it cannot be made or is not
// safe (not this user's, or open to others).
std::string HandOffFolder();

// The user id of the peer of a connected local socket, or nothing. Tests replace it to
// simulate a peer of another user; null restores the socket's own credentials.
using PeerUidSource = std::function<std::optional<uint32_t>(int socketFd)>;
void SetPeerUidSource(PeerUidSource source);
// Where refusals are logged (UTF-8 lines); null restores the default, standard error.
using HandOffLog = std::function<void(const std::string &line)>;
void SetHandOffLog(HandOffLog log);

class SingleInstance {
 public:
  using Receiver = std::function<void(const std::vector<std::u16string> &files)>;

  // name: letters, digits, '_', '-' and '.' (the lock is <folder>/<name>.lock, the socket
  // <folder>/<name>.socket). Takes the lock when nobody alive holds it.
  explicit SingleInstance(std::u16string_view name);
  ~SingleInstance();
  SingleInstance(const SingleInstance &) = delete;
  SingleInstance &operator=(const SingleInstance &) = delete;

  // True when this process holds the lock (it is the first instance).
  bool IsFirst() const;
  // True when another live process holds the lock.
  bool AlreadyExists() const;
  // As the first instance: starts listening; each accepted message's names go to receiver
  // on the listener thread. False when not first or the socket cannot be made.
  bool Listen(Receiver receiver);
  // Stops listening (also done by the destructor), then the lock is kept until destruction.
  void StopListening();
  // As a later instance: hands the names to the first and waits up to timeoutMs for its
  // reply. True when the first took them.
  bool HandOff(const std::vector<std::u16string> &files, int timeoutMs = 5000) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qv
