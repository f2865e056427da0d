#include "library_diagnosis.h"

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

// Matched by file name alone, ignoring ASCII case, through IsNamed.
constexpr const char* kRuntimeName = "qiroRuntime.dll";
// One of the stand-in's steering exports; the kit's library has none.
constexpr const char* kStandinExport = "qiro_standin_configure";
// Deep enough for a runtime that brings libraries of its own.
constexpr int kMaxDepth = 4;

std::string Functions(const std::vector<std::string>& names) {
  // {"a"} gives "the function a"; two or more names give "the functions " followed by JoinList's
  // joining of them.
  return (names.size() == 1 ? "the function " : "the functions ") + JoinList(names);
}

// The functions of `wanted` missing from `exports` (those imported by
// ordinal, "#<n>", are not named in an export list and are left out).
std::vector<std::string> Lacking(const std::vector<std::string>& wanted,
                                 const std::vector<std::string>& exports) {
  std::vector<std::string> lacking;
  for (const std::string& name : wanted) {
    // Empty names are skipped as well.
    if (!name.empty() && name[0] != '#' &&
        std::find(exports.begin(), exports.end(), name) == exports.end()) {
      lacking.push_back(name);
    }
  }
  return lacking;
}

// What to do when the runtime library, or a library it brought along (one
// `depth` 2 or more below the driver), is at fault.
std::string RuntimeAdvice(const std::string& library, bool missing, int depth) {
  // Depth 0 is the driver and 1 its direct imports. A library other than the runtime gets advice
  // only at depth 2 or more; for example, a missing direct import of the driver is diagnosed at
  // depth 1 and gets none.
  if (!IsNamed(library, kRuntimeName)) {
    if (depth < 2) {
      return std::string();
    }
    return missing ? " (copy it there from the QIRO kit: it lies beside the kit's "
                     "qiroRuntime.dll; the installer, given the kit's qiroRuntime.dll, "
                     "copies both)"
                   : " (replace it with the file of the same name that lies beside the QIRO "
                     "kit's qiroRuntime.dll)";
  }
  return missing ? " (copy the QIRO kit's 64-bit qiroRuntime.dll there)"
                 : " (replace it with the QIRO kit's 64-bit qiroRuntime.dll)";
}

// path is the image examined, neededBy the file that imports it, needed the functions it imports
// by name. seen holds the images already descended into, so a shared import or a cycle is examined
// only once.
std::string Diagnose(const std::string& path, const std::string& neededBy,
                     const std::vector<std::string>& needed, int depth,
                     std::set<std::string>* seen) {
  ImageFacts facts;
  std::string why;
  const ImageRead read = ReadImage(path, &facts, &why);
  // An image that cannot be checked yields no diagnosis rather than a guessed one.
  if (read == ImageRead::kUnsupported) {
    return std::string();
  }
  const std::string problem = ImageProblem(path, read, facts, why);
  if (!problem.empty()) {
    return problem + RuntimeAdvice(path, false, depth);
  }
  const std::vector<std::string> lacking = Lacking(needed, facts.exports);
  // At depth 0 needed is empty, so the driver itself is never reported as lacking functions.
  if (!lacking.empty()) {
    return path + " lacks " + Functions(lacking) + " that " + neededBy + " needs" +
           RuntimeAdvice(path, false, depth);
  }
  const std::string folder = FolderOf(path);
  for (const ImageImport& import : facts.imports) {
    // An empty result means the library was not found from this image's folder.
    const std::string found = FindImportedLibrary(folder, import.library);
    if (found.empty()) {
      // The first missing import ends the search and later imports go unchecked; depth + 1 because
      // the missing library sits one level below this image.
      return import.library + ", which " + FileNameOf(path) + " needs, is missing from " + folder +
             RuntimeAdvice(import.library, true, depth + 1);
    }
    // The system's own DLLs are taken as they are; the ones that came with
    // the driver are looked into.
    if (depth < kMaxDepth && os::EqualIgnoringAsciiCase(FolderOf(found), folder) &&
        seen->insert(found).second) {
      // seen was updated before this call. The first import that yields a cause decides; an import
      // with none lets the loop go on to the next.
      const std::string cause =
          Diagnose(found, FileNameOf(path), import.functions, depth + 1, seen);
      if (!cause.empty()) {
        return cause;
      }
    }
  }
  return std::string();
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
  // Tested before is64 so that a 32-bit x86 image gets its own wording; any other machine without
  // 64 bits is named as facts.machine gives it.
  if (facts.machine == "x86 (32-bit)") {
    return path + " is a 32-bit DLL; a 64-bit (x64) one is needed";
  }
  if (!facts.is64) {
    return path + " is built for " + facts.machine + "; a 64-bit (x64) DLL is needed";
  }
  // Only a 64-bit image reaches this check, so a 32-bit program is reported for its bitness, not
  // for being a program.
  if (!facts.isDll) {
    return path + " is a program, not a DLL";
  }
  return std::string();
}

RuntimeVerdict CheckRuntimeLibrary(const std::string& path) {
  RuntimeVerdict verdict;
  ImageFacts facts;
  std::string why;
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
  // The queue is walked by index because push_back inside the loop would invalidate iterators;
  // path itself is never added to names.
  std::vector<std::string> queue{path};
  for (size_t next = 0; next < queue.size(); ++next) {
    ImageFacts facts;
    std::string why;
    const ImageRead read = ReadImage(queue[next], &facts, &why);
    // An image that cannot be checked ends the walk successfully, keeping the names found so far.
    if (read == ImageRead::kUnsupported) {
      return true;
    }
    *problem = ImageProblem(queue[next], read, facts, why);
    if (!problem->empty()) {
      return false;
    }
    for (const ImageImport& import : facts.imports) {
      const std::string found = FindImportedLibrary(folder, import.library);
      if (found.empty()) {
        *problem = import.library + ", which " + FileNameOf(queue[next]) +
                   " needs, is missing from " + folder +
                   " (it comes with the QIRO kit: put it beside its qiroRuntime.dll)";
        return false;
      }
      // Only libraries in path's own folder are followed. Case-insensitive comparison keeps one
      // file named in two cases from being queued twice.
      const bool beside = os::EqualIgnoringAsciiCase(FolderOf(found), folder);
      const bool known = std::any_of(queue.begin(), queue.end(), [&found](const std::string& q) {
        return os::EqualIgnoringAsciiCase(q, found);
      });
      if (beside && !known) {
        queue.push_back(found);
        names->push_back(FileNameOf(found));
      }
    }
  }
  return true;
}

std::string DiagnoseLoadFailure(const std::string& path) {
  // path is seeded into seen so that an import cycle leading back to the driver is not entered
  // again.
  std::set<std::string> seen{path};
  // With no neededBy and no needed functions, the driver is checked only for form and for its
  // imports.
  return Diagnose(path, std::string(), std::vector<std::string>(), 0, &seen);
}

bool IsNamed(const std::string& path, const std::string& name) {
  return os::EqualIgnoringAsciiCase(FileNameOf(path), name);
}

}  // namespace sim
