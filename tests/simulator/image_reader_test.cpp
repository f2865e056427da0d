// The DLL reader against real DLLs and a table of damaged ones, and the
// load-failure line it gives (Windows build, under wine). A user names the
// file, so whatever is in it must end in an answer, never a crash or a read
// past the file.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "driver_library.h"
#include "file_utils.h"
#include "check/image_reader.h"
#include "check/library_diagnosis.h"
#include "temp_folder.h"
#include "windows_text.h"

namespace {

using waymark::CreateDirectories;
using waymark::TempFolder;
using Bytes = std::vector<uint8_t>;

std::string StandinPath() { return vr_host::ProgramFolder() + "\\qiroRuntime.dll"; }
std::string FixturePath(const std::string& kind) {
  return vr_host::ProgramFolder() + "\\..\\fixtures\\runtime\\" + kind + "\\qiroRuntime.dll";
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names) {
    if (_stricmp(n.c_str(), name.c_str()) == 0) {
      return true;
    }
  }
  return false;
}

// The few places in a PE file the cases change, found by the offsets the
// Windows file format documents (independent of the reader under test).
struct Layout {
  explicit Layout(const Bytes& b) : bytes(b) {
    nt = U32(0x3c);
    optional = nt + 24;
    sections = optional + U16(nt + 4 + 16);
    sectionCount = U16(nt + 4 + 2);
  }
  uint32_t U16(size_t at) const { return bytes[at] | bytes[at + 1] << 8; }
  uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
  // Data directory entry i of a PE32+ optional header: RVA at +0, size at +4.
  size_t DirectoryEntry(int i) const { return optional + 112 + 8 * i; }
  size_t Section(int i) const { return sections + 40 * i; }
  // The file offset of an address inside the image.
  size_t Offset(uint32_t rva) const {
    for (uint32_t i = 0; i < sectionCount; ++i) {
      const uint32_t start = U32(Section(i) + 12), raw = U32(Section(i) + 16),
                     file = U32(Section(i) + 20);
      if (rva >= start && rva < start + raw) {
        return file + (rva - start);
      }
    }
    ADD_FAILURE() << "rva " << rva << " is in no section";
    return 0;
  }
  size_t ExportTable() const { return Offset(U32(DirectoryEntry(0))); }
  size_t ImportTable() const { return Offset(U32(DirectoryEntry(1))); }
  const Bytes& bytes;
  size_t nt = 0, optional = 0, sections = 0;
  uint32_t sectionCount = 0;
};

void Put16(Bytes* b, size_t at, uint32_t value) {
  (*b)[at] = static_cast<uint8_t>(value);
  (*b)[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(Bytes* b, size_t at, uint32_t value) {
  Put16(b, at, value & 0xffff);
  Put16(b, at + 2, value >> 16);
}

class ImageReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    // The small kit-like fixture: a good 64-bit DLL with exports and imports.
    good_ = ReadAll(FixturePath("kit"));
    ASSERT_GT(good_.size(), 8192u) << FixturePath("kit");
  }
  sim::ImageRead Read(const Bytes& bytes, sim::ImageFacts* facts, std::string* why) {
    const std::string path = folder_.Path("case" + std::to_string(count_++) + ".dll");
    folder_.PutBytes(FileNameOf(path), std::string(bytes.begin(), bytes.end()));
    return sim::ReadImage(path, facts, why);
  }
  static std::string FileNameOf(const std::string& path) {
    return path.substr(path.find_last_of('\\') + 1);
  }

  TempFolder folder_;
  Bytes good_;
  int count_ = 0;
};

TEST_F(ImageReaderTest, ReadsTheStandinsExportsAndImports) {
  sim::ImageFacts facts;
  std::string why;
  ASSERT_EQ(sim::ReadImage(StandinPath(), &facts, &why), sim::ImageRead::kOk) << why;
  EXPECT_TRUE(facts.is64);
  EXPECT_TRUE(facts.isDll);
  EXPECT_EQ(facts.machine, "x64");
  for (const char* name :
       {"SetEventListener", "open_Qiro_ZeroMQ", "notify_Qiro_GameBegin", "notify_Qiro_GameOver",
        "close_Qiro_ZeroMQ", "set_Qiro_TriggerHapticPulse", "qiro_standin_configure"}) {
    EXPECT_TRUE(Has(facts.exports, name)) << name;
  }
  bool kernel = false;
  for (const sim::ImageImport& import : facts.imports) {
    if (_stricmp(import.library.c_str(), "KERNEL32.dll") == 0) {
      kernel = Has(import.functions, "CreateThread") || Has(import.functions, "CloseHandle");
    }
  }
  EXPECT_TRUE(kernel) << "KERNEL32.dll with CloseHandle or CreateThread among the imports";
}

