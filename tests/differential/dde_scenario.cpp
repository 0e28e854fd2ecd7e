// One DDE scenario, written as a plain DDEML application, built for both
// builds from this source: natively it runs on the in-process engine, on
// Windows (under Wine) on the system's DDEML. It prints one normalized line
// per callback and per API result (names instead of handle values, string
// and data contents, error codes), so that the two outputs can be compared
// line by line with expected.txt.
//
// Three instances in one thread: "srv" serves the service "Quotes", "cli"
// connects to it, "obs" only watches (XTYP_REGISTER / XTYP_UNREGISTER).
// The system's DDEML delivers posted messages only when the thread's queue
// is pumped, so the scenario pumps after every call that may post any.
//
// Where Wine 8's DDEML differs from the documented behaviour the engine
// follows, the scenario leaves the case out. Every such difference, in one
// place, with the side the documentation supports:
//
//   case left out                         Wine 8                         documented (engine)
//   ------------------------------------  ----------------------------- ---------------------------
//   DdeConnectList, DdeQueryNextServer,   stubs: a list of 1 holding     a list of the
//   conversations
//     DdeDisconnectList                     nothing, 0, TRUE               made
//   APPCMD_CLIENTONLY instance            may still register and         DMLERR_DLL_USAGE; never
//                                           accept connects                asked to connect
//   APPCLASS_MONITOR instance             connects and registers         DMLERR_DLL_USAGE for any
//                                                                          conversation or service
//   DdeUninitialize with conversations    ends them without telling      partners get
//   XTYP_DISCONNECT
//     open                                  the partners
//   server-side DdeDisconnect             does nothing                   ends it, client told
//   bad handles to DdeClientTransaction,  fault                          refused,
//     DdeGetData                                                           DMLERR_INVALIDPARAMETER
//   DdePostAdvise with item 0             posts nothing                  every item of the topic
//   XTYPF_ACKREQ links, CADV_LATEACK      flag ignored: every change     one XTYP_ADVDATA at a
//   time;
//                                           sent, no late-ack request      CADV_LATEACK after a
//                                           late ack
//   re-initialising an instance           always refused                 new callback and flags
//   DdeGetLastError after a success       the success overwrote the      the last error stays until
//                                           earlier error                  read
//   transactions after CBR_BLOCK          served at once; EC_ENABLEALL   held and timed out until
//                                           runs nothing again             enabled; enabling runs
//                                           the
//                                                                          blocked one again
//   DdeConnect with the instance-specific no conversation                reaches that instance only
//     name of XTYP_REGISTER
//   DdeConnect, two servers accept        the later is confirmed and     confirmed, then at once
//                                           left open                      XTYP_DISCONNECT
//   order DdeConnect asks servers in      newest registration first      not documented; the engine
//                                                                          asks in registration
//                                                                          order
//   pdwResult of a timed-out transaction  left as it was                 not documented; 0
//
// Smaller differences are made comparable where they arise: the order and
// names of registration notices (Notice), the order in which two servers
// are asked (TwoServers), the result of a refused poke and of a timed-out
// transaction (Transact).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ruzid/dde.h"

