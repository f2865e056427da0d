// The tables are read by the system's image helper library (imagehlp). It
// trusts the file: every pointer it hands back is checked against the mapped
// file here before it is read, so a damaged file gives an answer, not a crash.
// The file is mapped through its wide-character path, since imagehlp's own
// MapAndLoad takes only ANSI paths, which cannot name every user's folder.
#include <windows.h>

#include <imagehlp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check/image_reader.h"
#include "windows_text.h"

namespace sim {
namespace {

using os::Narrow;
using os::Widen;

// A whole file mapped read-only.
class MappedFile {
 public:
  ~MappedFile() {
    if (view_ != nullptr) {
      UnmapViewOfFile(view_);
    }
    if (mapping_ != nullptr) {
      CloseHandle(mapping_);
    }
    if (file_ != INVALID_HANDLE_VALUE) {
      CloseHandle(file_);
    }
  }

  ImageRead Open(const std::string& path, std::string* why) {
    const std::wstring wide = Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        *why = "no such file";
        return ImageRead::kMissing;
      }
      *why = "cannot be read (error " + std::to_string(error) + ")";
      return ImageRead::kUnreadable;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      *why = "a folder, not a file";
      return ImageRead::kUnreadable;
    }
    file_ = CreateFileW(wide.c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size;
    if (file_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(file_, &size)) {
      *why = "cannot be read (error " + std::to_string(GetLastError()) + ")";
      return ImageRead::kUnreadable;
    }
    if (size.QuadPart == 0) {
      *why = "the file is empty";
      return ImageRead::kDamaged;
    }
    mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    view_ = mapping_ != nullptr ? MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view_ == nullptr) {
      *why = "cannot be read (error " + std::to_string(GetLastError()) + ")";
      return ImageRead::kUnreadable;
    }
    base_ = static_cast<const uint8_t*>(view_);
    size_ = static_cast<uint64_t>(size.QuadPart);
    return ImageRead::kOk;
  }

  const uint8_t* Base() const { return base_; }
  uint64_t Size() const { return size_; }

  // Whether `length` bytes from `pointer` lie inside the file.
  bool Holds(const void* pointer, uint64_t length) const {
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    if (p == nullptr || p < base_) {
      return false;
    }
    const uint64_t offset = static_cast<uint64_t>(p - base_);
    return length <= size_ && offset <= size_ - length;
  }
  bool HoldsOffset(uint64_t offset, uint64_t length) const {
    return length <= size_ && offset <= size_ - length;
  }

  // A NUL-terminated name inside the file; false when it runs off the end.
  bool Name(const void* pointer, std::string* name) const {
    if (!Holds(pointer, 1)) {
      return false;
    }
    const char* text = static_cast<const char*>(pointer);
    const uint64_t room =
        size_ - static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(text) - base_);
    const void* end = std::memchr(text, '\0', static_cast<size_t>(room));
    if (end == nullptr) {
      return false;
    }
    name->assign(text, static_cast<const char*>(end));
    return true;
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
  const uint8_t* base_ = nullptr;
  uint64_t size_ = 0;
};

std::string MachineName(WORD machine) {
  switch (machine) {
    case IMAGE_FILE_MACHINE_AMD64: return "x64";
    case IMAGE_FILE_MACHINE_I386: return "x86 (32-bit)";
    case 0xAA64: return "ARM64";
    case IMAGE_FILE_MACHINE_ARMNT: return "ARM (32-bit)";
    default: break;
  }
  char text[32];
  std::snprintf(text, sizeof text, "machine 0x%04x", static_cast<unsigned>(machine));
  return text;
}

// A table of the image as imagehlp finds it, checked against the file. Null
// when the image has no such table; null with `outside` set when the header
// names one that is not in the file.
const void* Directory(const MappedFile& file, PIMAGE_NT_HEADERS headers, USHORT entry,
                      ULONG minimum, bool* outside) {
  const IMAGE_OPTIONAL_HEADER64& optional = headers->OptionalHeader;
  if (entry >= optional.NumberOfRvaAndSizes || optional.DataDirectory[entry].VirtualAddress == 0) {
    return nullptr;
  }
  ULONG size = 0;
  const void* data =
      ImageDirectoryEntryToData(const_cast<uint8_t*>(file.Base()), FALSE, entry, &size);
  if (data == nullptr || size < minimum || !file.Holds(data, minimum)) {
    *outside = true;
    return nullptr;
  }
  return data;
}

// The file location of an address inside the image, checked to hold `length`
// bytes; null otherwise.
const void* At(const MappedFile& file, PIMAGE_NT_HEADERS headers, DWORD rva, uint64_t length) {
  if (rva == 0) {
    return nullptr;
  }
  const void* p = ImageRvaToVa(headers, const_cast<uint8_t*>(file.Base()), rva, nullptr);
  return file.Holds(p, length) ? p : nullptr;
}

