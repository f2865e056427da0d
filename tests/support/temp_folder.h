// A fresh folder for one test, removed with everything in it afterwards.
// Paths are handed out in the program's own form: UTF-8, backslashes (the
// POSIX build of the file layer maps those to slashes).
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "path_utils.h"

namespace waymark {

class TempFolder {
 public:
  TempFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::random_device seed;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      const std::filesystem::path candidate = base / ("waymark-test-" + std::to_string(seed()));
      if (std::filesystem::create_directory(candidate, error)) {
        root_ = candidate;
      }
    }
  }
  ~TempFolder() {
    std::error_code error;
    if (!root_.empty()) {
      std::filesystem::remove_all(root_, error);
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return !root_.empty(); }

  // The folder itself, or a path below it ("a\\b").
  std::string Path(const std::string& relative = "") const {
    const std::string root = NormalizeSeparators(root_.u8string());
    return relative.empty() ? root : JoinPath(root, relative);
  }

  // Writes a file below the root with exactly these bytes.
  void PutBytes(const std::string& relative, const std::string& bytes) const {
    std::ofstream out(Native(relative), std::ios::binary);
    out << bytes;
  }

  // Names of the entries of a folder below the root, sorted.
  std::vector<std::string> List(const std::string& relative = "") const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Native(relative), error)) {
      names.push_back(entry.path().filename().u8string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path Native(const std::string& relative) const {
    return relative.empty() ? root_
                            : root_ / std::filesystem::u8path(NormalizeSeparators(relative, '/'));
  }

 private:
  std::filesystem::path root_;
};

}  // namespace waymark