namespace {

constexpr DWORD kTimeoutMs = 5000;
constexpr DWORD kShortTimeoutMs = 300;  // for transactions that are to time out

struct Instance {
  const char* name;
  DWORD id = 0;
};

Instance g_srv{"srv"};
Instance g_cli{"cli"};
Instance g_obs{"obs"};
Instance g_sv2{"sv2"};  // a second server of "Quotes"

// Names of the conversation handles seen so far: what DdeConnect returned
// and what XTYP_CONNECT_CONFIRM gave the server.
std::map<HCONV, std::string> g_convNames;
int g_serverSides = 0;
int g_advreqCount = 0;
bool g_blockNextRequest = false;  // the server answers its next request CBR_BLOCK
bool g_sv2Accepts = true;

// The server's names, held from start to end.
HSZ g_serverService = nullptr;
HSZ g_serverTopic = nullptr;

// While set, lines are kept here instead of printed (see Sorted).
std::vector<std::string>* g_kept = nullptr;

void Line(const std::string& text) {
  if (g_kept != nullptr) {
    g_kept->push_back(text);
    return;
  }
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// Runs step and prints the lines it made sorted: for steps whose callbacks
// come in an order of the system's own.
template <typename Step>
void Sorted(Step step) {
  std::vector<std::string> kept;
  g_kept = &kept;
  step();
  g_kept = nullptr;
  std::sort(kept.begin(), kept.end());
  for (const std::string& line : kept) Line(line);
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::string ErrorName(UINT error) {
  switch (error) {
    case DMLERR_NO_ERROR:
      return "DMLERR_NO_ERROR";
    case DMLERR_ADVACKTIMEOUT:
      return "DMLERR_ADVACKTIMEOUT";
    case DMLERR_BUSY:
      return "DMLERR_BUSY";
    case DMLERR_DATAACKTIMEOUT:
      return "DMLERR_DATAACKTIMEOUT";
    case DMLERR_DLL_NOT_INITIALIZED:
      return "DMLERR_DLL_NOT_INITIALIZED";
    case DMLERR_DLL_USAGE:
      return "DMLERR_DLL_USAGE";
    case DMLERR_EXECACKTIMEOUT:
      return "DMLERR_EXECACKTIMEOUT";
    case DMLERR_INVALIDPARAMETER:
      return "DMLERR_INVALIDPARAMETER";
    case DMLERR_NOTPROCESSED:
      return "DMLERR_NOTPROCESSED";
    case DMLERR_NO_CONV_ESTABLISHED:
      return "DMLERR_NO_CONV_ESTABLISHED";
    case DMLERR_POKEACKTIMEOUT:
      return "DMLERR_POKEACKTIMEOUT";
    case DMLERR_SYS_ERROR:
      return "DMLERR_SYS_ERROR";
    default:
      return Hex(error);
  }
}

std::string TypeName(UINT type) {
  switch (type) {
    case XTYP_ERROR:
      return "XTYP_ERROR";
    case XTYP_ADVDATA:
      return "XTYP_ADVDATA";
    case XTYP_ADVREQ:
      return "XTYP_ADVREQ";
    case XTYP_ADVSTART:
      return "XTYP_ADVSTART";
    case XTYP_ADVSTOP:
      return "XTYP_ADVSTOP";
    case XTYP_EXECUTE:
      return "XTYP_EXECUTE";
    case XTYP_CONNECT:
      return "XTYP_CONNECT";
    case XTYP_CONNECT_CONFIRM:
      return "XTYP_CONNECT_CONFIRM";
    case XTYP_XACT_COMPLETE:
      return "XTYP_XACT_COMPLETE";
    case XTYP_POKE:
      return "XTYP_POKE";
    case XTYP_REGISTER:
      return "XTYP_REGISTER";
    case XTYP_REQUEST:
      return "XTYP_REQUEST";
    case XTYP_DISCONNECT:
      return "XTYP_DISCONNECT";
    case XTYP_UNREGISTER:
      return "XTYP_UNREGISTER";
    case XTYP_WILDCONNECT:
      return "XTYP_WILDCONNECT";
    default:
      return Hex(type);
  }
}

std::string FormatName(UINT fmt) {
  return fmt == CF_TEXT ? "CF_TEXT" : Hex(fmt);
}

std::string HszText(DWORD inst, HSZ hsz) {
  if (hsz == nullptr) return "0";
  char text[256] = {};
  DdeQueryStringA(inst, hsz, text, sizeof text, CP_WINANSI);
  return std::string("\"") + text + "\"";
}

std::string ConvName(HCONV conv) {
  if (conv == nullptr) return "0";
  const auto it = g_convNames.find(conv);
  return it == g_convNames.end() ? "unknown" : it->second;
}

// The size DdeGetData reports and the bytes up to the first zero.
std::string DataText(HDDEDATA data) {
  if (data == nullptr) return "none";
  const DWORD size = DdeGetData(data, nullptr, 0, 0);
  std::vector<char> bytes(size + 1, '\0');
  const DWORD got = DdeGetData(data, reinterpret_cast<LPBYTE>(bytes.data()), size, 0);
  return "size=" + std::to_string(size) + " got=" + std::to_string(got) + " \"" +
         std::string(bytes.data()) + "\"";
}

HDDEDATA Flags(DWORD flags) {
  return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(flags));
}

HDDEDATA TextData(DWORD inst, const char* text, HSZ item) {
  return DdeCreateDataHandle(inst, reinterpret_cast<LPBYTE>(const_cast<char*>(text)),
                             static_cast<DWORD>(std::strlen(text) + 1), 0, item, CF_TEXT, 0);
}

// The start of a callback's line: the instance, the type and the
// parameters every type documents.
std::string Head(const Instance& inst, UINT type) {
  return inst.name + std::string(" cb ") + TypeName(type);
}

// The names of a transaction on an item, as its callback's line shows them.
std::string ItemNames(DWORD inst, HCONV conv, UINT fmt, HSZ topic, HSZ item) {
  return " conv=" + ConvName(conv) + " fmt=" + FormatName(fmt) + " topic=" + HszText(inst, topic) +
         " item=" + HszText(inst, item);
}

bool Is(DWORD inst, HSZ hsz, const char* text) {
  return HszText(inst, hsz) == std::string("\"") + text + "\"";
}

// The instance-specific service name is the base name followed by a part
// of the system's choosing, so only that prefix is shown.
std::string SpecificName(DWORD inst, HSZ base, HSZ specific) {
  if (specific == nullptr) return "0";
  const std::string b = HszText(inst, base), s = HszText(inst, specific);
  const std::string prefix = b.substr(0, b.size() - 1);
  return s.size() > b.size() && s.compare(0, prefix.size(), prefix) == 0 && s != b
             ? prefix + "...\""
             : s;
}

// XTYP_REGISTER and XTYP_UNREGISTER, kept until the name service call's
// pump is over and then printed in instance order: the order in which
// instances hear of a name is the system's own (it is newest first there).
// Left out of the comparison: the registering instance's own notice (the
// system sends one to the registrant too, the engine only to the others)
// and the names of XTYP_UNREGISTER (the system gives 0 for both, where the
// documented names are the base and the instance-specific service name).
std::vector<std::string> g_notices;

void Notice(const Instance& inst, UINT type, HSZ hsz1, HSZ hsz2) {
  if (&inst == &g_srv) return;
  std::string line = Head(inst, type);
  if (type == XTYP_REGISTER)
    line +=
        " service=" + HszText(inst.id, hsz1) + " instance=" + SpecificName(inst.id, hsz1, hsz2) +
        (hsz2 != nullptr && hsz2 != hsz1 ? " (a handle of its own)" : " (the service's handle)");
  else
    line += " (names not compared)";
  g_notices.push_back(line);
}

HDDEDATA Server(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR data1,
                ULONG_PTR data2) {
  const DWORD id = g_srv.id;
  const std::string head = Head(g_srv, type);
  switch (type) {
    case XTYP_CONNECT: {
      const bool ok = Is(id, hsz1, "Prices") && Is(id, hsz2, "Quotes");
      Line(head + " topic=" + HszText(id, hsz1) + " service=" + HszText(id, hsz2) +
           " context=" + (data1 != 0 ? "given" : "0") + " same=" + std::to_string(data2) +
           (ok ? " -> TRUE" : " -> FALSE"));
      return Flags(ok ? TRUE : FALSE);
    }
    case XTYP_WILDCONNECT: {
      Line(head + " topic=" + HszText(id, hsz1) + " service=" + HszText(id, hsz2) +
           " same=" + std::to_string(data2) + " -> Quotes|Prices");
      // The names must outlive the reply, so they are the server's own.
      HSZPAIR pairs[2] = {};
      pairs[0].hszSvc = g_serverService;
      pairs[0].hszTopic = g_serverTopic;
      return DdeCreateDataHandle(id, reinterpret_cast<LPBYTE>(pairs), sizeof pairs, 0, nullptr, 0,
                                 0);
    }
    case XTYP_CONNECT_CONFIRM: {
      const std::string name = "server" + std::to_string(++g_serverSides);
      g_convNames[conv] = name;
      Line(head + " conv=" + name + " topic=" + HszText(id, hsz1) +
           " service=" + HszText(id, hsz2) + " same=" + std::to_string(data2));
      return nullptr;
    }
    case XTYP_REQUEST: {
      if (g_blockNextRequest) {
        g_blockNextRequest = false;
        Line(head + " conv=" + ConvName(conv) + " item=" + HszText(id, hsz2) + " -> CBR_BLOCK");
        return CBR_BLOCK;
      }
      const bool known = Is(id, hsz2, "Bid");
      Line(head + ItemNames(id, conv, fmt, hsz1, hsz2) + (known ? " -> \"101.5\"" : " -> 0"));
      return known ? TextData(id, "101.5", hsz2) : nullptr;
    }
    case XTYP_POKE: {
      const bool take = Is(id, hsz2, "Ask");
      Line(head + ItemNames(id, conv, fmt, hsz1, hsz2) + " data " + DataText(data) +
           (take ? " -> DDE_FACK" : " -> DDE_FNOTPROCESSED"));
      return Flags(take ? DDE_FACK : DDE_FNOTPROCESSED);
    }
    case XTYP_EXECUTE: {
      const std::string text = DataText(data);
      const bool take = text.find("[refresh]") != std::string::npos;
      Line(head + " conv=" + ConvName(conv) + " topic=" + HszText(id, hsz1) + " data " + text +
           (take ? " -> DDE_FACK" : " -> DDE_FNOTPROCESSED"));
      return Flags(take ? DDE_FACK : DDE_FNOTPROCESSED);
    }
    case XTYP_ADVSTART: {
      const bool take = Is(id, hsz2, "Bid");
      Line(head + ItemNames(id, conv, fmt, hsz1, hsz2) + (take ? " -> TRUE" : " -> FALSE"));
      return Flags(take ? TRUE : FALSE);
    }
    case XTYP_ADVREQ: {
      const std::string value = "10" + std::to_string(++g_advreqCount) + ".0";
      Line(head + ItemNames(id, conv, fmt, hsz1, hsz2) +
           " remaining=" + std::to_string(data1 & 0xFFFF) + " -> \"" + value + "\"");
      return TextData(id, value.c_str(), hsz2);
    }
    case XTYP_ADVSTOP:
      Line(head + ItemNames(id, conv, fmt, hsz1, hsz2));
      return nullptr;
    case XTYP_DISCONNECT:
      Line(head + " conv=" + ConvName(conv) + " same=" + std::to_string(data2));
      return nullptr;
    case XTYP_REGISTER:
    case XTYP_UNREGISTER:
      Notice(g_srv, type, hsz1, hsz2);
      return nullptr;
    default:
      Line(head);
      return nullptr;
  }
}

HDDEDATA Client(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                ULONG_PTR data2) {
  const DWORD id = g_cli.id;
  const std::string head = Head(g_cli, type);
  switch (type) {
    case XTYP_ADVDATA:
      Line(head + ItemNames(id, conv, fmt, hsz1, hsz2) + " data " + DataText(data) +
           " -> DDE_FACK");
      return Flags(DDE_FACK);
    case XTYP_DISCONNECT:
      Line(head + " conv=" + ConvName(conv) + " same=" + std::to_string(data2));
      return nullptr;
    case XTYP_REGISTER:
    case XTYP_UNREGISTER:
      Notice(g_cli, type, hsz1, hsz2);
      return nullptr;
    default:
      Line(head);
      return nullptr;
  }
}

// The second server: accepts "Prices" when g_sv2Accepts, prints what it
// hears of its conversations.
HDDEDATA Server2(UINT type, HCONV conv, HSZ hsz1, HSZ hsz2, ULONG_PTR data2) {
  const DWORD id = g_sv2.id;
  const std::string head = Head(g_sv2, type);
  switch (type) {
    case XTYP_CONNECT: {
      const bool ok = g_sv2Accepts && (Is(id, hsz1, "Prices") || Is(id, hsz1, "Other")) &&
                      Is(id, hsz2, "Quotes");
      Line(head + " topic=" + HszText(id, hsz1) + " service=" + HszText(id, hsz2) +
           (ok ? " -> TRUE" : " -> FALSE"));
      return Flags(ok ? TRUE : FALSE);
    }
    case XTYP_CONNECT_CONFIRM:
      g_convNames[conv] = "sv2side";
      Line(head + " conv=sv2side topic=" + HszText(id, hsz1) + " service=" + HszText(id, hsz2));
      return nullptr;
    case XTYP_DISCONNECT:
      Line(head + " conv=" + ConvName(conv) + " same=" + std::to_string(data2));
      return nullptr;
    case XTYP_REGISTER:
    case XTYP_UNREGISTER:
      return nullptr;  // compared through the other instances
    default:
      Line(head);
      return nullptr;
  }
}

HDDEDATA Observer(UINT type, UINT, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  const std::string head = Head(g_obs, type);
  if (type == XTYP_REGISTER || type == XTYP_UNREGISTER)
    Notice(g_obs, type, hsz1, hsz2);
  else
    Line(head);
  return nullptr;
}

HDDEDATA CALLBACK ServerCallback(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                 ULONG_PTR data1, ULONG_PTR data2) {
  return Server(type, fmt, conv, hsz1, hsz2, data, data1, data2);
}
HDDEDATA CALLBACK ClientCallback(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                 ULONG_PTR data1, ULONG_PTR data2) {
  return Client(type, fmt, conv, hsz1, hsz2, data, data1, data2);
}
HDDEDATA CALLBACK Server2Callback(UINT type, UINT, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA,
                                  ULONG_PTR, ULONG_PTR data2) {
  return Server2(type, conv, hsz1, hsz2, data2);
}
HDDEDATA CALLBACK ObserverCallback(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2,
                                   HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2) {
  return Observer(type, fmt, conv, hsz1, hsz2, data, data1, data2);
}

// Delivers the queue until it stays empty, in a bounded number of rounds
// (a message that keeps posting more must not hang the test).
void DeliverQueue() {
  for (int round = 0; round < 1000 && ddeml_pump() > 0; ++round) {
  }
}

// Delivers what the calls before posted; the callbacks print their lines.
void Pump(const char* after) {
  Line(std::string("-- pump after ") + after);
  DeliverQueue();
}

std::string LastError(const Instance& inst) {
  return ErrorName(DdeGetLastError(inst.id));
}

void Initialize(Instance& inst, PFNCALLBACK callback, DWORD flags) {
  const UINT result = DdeInitializeA(&inst.id, callback, flags, 0);
  Line(std::string(inst.name) + " DdeInitializeA -> " + ErrorName(result) +
       (inst.id != 0 ? " id given" : " no id"));
}

void Uninitialize(Instance& inst) {
  const BOOL done = DdeUninitialize(inst.id);
  Line(std::string(inst.name) + " DdeUninitialize -> " + (done ? "TRUE" : "FALSE"));
}

HSZ Hsz(const Instance& inst, const char* text) {
  return DdeCreateStringHandleA(inst.id, text, CP_WINANSI);
}

void StringHandles() {
  HSZ lower = Hsz(g_srv, "quotes");
  HSZ upper = Hsz(g_srv, "QUOTES");
  HSZ other = Hsz(g_cli, "Quotes");
  HSZ prices = Hsz(g_srv, "Prices");
  Line(std::string("strings: \"quotes\" ") + (lower != nullptr ? "made" : "0") +
       ", \"QUOTES\" same handle " + (lower == upper ? "yes" : "no") +
       ", other instance's \"Quotes\" same handle " + (lower == other ? "yes" : "no"));
  Line(std::string("strings: DdeCmpStringHandles equal case-insensitively -> ") +
       std::to_string(DdeCmpStringHandles(upper, other)) + ", of different strings -> " +
       (DdeCmpStringHandles(lower, prices) != 0 ? "non-zero" : "0"));
  char text[32] = {};
  const DWORD length = DdeQueryStringA(g_cli.id, other, nullptr, 0, CP_WINANSI);
  const DWORD copied = DdeQueryStringA(g_cli.id, other, text, sizeof text, CP_WINANSI);
  Line("strings: DdeQueryStringA length " + std::to_string(length) + ", copied " +
       std::to_string(copied) + " \"" + text + "\"");
  char small[4] = {'x', 'x', 'x', 'x'};
  const DWORD cut = DdeQueryStringA(g_cli.id, other, small, sizeof small, CP_WINANSI);
  Line("strings: DdeQueryStringA into 4 chars -> " + std::to_string(cut) + " \"" +
       std::string(small, strnlen(small, sizeof small)) + "\"");
  Line(std::string("strings: DdeFreeStringHandle -> ") +
       (DdeFreeStringHandle(g_srv.id, upper) && DdeFreeStringHandle(g_srv.id, lower) &&
                DdeFreeStringHandle(g_cli.id, other) && DdeFreeStringHandle(g_srv.id, prices)
            ? "TRUE"
            : "FALSE"));
}

HCONV ConnectAs(Instance& inst, HSZ s, const char* label, const char* topic,
                const std::string& name) {
  HSZ t = topic ? Hsz(inst, topic) : nullptr;
  HCONV conv = DdeConnect(inst.id, s, t, nullptr);
  if (t) DdeFreeStringHandle(inst.id, t);
  const std::string call =
      std::string(inst.name) + " DdeConnect(" + label + ", " + (topic ? topic : "0") + ") -> ";
  if (conv == nullptr) {
    Line(call + "0 " + LastError(inst));
  } else {
    g_convNames[conv] = name;
    Line(call + name);
  }
  Pump("DdeConnect");
  return conv;
}

HCONV Connect(const char* service, const char* topic, const std::string& name) {
  HSZ s = service ? Hsz(g_cli, service) : nullptr;
  HCONV conv = ConnectAs(g_cli, s, service ? service : "0", topic, name);
  if (s) DdeFreeStringHandle(g_cli.id, s);
  return conv;
}

// Within one thread the partner hears of the end (XTYP_DISCONNECT) before
// DdeDisconnect returns.
void Disconnect(HCONV conv) {
  const std::string call = "cli DdeDisconnect(" + ConvName(conv) + ")";
  Line(call);
  const BOOL done = DdeDisconnect(conv);
  Line(call + " -> " + (done ? "TRUE" : "FALSE"));
  Pump("DdeDisconnect");
}

// A synchronous transaction: its result (data or acknowledgement), the
// DDE_ flags of pdwResult's low word, the error of a failure.
void Transact(HCONV conv, const char* item, UINT type, const char* value,
              DWORD timeout = kTimeoutMs) {
  HSZ hsz = item ? Hsz(g_cli, item) : nullptr;
  const DWORD size = value ? static_cast<DWORD>(std::strlen(value) + 1) : 0;
  DWORD status = 0xFFFFFFFFu;
  HDDEDATA result =
      DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(value)), size, conv, hsz,
                           type == XTYP_EXECUTE ? 0 : CF_TEXT, type, timeout, &status);
  std::string line = "cli DdeClientTransaction " + TypeName(type) + "(" + (item ? item : "0") +
                     (value ? std::string(", \"") + value + "\"" : std::string()) + ") -> ";
  if (type == XTYP_POKE && (status & (DDE_FACK | DDE_FBUSY)) == 0) {
    // A poke the server refused fails with DMLERR_NOTPROCESSED; the system
    // reports it as done, so only the acknowledgement is compared.
    DdeGetLastError(g_cli.id);
    line += "refused";
  } else if (result == nullptr) {
    const UINT error = DdeGetLastError(g_cli.id);
    line += "0 " + ErrorName(error);
    // What pdwResult holds after a timeout is the system's own.
    if (error == DMLERR_DATAACKTIMEOUT || error == DMLERR_POKEACKTIMEOUT ||
        error == DMLERR_EXECACKTIMEOUT || error == DMLERR_ADVACKTIMEOUT)
      status = 0xFFFFFFFFu;
  } else if (type == XTYP_REQUEST) {
    line += "data " + DataText(result);
    DdeFreeDataHandle(result);
  } else {
    line += "TRUE";
  }
  // Only the acknowledgement flags of the low word; the rest is the
  // system's own.
  if (status != 0xFFFFFFFFu) line += " ack=" + Hex(status & (DDE_FACK | DDE_FBUSY));
  Line(line);
  if (hsz) DdeFreeStringHandle(g_cli.id, hsz);
  Pump(TypeName(type).c_str());
}