bool ReadExports(const MappedFile& file, PIMAGE_NT_HEADERS headers, ImageFacts* facts,
                 std::string* why) {
  bool outside = false;
  const auto* table = static_cast<const IMAGE_EXPORT_DIRECTORY*>(Directory(
      file, headers, IMAGE_DIRECTORY_ENTRY_EXPORT, sizeof(IMAGE_EXPORT_DIRECTORY), &outside));
  if (outside) {
    *why = "its export table lies outside the file";
    return false;
  }
  if (table == nullptr || table->NumberOfNames == 0) {
    return true;
  }
  const auto* names = static_cast<const DWORD*>(
      At(file, headers, table->AddressOfNames, uint64_t{table->NumberOfNames} * sizeof(DWORD)));
  if (names == nullptr) {
    *why = "its list of exported names lies outside the file";
    return false;
  }
  for (DWORD i = 0; i < table->NumberOfNames; ++i) {
    std::string name;
    if (!file.Name(At(file, headers, names[i], 1), &name)) {
      *why = "an exported name lies outside the file";
      return false;
    }
    facts->exports.push_back(name);
  }
  return true;
}

bool ReadImports(const MappedFile& file, PIMAGE_NT_HEADERS headers, ImageFacts* facts,
                 std::string* why) {
  // imagehlp reads a table there as it reads any other, but the loader
  // refuses such a DLL (ERROR_NOACCESS, 998).
  const IMAGE_OPTIONAL_HEADER64& optional = headers->OptionalHeader;
  if (IMAGE_DIRECTORY_ENTRY_IMPORT < optional.NumberOfRvaAndSizes) {
    const DWORD rva = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    if (rva != 0 && rva < optional.SizeOfHeaders) {
      *why = "its import table lies inside its headers, where Windows does not load it";
      return false;
    }
  }
  bool outside = false;
  const auto* descriptor = static_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Directory(
      file, headers, IMAGE_DIRECTORY_ENTRY_IMPORT, sizeof(IMAGE_IMPORT_DESCRIPTOR), &outside));
  if (outside) {
    *why = "its import table lies outside the file";
    return false;
  }
  // The table ends with an all-zero entry; each step is checked, so a table
  // without its end runs into the end of the file instead of past it.
  for (; descriptor != nullptr; ++descriptor) {
    if (!file.Holds(descriptor, sizeof *descriptor)) {
      *why = "its import table runs past the end of the file";
      return false;
    }
    if (descriptor->Name == 0) {
      break;
    }
    ImageImport import;
    if (!file.Name(At(file, headers, descriptor->Name, 1), &import.library)) {
      *why = "an imported DLL's name lies outside the file";
      return false;
    }
    const DWORD thunks = descriptor->OriginalFirstThunk != 0 ? descriptor->OriginalFirstThunk
                                                             : descriptor->FirstThunk;
    const auto* thunk = static_cast<const IMAGE_THUNK_DATA64*>(
        At(file, headers, thunks, sizeof(IMAGE_THUNK_DATA64)));
    if (thunk == nullptr) {
      *why = "the functions imported from " + import.library + " lie outside the file";
      return false;
    }
    for (; file.Holds(thunk, sizeof *thunk) && thunk->u1.AddressOfData != 0; ++thunk) {
      const ULONGLONG value = thunk->u1.AddressOfData;
      if ((value & IMAGE_ORDINAL_FLAG64) != 0) {
        import.functions.push_back("#" + std::to_string(value & 0xffff));
        continue;
      }
      const auto* byName = static_cast<const IMAGE_IMPORT_BY_NAME*>(
          At(file, headers, static_cast<DWORD>(value), sizeof(WORD) + 1));
      std::string name;
      if (value > 0xffffffffu || byName == nullptr || !file.Name(byName->Name, &name)) {
        *why = "a function imported from " + import.library + " lies outside the file";
        return false;
      }
      import.functions.push_back(name);
    }
    if (!file.Holds(thunk, sizeof *thunk)) {
      *why = "the functions imported from " + import.library + " run past the end of the file";
      return false;
    }
    facts->imports.push_back(import);
  }
  return true;
}

// The DOS and Windows (PE) headers, checked to lie inside the file before
// imagehlp reads them: it follows the offsets it finds without looking at the
// file's size. Null (and why) if they do not.
PIMAGE_NT_HEADERS CheckedHeaders(const MappedFile& file, uint64_t* ntOffset, std::string* why) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.Base());
  if (!file.HoldsOffset(0, sizeof *dos) || dos->e_magic != IMAGE_DOS_SIGNATURE) {
    *why = "it does not start like a Windows DLL";
    return nullptr;
  }
  *ntOffset = static_cast<uint32_t>(dos->e_lfanew);
  if (dos->e_lfanew < 0 ||
      !file.HoldsOffset(*ntOffset, offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + sizeof(WORD))) {
    *why = "its Windows header lies outside the file";
    return nullptr;
  }
  PIMAGE_NT_HEADERS headers = ImageNtHeader(const_cast<uint8_t*>(file.Base()));
  if (headers == nullptr) {
    *why = "it has no Windows (PE) header";
  }
  return headers;
}

