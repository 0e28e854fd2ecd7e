// Several client processes linked to one item of a plain DDEML server that
// posts through the library's advise posts (ddesub/advise_posts.h), as the
// library's and formhost's servers do: each gets every update in order, a
// killed partner among them included where Wine lets it, and the item's
// global atom is gone once everything has ended.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "advise_links_scenario.h"
#include "ddesub/advise_posts.h"
#include "message_wait.h"
#include "start_beside.h"

namespace ruzid::wine::test {
namespace {

using namespace advise_links;

constexpr char kClient[] = "wine_advise_client_peer.exe";
constexpr int kUpdates = 10;
constexpr DWORD kLinkWaitMs = 10000;
constexpr DWORD kExitWaitMs = 20000;

DWORD g_inst = 0;
std::string g_value;
int g_links = 0;

HDDEDATA Answer(UINT type, HSZ item) {
  switch (type) {
    case XTYP_CONNECT:
    case XTYP_ADVSTART:
      if (type == XTYP_ADVSTART) ++g_links;
      return reinterpret_cast<HDDEDATA>(TRUE);
    case XTYP_ADVREQ:
      return DdeCreateDataHandle(g_inst, reinterpret_cast<LPBYTE>(g_value.data()),
                                 static_cast<DWORD>(g_value.size()) + 1, 0, item, CF_TEXT, 0);
    default:
      return nullptr;
  }
}

HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA, ULONG_PTR,
                           ULONG_PTR) {
  HDDEDATA answer = Answer(type, hsz2);
  ddesub::NoteAdviseCall({g_inst, type, conv, hsz1, hsz2, answer});
  return answer;
}

int ExitCode(HANDLE process) {
  PumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, kExitWaitMs);
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

bool ItemAtomExists() {
  HANDLE finder = StartBeside(kClient, "find");
  return finder == nullptr || ExitCode(finder) != 0;
}

// Where the killed partner's link stands among the others.
enum class Killed { kNone, kFirstLinked, kLastLinked };

struct Case {
  const char* name;
  int clients;
  Killed killed;
  int expectedInOrder;  // what each live client gets
};

class WineAdviseLinks : public ::testing::TestWithParam<Case> {};

TEST_P(WineAdviseLinks, EveryLinkGetsEveryUpdateAndNoAtomIsLeftOver) {
  const Case& c = GetParam();
  ASSERT_FALSE(ItemAtomExists()) << "before the first link";
  g_inst = 0;
  ASSERT_EQ(DdeInitializeA(&g_inst, &Callback, APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS, 0),
            DMLERR_NO_ERROR);
  HSZ service = DdeCreateStringHandleA(g_inst, kService, CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(g_inst, kTopic, CP_WINANSI);
  HSZ item = DdeCreateStringHandleA(g_inst, kItem, CP_WINANSI);
  ASSERT_NE(DdeNameService(g_inst, service, nullptr, DNS_REGISTER), nullptr);
  g_links = 0;
  HANDLE linked = CreateEventA(nullptr, FALSE, FALSE, kLinkedEvent);
  ASSERT_NE(linked, nullptr);
  // One client at a time, so that the order of the links is known.
  const auto link = [linked](const std::string& updates) {
    HANDLE process = StartBeside(kClient, updates);
    PumpUntilSignalled(&linked, 1, kLinkWaitMs);
    return process;
  };
  HANDLE victim = c.killed == Killed::kFirstLinked ? link("1000") : nullptr;
  std::vector<HANDLE> clients;
  clients.reserve(static_cast<size_t>(c.clients));
  for (int i = 0; i < c.clients; ++i) clients.push_back(link(std::to_string(kUpdates)));
  if (c.killed == Killed::kLastLinked) victim = link("1000");
  ASSERT_EQ(g_links, c.clients + (c.killed == Killed::kNone ? 0 : 1));
  if (victim != nullptr) {
    // Gone without ending its conversation: its link stays.
    TerminateProcess(victim, 1);
    WaitForSingleObject(victim, kExitWaitMs);
    CloseHandle(victim);
  }
  for (int update = 1; update <= kUpdates; ++update) {
    g_value = std::to_string(update);
    ddesub::PostAdviseToLinks(g_inst, topic, item);
    PumpUntil([] { return false; }, 50);
  }
  for (size_t i = 0; i < clients.size(); ++i) {
    EXPECT_EQ(ExitCode(clients[i]), c.expectedInOrder) << "client " << i;
  }
  CloseHandle(linked);
  DdeNameService(g_inst, service, nullptr, DNS_UNREGISTER);
  for (HSZ hsz : {service, topic, item}) DdeFreeStringHandle(g_inst, hsz);
  DdeUninitialize(g_inst);
  ddesub::ForgetAdviseLinks(g_inst);
  EXPECT_FALSE(ItemAtomExists()) << "a reference of the item's atom was left over";
}

INSTANTIATE_TEST_SUITE_P(, WineAdviseLinks,
                         ::testing::Values(Case{"TwoClients", 2, Killed::kNone, kUpdates},
                                           Case{"ThreeClients", 3, Killed::kNone, kUpdates},
                                           Case{"TwoClientsAndAKilledPartnerLinkedFirst", 2,
                                                Killed::kFirstLinked, kUpdates},
                                           // The limit: Wine walks the newest link first and stops
                                           // at the killed partner's, so the others hear nothing.
                                           Case{"TwoClientsAndAKilledPartnerLinkedLast", 2,
                                                Killed::kLastLinked, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ruzid::wine::test
