// What a report says about a file: size, SHA-256, and from a Windows image's
// headers its link time, read here from the bytes (any build); its version
// resource through the system (system_facts.h).
#pragma once

#include <cstdint>
#include <string>

#include "report/report_inputs.h"

namespace sim {

// The SHA-256 of `bytes`, 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);

// The COFF header's TimeDateStamp of a Windows image (PE), as
// "2026-12-17 23:14:44 UTC"; empty when `bytes` is no PE image or the stamp
// is 0 (a reproducible build's).
std::string LinkTimeText(const std::string& bytes);

// The facts of the file at `path`, labelled `label`.
FileFacts ReadFileFacts(const std::string& label, const std::string& path);

}  // namespace sim
