// The bridge side of the benchmark: a form that serves the item. The host
// routines do the least a host must (the OS code, a bound object for
// request 21) and keep no record, so the bridge's own cost is what shows.
#include <cstring>
#include <string>

#include "bench_protocol.h"
#include "item_server.h"
#include "ruzid/bridge.h"
#include "ruzid/host.h"
#include "tests/support/dde_names.h"

namespace ruzid::wine::bench {
namespace {

int32_t RUZID_CDECL OsInfo(uint8_t* block) {
  block[2] = 131;
  return 0;
}

int32_t RUZID_CDECL RegisterCd(const uint8_t*, const uint32_t*, RuzidHostEntry) {
  return 0;
}

int32_t RUZID_CDECL Tessel2(HostCallBlock* block, void*, void*, void*) {
  block->hostStatus = 0;
  if (block->hostFunction == 21) block->hostObject = block->hostTarget + 0x100;
  return 0;
}

using ruzid::test::SetField;

class FormServer : public ItemServer {
 public:
  FormServer() {
    host_.hostHandle = 0x7001;
    std::memcpy(host_.ownerId, "BENCHFORM", 9);
  }

  bool Start(const std::string& value) override {
    const RuzidHostRoutines routines = {&OsInfo, &RegisterCd, &Tessel2};
    ruzid_bind_host(&routines);
    SetField(request_.serviceName, kService);
    SetField(request_.topicName, kTopic);
    request_.mode = 0;  // values only
    request_.count = 1;
    SetField(entry_.itemName, kItem);
    entry_.itemValue = kItemTarget;
    Call("srvr", nullptr);
    if (request_.returnCode != RUZID_OK) return false;
    handle_ = request_.handle;
    return Update(value);
  }

  bool Update(const std::string& value) override {
    value_ = value;
    request_.handle = handle_;
    request_.count = 1;
    SetField(entry_.itemName, kItem);
    entry_.itemValue = static_cast<uint32_t>(value_.size());
    Call("updt", value_.data());
    return request_.returnCode == RUZID_OK;
  }

  void Stop() override {
    request_.handle = handle_;
    Call("disc", nullptr);
  }

 private:
  void Call(const char* code, void* buffer) {
    std::memcpy(request_.functionCode, code, 4);
    RUZID(&host_, &request_, &entry_, buffer, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  HostContext host_{};
  BridgeRequest request_{};
  ItemEntry entry_{};
  std::string value_;
  uint32_t handle_ = 0;
};

}  // namespace

std::unique_ptr<ItemServer> MakeFormServer() {
  return std::make_unique<FormServer>();
}

}  // namespace ruzid::wine::bench
