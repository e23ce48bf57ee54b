// The process-wide command table's slots: a command's handle is kCommandHandleBase + its
// slot index. A slot freed by Unregister answers "no command" and is not handed out again
// until the command class has announced its event 0x80090000 after the release (frames
// rebuild their menus then), so a stale handle never runs another command. Never-used slots
// are handed out first, then announced free ones, lowest first. At most kMaxCommandSlots
// commands hold slots; handles never reach other ids (system commands are 0xF000 and up).
// Used on the GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"

namespace VEK {

constexpr DWORD kCommandHandleBase = 0x1000;
constexpr DWORD kMaxCommandSlots = 0x1000;  // handles 0x1000 to 0x1FFF
constexpr DWORD kNoCommandSlot = 0xFFFFFFFF;

template <class T>
class CommandSlots {
 public:
  // The slot given to the command, or kNoCommandSlot when every slot is taken or waits
  // for the announcement.
  DWORD Insert(T *command) {
    if (!command) return kNoCommandSlot;
    if (m_slots.size() < kMaxCommandSlots) {
      if (m_slots.empty()) m_slots.reserve(32);
      m_slots.push_back({command, State::Used});
      return DWORD(m_slots.size() - 1);
    }
    for (size_t i = 0; i < m_slots.size(); ++i) {
      if (m_slots[i].state == State::Free) {
        m_slots[i] = {command, State::Used};
        return DWORD(i);
      }
    }
    return kNoCommandSlot;
  }

  // Empties the slot; false when it held no command.
  bool Remove(DWORD index) {
    if (index >= m_slots.size() || m_slots[index].state != State::Used) return false;
    m_slots[index] = {nullptr, State::Released};
    return true;
  }

  // The command class's event was announced: released slots may be handed out again.
  void Announce() {
    for (Slot &slot : m_slots)
      if (slot.state == State::Released) slot.state = State::Free;
  }

  T *At(DWORD index) const { return index < m_slots.size() ? m_slots[index].command : nullptr; }
  T *ByHandle(DWORD handle) const {
    return handle >= kCommandHandleBase ? At(handle - kCommandHandleBase) : nullptr;
  }
  DWORD Count() const { return DWORD(m_slots.size()); }
  DWORD Occupied() const {
    DWORD n = 0;
    for (const Slot &slot : m_slots) n += slot.command != nullptr;
    return n;
  }

 private:
  enum class State : uint8_t { Used, Released, Free };
  struct Slot {
    T *command;
    State state;
  };
  std::vector<Slot> m_slots;
};

// The handle of a slot as IVEKCommand::GetHandle gives it: cut to 16 bits (0x0FFF for a
// command without a slot).
constexpr DWORD CommandHandleOf(DWORD index) { return (kCommandHandleBase + index) & 0xFFFF; }

// A command's place in enumerations: by order (signed; 0 given at creation is
// kNoCommandOrder, after all ordered commands), then path depth, then creation sequence.
constexpr LONG kNoCommandOrder = 0x7FFFFFFF;
constexpr LONG CommandOrderOf(LONG given) { return given == 0 ? kNoCommandOrder : given; }
struct CommandRank {
  LONG order;
  DWORD depth;
  DWORD sequence;
};
constexpr bool CommandRankLess(const CommandRank &a, const CommandRank &b) {
  if (a.order != b.order) return a.order < b.order;
  if (a.depth != b.depth) return a.depth < b.depth;
  return a.sequence < b.sequence;
}

}  // namespace VEK
