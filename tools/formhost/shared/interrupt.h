// Ctrl-C for formhost. The first one asks the run to stop where it safely
// can (between script lines, or in a wait), so that links and conversations
// end and recordings are written; a second one ends the process at once with
// the shell's status for an interrupted program.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_INTERRUPT_H_
#define RUZID_TOOLS_FORMHOST_SHARED_INTERRUPT_H_

namespace ruzid::formhost {

inline constexpr int kInterruptedExitStatus = 130;

// Starts catching Ctrl-C: SIGINT and SIGTERM natively, the console's
// CTRL_C and CTRL_BREAK events on Windows. Called once, by main.
void CatchInterrupts();

// Whether a Ctrl-C came since CatchInterrupts.
bool Interrupted();

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_INTERRUPT_H_
