// Reading the export and import tables of a module loaded in this process,
// straight from its PE headers, so a test sees what the loader sees.
#ifndef RUZID_TESTS_WINE_PE_IMAGE_H_
#define RUZID_TESTS_WINE_PE_IMAGE_H_

#include <windows.h>

#include <string>
#include <vector>

namespace ruzid::wine {

// The names in the module's export directory, in table order (which the
// linker keeps sorted). Empty when the module has no export directory.
std::vector<std::string> ExportedNames(HMODULE module);

// The number of exported addresses, named or not (ordinal-only exports
// count here but not in ExportedNames).
unsigned ExportedAddressCount(HMODULE module);

// The DLL names of the module's import directory, as written there.
std::vector<std::string> ImportedModules(HMODULE module);

}  // namespace ruzid::wine

#endif  // RUZID_TESTS_WINE_PE_IMAGE_H_
