/*
 * Reads DLL images through ReadImage and turns what it finds into one-line messages with advice
 * for the install and runtime checks. ImageProblem is the shared first test: a read result or the
 * wrong machine or file type becomes text, and an empty string means the image is usable.
 * DiagnoseLoadFailure walks the libraries that sit beside the driver, depth first, through
 * Diagnose. It keeps the first fault and every missing DLL in a Findings record and then picks
 * which of them to report. KitCompanions walks breadth first from a runtime library to collect the
 * DLLs it brings from its own folder. MissingDllsLine words any list of missing DLLs, with advice
 * grouped by kind.
 */
#include "check/library_diagnosis.h"

#include <algorithm>
#include <set>
#include <vector>

#include "format.h"
#include "qiro_runtime.h"
#include "path_split.h"
#include "text_compare.h"

namespace sim {
namespace {

using os::FileNameOf;
using os::FolderOf;
using os::JoinList;

// Compared without regard to ASCII case through IsNamed, so a path ending in QIRORUNTIME.DLL also
// counts as the runtime.
constexpr const char* kRuntimeName = "qiroRuntime.dll";
// One of the stand-in's steering exports; the kit's library has none.
constexpr const char* kStandinExport = "qiro_standin_configure";
// Deep enough for a runtime that brings libraries of its own.
constexpr int kMaxDepth = 4;

// Chooses singular or plural wording by count, for example "the function a" or "the functions a
// and b".
std::string Functions(const std::vector<std::string>& names) {
  return (names.size() == 1 ? "the function " : "the functions ") + JoinList(names);
}

// The functions of `wanted` missing from `exports` (those imported by
// ordinal, "#<n>", are not named in an export list and are left out).
std::vector<std::string> Lacking(const std::vector<std::string>& wanted,
                                 const std::vector<std::string>& exports) {
  // Matching is exact and case-sensitive, and empty names are skipped as well. For example, wanted
  // {a, #3, b} against exports {a} gives {b}.
  std::vector<std::string> lacking;
  for (const std::string& name : wanted) {
    if (!name.empty() && name[0] != '#' &&
        std::find(exports.begin(), exports.end(), name) == exports.end()) {
      lacking.push_back(name);
    }
  }
  return lacking;
}

// What to do when the runtime library, or a library it brought along (one
// `depth` 2 or more below the driver), is at fault.
std::string RuntimeAdvice(const std::string& library, int depth) {
  // The runtime gets advice at any depth. Other libraries at depth 0 or 1 (the driver or a library
  // it brought) get none, because the caller's own message already says to reinstall.
  if (!IsNamed(library, kRuntimeName)) {
    if (depth < 2) {
      return std::string();
    }
    return " (replace it with the file of the same name that lies beside the QIRO "
           "kit's qiroRuntime.dll)";
  }
  return " (replace it with the QIRO kit's 64-bit qiroRuntime.dll)";
}

// A DLL imported by a library `depth` levels below the driver (1: by the
// driver itself) that is not there.
MissingKind KindOf(const std::string& name, int depth) {
  // `depth` is the importer's depth plus one, so a DLL the driver imports directly arrives as 1
  // and gets a driver kind.
  if (IsMicrosoftRuntimeDll(name)) {
    return depth < 2 ? MissingKind::kMicrosoftForDriver : MissingKind::kMicrosoft;
  }
  if (IsNamed(name, kRuntimeName)) {
    return MissingKind::kQiroRuntime;
  }
  return depth < 2 ? MissingKind::kDriverOwn : MissingKind::kKitOwn;
}

// Adds `dll` unless a DLL of that name is listed already (two libraries may
// need the same one).
void AddMissing(const MissingDll& dll, std::vector<MissingDll>* missing) {
  // Names are compared without ASCII case, and the first entry is kept, so its neededBy stays with
  // the first importer found.
  for (const MissingDll& listed : *missing) {
    if (os::EqualIgnoringAsciiCase(listed.name, dll.name)) {
      return;
    }
  }
  missing->push_back(dll);
}

// "a", "a and b", "a, b and c".
std::string Enumerate(const std::vector<std::string>& items) {
  // An empty list gives an empty string.
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      text += i + 1 == items.size() ? " and " : ", ";
    }
    text += items[i];
  }
  return text;
}

