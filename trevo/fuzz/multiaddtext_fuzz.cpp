// libFuzzer entry for the multiple-add settings text and its field readers: any bytes as
// UTF-16 text. Nothing may crash, and every text read stays within the input's length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "messages/selection/repeatselect.h"
#include "trevo/commands/multiaddhandlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  RepeatSelectData stored;
  stored.FindUsing = 3;
  RepeatSelectData settings;
  Trevo::ApplyMultiAddText(text, size % 2 ? &stored : nullptr, &settings);
  if (settings.CommentText.ToStdWString().size() > text.size() ||
      settings.NextCommentText.ToStdWString().size() > text.size())
    __builtin_trap();
  if (settings.FindUsing < 0 || settings.FindUsing > 3) __builtin_trap();
  std::u16string rest = text;
  size_t fields = 0;
  while (!rest.empty() && fields <= text.size()) {
    const std::u16string field = Trevo::SplitSettingsField(rest);
    Trevo::ReadIntField(field);
    Trevo::ReadNumberField(field);
    if (Trevo::ReadQuotedField(field).size() > field.size()) __builtin_trap();
    ++fields;
  }
  if (fields > text.size()) __builtin_trap();
  return 0;
}
