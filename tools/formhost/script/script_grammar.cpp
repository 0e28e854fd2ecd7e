#include "tools/formhost/script/script_grammar.h"

#include <cstdlib>
#include <iterator>

namespace ruzid::formhost {

// The lines that set up forms, call the bridge and record.
static void AddSetupRules(std::vector<VerbRule>& rules) {
  using C = ScriptChecker;
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"form",
       V::kForm,
       &C::CheckForm,
       {{"form name", K::kWord}},
       {{"hostHandle", K::kNumber}, {"ownerId", K::kText}},
       {}},
      {"set", V::kSet, &C::CheckSet, {{"GXDDESW", K::kWord}, {"value", K::kTextOrWord}}, {}, {}},
      {"note", V::kNote, nullptr, {{"text", K::kText}}, {}, {}},
      {"pump", V::kPump, nullptr, {}, {}, {}},
      {"call",
       V::kCall,
       &C::CheckCall,
       {{"form name", K::kWord}, {"function code", K::kTextOrWord}},
       {{"service", K::kTextOrWord},
        {"topic", K::kTextOrWord},
        {"mode", K::kNumber},
        {"user", K::kNumber},
        {"handle", K::kNumberOrWord},
        {"count", K::kNumber},
        {"as", K::kWord},
        {"text", K::kText},
        {"find", K::kText},
        {"replace", K::kText}},
       {}},
      {"item",
       V::kItem,
       nullptr,
       {{"item name", K::kTextOrWord}},
       {{"value", K::kNumber},
        {"target", K::kNumber},
        {"length", K::kNumber},
        {"buffer", K::kText},
        {"size", K::kNumber},
        {"zeros", K::kFlag}},
       {}},
      {"record",
       V::kRecord,
       nullptr,
       {{"service", K::kTextOrWord}, {"target", K::kTextOrWord}},
       {{"into", K::kTextOrWord}, {"topic", K::kTextOrWord}},
       {"into"}},
      {"record stop", V::kRecordStop, nullptr, {}, {}, {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

// What the host does and answers.
static void AddHostRules(std::vector<VerbRule>& rules) {
  using C = ScriptChecker;
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"host os", V::kHostOs, nullptr, {{"type code", K::kNumber}}, {}, {}},
      {"host answer",
       V::kHostAnswer,
       nullptr,
       {{"request number", K::kNumber}},
       {{"status", K::kNumber}, {"target", K::kNumber}, {"object", K::kNumber}},
       {"status"}},
      {"host refuse",
       V::kHostRefuse,
       nullptr,
       {{"request number", K::kNumber}},
       {{"target", K::kNumber}},
       {}},
      {"host text", V::kHostText, nullptr, {{"object", K::kNumber}, {"text", K::kText}}, {}, {}},
      {"host update",
       V::kHostUpdate,
       &C::CheckHostUpdate,
       {{"object", K::kNumber}},
       {{"code", K::kNumber}, {"length", K::kNumber}, {"text", K::kText}},
       {"code"}},
      {"host term",
       V::kHostTerm,
       &C::CheckHostTerm,
       {{"form name", K::kWord}},
       {{"last", K::kNumber}},
       {}},
      {"host reads", V::kHostReads, &C::CheckHostReads, {{"on or off", K::kWord}}, {}, {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

// The waits for events and for data that reaches a peer.
static void AddWaitRules(std::vector<VerbRule>& rules) {
  using C = ScriptChecker;
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"wait event",
       V::kWaitEvent,
       &C::CheckEventForm,
       {{"event number", K::kNumber}},
       {{"form", K::kWord}, {"item", K::kNumber}, {"timeout", K::kDuration}},
       {}},
      {"wait peer",
       V::kWaitPeer,
       &C::CheckWaitPeer,
       {{"peer name", K::kWord}},
       {{"item", K::kTextOrWord}, {"timeout", K::kDuration}},
       {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

// The DDE peers: serving and connecting.
static void AddPeerStartRules(std::vector<VerbRule>& rules) {
  using C = ScriptChecker;
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"peer serve",
       V::kPeerServe,
       &C::CheckPeer,
       {{"peer name", K::kWord}, {"service", K::kTextOrWord}},
       {{"topic", K::kTextOrWord}},
       {"topic"}},
      {"peer value",
       V::kPeerValue,
       &C::CheckPeer,
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}, {"text", K::kText}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer refuse",
       V::kPeerRefuse,
       &C::CheckPeer,
       {{"peer name", K::kWord}, {"transaction", K::kWord}},
       {},
       {}},
      {"peer connect",
       V::kPeerConnect,
       &C::CheckPeer,
       {{"peer name", K::kWord}, {"service", K::kTextOrWord}, {"topic", K::kTextOrWord}},
       {{"retry", K::kDuration}},
       {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

// The DDE peers' transactions, and their ends.
static void AddPeerTransactionRules(std::vector<VerbRule>& rules) {
  using C = ScriptChecker;
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"peer request",
       V::kPeerRequest,
       &C::CheckPeer,
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer poke",
       V::kPeerPoke,
       &C::CheckPeer,
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}, {"text", K::kText}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer execute",
       V::kPeerExecute,
       &C::CheckPeer,
       {{"peer name", K::kWord}, {"command", K::kText}},
       {},
       {}},
      {"peer advise",
       V::kPeerAdvise,
       &C::CheckPeer,
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}},
       {{"nodata", K::kFlag}, {"format", K::kTextOrWord}},
       {}},
      {"peer unadvise",
       V::kPeerUnadvise,
       &C::CheckPeer,
       {{"peer name", K::kWord}, {"item", K::kTextOrWord}},
       {{"format", K::kTextOrWord}},
       {}},
      {"peer list",
       V::kPeerList,
       &C::CheckPeer,
       {{"peer name", K::kWord}},
       {},
       {},
       {{"service", K::kTextOrWord}, {"topic", K::kTextOrWord}}},
      {"peer block", V::kPeerBlock, &C::CheckPeer, {{"peer name", K::kWord}}, {}, {}},
      {"peer resume", V::kPeerResume, &C::CheckPeer, {{"peer name", K::kWord}}, {}, {}},
      {"peer disconnect", V::kPeerDisconnect, &C::CheckPeer, {{"peer name", K::kWord}}, {}, {}},
      {"peer unregister", V::kPeerUnregister, &C::CheckPeer, {{"peer name", K::kWord}}, {}, {}},
      {"peer end", V::kPeerEnd, &C::CheckPeer, {{"peer name", K::kWord}}, {}, {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

// The expectations on the last call.
static void AddExpectCallRules(std::vector<VerbRule>& rules) {
  using C = ScriptChecker;
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"expect returnCode",
       V::kExpectReturnCode,
       &C::CheckCallField,
       {{"return code", K::kReturnCode}},
       {},
       {}},
      {"expect handle",
       V::kExpectHandle,
       &C::CheckCallField,
       {{"handle", K::kNumberOrWord}},
       {},
       {}},
      {"expect count", V::kExpectCount, &C::CheckCallField, {{"count", K::kNumber}}, {}, {}},
      {"expect buffer",
       V::kExpectBuffer,
       &C::CheckEntryField,
       {{"buffer number", K::kNumber}, {"text", K::kText}},
       {},
       {}},
      {"expect value",
       V::kExpectValue,
       &C::CheckEntryField,
       {{"entry number", K::kNumber}, {"itemValue", K::kNumber}},
       {},
       {}},
      {"expect text", V::kExpectText, &C::CheckCallField, {{"text", K::kText}}, {}, {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

// The expectations on what the forms, the host and the peers saw.
static void AddExpectSeenRules(std::vector<VerbRule>& rules) {
  using C = ScriptChecker;
  using K = Kind;
  using V = Verb;
  const VerbRule added[] = {
      {"expect event",
       V::kExpectEvent,
       &C::CheckEventForm,
       {{"event number", K::kNumber}},
       {{"form", K::kWord},
        {"item", K::kNumber},
        {"user", K::kNumber},
        {"name", K::kTextOrWord},
        {"value", K::kText},
        {"target", K::kNumber}},
       {}},
      {"expect no event", V::kExpectNoEvent, nullptr, {}, {}, {}},
      {"expect trace", V::kExpectTrace, nullptr, {{"trace text", K::kText}}, {}, {}},
      {"expect no trace", V::kExpectNoTrace, nullptr, {}, {}, {}},
      {"expect host",
       V::kExpectHost,
       nullptr,
       {{"request number", K::kNumber}},
       {{"target", K::kNumber}, {"status", K::kNumber}},
       {}},
      {"expect no host",
       V::kExpectNoHost,
       nullptr,
       {{"request number", K::kNumber}},
       {{"target", K::kNumber}},
       {}},
      {"expect peer",
       V::kExpectPeer,
       &C::CheckExpectPeer,
       {{"peer name", K::kWord}},
       {{"value", K::kText},
        {"item", K::kTextOrWord},
        {"number", K::kNumber},
        {"ok", K::kFlag},
        {"failed", K::kFlag},
        {"ended", K::kFlag},
        {"pairs", K::kText}},
       {}},
      {"expect registered", V::kExpectRegistered, nullptr, {{"object", K::kNumber}}, {}, {}},
      {"expect not registered", V::kExpectNotRegistered, nullptr, {{"object", K::kNumber}}, {}, {}},
  };
  rules.insert(rules.end(), std::begin(added), std::end(added));
}

const std::vector<VerbRule>& Grammar() {
  static const std::vector<VerbRule> kRules = [] {
    std::vector<VerbRule> rules;
    AddSetupRules(rules);
    AddHostRules(rules);
    AddWaitRules(rules);
    AddPeerStartRules(rules);
    AddPeerTransactionRules(rules);
    AddExpectCallRules(rules);
    AddExpectSeenRules(rules);
    return rules;
  }();
  return kRules;
}

const VerbRule& RuleOf(Verb id) {
  for (const VerbRule& rule : Grammar()) {
    if (rule.id == id) {
      return rule;
    }
  }
  std::abort();  // a verb without its row
}

}  // namespace ruzid::formhost
