// The handle types of DDESUB and of the bridge's call layer: a handle of one
// kind is not taken where another belongs, nor a bare number where a handle
// belongs, and each converts to DDEML's handle and the block's field and
// back unchanged; the bridge's records and searches keep the same types, so
// a record's name handle is not taken as its conversation; and an outcome
// takes only the bridge's own codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <type_traits>

#include "bridge/conversation.h"
#include "bridge/conversation_names.h"
#include "bridge/ddesub_calls.h"
#include "bridge/outcome.h"
#include "bridge/searches.h"
#include "ddesub/handle_value.h"

namespace ruzid::test {
namespace {

using ddesub::ConversationHandle;
using ddesub::DataHandle;
using ddesub::SlotNumber;
using ddesub::StringHandle;

template <typename H>
concept GoesAsConversation = requires(H h) {
  bridge::dde::SlotConversation{SlotNumber{1}, h};
};
template <typename H>
concept GoesAsRequestItem = requires(H h, bridge::dde::SlotConversation to) {
  bridge::dde::Request(to, h);
};
template <typename H>
concept GoesAsData = requires(H h) {
  bridge::dde::GetData(h);
};
template <typename S>
concept GoesAsSlot = requires(S s) {
  bridge::dde::DisconnectSlot(s);
};

static_assert(GoesAsConversation<ConversationHandle>);
static_assert(!GoesAsConversation<StringHandle>);
static_assert(!GoesAsConversation<uint32_t>);
static_assert(GoesAsRequestItem<StringHandle>);
static_assert(!GoesAsRequestItem<ConversationHandle>);
static_assert(!GoesAsRequestItem<uint32_t>);
static_assert(GoesAsData<DataHandle>);
static_assert(!GoesAsData<StringHandle>);
static_assert(GoesAsSlot<SlotNumber>);
static_assert(!GoesAsSlot<uint32_t>);
static_assert(!GoesAsSlot<StringHandle>);

// What a record keeps is of the kind it is: its conversation goes where a
// conversation belongs, to the layer and to the searches, and none of its
// name handles does.
template <typename H>
concept FindsClientOfConversation = requires(H h) {
  bridge::FindClientOfConversation(h);
};
template <typename H>
concept FindsClientOfService = requires(H h) {
  bridge::FindNextClientOfService(h, std::nullopt);
};
using RecordConversation = decltype(bridge::ClientPart::hConv);
using RecordService = decltype(bridge::ConversationRecord::hszService);
using RecordTopic = decltype(bridge::ConversationRecord::hszTopic);
using RecordClientItem = decltype(bridge::ClientItem::hszItem);
using RecordServerItem = decltype(bridge::ServerItem::hszItem);
using RecordSlot = decltype(bridge::ConversationRecord::slotNumber);
using NamesTopic = decltype(bridge::ConversationNames::hszTopic);

static_assert(GoesAsConversation<RecordConversation>);
static_assert(!GoesAsConversation<RecordTopic>);
static_assert(!GoesAsConversation<RecordService>);
static_assert(!GoesAsConversation<RecordClientItem>);
static_assert(!GoesAsConversation<RecordServerItem>);
static_assert(!GoesAsConversation<NamesTopic>);
static_assert(FindsClientOfConversation<RecordConversation>);
static_assert(!FindsClientOfConversation<RecordTopic>);
static_assert(!FindsClientOfConversation<RecordClientItem>);
static_assert(FindsClientOfService<RecordService>);
static_assert(!FindsClientOfService<RecordConversation>);
static_assert(GoesAsRequestItem<RecordClientItem>);
static_assert(!GoesAsRequestItem<RecordConversation>);
static_assert(GoesAsSlot<RecordSlot>);
static_assert(!GoesAsSlot<RecordService>);

// An outcome's code is one of the bridge's codes, named; never a bare number
// nor one of DDESUB's codes.
static_assert(std::is_constructible_v<bridge::Outcome, BridgeCode>);
static_assert(std::is_constructible_v<bridge::Outcome, decltype(RUZID_BAD_HANDLE)>);
static_assert(!std::is_constructible_v<bridge::Outcome, uint16_t>);
static_assert(!std::is_constructible_v<bridge::Outcome, DdeSubCode>);

TEST(HandleTypes, EachKindGoesToDdemlAndTheBlockAndBackUnchanged) {
  for (const uint32_t value : {0u, 1u, 0x1234u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(value);
    const auto hsz = ddesub::Kept<StringHandle>(value);
    EXPECT_EQ(ddesub::Field(hsz), value);
    EXPECT_EQ(ddesub::FromDdeml(ddesub::ToDdeml(hsz)), hsz);
    EXPECT_EQ(ddesub::ToField(ddesub::ToDdeml(hsz)), value);
    const auto conv = ddesub::Kept<ConversationHandle>(value);
    EXPECT_EQ(ddesub::FromDdeml(ddesub::ToDdeml(conv)), conv);
    const auto data = ddesub::Kept<DataHandle>(value);
    EXPECT_EQ(ddesub::FromDdeml(ddesub::ToDdeml(data)), data);
  }
}

TEST(HandleTypes, ARecordsSlotAndConversationReachTheLayerUnchanged) {
  bridge::ConversationRecord record(bridge::Side::kClient);
  record.slotNumber = SlotNumber{7};
  record.Client().hConv = ddesub::Kept<ConversationHandle>(0x1234u);
  const bridge::dde::SlotConversation to = bridge::dde::ConversationOf(record);
  EXPECT_EQ(ddesub::Field(to.slot), 7u);
  EXPECT_EQ(ddesub::Field(to.hConv), 0x1234u);
}

}  // namespace
}  // namespace ruzid::test
