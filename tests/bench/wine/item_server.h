// One DDE service serving the benchmark's item, as the server process runs
// it: through a form of the bridge or straight on DDEML.
#ifndef RUZID_TESTS_BENCH_WINE_ITEM_SERVER_H_
#define RUZID_TESTS_BENCH_WINE_ITEM_SERVER_H_

#include <memory>
#include <string>

namespace ruzid::wine::bench {

class ItemServer {
 public:
  virtual ~ItemServer() = default;
  // Registers the service with `value` as the item's first value; false
  // when the service could not be offered.
  virtual bool Start(const std::string& value) = 0;
  // Gives the item a new value, sent to every advise link on it; false
  // when the server refused it.
  virtual bool Update(const std::string& value) = 0;
  // Withdraws the service. Called once, before destruction.
  virtual void Stop() = 0;
};

// A form serving the item through RUZID ("srvr", "updt", "disc"), with the
// host routines bound to a host that records nothing.
std::unique_ptr<ItemServer> MakeFormServer();

// A DDEML server of its own: DdeNameService, a callback answering
// XTYP_CONNECT, XTYP_REQUEST, XTYP_ADVSTART and XTYP_ADVREQ, DdePostAdvise.
std::unique_ptr<ItemServer> MakeRawServer();

// A window that speaks the DDE messages itself, under service
// kWindowService: it answers requests with WM_DDE_DATA and sends no
// acknowledgement after them; it takes no advise links.
std::unique_ptr<ItemServer> MakeWindowServer();

}  // namespace ruzid::wine::bench

#endif  // RUZID_TESTS_BENCH_WINE_ITEM_SERVER_H_
