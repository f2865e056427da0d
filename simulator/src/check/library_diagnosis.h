// What is wrong with a driver library or the qiroRuntime library beside it,
// said as one line a user can act on. Reads the files without loading them
// (image_reader.h); in a build that cannot read Windows DLLs every answer is
// "nothing found".
#pragma once

#include <string>
#include <vector>

#include "check/driver_discovery.h"
#include "check/image_reader.h"

namespace sim {

struct RuntimeVerdict {
  ImageRead read = ImageRead::kUnsupported;
  bool ok = false;       // a 64-bit DLL exporting the six functions
  bool standin = false;  // ok, and it is the project's stand-in (it has the steering exports)
  std::string line;      // what was found, naming the file: the problem when not ok
};

// Checks the qiroRuntime library at `path`.
RuntimeVerdict CheckRuntimeLibrary(const std::string& path);

// The DLLs that the qiroRuntime library at `path` needs from its own folder
// (those it imports that lie beside it rather than in the system folders,
// and what they import in turn), by file name, each checked to be a 64-bit
// DLL that can be read: what must go beside the driver with it. False with
// `problem` set (one line naming the file, and the folder for a missing one)
// when one is missing or unusable; a library that is itself unusable is
// CheckRuntimeLibrary's to say.
bool KitCompanions(const std::string& path, std::vector<std::string>* names, std::string* problem);

// Why the library at `path` does not load: the first fault found in it or in
// the DLLs it imports from its own folder (missing, 32-bit, damaged, lacking
// a function), as one line with what to do. Empty when the files show no
// fault.
std::string DiagnoseLoadFailure(const std::string& path);

// The problem with an image that could not be read, is not 64-bit or is not
// a DLL, naming `path`; empty when it is a 64-bit DLL.
std::string ImageProblem(const std::string& path, ImageRead read, const ImageFacts& facts,
                         const std::string& why);

// Whether the file name of `path` is `name`, as Windows compares names
// (ASCII letters in any case).
bool IsNamed(const std::string& path, const std::string& name);

// Whether `name` is a DLL of Microsoft's C and C++ runtime, which Microsoft
// Visual C++ Redistributable installs: vcruntime140*.dll, msvcp140*.dll,
// concrt140.dll, vcomp140.dll, ucrtbase.dll and the api-ms-win-crt-* sets.
bool IsMicrosoftRuntimeDll(const std::string& name);

// Who must bring a DLL that is missing, which decides the advice.
enum class MissingKind {
  kQiroRuntime,         // qiroRuntime.dll itself, needed by the driver
  kDriverOwn,           // another DLL the driver needs (no advice: it is no file of the kit's)
  kKitOwn,              // a DLL the kit's library needs that the kit brings
  kMicrosoft,           // Microsoft's C and C++ runtime, needed by the kit's library
  kMicrosoftForDriver,  // the same, needed by the driver itself
};

struct MissingDll {
  std::string name;      // as the import table writes it
  std::string neededBy;  // the file name of the DLL that imports it
  MissingKind kind = MissingKind::kKitOwn;
};

// Where the line is read: by the installer and a user about to copy a kit
// library (--check-runtime), or after a failed load of the driver folder.
enum class MissingWording { kKitCheck, kLoad };

// One line naming every DLL in `missing` (not empty), all of them missing
// from `folder`, with what to do for each kind.
std::string MissingDllsLine(const std::vector<MissingDll>& missing, const std::string& folder,
                            MissingWording wording);

}  // namespace sim
