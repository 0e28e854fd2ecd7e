// How far apart two words are: the fewest letters inserted, removed or
// changed to turn one into the other. It finds the sub-command a user
// meant when a first word is mistyped ("lsit": "list").
#ifndef RUZID_TOOLS_FORMHOST_SHARED_EDIT_DISTANCE_H_
#define RUZID_TOOLS_FORMHOST_SHARED_EDIT_DISTANCE_H_

#include <cstddef>
#include <string_view>

namespace ruzid::formhost {

size_t EditDistance(std::string_view from, std::string_view to);

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_EDIT_DISTANCE_H_
