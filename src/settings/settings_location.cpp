#include "settings_location.h"

#include "local_app_data.h"

namespace qiro {
namespace {

std::string& TestFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string SettingsFilePath() {
  const std::string folder = TestFolder().empty() ? os::LocalAppDataFolder() : TestFolder();
  if (folder.empty()) {
    return std::string();
  }
  // The folder's own separator: Windows answers backslashes, a test's
  // native folder has slashes.
  const std::string separator = folder.find('\\') != std::string::npos ? "\\" : "/";
  const char last = folder.back();
  const bool endsInSeparator = last == '\\' || last == '/';
  return folder + (endsInSeparator ? "" : separator) + "QIRO" + separator + "settings.json";
}

void SetLocalAppDataFolderForTesting(const char* folder) {
  TestFolder() = folder != nullptr ? folder : "";
}

}  // namespace qiro