void PostAdvise(const char* topic, const char* item) {
  HSZ t = Hsz(g_srv, topic);
  HSZ i = Hsz(g_srv, item);
  Line(std::string("srv DdePostAdvise(") + topic + ", " + item + ") -> " +
       (DdePostAdvise(g_srv.id, t, i) ? "TRUE" : "FALSE"));
  DdeFreeStringHandle(g_srv.id, t);
  DdeFreeStringHandle(g_srv.id, i);
  Pump("DdePostAdvise");
}

// Prints the registration notices kept since the last time, sorted.
void PrintNotices() {
  std::sort(g_notices.begin(), g_notices.end());
  for (const std::string& notice : g_notices) Line(notice);
  g_notices.clear();
}

// Registers or unregisters inst as a server of "Quotes".
void NameService(Instance& inst, UINT command) {
  HSZ service = Hsz(inst, "Quotes");
  HDDEDATA done = DdeNameService(inst.id, service, nullptr, command);
  Line(std::string(inst.name) + " DdeNameService(Quotes, " +
       (command == DNS_REGISTER ? "DNS_REGISTER" : "DNS_UNREGISTER") + ") -> " +
       (done != nullptr ? "non-zero" : "0 " + LastError(inst)));
  DdeFreeStringHandle(inst.id, service);
  Pump("DdeNameService");
  PrintNotices();
}

