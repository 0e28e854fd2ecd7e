// A peer DDEML application for the engine tests: one instance, a callback
// that records every transaction it receives and answers with the reply set
// for that type (by default it accepts XTYP_CONNECT and answers nothing else).
#ifndef TESTS_DDEML_PEER_H_
#define TESTS_DDEML_PEER_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ruzid/dde.h"

namespace ruzid::ddeml::test {

// One received transaction. data holds a copy of hdata's bytes, read during
// the callback, while the handle was still valid.
struct Event {
  UINT type = 0;
  UINT format = 0;
  HCONV conv = nullptr;
  HSZ hsz1 = nullptr;
  HSZ hsz2 = nullptr;
  HDDEDATA hdata = nullptr;
  std::string data;
  ULONG_PTR data1 = 0;
  ULONG_PTR data2 = 0;
};

class Peer {
 public:
  using Reply = std::function<HDDEDATA(const Event&)>;

  // Initialises a new instance with these DdeInitializeA flags.
  explicit Peer(DWORD flags = 0);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  DWORD id = 0;
  std::vector<Event> events;
  std::map<UINT, Reply> reply;  // by transaction type

  HSZ Hsz(const char* text);        // a string handle of this instance
  void Serve(const char* service);  // registers the service name
  HCONV Connect(const char* service, const char* topic);
  // The events of one type, in order.
  std::vector<Event> Of(UINT type) const;
  // Replies with a new CF_TEXT data handle holding text and its zero byte.
  HDDEDATA Text(const std::string& text, UINT flags = 0);
  // Ends the instance now (the destructor then does nothing).
  void End();

  HDDEDATA Handle(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA hdata,
                  ULONG_PTR data1, ULONG_PTR data2);

 private:
  int slot_ = -1;
};

// The text of a string handle, "" if it has none.
std::string NameOf(DWORD idInst, HSZ hsz);
// The bytes of a data handle as a string.
std::string BytesOf(HDDEDATA hdata);

}  // namespace ruzid::ddeml::test

#endif  // TESTS_DDEML_PEER_H_
