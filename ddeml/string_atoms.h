// The process-wide string handles.
//
// Strings equal without regard to (ASCII) case share one handle, whichever
// instance made them. Each instance counts its own uses; the engine holds
// uses of its own for names that conversations, links, registrations, data
// handles and queued messages refer to. A handle lives while any use is held.
#ifndef DDEML_STRING_ATOMS_H_
#define DDEML_STRING_ATOMS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ddeml/handle_table.h"
#include "ddeml/ids.h"

namespace ruzid::ddeml {

class StringAtoms {
 public:
  StringAtoms() : table_(kTagString) {}

  // Adds one use by instance inst (kNoInstance: an engine use) of text;
  // returns the handle, 0 if the table is full.
  uint32_t Acquire(InstanceId inst, std::string_view text);

  // Adds one use of an existing handle; false if hsz names no string.
  bool Keep(InstanceId inst, uint32_t hsz);

  // Gives back one use that inst holds; false if it holds none.
  bool Release(InstanceId inst, uint32_t hsz);

  // Engine uses: Retain ignores 0 and unknown handles, Unretain likewise.
  void Retain(uint32_t hsz) { Keep(kNoInstance, hsz); }
  void Unretain(uint32_t hsz) { Release(kNoInstance, hsz); }

  // Drops every use that inst holds.
  void ReleaseAll(InstanceId inst);

  bool Valid(uint32_t hsz) const { return table_.Find(hsz) != nullptr; }
  const std::string* Text(uint32_t hsz) const;

  // -1, 0 or 1; 0 sorts first; strings ordered without regard to case.
  int Compare(uint32_t a, uint32_t b) const;

  // How many uses inst holds of hsz (for tests of the engine itself).
  uint32_t Uses(InstanceId inst, uint32_t hsz) const;

  // How many strings the record of what inst holds lists (for tests of the
  // engine itself): the strings it holds uses of, each once.
  std::size_t HeldListed(InstanceId inst) const;

  void Clear();

 private:
  struct Atom {
    std::string text;
    std::string key;
    std::vector<std::pair<InstanceId, uint32_t>> uses;  // instance, count
    uint32_t total = 0;
  };

  // Looked up by the folded text as a view, so that a lookup copies nothing.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
      return std::hash<std::string_view>{}(key);
    }
  };

  static std::string Fold(std::string_view text);
  void Drop(uint32_t hsz, Atom& atom);
  void ForgetHeld(InstanceId inst, uint32_t hsz);

  HandleTable<Atom> table_;
  std::unordered_map<std::string, uint32_t, KeyHash, std::equal_to<>> byKey_;
  // For each application instance, the strings it holds uses of, in no
  // order, so that ending an instance does not walk every string of the
  // process. Engine uses (kNoInstance) are not listed.
  std::unordered_map<InstanceId, std::vector<uint32_t>> heldBy_;
};

}  // namespace ruzid::ddeml

#endif  // DDEML_STRING_ATOMS_H_
