/*
 * Walks the headers of a module already mapped into this process, so an RVA becomes a pointer by
 * adding it to the module handle, with no section lookup. The public functions all reach their
 * table through Directory, which checks the signatures and gives null for an absent one; they turn
 * that null into an empty list or 0. Names are copied into strings, so the results don't point
 * into the module.
 */
#include "tests/wine/pe_image.h"

#include <cstdint>

namespace ruzid::wine {
namespace {

const uint8_t* Base(HMODULE module) {
  return reinterpret_cast<const uint8_t*>(module);
}

// The data directory entry `index` of the module, or null when it is empty.
const IMAGE_DATA_DIRECTORY* Directory(HMODULE module, int index) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base(module));
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  // Fits PE32 modules only: in PE32+ the directories start 16 bytes further on.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(Base(module) + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
  // The directory array can be short: with a count of 1 only index 0, the exports, exists, and
  // index 1, the imports, gives null.
  if (nt->OptionalHeader.NumberOfRvaAndSizes <= static_cast<DWORD>(index)) return nullptr;
  const IMAGE_DATA_DIRECTORY* entry = &nt->OptionalHeader.DataDirectory[index];
  return entry->VirtualAddress == 0 || entry->Size == 0 ? nullptr : entry;
}

const IMAGE_EXPORT_DIRECTORY* ExportDirectory(HMODULE module) {
  const IMAGE_DATA_DIRECTORY* entry = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (entry == nullptr) return nullptr;
  return reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(Base(module) + entry->VirtualAddress);
}

}  // namespace

std::vector<std::string> ExportedNames(HMODULE module) {
  std::vector<std::string> names;
  const IMAGE_EXPORT_DIRECTORY* exports = ExportDirectory(module);
  if (exports == nullptr) return names;
  const auto* nameRvas = reinterpret_cast<const DWORD*>(Base(module) + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    names.emplace_back(reinterpret_cast<const char*>(Base(module) + nameRvas[i]));
  }
  return names;
}

unsigned ExportedAddressCount(HMODULE module) {
  const IMAGE_EXPORT_DIRECTORY* exports = ExportDirectory(module);
  if (exports == nullptr) return 0;
  const auto* functions =
      reinterpret_cast<const DWORD*>(Base(module) + exports->AddressOfFunctions);
  unsigned used = 0;
  // Ordinals 1, 2 and 5 make five slots, two of them 0, so the result is 3.
  for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) {
    if (functions[i] != 0) ++used;  // gaps in the ordinal range hold 0
  }
  return used;
}

std::vector<std::string> ImportedModules(HMODULE module) {
  std::vector<std::string> names;
  const IMAGE_DATA_DIRECTORY* entry = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
  if (entry == nullptr) return names;
  const auto* descriptor =
      reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base(module) + entry->VirtualAddress);
  // The table carries no count; a descriptor of zeros ends it.
  for (; descriptor->Name != 0; ++descriptor) {
    names.emplace_back(reinterpret_cast<const char*>(Base(module) + descriptor->Name));
  }
  return names;
}

}  // namespace ruzid::wine