TEST_F(ImageReaderTest, ReadsTheDriversImportOfTheSixFunctions) {
  sim::ImageFacts facts;
  std::string why;
  const std::string driver = vr_host::ProgramFolder() + "\\driver_qiro.dll";
  ASSERT_EQ(sim::ReadImage(driver, &facts, &why), sim::ImageRead::kOk) << why;
  const sim::ImageImport* runtime = nullptr;
  for (const sim::ImageImport& import : facts.imports) {
    if (import.library == "qiroRuntime.dll") {
      runtime = &import;
    }
  }
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->functions.size(), 6u);
  EXPECT_TRUE(Has(runtime->functions, "set_Qiro_TriggerHapticPulse"));
  EXPECT_TRUE(Has(facts.exports, "HmdDriverFactory"));
}

TEST_F(ImageReaderTest, TellsA32BitDllAndAProgramApart) {
  sim::ImageFacts facts;
  std::string why;
  ASSERT_EQ(sim::ReadImage(FixturePath("x86"), &facts, &why), sim::ImageRead::kOk) << why;
  EXPECT_FALSE(facts.is64);
  EXPECT_TRUE(facts.isDll);
  EXPECT_EQ(facts.machine, "x86 (32-bit)");
  ASSERT_EQ(sim::ReadImage(vr_host::ProgramFolder() + "\\qiro_sim.exe", &facts, &why),
            sim::ImageRead::kOk);
  EXPECT_TRUE(facts.is64);
  EXPECT_FALSE(facts.isDll);
}

TEST_F(ImageReaderTest, MissingFileAndFolder) {
  sim::ImageFacts facts;
  std::string why;
  EXPECT_EQ(sim::ReadImage(folder_.Path("absent.dll"), &facts, &why), sim::ImageRead::kMissing);
  EXPECT_EQ(sim::ReadImage(folder_.Path("absent\\x.dll"), &facts, &why), sim::ImageRead::kMissing);
  EXPECT_EQ(sim::ReadImage(folder_.Path(), &facts, &why), sim::ImageRead::kUnreadable);
  EXPECT_NE(why.find("folder"), std::string::npos) << why;
}

// Each case changes the good DLL (or replaces it) and names the answer.
struct DamageCase {
  const char* name;
  std::function<void(Bytes*, const Layout&)> damage;
  const char* why;  // a part of the reason given
};

TEST_F(ImageReaderTest, DamagedFilesAreReportedAsDamaged) {
  const std::vector<DamageCase> cases = {
      {"empty file", [](Bytes* b, const Layout&) { b->clear(); }, "empty"},
      {"two bytes", [](Bytes* b, const Layout&) { b->resize(2); }, "does not start like"},
      {"text", [](Bytes* b, const Layout&) { *b = Bytes(100, 'x'); }, "does not start like"},
      {"header offset past the end", [](Bytes* b, const Layout&) { Put32(b, 0x3c, 0x7fffff00); },
       "outside the file"},
      {"negative header offset", [](Bytes* b, const Layout&) { Put32(b, 0x3c, 0x80000000); },
       "outside the file"},
      {"header offset at the last byte",
       [](Bytes* b, const Layout&) { Put32(b, 0x3c, static_cast<uint32_t>(b->size() - 1)); },
       "outside the file"},
      {"no PE signature", [](Bytes* b, const Layout& l) { (*b)[l.nt + 1] = 'X'; },
       "no Windows (PE) header"},
      {"headers only", [](Bytes* b, const Layout& l) { b->resize(l.U32(l.optional + 60)); },
       "cut short"},
      {"cut in the middle", [](Bytes* b, const Layout&) { b->resize(b->size() / 2); }, "cut short"},
      {"65535 sections", [](Bytes* b, const Layout& l) { Put16(b, l.nt + 6, 0xffff); },
       "section table"},
      {"section data past the end",
       [](Bytes* b, const Layout& l) { Put32(b, l.Section(0) + 20, 0xfffffff0); }, "cut short"},
      {"optional header too small for its tables",
       [](Bytes* b, const Layout& l) { Put16(b, l.nt + 20, 16); }, "incomplete"},
      {"32-bit optional header on an x64 file",
       [](Bytes* b, const Layout& l) { Put16(b, l.optional, 0x10b); }, "incomplete"},
      {"export table in no section",
       [](Bytes* b, const Layout& l) { Put32(b, l.DirectoryEntry(0), 0x7ffffff0); },
       "export table"},
      {"export table size 4",
       [](Bytes* b, const Layout& l) { Put32(b, l.DirectoryEntry(0) + 4, 4); }, "export table"},
      {"a billion exported names",
       [](Bytes* b, const Layout& l) { Put32(b, l.ExportTable() + 24, 0x40000000); },
       "exported names"},
      {"list of names in no section",
       [](Bytes* b, const Layout& l) { Put32(b, l.ExportTable() + 32, 0x7ffffff0); },
       "exported names"},
      {"an exported name in no section",
       [](Bytes* b, const Layout& l) {
         Put32(b, l.Offset(l.U32(l.ExportTable() + 32)), 0x7ffffff0);
       },
       "exported name"},
      {"import table in no section",
       [](Bytes* b, const Layout& l) { Put32(b, l.DirectoryEntry(1), 0x7ffffff0); },
       "import table"},
      {"an imported DLL's name in no section",
       [](Bytes* b, const Layout& l) { Put32(b, l.ImportTable() + 12, 0x7ffffff0); },
       "imported DLL's name"},
      {"imported functions in no section",
       [](Bytes* b, const Layout& l) {
         Put32(b, l.ImportTable(), 0x7ffffff0);
         Put32(b, l.ImportTable() + 16, 0x7ffffff0);
       },
       "lie outside the file"},
      // The table's entries, whole and readable (their names and functions
      // where they were), moved into the padding after the section table:
      // the loader refuses such a DLL with error 998.
      {"import table inside the headers",
       [](Bytes* b, const Layout& l) {
         const size_t from = l.ImportTable();
         size_t size = 20;  // the entries up to the empty one that ends them
         while (l.U32(from + size - 20 + 12) != 0) {
           size += 20;
         }
         const size_t to = l.Section(static_cast<int>(l.sectionCount));
         ASSERT_LE(to + size, l.U32(l.optional + 60)) << "room in the headers";
         std::memcpy(b->data() + to, b->data() + from, size);
         Put32(b, l.DirectoryEntry(1), static_cast<uint32_t>(to));
         Put32(b, l.DirectoryEntry(1) + 4, static_cast<uint32_t>(size));
       },
       "import table lies inside its headers"},
      {"an imported function's name in no section",
       [](Bytes* b, const Layout& l) { Put32(b, l.Offset(l.U32(l.ImportTable())), 0x7ffffff0); },
       "a function imported from"},
  };
  for (const DamageCase& c : cases) {
    Bytes bytes = good_;
    const Layout layout(good_);
    c.damage(&bytes, layout);
    sim::ImageFacts facts;
    std::string why;
    EXPECT_EQ(Read(bytes, &facts, &why), sim::ImageRead::kDamaged) << c.name << ": " << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    EXPECT_TRUE(facts.exports.empty() && facts.imports.empty()) << c.name;
  }
}

