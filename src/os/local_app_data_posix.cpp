#include "local_app_data.h"

namespace os {

std::string LocalAppDataFolder() {
  // No such folder here, and no environment variable may stand in for it:
  // a native test never meets a user's real files.
  return std::string();
}

}  // namespace os