std::string EnableName(UINT command) {
  switch (command) {
    case EC_ENABLEALL:
      return "EC_ENABLEALL";
    case EC_ENABLEONE:
      return "EC_ENABLEONE";
    case EC_DISABLE:
      return "EC_DISABLE";
    default:
      return "EC_QUERYWAITING";
  }
}

void EnableCallback(UINT command) {
  const BOOL result = DdeEnableCallback(g_srv.id, nullptr, command);
  Line("srv DdeEnableCallback(0, " + EnableName(command) + ") -> " + (result ? "TRUE" : "FALSE"));
  Pump("DdeEnableCallback");
}

// CBR_BLOCK times the transaction out and leaves it waiting for the server
// (what follows on that conversation differs, see the table at the top).
void Blocking() {
  Line("-- a blocked conversation");
  HCONV conv = Connect("Quotes", "Prices", "client3");
  if (conv == nullptr) return;
  g_blockNextRequest = true;
  Transact(conv, "Bid", XTYP_REQUEST, nullptr, kShortTimeoutMs);
  EnableCallback(EC_QUERYWAITING);
  Disconnect(conv);
}

// Two servers of one service: DdeConnect asks both.
void TwoServers() {
  Line("-- two servers");
  Initialize(g_sv2, &Server2Callback, APPCLASS_STANDARD);
  NameService(g_sv2, DNS_REGISTER);
  // Both are asked, each once; the one that accepts gets the conversation.
  g_sv2Accepts = false;
  HCONV one = nullptr;
  Sorted([&] { one = Connect("Quotes", "Prices", "client4"); });
  if (one != nullptr) Disconnect(one);
  g_sv2Accepts = true;
  HCONV other = nullptr;
  Sorted([&] { other = Connect("Quotes", "Other", "client5"); });
  if (other != nullptr) Disconnect(other);
  Uninitialize(g_sv2);
  Pump("DdeUninitialize");
  PrintNotices();
}

