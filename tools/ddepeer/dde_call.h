// One DDEML callback as a value: what DDEML passes to an instance's callback
// function, less the two words the transaction types here never carry.
#ifndef RUZID_TOOLS_DDEPEER_DDE_CALL_H_
#define RUZID_TOOLS_DDEPEER_DDE_CALL_H_

#include <functional>

#include "ruzid/dde.h"

namespace ruzid::ddepeer {

struct DdeCall {
  UINT type = 0;
  UINT format = 0;
  HCONV conv = nullptr;
  HSZ hsz1 = nullptr;
  HSZ hsz2 = nullptr;
  HDDEDATA data = nullptr;
};

// What answers the callbacks of one instance.
using CallHandler = std::function<HDDEDATA(const DdeCall&)>;

}  // namespace ruzid::ddepeer

#endif  // RUZID_TOOLS_DDEPEER_DDE_CALL_H_
