// Files written here read by python3-olefile and libgsf, and files written by libgsf read here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "platform/com/cfb_internal.h"
#include "platform/com/objbase.h"
#include "platform/com/tests/cfb_test_util.h"

namespace {

using cfbtest::Pattern;
using cfbtest::PutStream;

using cfbtest::TempDir;

// Checks the file format against two independent implementations: olefile through a generated
// Python script and libgsf through the gsf command, both run as separate processes. WriteSample
// builds a tree and records it in an Expect, from which the tests derive what a tool should
// report; a later change to the file has to be repeated in the Expect. In the other direction
// ReadInto flattens a file written by gsf into a map of paths to bytes. Storages are released
// before a tool runs, so that it sees the finished file. The stored fixture needs no tool.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kOpenR = STGM_READ | STGM_SHARE_DENY_WRITE;

// zlib's CRC-32, as Python's zlib.crc32 computes it.
uint32_t Crc32(const std::vector<uint8_t> &d) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : d) {
    c ^= b;
    // 0u - (c & 1u) is all ones for a set low bit and zero otherwise, so the polynomial is applied
    // without a branch. Empty input skips the loop and gives 0.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

// /usr/bin/python3 comes before the PATH, where another python3 may not see the same modules.
std::string Python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

bool HaveOlefile() {
  int rc = 0;
  cfbtest::Run(Python() + " -c 'import olefile' 2>/dev/null", &rc);
  return rc == 0;
}
bool HaveGsf() {
  int rc = 0;
  cfbtest::Run("command -v gsf >/dev/null 2>&1", &rc);
  return rc == 0;
}

// "path type size checksum" lines, sorted, as olefile sees the file (strict about defects).
std::string OlefileListing(const std::string &file) {
  std::string script =
      "import olefile,sys,zlib\n"
      "o=olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
      "out=[]\n"
      "for e in o.listdir(streams=True, storages=True):\n"
      "  p='/'.join(e)\n"
      "  t=o.get_type(e)\n"
      "  if t==olefile.STGTY_STREAM:\n"
      "    d=o.openstream(e).read()\n"
      "    out.append('%s 2 %d %d'%(p,len(d),zlib.crc32(d)))\n"
      "  else:\n"
      "    out.append('%s 1 %s'%(p,o.getclsid(e)))\n"
      "out.append('root %s'%o.root.clsid)\n"
      "print('\\n'.join(sorted(out)))\n";
  // A script file needs no shell quoting, and its name follows that of the listed file.
  std::string py = file + ".py";
  cfbtest::WriteAll(py, std::vector<uint8_t>(script.begin(), script.end()));
  int rc = 0;
  std::string out = cfbtest::Run(Python() + " " + py + " " + file + " 2>&1", &rc);
  // A defect that olefile raises ends the script with a non-zero code, and 2>&1 puts its traceback
  // into this message.
  EXPECT_EQ(rc, 0) << out;
  return out;
}

struct Expect {
  std::map<std::string, std::vector<uint8_t>> streams;
  std::map<std::string, std::string> storages;  // path -> clsid text as olefile prints it
};

std::string ExpectedListing(const Expect &e, const std::string &rootClsid) {
  std::vector<std::string> lines;
  for (const auto &[p, d] : e.streams) lines.push_back(p + " 2 " + std::to_string(d.size()) + " " + std::to_string(Crc32(d)));
  for (const auto &[p, c] : e.storages) lines.push_back(p + " 1 " + c);
  lines.push_back("root " + rootClsid);
  // Whole lines are sorted by byte, as Python's sorted does for these ASCII names: "Macro1 2 ..."
  // comes before "Macro10 2 ..." because a space is less than a digit.
  std::sort(lines.begin(), lines.end());
  std::string s;
  for (const auto &l : lines) s += l + "\n";
  return s;
}

// A tree with mini and regular streams, nested storages and class ids.
Expect WriteSample(const std::u16string &path, int major, size_t bigSize) {
  Expect e;
  STGOPTIONS opt{2, 0, major == 4 ? 4096u : 512u, nullptr};
  IStorage *root = nullptr;
  EXPECT_EQ(StgCreateStorageEx(path.c_str(), kCreate, STGFMT_DOCFILE, 0, &opt, nullptr, IID_IStorage,
                               reinterpret_cast<void **>(&root)),
            S_OK);
  // EXPECT_EQ does not leave the function, so a failed create has to return here.
  if (!root) return e;
  root->SetClass(qv::MakeGuid("{00020906-0000-0000-C000-000000000046}"));
  auto put = [&](IStorage *s, const std::string &prefix, const std::string &name, std::vector<uint8_t> d) {
    EXPECT_EQ(PutStream(s, qv::Utf8ToUtf16(name).c_str(), d), S_OK);
    // Recorded after the write, because the move gives d away.
    e.streams[prefix + name] = std::move(d);
  };
  put(root, "", "Big", Pattern(bigSize, 1));
  put(root, "", "Small", Pattern(100, 2));
  put(root, "", "Empty", {});
  // 4096 bytes is the first size stored in regular sectors and 4095 the last in the mini stream,
  // so the pair tests both sides of the cutoff.
  put(root, "", "Edge4096", Pattern(4096, 3));
  put(root, "", "Edge4095", Pattern(4095, 4));
  put(root, "", "\x05SummaryInformation", Pattern(300, 5));
  IStorage *m = nullptr;
  EXPECT_EQ(root->CreateStorage(u"MacroStorage", kCreate, 0, 0, &m), S_OK);
  // Sizes run from 0 to 3600 bytes, all below the cutoff, and give the storage enough children for
  // a real sibling tree.
  for (int i = 0; i < 25; ++i) put(m, "MacroStorage/", "Macro" + std::to_string(i), Pattern(i * 150, 10 + i));
  m->SetClass(qv::MakeGuid("{11223344-5566-7788-99AA-BBCCDDEEFF00}"));
  IStorage *n = nullptr;
  EXPECT_EQ(m->CreateStorage(u"Nested", kCreate, 0, 0, &n), S_OK);
  put(n, "MacroStorage/Nested/", "Deep", Pattern(6000, 50));
  n->Release();
  m->Release();
  root->Release();
  e.storages["MacroStorage"] = "11223344-5566-7788-99AA-BBCCDDEEFF00";
  // Nested gets no class id, and olefile prints a null one as empty text.
  e.storages["MacroStorage/Nested"] = "";
  return e;
}

class CfbInterop : public ::testing::TestWithParam<int> {};

TEST_P(CfbInterop, OlefileReadsOurFiles) {
  if (!HaveOlefile()) GTEST_SKIP() << "python3-olefile is not installed";
  TempDir dir;
  // 7.5 MB of 512-byte sectors need more than the header's 109 FAT sectors (DIFAT).
  size_t big = GetParam() == 3 ? 7500000 : 300000;
  Expect e = WriteSample(dir.WFile("o.cfb"), GetParam(), big);
  EXPECT_EQ(OlefileListing(dir.File("o.cfb")),
            ExpectedListing(e, "00020906-0000-0000-C000-000000000046"));

  // The same after a transacted rewrite of part of the tree.
  IStorage *root = nullptr;
  ASSERT_EQ(StgOpenStorage(dir.WFile("o.cfb").c_str(), nullptr,
                           STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root),
            S_OK);
  ASSERT_EQ(root->DestroyElement(u"Edge4096"), S_OK);
  e.streams.erase("Edge4096");
  // Growing from 100 to 5000 bytes takes the stream out of the mini stream.
  ASSERT_EQ(PutStream(root, u"Small", Pattern(5000, 77)), S_OK);
  e.streams["Small"] = Pattern(5000, 77);
  ASSERT_EQ(root->RenameElement(u"Edge4095", u"Renamed"), S_OK);
  e.streams["Renamed"] = e.streams["Edge4095"];
  e.streams.erase("Edge4095");
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();
  EXPECT_EQ(OlefileListing(dir.File("o.cfb")),
            ExpectedListing(e, "00020906-0000-0000-C000-000000000046"));
}

TEST_P(CfbInterop, GsfReadsOurFiles) {
  if (!HaveGsf()) GTEST_SKIP() << "libgsf-bin is not installed";
  TempDir dir;
  Expect e = WriteSample(dir.WFile("g.cfb"), GetParam(), 200000);
  int rc = 0;
  std::string list = cfbtest::Run("gsf list " + dir.File("g.cfb") + " 2>&1", &rc);
  ASSERT_EQ(rc, 0) << list;
  // Lines: "f  <date> <size> <path>" for streams, "d <size> <path>" for storages.
  std::map<std::string, uint64_t> files;
  std::set<std::string> dirs;
  std::istringstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 3 || (line[0] != 'f' && line[0] != 'd')) continue;
    // The sample's names have no spaces, so the last space ends the size column and the path
    // follows it.
    size_t sp = line.rfind(' ');
    std::string path = line.substr(sp + 1);
    std::string rest = line.substr(0, sp);
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    uint64_t size = std::stoull(rest.substr(rest.rfind(' ') + 1));
    if (line[0] == 'f') files[path] = size;
    else if (path != "*root*") dirs.insert(path);
  }
  // The name with a control character is left out of both maps, so the comparison rests on
  // printable paths.
  std::map<std::string, uint64_t> wantFiles;
  for (const auto &[p, d] : e.streams)
    if (p.find('\x05') == std::string::npos) wantFiles[p] = d.size();
  files.erase("\x05SummaryInformation");
  EXPECT_EQ(files, wantFiles);
  EXPECT_EQ(dirs, (std::set<std::string>{"MacroStorage", "MacroStorage/Nested"}));
  for (const std::string p : {"Big", "Small", "Edge4096", "MacroStorage/Macro7", "MacroStorage/Nested/Deep"}) {
    // No 2>&1 here: error text would be mixed into the stream's bytes.
    std::string out = cfbtest::Run("gsf cat " + dir.File("g.cfb") + " '" + p + "'", &rc);
    ASSERT_EQ(rc, 0) << p;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), e.streams[p]) << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, CfbInterop, ::testing::Values(3, 4));

