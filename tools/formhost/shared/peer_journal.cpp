#include "tools/formhost/shared/peer_journal.h"

#include <algorithm>

#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {

void PeerJournal::Show(const Peer& peer, const std::string& title, std::vector<Field> fields) {
  transcript_.Write(Record{"peer", 0, peer.name + " " + title, std::move(fields)});
}

void PeerJournal::Show(const Peer& peer, UINT type, std::vector<Field> fields, int posted) {
  const std::string title = TransactionName(type);
  std::vector<Field> json = {TextField("peer", peer.name), TextField("transaction", title)};
  for (const Field& field : fields) {
    Field named = field;
    if (named.key == "->") {
      named.key = "answer";
    } else if (named.key.empty()) {
      named.key = "value";
    }
    json.push_back(named);
  }
  // A transaction held while the conversation stalled, run by Resume.
  if (runningHeld_ && (type == XTYP_REQUEST || type == XTYP_ADVREQ || type == XTYP_POKE ||
                       type == XTYP_EXECUTE || type == XTYP_ADVSTART)) {
    fields.push_back(WordsField("", "(held while stalled, run now)"));
    json.push_back(BoolField("heldRun", true));
  }
  Record record{"peer", 0, peer.name + " " + title, std::move(fields), Record::Show::kBoth, json};
  record.postedAt = posted;
  transcript_.Write(record);
}

void PeerJournal::Outcome(const std::string& title, std::vector<Field> fields) {
  transcript_.Write(Record{"result", 0, title, std::move(fields)});
}

void PeerJournal::NotePosting(UINT type, const std::string& name, int line) {
  postings_[{type, Lower(name)}] = line;
  if (type == XTYP_REGISTER) {
    Hear(name);
  }
}

void PeerJournal::Hear(const std::string& service) {
  for (const std::string& known : heardServices_) {
    if (Lower(known) == Lower(service)) {
      return;
    }
  }
  heardServices_.push_back(service);
}

// The line that posted a notice delivered now, or 0 when it is this line's own.
int PeerJournal::PostedAt(UINT type, const std::string& name) const {
  int line = 0;
  for (const std::string& key : {Lower(name), std::string()}) {
    auto found = postings_.find({type, key});
    if (found != postings_.end()) {
      line = std::max(line, found->second);
    }
  }
  return line == transcript_.CurrentLine() ? 0 : line;
}

}  // namespace ruzid::formhost
