// Data handles: the bytes DDEML handed over, and the handles a peer answers
// with (a value, or the service and topic pairs of a wildcard connect).
#ifndef RUZID_TOOLS_DDEPEER_DDE_DATA_H_
#define RUZID_TOOLS_DDEPEER_DDE_DATA_H_

#include <string>
#include <string_view>
#include <vector>

#include "ruzid/dde.h"

namespace ruzid::ddepeer {

// The bytes of a data handle, exactly; "" for null.
std::string Bytes(HDDEDATA data);

// What a value of `format` holds as text: CF_TEXT ends at its first zero
// byte, any other format is taken whole.
std::string ShownText(std::string_view bytes, UINT format);

// The item and clipboard format a data handle is made for.
struct DataLabel {
  HSZ item = nullptr;
  UINT format = CF_TEXT;
};

// A data handle of `instance` holding `bytes`, handed to DDEML as the
// callback's answer.
HDDEDATA MakeData(DWORD instance, std::string_view bytes, DataLabel label);

// The answer to a wildcard connect: `pairs` and the zero pair that ends them.
HDDEDATA MakePairList(DWORD instance, std::vector<HSZPAIR> pairs);

}  // namespace ruzid::ddepeer

#endif  // RUZID_TOOLS_DDEPEER_DDE_DATA_H_
