// Names become string handles: the trimming rule, and the make and free
// functions of the block's names.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "ddesub/own_block.h"
#include "tests/ddesub/ddesub_fixture.h"
#include "tools/ddepeer/handle_values.h"

namespace ruzid::ddesub::test {
namespace {

class StringHandleTest : public DdeSubTest {
 protected:
  void SetUp() override {
    DdeSubTest::SetUp();
    request_ = NewRequest();
    request_->role = 3;  // a slot with no names of its own
    ASSERT_EQ(Call(*request_, DDESUB_INITIALIZE), DDESUB_RC_OK);
    inst_ = Field(State().sharedInst);
  }

  // The handle CreateItemHandle makes of the 255 raw bytes `name`.
  uint32_t ItemHandle(const std::string& name) {
    EXPECT_EQ(name.size(), size_t{DDESUB_NAME_SIZE});
    std::memcpy(request_->clientItem, name.data(), DDESUB_NAME_SIZE);
    request_->role = DDESUB_ROLE_CLIENT;
    request_->slotNumber = 1;
    EXPECT_EQ(Call(*request_, DDESUB_CREATE_ITEM_HANDLE), DDESUB_RC_OK);
    return request_->hszClientItem;
  }

  // The same through the own-block entry, the block's owner having worked
  // out the name's length once (NameLength).
  uint32_t KnownItemHandle(const std::string& name) {
    std::memcpy(request_->clientItem, name.data(), DDESUB_NAME_SIZE);
    request_->role = DDESUB_ROLE_CLIENT;
    request_->slotNumber = 1;
    request_->functionCode = DDESUB_CREATE_ITEM_HANDLE;
    BlockKnowledge known;
    known.KnowName(BlockName::kClientItem,
                   NameLength(reinterpret_cast<const uint8_t*>(name.data()), DDESUB_NAME_SIZE));
    CallOwnBlock(*request_, known);
    EXPECT_EQ(+request_->returnCode, DDESUB_RC_OK);
    return request_->hszClientItem;
  }

