// waymark's registry: load, one edit and save, on registries of 10, 1,000 and
// 100,000 entries, against jsoncpp parsing and writing the same document
// alone (the floor).
//
//  registry/document/N   PathRegistry from text, one edit, back to text
//  registry/json_floor/N Json::Reader parse (comments collected) and
//                        Json::StyledWriter write of the same text
//  registry/file/N       the real thing: LoadFrom the file, one edit, SaveTo
//                        (temporary file, flush to disk, replace)
//  registry/file_floor/N the file read whole, parse, write, and the same
//                        temporary-file, flush and replace steps
#include <json/json.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_report.h"
#include "file_system.h"
#include "file_utils.h"
#include "path_registry.h"
#include "path_utils.h"
#include "registry_text.h"
#include "temp_folder.h"

using namespace waymark;  // the tool exercises waymark throughout

namespace {

// A registry text with `entries` paths spread over the four lists, as
// waymark writes it.
std::string RegistryText(int entries) {
  Json::Value root(Json::objectValue);
  root[kVersionMember] = Json::Value(1);
  root[kJsonIdMember] = Json::Value("waymark");
  char path[96];
  for (int i = 0; i < entries; ++i) {
    std::snprintf(path, sizeof path, "C:\\Program Files\\Vendor %d\\runtime folder\\%08d", i % 7,
                  i);
    root[kRegistryLists[i % kListCount].member].append(Json::Value(path));
  }
  return Json::StyledWriter().write(root);
}

// The benchmarks' files, in a folder of their own that goes when the program
// ends.
const TempFolder& Folder() {
  static const TempFolder folder;
  return folder;
}

// The program's own form of a path: backslashes.
std::string RegistryFile(int entries) {
  return Folder().Path("registry-" + std::to_string(entries) + ".vrpath");
}

void Document(benchmark::State& state) {
  const std::string text = RegistryText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PathRegistry registry;
    registry.LoadFromText(text, "registry");
    registry.AddDriver("D:\\new driver");
    std::string out = registry.ToText();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

// The two halves of the document path, to show where its time goes.
void LoadOnly(benchmark::State& state) {
  const std::string text = RegistryText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PathRegistry registry;
    registry.LoadFromText(text, "registry");
    benchmark::DoNotOptimize(&registry);
  }
}

void SaveTextOnly(benchmark::State& state) {
  const std::string text = RegistryText(static_cast<int>(state.range(0)));
  PathRegistry registry;
  registry.LoadFromText(text, "registry");
  for (auto _ : state) {
    std::string out = registry.ToText();
    benchmark::DoNotOptimize(out.data());
  }
}

void JsonFloor(benchmark::State& state) {
  const std::string text = RegistryText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Json::Reader reader;
    Json::Value root;
    reader.parse(text, root, true);
    Json::StyledWriter writer;
    std::string out = writer.write(root);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

void File(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string file = RegistryFile(entries);
  WriteTextFile(file, RegistryText(entries).c_str());
  for (auto _ : state) {
    PathRegistry registry;
    registry.LoadFrom(file);
    registry.RemoveDriver("D:\\not there");  // the file stays the same size
    if (!registry.SaveTo(file)) {
      state.SkipWithError("SaveTo failed");
    }
  }
}

void FileFloor(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string file = RegistryFile(entries) + ".floor";
  const std::string native = NormalizeSeparators(file, '/');
  const std::string temporary = native + ".tmp";
  { std::ofstream(native, std::ios::binary) << RegistryText(entries); }
  for (auto _ : state) {
    std::ifstream in(native, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    Json::Reader reader;
    Json::Value root;
    reader.parse(whole.str(), root, true);
    Json::StyledWriter writer;
    const std::string out = writer.write(root);
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    std::fputs(out.c_str(), f);
    std::fflush(f);
    fs_system::FlushToDisk(f);
    std::fclose(f);
    std::rename(temporary.c_str(), native.c_str());
  }
}

BENCHMARK(Document)
    ->Name("registry/document")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(JsonFloor)
    ->Name("registry/json_floor")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadOnly)
    ->Name("registry/load_text")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveTextOnly)
    ->Name("registry/to_text")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
// Files: wall-clock time, since flushing to disk waits more than it computes.
BENCHMARK(File)
    ->Name("registry/file")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(FileFloor)
    ->Name("registry/file_floor")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!Folder().ok()) {
    std::fputs("registry_bench: cannot make a temporary folder\n", stderr);
    return 1;
  }
  quality::CollectingReporter reporter;
  if (!quality::RunBenchmarks(&argc, argv, &reporter)) {
    return 1;
  }

  quality::PrintRatioHeading();
  for (const char* n : {"10", "1000", "100000"}) {
    const std::string entries = n;
    quality::PrintRatio(reporter, "document, " + entries + " entries",
                        "registry/document/" + entries, "registry/json_floor/" + entries, 1.5);
  }
  for (const char* n : {"10", "1000", "100000"}) {
    const std::string entries = n;
    quality::PrintRatio(reporter, "file, " + entries + " entries",
                        "registry/file/" + entries + "/real_time",
                        "registry/file_floor/" + entries + "/real_time", 1.5);
  }
  // Linear: time per entry from 1,000 to 100,000 entries.
  for (const char* kind : {"document", "json_floor", "file"}) {
    const std::string base = std::string("registry/") + kind + "/";
    if (reporter.Has(base + "1000") && reporter.Has(base + "100000")) {
      const double small = reporter.Nanoseconds(base + "1000") / 1000.0;
      const double large = reporter.Nanoseconds(base + "100000") / 100000.0;
      std::printf("%-44s %8.1f ns/entry at 1,000, %8.1f at 100,000 (x%.2f)\n",
                  (std::string(kind) + ": per entry").c_str(), small, large, large / small);
    }
  }
  return 0;
}