// The x64 header, the section table and every section lie inside the file.
bool X64LayoutInside(const MappedFile& file, PIMAGE_NT_HEADERS headers, uint64_t ntOffset,
                     std::string* why) {
  const IMAGE_FILE_HEADER& header = headers->FileHeader;
  const uint64_t optionalOffset = ntOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader);
  const IMAGE_OPTIONAL_HEADER64& optional = headers->OptionalHeader;
  const uint64_t directoryOffset =
      optionalOffset + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
  if (optional.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC ||
      header.SizeOfOptionalHeader < offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) ||
      !file.HoldsOffset(optionalOffset, header.SizeOfOptionalHeader) ||
      !file.HoldsOffset(directoryOffset,
                        sizeof(IMAGE_DATA_DIRECTORY) *
                            (optional.NumberOfRvaAndSizes < IMAGE_NUMBEROF_DIRECTORY_ENTRIES
                                 ? optional.NumberOfRvaAndSizes
                                 : IMAGE_NUMBEROF_DIRECTORY_ENTRIES))) {
    *why = "its x64 header is incomplete";
    return false;
  }
  const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(headers);
  if (!file.Holds(sections, uint64_t{header.NumberOfSections} * sizeof(IMAGE_SECTION_HEADER))) {
    *why = "its section table lies outside the file";
    return false;
  }
  // A file cut short (an interrupted copy or download) loses its sections.
  for (WORD i = 0; i < header.NumberOfSections; ++i) {
    if (!file.HoldsOffset(sections[i].PointerToRawData, sections[i].SizeOfRawData)) {
      *why = "it is cut short: " + std::to_string(file.Size()) +
             " bytes, but its sections reach byte " +
             std::to_string(uint64_t{sections[i].PointerToRawData} + sections[i].SizeOfRawData);
      return false;
    }
  }
  return true;
}

}  // namespace

ImageRead ReadImage(const std::string& path, ImageFacts* facts, std::string* why) {
  *facts = ImageFacts();
  why->clear();
  MappedFile file;
  const ImageRead opened = file.Open(path, why);
  if (opened != ImageRead::kOk) {
    return opened;
  }
  uint64_t ntOffset = 0;
  PIMAGE_NT_HEADERS headers = CheckedHeaders(file, &ntOffset, why);
  if (headers == nullptr) {
    return ImageRead::kDamaged;
  }
  const IMAGE_FILE_HEADER& header = headers->FileHeader;
  facts->machine = MachineName(header.Machine);
  facts->isDll = (header.Characteristics & IMAGE_FILE_DLL) != 0;
  facts->is64 = header.Machine == IMAGE_FILE_MACHINE_AMD64;
  if (!facts->is64) {
    return ImageRead::kOk;
  }
  if (!X64LayoutInside(file, headers, ntOffset, why)) {
    return ImageRead::kDamaged;
  }
  if (!ReadExports(file, headers, facts, why) || !ReadImports(file, headers, facts, why)) {
    facts->imports.clear();
    facts->exports.clear();
    return ImageRead::kDamaged;
  }
  return ImageRead::kOk;
}

std::string FindImportedLibrary(const std::string& folder, const std::string& name) {
  // API sets ("api-ms-win-...") are provided by the system, not by files.
  if (_strnicmp(name.c_str(), "api-ms-", 7) == 0 || _strnicmp(name.c_str(), "ext-ms-", 7) == 0) {
    return name;
  }
  std::vector<std::wstring> places = {Widen(folder)};
  wchar_t buffer[MAX_PATH];
  UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    places.emplace_back(buffer, length);
  }
  length = GetWindowsDirectoryW(buffer, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    places.emplace_back(buffer, length);
  }
  const DWORD pathLength = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (pathLength > 0) {
    std::wstring path(pathLength, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", &path[0], pathLength));
    size_t start = 0;
    while (start <= path.size()) {
      const size_t end = std::min(path.find(L';', start), path.size());
      if (end > start) {
        places.push_back(path.substr(start, end - start));
      }
      start = end + 1;
    }
  }
  const std::wstring file = Widen(name);
  for (std::wstring place : places) {
    if (place.empty()) {
      continue;
    }
    if (place.back() != L'\\' && place.back() != L'/') {
      place.push_back(L'\\');
    }
    place += file;
    const DWORD attributes = GetFileAttributesW(place.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Narrow(place);
    }
  }
  return std::string();
}

}  // namespace sim
