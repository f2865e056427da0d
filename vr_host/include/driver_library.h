// Loads a driver library from a driver folder the way the VR runtime does,
// and reaches the exports of the qiroRuntime library that came with it.
//
// Error contract of vr_host: an operation that can fail answers false (or
// null) and keeps one line saying why (DriverLibrary::Error()); nothing is
// printed and nothing thrown. The recording host never fails: it records.
#pragma once

#include <string>

#include "vr_driver_interfaces.h"

namespace vr_host {

// Where a driver folder keeps its library: <folder>/bin/win64/driver_<name>.dll
// on Windows, <folder>/bin/linux64/driver_<name>.so elsewhere.
std::string DriverLibraryPath(const std::string& driverFolder, const std::string& driverName);

// The folder of the running program, in the platform's own path form (under
// wine a Windows path), without a trailing separator.
std::string ProgramFolder();

class DriverLibrary {
 public:
  DriverLibrary() = default;
  ~DriverLibrary();  // unloads
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  // Loads the library at `path` so that the libraries beside it (the kit's
  // qiroRuntime) satisfy its imports, and resolves HmdDriverFactory. False
  // with Error() set when either fails (the library is then unloaded).
  bool Load(const std::string& path);
  bool Loaded() const { return handle_ != nullptr; }
  void Unload();

  // Calls the factory; null and *returnCode as the driver sets them.
  void* Create(const char* interfaceName, int32_t* returnCode) const;

  // An export of the driver library, or null.
  void* Symbol(const char* name) const;
  // An export of the loaded qiroRuntime library (the stand-in's steering
  // exports), or null when it is not loaded.
  void* RuntimeSymbol(const char* name) const;

  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  HmdDriverFactoryFunction factory_ = nullptr;
  std::string error_;
};

}  // namespace vr_host