// What the load diagnosis found: the first fault in a file, or the DLLs
// that are missing; whichever came first in the import order wins, and
// every missing one found is named.
struct Findings {
  std::string cause;
  // True only when the cause was recorded before any missing DLL. DiagnoseLoadFailure uses it to
  // decide which of the two is reported.
  bool causeFirst = false;
  std::vector<MissingDll> missing;
  // Set once, by the first missing DLL, so the message names a single folder.
  std::string folder;  // where the missing ones were looked for
};

void Diagnose(const std::string& path, const std::string& neededBy,
              const std::vector<std::string>& needed, int depth, std::set<std::string>* seen,
              Findings* findings) {
  // Only the first cause is kept; later faults are dropped.
  const auto found = [findings](const std::string& cause) {
    if (findings->cause.empty()) {
      findings->cause = cause;
      findings->causeFirst = findings->missing.empty();
    }
  };
  ImageFacts facts;
  std::string why;
  const ImageRead read = ReadImage(path, &facts, &why);
  // A build that cannot read the image records nothing, and this branch goes unchecked.
  if (read == ImageRead::kUnsupported) {
    return;
  }
  const std::string problem = ImageProblem(path, read, facts, why);
  if (!problem.empty()) {
    // A broken file's imports are not walked.
    found(problem + RuntimeAdvice(path, depth));
    return;
  }
  // `needed` holds the functions the importer takes from this library. At the top level it is
  // empty, so nothing can lack.
  const std::vector<std::string> lacking = Lacking(needed, facts.exports);
  if (!lacking.empty()) {
    found(path + " lacks " + Functions(lacking) + " that " + neededBy + " needs" +
          RuntimeAdvice(path, depth));
    return;
  }
  const std::string folder = FolderOf(path);
  for (const ImageImport& import : facts.imports) {
    // Once a fault has come first, the walk stops. If a missing DLL came first, it goes on so that
    // every missing DLL is named.
    if (findings->causeFirst) {
      return;
    }
    const std::string library = FindImportedLibrary(folder, import.library);
    if (library.empty()) {
      if (findings->missing.empty()) {
        findings->folder = folder;
      }
      AddMissing({import.library, FileNameOf(path), KindOf(import.library, depth + 1)},
                 &findings->missing);
      continue;
    }
    // The system's own DLLs are taken as they are; the ones that came with
    // the driver are looked into.
    if (depth < kMaxDepth && os::EqualIgnoringAsciiCase(FolderOf(library), folder) &&
        seen->insert(library).second) {
      // The importer's file name becomes neededBy for any functions reported as lacking below.
      Diagnose(library, FileNameOf(path), import.functions, depth + 1, seen, findings);
    }
  }
}

}  // namespace

std::string ImageProblem(const std::string& path, ImageRead read, const ImageFacts& facts,
                         const std::string& why) {
  switch (read) {
    case ImageRead::kMissing: return path + " does not exist";
    case ImageRead::kUnreadable: return path + " cannot be used: " + why;
    case ImageRead::kDamaged: return path + " is damaged or not a DLL: " + why;
    case ImageRead::kUnsupported: return path + " cannot be checked: " + why;
    case ImageRead::kOk: break;
  }
  // This is tested before is64 so that an x86 image gets the specific 32-bit wording.
  if (facts.machine == "x86 (32-bit)") {
    return path + " is a 32-bit DLL; a 64-bit (x64) one is needed";
  }
  if (!facts.is64) {
    return path + " is built for " + facts.machine + "; a 64-bit (x64) DLL is needed";
  }
  if (!facts.isDll) {
    return path + " is a program, not a DLL";
  }
  return std::string();
}

RuntimeVerdict CheckRuntimeLibrary(const std::string& path) {
  RuntimeVerdict verdict;
  ImageFacts facts;
  std::string why;
  // The read result is kept so that callers can tell a missing file from a damaged one.
  verdict.read = ReadImage(path, &facts, &why);
  verdict.line = ImageProblem(path, verdict.read, facts, why);
  if (!verdict.line.empty()) {
    return verdict;
  }
  const std::vector<std::string> lacking =
      Lacking(std::vector<std::string>(kQiroRuntimeFunctions,
                                       kQiroRuntimeFunctions + kQiroRuntimeFunctionCount),
              facts.exports);
  if (!lacking.empty()) {
    verdict.line = path + " lacks " + Functions(lacking) + " of the six qiroRuntime functions";
    return verdict;
  }
  verdict.ok = true;
  verdict.standin =
      std::find(facts.exports.begin(), facts.exports.end(), kStandinExport) != facts.exports.end();
  verdict.line =
      path + " is a 64-bit DLL with the six qiroRuntime functions (" +
      (verdict.standin ? "the project's stand-in" : "not the project's stand-in: the kit's own") +
      ")";
  return verdict;
}

