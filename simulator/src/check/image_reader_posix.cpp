// The native build has no Windows DLLs to read: the checks that need one
// say so instead of guessing.
#include "check/image_reader.h"

namespace sim {

ImageRead ReadImage(const std::string&, ImageFacts* facts, std::string* why) {
  *facts = ImageFacts();
  *why = "only the Windows build reads Windows DLLs";
  return ImageRead::kUnsupported;
}

std::string FindImportedLibrary(const std::string&, const std::string&) { return std::string(); }

}  // namespace sim
