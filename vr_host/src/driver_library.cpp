/*
 * Wraps one loaded driver library: Load opens it through the platform loader, resolves the factory
 * export, and leaves either both the handle and the factory set or neither. A failure leaves one
 * line in error_ and no library loaded. Unload runs before each Load and in the destructor. The
 * free functions build a driver's library path and the running program's folder.
 */
#include "driver_library.h"

#include "library_loader.h"
#include "path_split.h"
#include "program_path.h"

namespace vr_host {

DriverLibrary::~DriverLibrary() { Unload(); }

bool DriverLibrary::Load(const std::string& path) {
  Unload();
  // The error is cleared so that an earlier failure does not outlive a successful load.
  error_.clear();
  handle_ = detail::OpenLibrary(path, &error_);
  if (handle_ == nullptr) {
    return false;
  }
  factory_ = reinterpret_cast<HmdDriverFactoryFunction>(
      detail::LibrarySymbol(handle_, kHmdDriverFactoryName));
  if (factory_ == nullptr) {
    // Unload keeps error_, so Error() still gives this reason.
    error_ = path + ": no export " + kHmdDriverFactoryName;
    Unload();
    return false;
  }
  return true;
}

void DriverLibrary::Unload() {
  if (handle_ != nullptr) {
    detail::CloseLibrary(handle_);
  }
  handle_ = nullptr;
  factory_ = nullptr;
}

void* DriverLibrary::Create(const char* interfaceName, int32_t* returnCode) const {
  return factory_ != nullptr ? factory_(interfaceName, returnCode) : nullptr;
}

void* DriverLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? detail::LibrarySymbol(handle_, name) : nullptr;
}

void* DriverLibrary::RuntimeSymbol(const char* name) const {
  return handle_ != nullptr ? detail::RuntimeSymbol(handle_, name) : nullptr;
}

}  // namespace vr_host

namespace vr_host {

std::string DriverLibraryPath(const std::string& driverFolder, const std::string& driverName) {
  std::string path = driverFolder;
  // A separator is added only when the folder is non-empty and lacks one. On POSIX, "drv" and "x"
  // give "drv/bin/linux64/driver_x.so", and an empty folder leaves a relative path.
  if (!path.empty() && path.back() != '/' && path.back() != detail::PathSeparator()) {
    path.push_back(detail::PathSeparator());
  }
  return path + detail::DriverLibraryRelativePath(driverName);
}

std::string ProgramFolder() {
  const std::string path = os::ThisProgramPath();
  // An empty program path is returned as it is and never reaches FolderOf.
  return path.empty() ? path : os::FolderOf(path);
}

}  // namespace vr_host
