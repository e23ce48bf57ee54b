/*
 * Checks how a program's registration data gets from the command line into the registry and out
 * again. TAppDescriptor picks the server switches out of the command line, and a TRegistrar built
 * on it does the registering or unregistering in its constructor. Document kinds join in through a
 * linked list of TRegLink entries handed to the descriptor. The results are read back through the
 * registry calls themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf16.h"
#include "platform/kernel/registry.h"
#include "platform/owl/owl.h"
#include "platform/testing/kernel_env.h"

using namespace owl;

namespace {

std::u16string DefaultValue(const std::u16string &path) {
  HKEY key = nullptr;
  // "(none)" means that the key is missing; a key without a default value gives an empty string
  // instead.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return u"(none)";
  char16_t buf[256] = {};
  // Two bytes are held back so that the zeroed buffer still ends in a terminator when the stored
  // value has none.
  DWORD size = sizeof buf - 2, type = 0;
  RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buf), &size);
  RegCloseKey(key);
  return buf;
}

TEST(Registrar, DescriptorTakesTheServerSwitches) {
  BEGIN_REGISTRATION(app)
  REGDATA(clsid, u"{11111111-2222-3333-4444-555555555555}")
  END_REGISTRATION;
  // Switches match in either case after a slash or a dash and are taken out of the line; what
  // remains is the rest, with the quotes around a file name kept.
  struct Case {
    const char16_t *line;
    uint32 options;
    const char16_t *rest;
  } cases[] = {
      {u"", 0, u""},
      {u"/RegServer", amRegServer, u""},
      {u"-unregserver file.zeltvo", amUnregServer, u"file.zeltvo"},
      {u"/Automation -EMBEDDING", amAutomation | amEmbedding, u""},
      {u"\"/d/my file.zeltvo\" /TypeLib", amTypeLib, u"\"/d/my file.zeltvo\""},
      {u"RegServer /RegServerX", 0, u"RegServer /RegServerX"},  // no switch without its lead
  };
  for (const Case &c : cases) {
    TAppDescriptor d(app, c.line, nullptr);
    EXPECT_EQ(d.GetOptions(), c.options) << qv::Utf16ToUtf8(c.line);
    EXPECT_EQ(d.GetCmdLine(), c.rest) << qv::Utf16ToUtf8(c.line);
  }
  // amRegistration covers unregistering as well, but not embedding.
  EXPECT_TRUE(TAppDescriptor(app, u"/UnregServer", nullptr).IsOptionSet(amRegistration));
  EXPECT_FALSE(TAppDescriptor(app, u"/Embedding", nullptr).IsOptionSet(amRegistration));
}

TEST(Registrar, RegisterAndUnregisterRows) {
  qv::testing::ScopedKernelFolders folders;
  BEGIN_REGISTRATION(app)
  REGDATA(clsid, u"{11111111-2222-3333-4444-555555555555}")
  REGDATA(progid, u"Test.Application.1")
  REGDATA(description, u"Test Application")
  END_REGISTRATION;
  BEGIN_REGISTRATION(kind)
  REGDATA(progid, u"Test.Document.1")
  REGDATA(description, u"Test Document")
  REGDATA(extension, u"tdoc")
  END_REGISTRATION;
  TRegLink *head = nullptr;
  // The link puts itself on the list that starts at head, and through head the descriptor finds
  // the document kind.
  TRegLink link(kind, head);
  {
    TAppDescriptor d(app, u"/RegServer", nullptr, head);
    TRegistrar r(d);  // registers as it is made
  }
  EXPECT_EQ(DefaultValue(u"Test.Application.1\\CLSID"), u"{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(DefaultValue(u"CLSID\\{11111111-2222-3333-4444-555555555555}\\ProgID"),
            u"Test.Application.1");
  EXPECT_EQ(DefaultValue(u".tdoc"), u"Test.Document.1");
  EXPECT_EQ(DefaultValue(u"Test.Document.1"), u"Test Document");

  // An extension taken over by another program stays when this one unregisters.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u".tdoc", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string other = u"Other.Document";
  // The size is in bytes and includes the terminator: two for each UTF-16 unit, plus two.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(other.c_str()),
                 static_cast<DWORD>((other.size() + 1) * 2));
  RegCloseKey(key);
  {
    // Unregistering must compare before it deletes: .tdoc now names another document type, so it
    // stays while the program's own keys go.
    TAppDescriptor d(app, u"/UnregServer", nullptr, head);
    TRegistrar r(d);
  }
  EXPECT_EQ(DefaultValue(u"Test.Application.1"), u"(none)");
  EXPECT_EQ(DefaultValue(u"CLSID\\{11111111-2222-3333-4444-555555555555}"), u"(none)");
  EXPECT_EQ(DefaultValue(u"Test.Document.1"), u"(none)");
  EXPECT_EQ(DefaultValue(u".tdoc"), u"Other.Document");

  // Without a class id or program id nothing is written.
  BEGIN_REGISTRATION(bare)
  REGDATA(description, u"Bare")
  END_REGISTRATION;
  TAppDescriptor d(bare, u"", nullptr);
  EXPECT_FALSE(TRegistrar(d).RegisterAppClass());
}

}  // namespace
