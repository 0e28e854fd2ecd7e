#include "tools/formhost/shared/edit_distance.h"

#include <algorithm>
#include <vector>

namespace ruzid::formhost {

size_t EditDistance(std::string_view from, std::string_view to) {
  // One row of the table at a time: row[j] is the distance from the first
  // i letters of `from` to the first j letters of `to`.
  std::vector<size_t> row(to.size() + 1);
  for (size_t j = 0; j <= to.size(); ++j) {
    row[j] = j;
  }
  for (size_t i = 1; i <= from.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= to.size(); ++j) {
      const size_t above = row[j];
      const size_t changed = diagonal + (from[i - 1] == to[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, changed});
      diagonal = above;
    }
  }
  return row[to.size()];
}

}  // namespace ruzid::formhost