int Run() {
  Initialize(g_srv, &ServerCallback, APPCLASS_STANDARD);
  Initialize(g_cli, &ClientCallback, APPCLASS_STANDARD);
  Initialize(g_obs, &ObserverCallback, APPCMD_CLIENTONLY);
  if (g_srv.id == 0 || g_cli.id == 0 || g_obs.id == 0) return 1;

  StringHandles();
  g_serverService = Hsz(g_srv, "Quotes");
  g_serverTopic = Hsz(g_srv, "Prices");
  NameService(g_srv, DNS_REGISTER);

  // A topic the server refuses, then the one it serves.
  Connect("Quotes", "News", "refused");
  HCONV conv = Connect("Quotes", "Prices", "client1");
  if (conv == nullptr) return 1;

  Transact(conv, "Bid", XTYP_REQUEST, nullptr);
  Transact(conv, "Volume", XTYP_REQUEST, nullptr);
  Transact(conv, "Ask", XTYP_POKE, "102.25");
  Transact(conv, "Last", XTYP_POKE, "99");
  Transact(conv, nullptr, XTYP_EXECUTE, "[refresh]");
  Transact(conv, nullptr, XTYP_EXECUTE, "[halt]");

  Transact(conv, "Bid", XTYP_ADVSTART, nullptr);
  Transact(conv, "Volume", XTYP_ADVSTART, nullptr);
  PostAdvise("Prices", "Bid");
  PostAdvise("Prices", "Bid");
  Transact(conv, "Bid", XTYP_ADVSTOP, nullptr);
  PostAdvise("Prices", "Bid");
  Disconnect(conv);

  HCONV wild = Connect(nullptr, nullptr, "client2");
  if (wild != nullptr) {
    Transact(wild, "Bid", XTYP_REQUEST, nullptr);
    Disconnect(wild);
  }

  Blocking();
  TwoServers();

  NameService(g_srv, DNS_UNREGISTER);
  Connect("Quotes", "Prices", "unregistered");

  DdeFreeStringHandle(g_srv.id, g_serverService);
  DdeFreeStringHandle(g_srv.id, g_serverTopic);
  Uninitialize(g_obs);
  Uninitialize(g_cli);
  Uninitialize(g_srv);
  Line("end");
  return 0;
}

}  // namespace

int main() {
  return Run();
}
