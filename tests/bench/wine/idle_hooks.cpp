// The cost benchmark's hooks that forward nothing: the same two global
// hooks as ruzidwatch.dll, which only pass each message on. What the watch
// adds to a watched program is measured against these.
#include <windows.h>

extern "C" {

LRESULT CALLBACK IdleSentMessage(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK IdleTakenMessage(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // extern "C"