bool KitCompanions(const std::string& path, std::vector<std::string>* names, std::string* problem) {
  names->clear();
  problem->clear();
  const std::string folder = FolderOf(path);
  // `queue` grows while it is walked by index, giving a breadth-first walk. Its first entry is the
  // runtime itself, which never appears in `names`.
  std::vector<std::string> queue{path};
  // Every DLL missing is named at once, so that one copy (or one install
  // of Microsoft's runtime) puts all of them right.
  std::vector<MissingDll> missing;
  for (size_t next = 0; next < queue.size(); ++next) {
    ImageFacts facts;
    std::string why;
    const ImageRead read = ReadImage(queue[next], &facts, &why);
    if (read == ImageRead::kUnsupported) {
      // A build that cannot read DLLs reports success, with whatever names were gathered so far.
      return true;
    }
    *problem = ImageProblem(queue[next], read, facts, why);
    if (!problem->empty()) {
      break;
    }
    for (const ImageImport& import : facts.imports) {
      // Every import is looked up from the runtime's folder. Only libraries found there are
      // queued, so this is each queued library's own folder too.
      const std::string found = FindImportedLibrary(folder, import.library);
      if (found.empty()) {
        AddMissing({import.library, FileNameOf(queue[next]),
                    IsMicrosoftRuntimeDll(import.library) ? MissingKind::kMicrosoft
                                                          : MissingKind::kKitOwn},
                   &missing);
        continue;
      }
      const bool beside = os::EqualIgnoringAsciiCase(FolderOf(found), folder);
      // The comparison ignores case across the whole queue, so a library reached twice, or the
      // runtime itself, is not added again.
      const bool known = std::any_of(queue.begin(), queue.end(), [&found](const std::string& q) {
        return os::EqualIgnoringAsciiCase(q, found);
      });
      if (beside && !known) {
        queue.push_back(found);
        names->push_back(FileNameOf(found));
      }
    }
  }
  if (!missing.empty()) {
    *problem = MissingDllsLine(missing, folder, MissingWording::kKitCheck);
  }
  return problem->empty();
}

std::string DiagnoseLoadFailure(const std::string& path) {
  // The path is seeded as seen, so an import cycle back to the starting library does not read it
  // again.
  std::set<std::string> seen{path};
  Findings findings;
  Diagnose(path, std::string(), std::vector<std::string>(), 0, &seen, &findings);
  // For example, if the driver imports A (missing) and then B (damaged), the missing DLL was found
  // first and the line names A. The walk then keeps naming other missing DLLs but records no later
  // cause.
  if (!findings.cause.empty() && (findings.causeFirst || findings.missing.empty())) {
    return findings.cause;
  }
  if (!findings.missing.empty()) {
    return MissingDllsLine(findings.missing, findings.folder, MissingWording::kLoad);
  }
  return std::string();
}

bool IsNamed(const std::string& path, const std::string& name) {
  return os::EqualIgnoringAsciiCase(FileNameOf(path), name);
}

