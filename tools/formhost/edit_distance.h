// How far apart two words are: the fewest letters inserted, removed or
// changed to turn one into the other. It finds the sub-command a user
// meant when a first word is mistyped ("lsit": "list").
#ifndef FORMHOST_EDIT_DISTANCE_H_
#define FORMHOST_EDIT_DISTANCE_H_

#include <cstddef>
#include <string_view>

namespace formhost {

size_t EditDistance(std::string_view from, std::string_view to);

}  // namespace formhost

#endif  // FORMHOST_EDIT_DISTANCE_H_
