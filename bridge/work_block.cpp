#include "bridge/work_block.h"

#include <cstddef>
#include <cstring>

#include "bridge/item_data.h"

namespace ruzid::bridge {

char (&WorkBlock::NameField(ddesub::BlockName field))[DDESUB_NAME_SIZE] {
  switch (field) {
    case ddesub::BlockName::kClientService:
      return request_.clientService;
    case ddesub::BlockName::kClientTopic:
      return request_.clientTopic;
    case ddesub::BlockName::kClientItem:
      return request_.clientItem;
    case ddesub::BlockName::kServerService:
      return request_.serverService;
    case ddesub::BlockName::kServerTopic:
      return request_.serverTopic;
    case ddesub::BlockName::kServerItem:
      break;
  }
  return request_.serverItem;
}

void WorkBlock::KnowName(ddesub::BlockName field, const NameFacts& facts) {
  known_.KnowName(field, facts.length);
  if (facts.handle != ddesub::kNoString) known_.KnowHandle(field, facts.handle);
}

void WorkBlock::WriteName(ddesub::BlockName field, const std::array<uint8_t, 32>& name,
                          const NameFacts& facts) {
  FillServiceName(NameField(field), name);
  KnowName(field, facts);
}

void WorkBlock::WriteName(ddesub::BlockName field, const std::array<uint8_t, 256>& name,
                          const NameFacts& facts) {
  FillName(NameField(field), name);
  KnowName(field, facts);
}

void WorkBlock::StartFrom(const WorkBlock& outer) {
  struct Range {
    size_t begin;
    size_t end;
  };
  static constexpr Range kRanges[] = {
      {0, offsetof(DdeSubRequest, data)},
      {offsetof(DdeSubRequest, dataLength), offsetof(DdeSubRequest, serverService)},
      {offsetof(DdeSubRequest, hszServerService), offsetof(DdeSubRequest, clientService)},
      {offsetof(DdeSubRequest, hszClientService), sizeof(DdeSubRequest)},
  };
  const auto* source = reinterpret_cast<const uint8_t*>(&outer.request_);
  auto* target = reinterpret_cast<uint8_t*>(&request_);
  for (const Range& r : kRanges) std::memcpy(target + r.begin, source + r.begin, r.end - r.begin);
}

}  // namespace ruzid::bridge
