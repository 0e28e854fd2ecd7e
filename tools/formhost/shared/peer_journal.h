// What the peers write in the transcript: each callback a peer received,
// how the script's own peer actions ended, and which script line posted the
// notices that DDEML delivers later. Also the services the peers heard
// registered, for "list" where the engine keeps no conversation list.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_PEER_JOURNAL_H_
#define RUZID_TOOLS_FORMHOST_SHARED_PEER_JOURNAL_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ruzid/dde.h"
#include "tools/formhost/shared/peer.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

class PeerJournal {
 public:
  explicit PeerJournal(Transcript& transcript) : transcript_(transcript) {}

  // A callback the peer received.
  void Show(const Peer& peer, UINT type, std::vector<Field> fields, int posted = 0);
  void Show(const Peer& peer, const std::string& title, std::vector<Field> fields);
  // How the script's own peer action ended.
  void Outcome(const std::string& title, std::vector<Field> fields);

  // The script line that may have posted a notice of this type for this
  // service or item (empty: any item), for the records of notices that
  // DDEML delivers later.
  void NotePosting(UINT type, const std::string& name, int line);
  int PostedAt(UINT type, const std::string& name) const;

  // A registered service, once whatever its case.
  void Hear(const std::string& service);
  const std::vector<std::string>& HeardServices() const { return heardServices_; }

  // Inside resume's DdeEnableCallback: the callbacks are the held ones.
  void SetRunningHeld(bool running) { runningHeld_ = running; }

 private:
  Transcript& transcript_;
  std::map<std::pair<UINT, std::string>, int> postings_;
  std::vector<std::string> heardServices_;  // registered, as the peers heard (XTYP_REGISTER)
  bool runningHeld_ = false;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_PEER_JOURNAL_H_