// A tree read through the interfaces as path -> bytes.
void ReadInto(IStorage *stg, const std::string &prefix, std::map<std::string, std::vector<uint8_t>> *out) {
  IEnumSTATSTG *en = nullptr;
  ASSERT_EQ(stg->EnumElements(0, nullptr, 0, &en), S_OK);
  STATSTG st[4];
  ULONG got = 0;
  // The count decides, not the result: five elements come as 4, then 1 with S_FALSE, then 0.
  while (en->Next(4, st, &got), got > 0) {
    for (ULONG i = 0; i < got; ++i) {
      std::string p = prefix + qv::Utf16ToUtf8(st[i].pwcsName);
      if (st[i].type == STGTY_STREAM) {
        std::vector<uint8_t> d;
        EXPECT_EQ(cfbtest::GetStream(stg, st[i].pwcsName, &d), S_OK);
        (*out)[p] = d;
      } else {
        IStorage *sub = nullptr;
        // The storage is recorded under its path with a trailing slash, so an empty one shows up
        // too.
        EXPECT_EQ(stg->OpenStorage(st[i].pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub), S_OK);
        (*out)[p + "/"] = {};
        if (sub) {
          ReadInto(sub, p + "/", out);
          sub->Release();
        }
      }
      // The enumerator allocates each name for the caller, who frees it after the last use.
      CoTaskMemFree(st[i].pwcsName);
    }
  }
  en->Release();
}