TEST_F(ImageReaderTest, ChangedHeaderFieldsAreReadAsWritten) {
  const Layout layout(good_);
  Bytes x86 = good_;
  Put16(&x86, layout.nt + 4, 0x14c);
  sim::ImageFacts facts;
  std::string why;
  ASSERT_EQ(Read(x86, &facts, &why), sim::ImageRead::kOk) << why;
  EXPECT_EQ(facts.machine, "x86 (32-bit)");
  EXPECT_FALSE(facts.is64);

  Bytes program = good_;
  Put16(&program, layout.nt + 4 + 18, layout.U16(layout.nt + 4 + 18) & ~0x2000u);
  ASSERT_EQ(Read(program, &facts, &why), sim::ImageRead::kOk) << why;
  EXPECT_FALSE(facts.isDll);
  EXPECT_TRUE(Has(facts.exports, "open_Qiro_ZeroMQ"));
}

// A DLL that another program holds open for writing (sharing read, write and
// delete, as an editor or a copy in progress may) is read as usual.
TEST_F(ImageReaderTest, ADllOpenForWritingElsewhereIsRead) {
  const std::string path = folder_.Path("held.dll");
  folder_.PutBytes("held.dll", std::string(good_.begin(), good_.end()));
  HANDLE held = CreateFileW(os::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  sim::ImageFacts facts;
  std::string why;
  const sim::ImageRead read = sim::ReadImage(path, &facts, &why);
  CloseHandle(held);
  EXPECT_EQ(read, sim::ImageRead::kOk) << why;
  EXPECT_TRUE(Has(facts.exports, "open_Qiro_ZeroMQ"));
}

// Every length the file can be cut to before its last section ends.
TEST_F(ImageReaderTest, AFileCutShortAnywhereIsDamaged) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n < 8192; n += 61) {
    lengths.push_back(n);
  }
  for (size_t k = 1; k < 32; ++k) {
    lengths.push_back(good_.size() * k / 64);
  }
  // Inside the last section, and its last byte missing.
  const Layout layout(good_);
  const size_t last = layout.Section(static_cast<int>(layout.sectionCount) - 1);
  const size_t lastStart = layout.U32(last + 20), lastEnd = lastStart + layout.U32(last + 16);
  ASSERT_LE(lastEnd, good_.size());
  lengths.push_back(lastStart + 1);
  lengths.push_back(lastEnd - 1);
  for (size_t length : lengths) {
    const Bytes bytes(good_.begin(), good_.begin() + static_cast<std::ptrdiff_t>(length));
    sim::ImageFacts facts;
    std::string why;
    EXPECT_EQ(Read(bytes, &facts, &why), sim::ImageRead::kDamaged) << length << " bytes: " << why;
  }
}

