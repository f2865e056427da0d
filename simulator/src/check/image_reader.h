// Reading a Windows DLL's headers, imports and exports without loading it,
// and finding the DLLs it imports the way the loader would. One file per
// system: image_reader_windows.cpp (the system's image helper library),
// image_reader_posix.cpp (the native build, which has no Windows DLLs).
#pragma once

#include <string>
#include <vector>

namespace sim {

enum class ImageRead {
  kOk,
  kMissing,      // no such file
  kUnreadable,   // a folder, or the file cannot be opened
  kDamaged,      // not a Windows image, or cut short / inconsistent
  kUnsupported,  // this build cannot read Windows images
};

struct ImageImport {
  std::string library;                 // as written in the import table
  std::vector<std::string> functions;  // by name; "#<n>" for an ordinal
};

struct ImageFacts {
  std::string machine;  // "x64", "x86 (32-bit)", "ARM64", or "machine 0x...."
  bool is64 = false;    // built for x64; imports and exports are read only then
  bool isDll = false;
  std::vector<ImageImport> imports;
  std::vector<std::string> exports;
};

// Fills `facts` from the file at `path`. Anything but kOk sets `why` to a few
// words (for kDamaged: what is wrong with the file).
ImageRead ReadImage(const std::string& path, ImageFacts* facts, std::string* why);

// The file the loader takes for `name` when a DLL in `folder` imports it (the
// DLL's own folder first, then the system folders and PATH); empty when
// nothing holds it.
std::string FindImportedLibrary(const std::string& folder, const std::string& name);

}  // namespace sim