// The name must end in ".dll" and be longer than that. For example, VCRUNTIME140_1.dll matches
// through the vcruntime140 prefix after lowercasing.
bool IsMicrosoftRuntimeDll(const std::string& name) {
  std::string lower;
  for (char c : name) {
    lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  const auto starts = [&lower](const char* prefix) { return lower.rfind(prefix, 0) == 0; };
  const bool dll = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0;
  return dll && (starts("vcruntime140") || starts("msvcp140") || lower == "concrt140.dll" ||
                 lower == "vcomp140.dll" || lower == "ucrtbase.dll" || starts("api-ms-win-crt-"));
}

std::string MissingDllsLine(const std::vector<MissingDll>& missing, const std::string& folder,
                            MissingWording wording) {
  std::vector<std::string> names;
  // When every DLL has the same importer, the line reads "a and b, which x.dll needs, are missing
  // from F". Otherwise each name carries its own "(needed by …)".
  bool oneNeeder = true;
  for (const MissingDll& dll : missing) {
    names.push_back(dll.name);
    oneNeeder = oneNeeder && dll.neededBy == missing.front().neededBy;
  }
  std::string line;
  if (oneNeeder) {
    line = Enumerate(names) + ", which " + missing.front().neededBy + " needs, " +
           (names.size() == 1 ? "is" : "are");
  } else {
    std::vector<std::string> each;
    for (const MissingDll& dll : missing) {
      each.push_back(dll.name + " (needed by " + dll.neededBy + ")");
    }
    line = Enumerate(each) + " are";
  }
  line += " missing from " + folder;

  // The advice per kind, in a fixed order. When the DLLs are of more than
  // one kind, each piece of advice names its own.
  const MissingKind order[] = {MissingKind::kQiroRuntime, MissingKind::kKitOwn,
                               MissingKind::kMicrosoft, MissingKind::kMicrosoftForDriver,
                               MissingKind::kDriverOwn};
  // byKind runs parallel to `order`, so byKind[k + 1] at kMicrosoft is the kMicrosoftForDriver
  // group.
  std::vector<std::vector<std::string>> byKind;
  for (MissingKind kind : order) {
    byKind.emplace_back();
    for (const MissingDll& dll : missing) {
      if (dll.kind == kind) {
        byKind.back().push_back(dll.name);
      }
    }
  }
  // When only one kind is present, the advice uses "it" or "they" instead of repeating the names.
  size_t kinds = 0;
  for (const std::vector<std::string>& group : byKind) {
    kinds += group.empty() ? 0 : 1;
  }
  std::vector<std::string> advice;
  bool microsoftDone = false;
  for (size_t k = 0; k < byKind.size(); ++k) {
    const std::vector<std::string>& group = byKind[k];
    if (group.empty()) {
      continue;
    }
    const bool one = group.size() == 1;
    const std::string subject = kinds > 1 ? Enumerate(group) : one ? "it" : "they";
    const std::string object = kinds > 1 ? Enumerate(group) : one ? "it" : "them";
    switch (order[k]) {
      case MissingKind::kQiroRuntime:
        advice.push_back("copy the QIRO kit's 64-bit qiroRuntime.dll there");
        break;
      case MissingKind::kKitOwn:
        if (wording == MissingWording::kKitCheck) {
          advice.push_back(subject + (one ? " comes" : " come") + " with the QIRO kit: put " +
                           (one ? "it" : "them") + " beside its qiroRuntime.dll");
        } else {
          advice.push_back("copy " + object +
                           " there from the QIRO kit: " + (one ? "it lies" : "they lie") +
                           " beside the kit's qiroRuntime.dll; the installer, given the kit's "
                           "qiroRuntime.dll, copies " +
                           (one ? "both" : "them too"));
        }
        break;
      case MissingKind::kMicrosoft:
      case MissingKind::kMicrosoftForDriver: {
        // When the kit's Microsoft group already covered the driver's, the later group adds
        // nothing.
        if (microsoftDone) {
          break;
        }
        // One piece of advice for all of Microsoft's DLLs, whoever needs them.
        std::vector<std::string> all = group;
        const bool forKit = order[k] == MissingKind::kMicrosoft;
        if (forKit) {
          // The driver's Microsoft DLLs are folded into the kit's, so a single install covers both
          // groups.
          all.insert(all.end(), byKind[k + 1].begin(), byKind[k + 1].end());
        }
        const bool allOne = all.size() == 1;
        // The two Microsoft groups count as one kind here. For example, kMicrosoft {a} and
        // kMicrosoftForDriver {b} give kinds 2 and otherKinds 1, so the advice reads "they are
        // part of…".
        const size_t otherKinds = kinds - (forKit && !byKind[k + 1].empty() ? 1 : 0);
        const std::string who = otherKinds > 1 ? Enumerate(all) : allOne ? "it" : "they";
        advice.push_back(who + (allOne ? " is" : " are") +
                         " part of Microsoft's C and C++ runtime: install Microsoft Visual C++ "
                         "Redistributable (x64)" +
                         (forKit ? ", or put the DLLs the kit's maker ships beside qiroRuntime.dll"
                                 : std::string()));
        microsoftDone = true;
        break;
      }
      // Driver-owned DLLs get no advice of their own; the line still names them.
      case MissingKind::kDriverOwn: break;
    }
  }
  std::string joined;
  for (const std::string& piece : advice) {
    joined += (joined.empty() ? "" : "; ") + piece;
  }
  // When no piece of advice applies, the line is returned without brackets.
  return joined.empty() ? line : line + " (" + joined + ")";
}

}  // namespace sim
