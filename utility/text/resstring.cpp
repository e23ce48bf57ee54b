/*
 * Loads strings from a module's resources, in the application's language when a query supplies
 * one, and replaces OEM branding tokens on request. LoadResString finds the block, TakeFromBlock
 * picks the string out of it, and ApplyBranding edits the copy before the caller gets it.
 */
#include "utility/text/resstring.h"

#include <atomic>
#include <cstring>

#include "platform/owl/app/applicat.h"
#include "platform/resources/resources.h"
#include "utility/system/oembranding.h"

namespace ZEL {

String GetApplicationName() {
  owl::TApplication *app = owl::GetApplicationObject();
  return app && app->GetName() ? String(app->GetName()) : String();
}

namespace {

// Null until a query is set; atomic, so it can be set while other threads load strings.
std::atomic<AppLanguageQuery> g_appLanguage{nullptr};

// String index of a 16-string block; false when absent, empty or running past the block.
bool TakeFromBlock(HMODULE module, HRSRC found, UINT index, String &out) {
  if (!found) return false;
  HGLOBAL data = LoadResource(module, found);
  const BYTE *bytes = static_cast<const BYTE *>(LockResource(data));
  DWORD size = SizeofResource(module, found);
  if (!bytes) return false;
  size_t offset = 0;
  // A block holds 16 strings, each a 16-bit character count followed by that many characters and
  // no NUL, so reaching one means stepping over those before it.
  for (UINT k = 0;; ++k) {
    if (offset + 2 > size) return false;
    WORD count;
    std::memcpy(&count, bytes + offset, 2);
    offset += 2;
    if (k == index) {
      if (count == 0 || offset + 2 * static_cast<size_t>(count) > size) return false;
      WCHAR *chars = out.GetBuffer(count);
      std::memcpy(chars, bytes + offset, 2 * static_cast<size_t>(count));
      chars[count] = 0;
      out.ReleaseBuffer();
      return true;
    }
    offset += 2 * static_cast<size_t>(count);
  }
}

}  // namespace

void SetAppLanguageQuery(AppLanguageQuery query) { g_appLanguage.store(query); }

void ApplyBranding(String &text, HMODULE module) {
  for (const BrandingPair &pair : LoadOemBranding(module)) {
    ULONG tokenLength = pair.token.length();
    ULONG p = 0;
    for (;;) {
      ULONG i = Find(text.c_str(), text.length(), pair.token.c_str(), p);
      if (i == npos) break;
      text.Replace(i, tokenLength, pair.replacement);
      // Going on after the inserted text keeps a replacement that contains its own token from
      // being replaced forever.
      p = i + pair.replacement.length();
    }
  }
}

void LoadResString(String &out, HMODULE module, UINT id, bool substitute) {
  out = String();
  // String ids are 16-bit; larger ones have no block.
  if (id == 0 || id > 0xFFFF) return;
  // Blocks count from 1: id 100 is in block 7 at index 4.
  LPCWSTR block = MAKEINTRESOURCEW(id / 16 + 1);
  UINT index = id % 16;
  String text;
  bool found = false;
  LANGID language = 0;
  AppLanguageQuery query = g_appLanguage.load();
  if (query && query(&language))
    found = TakeFromBlock(module, FindResourceExW(module, RT_STRING, block, language), index, text);
  // Also tried when the language's block exists but lacks this string.
  if (!found) found = TakeFromBlock(module, FindResourceW(module, block, RT_STRING), index, text);
  if (!found) return;
  if (substitute) ApplyBranding(text, module);
  out = std::move(text);
}

String GetResString(HMODULE module, UINT id, bool substitute) {
  String s;
  LoadResString(s, module, id, substitute);
  return s;
}

}  // namespace ZEL