std::string DataDir() { return std::string(QV_SOURCE_DIR) + "/platform/com/tests/data"; }

// gsf createole builds a file from a folder tree; we read the same tree and bytes.
TEST(CfbInteropRead, FilesWrittenByGsf) {
  if (!HaveGsf()) GTEST_SKIP() << "libgsf-bin is not installed";
  TempDir dir;
  std::filesystem::create_directories(dir.File("src/sub/deeper"));
  std::map<std::string, std::vector<uint8_t>> want;
  auto put = [&](const std::string &p, std::vector<uint8_t> d) {
    cfbtest::WriteAll(dir.File("src/" + p), d);
    want[p] = std::move(d);
  };
  put("big", Pattern(300000, 1));
  put("small", Pattern(3, 2));
  put("edge", Pattern(4096, 3));
  put("sub/inner", Pattern(100, 4));
  put("sub/deeper/x", Pattern(5000, 5));
  // ReadInto lists storages this way, with a trailing slash and no bytes.
  want["sub/"] = {};
  want["sub/deeper/"] = {};
  int rc = 0;
  // Started inside src so that the names in the file are relative to it; sub brings its folders
  // along.
  std::string out = cfbtest::Run("cd " + dir.File("src") + " && gsf createole " + dir.File("gsf.ole") +
                            " big small edge sub 2>&1",
                        &rc);
  ASSERT_EQ(rc, 0) << out;
  IStorage *root = nullptr;
  ASSERT_EQ(StgOpenStorage(dir.WFile("gsf.ole").c_str(), nullptr, kOpenR, nullptr, 0, &root), S_OK);
  std::map<std::string, std::vector<uint8_t>> got;
  ReadInto(root, "", &got);
  root->Release();
  EXPECT_EQ(got, want);
}

// A fixture written once by gsf createole (kept for machines without the tool).
TEST(CfbInteropRead, GsfFixture) {
  IStorage *root = nullptr;
  std::u16string path = qv::Utf8ToUtf16(DataDir() + "/cfb_gsf_sample.ole");
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenR, nullptr, 0, &root), S_OK);
  std::map<std::string, std::vector<uint8_t>> got;
  ReadInto(root, "", &got);
  root->Release();
  // The fixture's bytes match these Pattern calls, so a change to Pattern breaks this test even
  // when reading is right.
  std::map<std::string, std::vector<uint8_t>> want{
      {"big", Pattern(20000, 1)}, {"small", Pattern(3, 2)}, {"sub/", {}}, {"sub/inner", Pattern(100, 4)}};
  EXPECT_EQ(got, want);
}

}  // namespace