  std::unique_ptr<DdeSubRequest> request_;
  uint32_t inst_ = 0;
};

std::string Padded(const std::string& text, char pad) {
  std::string out(DDESUB_NAME_SIZE, pad);
  out.replace(0, text.size(), text);
  return out;
}

struct TrimCase {
  const char* what;
  std::string name;      // 255 bytes
  std::string expected;  // the handle's string; empty: no handle
};

TEST_F(StringHandleTest, NameBecomesTheTextUpToItsLastByteAboveSpace) {
  const std::string letters255(DDESUB_NAME_SIZE, 'q');
  std::string zeroInside = Padded("ab", ' ');
  zeroInside[2] = '\0';
  zeroInside[3] = 'c';
  std::string lastByteOnly(DDESUB_NAME_SIZE, ' ');
  lastByteOnly[254] = 'z';
  std::string firstByteControl(DDESUB_NAME_SIZE, ' ');
  firstByteControl[0] = '\x01';
  const std::vector<TrimCase> cases = {
      {"seven letters padded with spaces", Padded("SEVENAB", ' '), "SEVENAB"},
      {"seven letters padded with zeros", Padded("SEVENAB", '\0'), "SEVENAB"},
      {"255 letters keep 254", letters255, std::string(254, 'q')},
      {"all spaces keep the first", std::string(DDESUB_NAME_SIZE, ' '), " "},
      {"all zero bytes give no string", std::string(DDESUB_NAME_SIZE, '\0'), ""},
      {"inner spaces stay", Padded("a b", ' '), "a b"},
      {"trailing tab dropped", Padded("tab\t", ' '), "tab"},
      {"trailing control bytes dropped", Padded("ctl\x1f\x01", '\0'), "ctl"},
      {"bytes above 0x7f are text", Padded("hi\xe9\xff", ' '), "hi\xe9\xff"},
      {"the 255th byte never counts", lastByteOnly, " "},
      {"the first byte is never examined", firstByteControl, "\x01"},
      {"a zero byte ends the string early", zeroInside, "ab"},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The length an owner works out once is the handle's text, and the
    // handle made with it is the one DDESUB makes alone.
    EXPECT_EQ(NameLength(reinterpret_cast<const uint8_t*>(c.name.data()), DDESUB_NAME_SIZE),
              c.expected.size());
    const uint32_t known = KnownItemHandle(c.name);
    const uint32_t hsz = ItemHandle(c.name);
    EXPECT_EQ(known, hsz);
    if (c.expected.empty()) {
      EXPECT_EQ(hsz, 0u);
    } else {
      ASSERT_NE(hsz, 0u);
      EXPECT_EQ(HszText(inst_, hsz), c.expected);
    }
  }
}

// A 32-byte service name is sent as its 32 bytes and spaces: its length
// counts the same whether worked out on the 32 bytes or on the whole field.
TEST(NameLengthTest, AShortNameIsMeasuredAsIfSpacesFollowed) {
  const std::string zeroInside("SV\0C", 4);
  for (const std::string& text :
       {std::string("PRICES"), std::string(32, 'S'), std::string("A B"), std::string(32, ' '),
        std::string("X\x01\x02"), zeroInside, std::string(1, '\0')}) {
    std::string bytes = text;
    bytes.resize(32, '\0');
    std::string field = bytes + std::string(DDESUB_NAME_SIZE - 32, ' ');
    SCOPED_TRACE(text);
    EXPECT_EQ(NameLength(reinterpret_cast<const uint8_t*>(bytes.data()), 32),
              NameLength(reinterpret_cast<const uint8_t*>(field.data()), DDESUB_NAME_SIZE));
  }
}

// The last byte above 0x20 is found wherever it stands, whatever filler
// follows it and however close to 0x20 it is, on either side of 0x7F.
TEST_F(StringHandleTest, LastByteAboveSpaceIsFoundAtEveryPosition) {
  const char fillers[] = {' ', '\x1f', '\x01'};
  const char texts[] = {'!', '\x7f', '\x80', '\xa0', '\xff'};
  for (const char filler : fillers) {
    for (const char text : texts) {
      for (size_t at = 1; at < DDESUB_NAME_SIZE; ++at) {
        SCOPED_TRACE("filler " + std::to_string(static_cast<unsigned char>(filler)) + ", byte " +
                     std::to_string(static_cast<unsigned char>(text)) + " at index " +
                     std::to_string(at));
        std::string name(DDESUB_NAME_SIZE, filler);
        name[0] = 'N';
        name[at] = text;
        // Index 254, the 255th byte, never counts.
        const std::string expected = at + 1 < DDESUB_NAME_SIZE ? name.substr(0, at + 1) : "N";
        const uint32_t hsz = ItemHandle(name);
        ASSERT_NE(hsz, 0u);
        EXPECT_EQ(HszText(inst_, hsz), expected);
        DdeFreeStringHandle(inst_, ddepeer::HandleFromNumber<HSZ>(hsz));
      }
    }
  }
}

TEST_F(StringHandleTest, SpacePaddedAndZeroPaddedNamesShareOneHandle) {
  const uint32_t spaces = ItemHandle(Padded("Topic7", ' '));
  const uint32_t zeros = ItemHandle(Padded("Topic7", '\0'));
  ASSERT_NE(spaces, 0u);
  EXPECT_EQ(spaces, zeros);
}

TEST_F(StringHandleTest, NameFieldOfTheBlockIsNotChanged) {
  const std::string name = Padded("KEEP", ' ');
  ItemHandle(name);
  EXPECT_EQ(std::string(request_->clientItem, DDESUB_NAME_SIZE), name);
}

TEST_F(StringHandleTest, RoleSelectsTheNameAndHandleField) {
  SetName(request_->clientItem, "CLIENTITEM");
  SetName(request_->serverItem, "SERVERITEM");
  request_->slotNumber = 1;
  request_->role = DDESUB_ROLE_SERVER;
  ASSERT_EQ(Call(*request_, DDESUB_CREATE_ITEM_HANDLE), DDESUB_RC_OK);
  EXPECT_EQ(+request_->hszClientItem, 0u);
  EXPECT_EQ(HszText(inst_, +request_->hszServerItem), "SERVERITEM");
  request_->role = DDESUB_ROLE_CLIENT;
  ASSERT_EQ(Call(*request_, DDESUB_CREATE_ITEM_HANDLE), DDESUB_RC_OK);
  EXPECT_EQ(HszText(inst_, +request_->hszClientItem), "CLIENTITEM");
}

// Each free function gives back one use held by the block: with two uses
// made, the string lives after the first free and is gone after the second.
TEST_F(StringHandleTest, FreeFunctionsGiveBackOneUseOfTheNameInTheBlock) {
  struct Field {
    uint16_t code;
    uint8_t role;
    char (DdeSubRequest::*name)[DDESUB_NAME_SIZE];
    size_t handle;  // offset of the packed handle field, read and written by copy
  };
  const Field fields[] = {
      {DDESUB_FREE_SERVICE_HANDLE, 1, &DdeSubRequest::clientService,
       offsetof(DdeSubRequest, hszClientService)},
      {DDESUB_FREE_SERVICE_HANDLE, 2, &DdeSubRequest::serverService,
       offsetof(DdeSubRequest, hszServerService)},
      {DDESUB_FREE_TOPIC_HANDLE, 1, &DdeSubRequest::clientTopic,
       offsetof(DdeSubRequest, hszClientTopic)},
      {DDESUB_FREE_TOPIC_HANDLE, 2, &DdeSubRequest::serverTopic,
       offsetof(DdeSubRequest, hszServerTopic)},
      {DDESUB_FREE_ITEM_HANDLE, 1, &DdeSubRequest::clientItem,
       offsetof(DdeSubRequest, hszClientItem)},
      {DDESUB_FREE_ITEM_HANDLE, 2, &DdeSubRequest::serverItem,
       offsetof(DdeSubRequest, hszServerItem)},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE("function " + std::to_string(f.code) + ", role " + std::to_string(f.role));
    const std::string text = "NAME" + std::to_string(f.code) + "R" + std::to_string(f.role);
    SetName((*request_).*f.name, text);
    // Two uses of the string in DDESUB's instance.
    const HSZ made = DdeCreateStringHandleA(inst_, text.c_str(), CP_WINANSI);
    ASSERT_NE(made, nullptr);
    DdeKeepStringHandle(inst_, made);
    const uint32_t stale = 12345;
    std::memcpy(reinterpret_cast<char*>(request_.get()) + f.handle, &stale,
                4);  // what the field holds is not what gets freed
    request_->slotNumber = 1;
    request_->role = f.role;

    ASSERT_EQ(Call(*request_, f.code), DDESUB_RC_OK);
    uint32_t after = 1;
    std::memcpy(&after, reinterpret_cast<const char*>(request_.get()) + f.handle, 4);
    EXPECT_EQ(after, 0u);
    EXPECT_EQ(HszText(inst_, ddepeer::HandleNumber(made)), text);

    ASSERT_EQ(Call(*request_, f.code), DDESUB_RC_OK);
    EXPECT_EQ(HszText(inst_, ddepeer::HandleNumber(made)), "");
  }
}

// On the block of an owner that names the handle it holds, each free
// function gives back that handle's one use without making the name's handle
// again; with no handle named it works from the name as above.
TEST_F(StringHandleTest, FreeOnAnOwnersBlockGivesBackTheHandleItNames) {
  struct Field {
    uint16_t code;
    uint8_t role;
    char (DdeSubRequest::*name)[DDESUB_NAME_SIZE];
    BlockName known;
  };
  const Field fields[] = {
      {DDESUB_FREE_SERVICE_HANDLE, 1, &DdeSubRequest::clientService, BlockName::kClientService},
      {DDESUB_FREE_SERVICE_HANDLE, 2, &DdeSubRequest::serverService, BlockName::kServerService},
      {DDESUB_FREE_TOPIC_HANDLE, 1, &DdeSubRequest::clientTopic, BlockName::kClientTopic},
      {DDESUB_FREE_TOPIC_HANDLE, 2, &DdeSubRequest::serverTopic, BlockName::kServerTopic},
      {DDESUB_FREE_ITEM_HANDLE, 1, &DdeSubRequest::clientItem, BlockName::kClientItem},
      {DDESUB_FREE_ITEM_HANDLE, 2, &DdeSubRequest::serverItem, BlockName::kServerItem},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE("function " + std::to_string(f.code) + ", role " + std::to_string(f.role));
    const std::string text = "OWN" + std::to_string(f.code) + "R" + std::to_string(f.role);
    SetName((*request_).*f.name, text);
    const HSZ made = DdeCreateStringHandleA(inst_, text.c_str(), CP_WINANSI);
    ASSERT_NE(made, nullptr);
    DdeKeepStringHandle(inst_, made);
    request_->slotNumber = 1;
    request_->role = f.role;
    request_->functionCode = f.code;
    BlockKnowledge known;
    known.KnowName(f.known, static_cast<int>(text.size()));
    known.KnowHandle(f.known, Kept<StringHandle>(ddepeer::HandleNumber(made)));
    const unsigned long creates = ddeml_call_count("DdeCreateStringHandleA");
    const unsigned long frees = ddeml_call_count("DdeFreeStringHandle");

    CallOwnBlock(*request_, known);
    EXPECT_EQ(+request_->returnCode, DDESUB_RC_OK);
    EXPECT_EQ(ddeml_call_count("DdeCreateStringHandleA"), creates);
    EXPECT_EQ(ddeml_call_count("DdeFreeStringHandle"), frees + 1);
    EXPECT_EQ(HszText(inst_, ddepeer::HandleNumber(made)), text);

    known.KnowName(f.known, static_cast<int>(text.size()));
    CallOwnBlock(*request_, known);
    EXPECT_EQ(HszText(inst_, ddepeer::HandleNumber(made)), "");
  }
}

TEST_F(StringHandleTest, FreeWithAnotherRoleMakesNoDdemlCall) {
  request_->slotNumber = 1;
  request_->role = 3;
  request_->hszClientItem = 99;
  request_->hszServerItem = 98;
  const unsigned long calls = TotalDdemlCalls();
  EXPECT_EQ(Call(*request_, DDESUB_FREE_ITEM_HANDLE), DDESUB_RC_BAD_ROLE);
  EXPECT_EQ(TotalDdemlCalls(), calls);
  EXPECT_EQ(+request_->hszClientItem, 99u);
  EXPECT_EQ(+request_->hszServerItem, 98u);
}

TEST_F(StringHandleTest, FailedStringHandleLeavesZero) {
  SetName(request_->clientItem, "ITEM");
  request_->hszClientItem = 77;
  request_->slotNumber = 1;
  request_->role = DDESUB_ROLE_CLIENT;
  ddeml_fail_next("DdeCreateStringHandleA", 1, DMLERR_SYS_ERROR);
  EXPECT_EQ(Call(*request_, DDESUB_CREATE_ITEM_HANDLE), DDESUB_RC_OK);
  EXPECT_EQ(+request_->hszClientItem, 0u);
}

}  // namespace
}  // namespace ruzid::ddesub::test
