// One step of a recorded conversation, as the recorder keeps it and the
// written script replays it.
#ifndef RUZID_TOOLS_FORMHOST_RECORDER_RECORDED_STEP_H_
#define RUZID_TOOLS_FORMHOST_RECORDER_RECORDED_STEP_H_

#include <cstddef>
#include <string>

#include "ruzid/dde.h"

namespace ruzid::formhost {

enum class StepKind {
  kWildConnect,  // a connect without a topic: item the topic asked (may be ""),
                 // data TARGET's SERVICE<TAB>TOPIC lines
  kConnect,      // ok: TARGET accepted the topic
  kRequest,      // data: the answer
  kPoke,         // data: what the client sent
  kExecute,      // data: the command
  kAdvise,       // advise start (noData: a warm link)
  kUnadvise,     // advise stop
  kAdviseData,   // data: what TARGET sent on a link
  kDisconnect,   // the client ended the conversation
  kEnded,        // TARGET ended the conversation (or went away)
};

struct RecordedStep {
  StepKind kind = StepKind::kConnect;
  size_t conversation = 0;  // index into Conversations()
  std::string clock;        // HH:MM:SS.mmm
  std::string item;
  UINT format = CF_TEXT;
  std::string data;
  bool ok = false;
  bool noData = false;  // an advise start of a warm link
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_RECORDER_RECORDED_STEP_H_
