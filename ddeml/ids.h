// The engine's ids that have types of their own. An instance travels beside
// string, conversation and data handles, all 32-bit numbers, and an advise
// link's id beside counts; neither must be taken for one of those.
#ifndef DDEML_IDS_H_
#define DDEML_IDS_H_

#include <cstdint>

namespace ruzid::ddeml {

enum class InstanceId : uint32_t {};

// No instance: the holder of the engine's own uses of strings, and of a
// freed record whose holder is not known.
inline constexpr InstanceId kNoInstance{0};

// The instance an application names by its idInst.
inline InstanceId InstanceOf(uint32_t idInst) {
  return InstanceId{idInst};
}

// The idInst an application knows the instance by.
inline uint32_t IdInst(InstanceId inst) {
  return static_cast<uint32_t>(inst);
}

// An advise link's id: the links of a conversation grow in id. 0 is none.
enum class LinkId : uint64_t {};

inline constexpr LinkId kNoLink{0};

}  // namespace ruzid::ddeml

#endif  // DDEML_IDS_H_
