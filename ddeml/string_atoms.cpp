#include "string_atoms.h"

#include <algorithm>

namespace ddeml {

std::string StringAtoms::fold(std::string_view text) {
  std::string key(text);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

uint32_t StringAtoms::acquire(uint32_t inst, std::string_view text) {
  std::string key = fold(text);
  auto it = byKey_.find(key);
  if (it != byKey_.end()) {
    keep(inst, it->second);
    return it->second;
  }
  Atom atom;
  atom.text = std::string(text);
  atom.key = key;
  const uint32_t hsz = table_.insert(std::move(atom));
  if (hsz == 0) return 0;
  byKey_.emplace(std::move(key), hsz);
  keep(inst, hsz);
  return hsz;
}

bool StringAtoms::keep(uint32_t inst, uint32_t hsz) {
  Atom* atom = table_.find(hsz);
  if (!atom) return false;
  ++atom->total;
  for (auto& use : atom->uses)
    if (use.first == inst) {
      ++use.second;
      return true;
    }
  atom->uses.emplace_back(inst, 1);
  return true;
}

bool StringAtoms::release(uint32_t inst, uint32_t hsz) {
  Atom* atom = table_.find(hsz);
  if (!atom) return false;
  auto use = std::find_if(atom->uses.begin(), atom->uses.end(),
                          [inst](const auto& u) { return u.first == inst; });
  if (use == atom->uses.end()) return false;
  --atom->total;
  if (--use->second == 0) atom->uses.erase(use);
  if (atom->total == 0) drop(hsz, *atom);
  return true;
}

void StringAtoms::releaseAll(uint32_t inst) {
  for (uint32_t hsz : table_.handles()) {
    Atom* atom = table_.find(hsz);
    auto use = std::find_if(atom->uses.begin(), atom->uses.end(),
                            [inst](const auto& u) { return u.first == inst; });
    if (use == atom->uses.end()) continue;
    atom->total -= use->second;
    atom->uses.erase(use);
    if (atom->total == 0) drop(hsz, *atom);
  }
}

void StringAtoms::drop(uint32_t hsz, Atom& atom) {
  byKey_.erase(atom.key);
  table_.erase(hsz);
}

const std::string* StringAtoms::text(uint32_t hsz) const {
  const Atom* atom = table_.find(hsz);
  return atom ? &atom->text : nullptr;
}

int StringAtoms::compare(uint32_t a, uint32_t b) const {
  if (a == b) return 0;
  if (a == 0) return -1;
  if (b == 0) return 1;
  const Atom* x = table_.find(a);
  const Atom* y = table_.find(b);
  if (x && y) {
    const int c = x->key.compare(y->key);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a < b ? -1 : 1;
}

uint32_t StringAtoms::uses(uint32_t inst, uint32_t hsz) const {
  const Atom* atom = table_.find(hsz);
  if (!atom) return 0;
  for (const auto& use : atom->uses)
    if (use.first == inst) return use.second;
  return 0;
}

void StringAtoms::clear() {
  table_.clear();
  byKey_.clear();
}

}  // namespace ddeml