// Random bytes written over the headers and the export and import tables:
// whatever the answer, it comes without a crash, and a refusal says why.
TEST_F(ImageReaderTest, RandomDamageEndsInAnAnswer) {
  const Layout layout(good_);
  const size_t places[] = {0,
                           layout.nt,
                           layout.sections,
                           layout.ExportTable(),
                           layout.ImportTable(),
                           layout.Offset(layout.U32(layout.ExportTable() + 32))};
  std::mt19937 random(20261217);
  for (int round = 0; round < 400; ++round) {
    Bytes bytes = good_;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) {
      const size_t at = places[random() % 6] + random() % 256;
      if (at < bytes.size()) {
        bytes[at] = static_cast<uint8_t>(random());
      }
    }
    sim::ImageFacts facts;
    std::string why;
    const sim::ImageRead read = Read(bytes, &facts, &why);
    if (read != sim::ImageRead::kOk) {
      EXPECT_FALSE(why.empty()) << "round " << round;
    }
  }
}

// The line a run prints when the driver does not load, for a driver folder
// whose DLLs are of the given kinds. Windows refuses each of these; wine's
// loader accepts a runtime lacking a function, so the run's own test cannot
// show that one.
TEST_F(ImageReaderTest, LoadFailureNamesTheCause) {
  struct Case {
    const char* name;
    std::string driver;    // file to use as driver_qiro.dll
    std::string runtime;   // file to use as qiroRuntime.dll ("" none)
    std::string expected;  // "@" stands for the folder; "" no cause found
  };
  const std::string driver = vr_host::ProgramFolder() + "\\driver_qiro.dll";
  const std::string advice = " (replace it with the QIRO kit's 64-bit qiroRuntime.dll)";
  const std::vector<Case> cases = {
      {"lacking", driver, FixturePath("lacking"),
       "@\\qiroRuntime.dll lacks the function set_Qiro_TriggerHapticPulse that driver_qiro.dll "
       "needs" +
           advice},
      {"x86", driver, FixturePath("x86"),
       "@\\qiroRuntime.dll is a 32-bit DLL; a 64-bit (x64) one is needed" + advice},
      {"garbage", driver, FixturePath("garbage"),
       "@\\qiroRuntime.dll is damaged or not a DLL: it does not start like a Windows DLL" + advice},
      {"missing", driver, "",
       "qiroRuntime.dll, which driver_qiro.dll needs, is missing from @ (copy the QIRO kit's "
       "64-bit qiroRuntime.dll there)"},
      {"needs-helper", driver, FixturePath("needs-helper"),
       "qiroKitHelper.dll, which qiroRuntime.dll needs, is missing from @ (copy it there from the "
       "QIRO kit: it lies beside the kit's qiroRuntime.dll; the installer, given the kit's "
       "qiroRuntime.dll, copies both)"},
      {"32-bit driver", FixturePath("x86"), StandinPath(),
       "@\\driver_qiro.dll is a 32-bit DLL; a 64-bit (x64) one is needed"},
      // The loader stops at the first import it cannot find: a DLL missing
      // before a faulty qiroRuntime.dll is the cause, not the runtime.
      {"missing before a 32-bit runtime",
       vr_host::ProgramFolder() + "\\..\\fixtures\\runtime\\helper-then-runtime\\driver_qiro.dll",
       FixturePath("x86"), "qiroKitHelper.dll, which driver_qiro.dll needs, is missing from @"},
      {"kit", driver, FixturePath("kit"), ""},
      {"stand-in", driver, StandinPath(), ""},
  };
  for (const Case& c : cases) {
    const std::string folder = folder_.Path(c.name);
    ASSERT_TRUE(CreateDirectories(folder.c_str())) << folder;
    const auto copy = [&folder](const std::string& from, const char* name) {
      std::filesystem::copy_file(std::filesystem::u8path(from),
                                 std::filesystem::u8path(folder + "\\" + name));
    };
    copy(c.driver, "driver_qiro.dll");
    if (!c.runtime.empty()) {
      copy(c.runtime, "qiroRuntime.dll");
    }
    std::string expected = c.expected;
    const size_t at = expected.find('@');
    if (at != std::string::npos) {
      expected.replace(at, 1, folder);
    }
    EXPECT_EQ(sim::DiagnoseLoadFailure(folder + "\\driver_qiro.dll"), expected) << c.name;
  }
}

}  // namespace
