/*
 * Interns strings: Acquire folds the text to upper-case ASCII, looks that key up, and either adds
 * a use to the handle found or stores a new atom. Uses are counted per holder and in a total, and
 * when the total reaches zero the atom leaves both the map and the table. A separate list records
 * which strings each application instance holds, so it has to change in step with the counts.
 */
#include "ddeml/string_atoms.h"

#include <algorithm>

namespace ruzid::ddeml {

namespace {

// Names from applications are at most 255 bytes; the instance-specific
// names of registrations add their suffix to that.
constexpr std::size_t kFoldedOnStack = 272;

// Writes exactly text.size() bytes and no terminator; out must have that much room. Bytes outside
// a-z pass unchanged, so "Rate-1" becomes "RATE-1".
void FoldInto(std::string_view text, char* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
}

}  // namespace

std::string StringAtoms::Fold(std::string_view text) {
  std::string key(text.size(), '\0');
  FoldInto(text, key.data());
  return key;
}

uint32_t StringAtoms::Acquire(InstanceId inst, std::string_view text) {
  char onStack[kFoldedOnStack];
  std::string onHeap;
  std::string_view key;
  // Either buffer outlives key, which only views it. Text of exactly 272 bytes still fits on the
  // stack.
  if (text.size() <= sizeof onStack) {
    FoldInto(text, onStack);
    key = std::string_view(onStack, text.size());
  } else {
    onHeap = Fold(text);
    key = onHeap;
  }
  auto it = byKey_.find(key);
  if (it != byKey_.end()) {
    Keep(inst, it->second);
    return it->second;
  }
  Atom atom;
  // The first spelling is the one kept: after "Rate", acquiring "RATE" returns the same handle,
  // and Text still gives "Rate".
  atom.text = std::string(text);
  atom.key = std::string(key);
  const uint32_t hsz = table_.Insert(std::move(atom));
  if (hsz == 0) return 0;
  byKey_.emplace(std::string(key), hsz);
  Keep(inst, hsz);
  return hsz;
}

bool StringAtoms::Keep(InstanceId inst, uint32_t hsz) {
  Atom* atom = table_.Find(hsz);
  if (!atom) return false;
  ++atom->total;
  for (auto& use : atom->uses)
    if (use.first == inst) {
      ++use.second;
      return true;
    }
  atom->uses.emplace_back(inst, 1);
  // Reached only on an instance's first use of the string, so the list names each string once
  // however high the count goes.
  if (inst != kNoInstance) heldBy_[inst].push_back(hsz);
  return true;
}

void StringAtoms::ForgetHeld(InstanceId inst, uint32_t hsz) {
  if (inst == kNoInstance) return;
  const auto held = heldBy_.find(inst);
  if (held == heldBy_.end()) return;
  std::vector<uint32_t>& list = held->second;
  const auto at = std::find(list.begin(), list.end(), hsz);
  // Overwrites the entry with the last one and shortens the list, which is allowed because its
  // order carries no meaning.
  if (at != list.end()) {
    *at = list.back();
    list.pop_back();
  }
  if (list.empty()) heldBy_.erase(held);
}

bool StringAtoms::Release(InstanceId inst, uint32_t hsz) {
  Atom* atom = table_.Find(hsz);
  if (!atom) return false;
  auto use = std::find_if(atom->uses.begin(), atom->uses.end(),
                          [inst](const auto& u) { return u.first == inst; });
  if (use == atom->uses.end()) return false;
  --atom->total;
  if (--use->second == 0) {
    atom->uses.erase(use);
    ForgetHeld(inst, hsz);
  }
  // With uses of 2 by one instance and 1 by the engine, the total is 3, and the atom survives
  // until the third release.
  if (atom->total == 0) Drop(hsz, *atom);
  return true;
}

void StringAtoms::ReleaseAll(InstanceId inst) {
  std::vector<uint32_t> held;
  if (inst == kNoInstance) {
    // Engine uses are not listed per holder, so the whole table has to be walked.
    held = table_.Handles();
  } else {
    const auto listed = heldBy_.find(inst);
    if (listed == heldBy_.end()) return;
    held = std::move(listed->second);
    heldBy_.erase(listed);
    // In slot order, as a walk of the whole table would go: the order in
    // which strings are dropped decides which handle values come back first.
    std::sort(held.begin(), held.end(), [](uint32_t a, uint32_t b) {
      return (a & HandleTable<Atom>::kIndexMask) < (b & HandleTable<Atom>::kIndexMask);
    });
  }
  for (uint32_t hsz : held) {
    Atom* atom = table_.Find(hsz);
    if (!atom) continue;
    auto use = std::find_if(atom->uses.begin(), atom->uses.end(),
                            [inst](const auto& u) { return u.first == inst; });
    if (use == atom->uses.end()) continue;
    // Takes off all of the instance's uses at once; the atom stays if others still hold it.
    atom->total -= use->second;
    atom->uses.erase(use);
    if (atom->total == 0) Drop(hsz, *atom);
  }
}

void StringAtoms::Drop(uint32_t hsz, Atom& atom) {
  // The map entry goes first, because erasing the record destroys the atom and the key it is found
  // by.
  byKey_.erase(atom.key);
  table_.Erase(hsz);
}

const std::string* StringAtoms::Text(uint32_t hsz) const {
  const Atom* atom = table_.Find(hsz);
  return atom ? &atom->text : nullptr;
}

int StringAtoms::Compare(uint32_t a, uint32_t b) const {
  if (a == b) return 0;
  if (a == 0) return -1;
  if (b == 0) return 1;
  const Atom* x = table_.Find(a);
  const Atom* y = table_.Find(b);
  if (x && y) {
    const int c = x->key.compare(y->key);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // If either handle names no string, the raw handle values decide the order.
  return a < b ? -1 : 1;
}

uint32_t StringAtoms::Uses(InstanceId inst, uint32_t hsz) const {
  const Atom* atom = table_.Find(hsz);
  if (!atom) return 0;
  for (const auto& use : atom->uses)
    if (use.first == inst) return use.second;
  return 0;
}

std::size_t StringAtoms::HeldListed(InstanceId inst) const {
  const auto held = heldBy_.find(inst);
  return held == heldBy_.end() ? 0 : held->second.size();
}

void StringAtoms::Clear() {
  table_.Clear();
  byKey_.clear();
  heldBy_.clear();
}

}  // namespace ruzid::ddeml
