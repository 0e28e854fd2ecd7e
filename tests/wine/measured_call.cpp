#include "tests/wine/measured_call.h"

#if !defined(__i386__)
#error "the measured call is written for 32-bit x86"
#endif

// uint32_t ruzid_wine_measured_call(const void* fn, const uint32_t* args,
//                                   uint32_t count, uint32_t* leftOnStack)
// cdecl. ESP before the pushes is kept in ESI, which every callee of either
// convention preserves; after the call ESI - ESP is what the callee left.
asm(R"(
  .text
  .globl _ruzid_wine_measured_call
_ruzid_wine_measured_call:
  pushl %ebp
  movl %esp, %ebp
  pushl %esi
  pushl %edi
  pushl %ebx
  movl 12(%ebp), %edx
  movl 16(%ebp), %ecx
  movl %esp, %esi
1:
  testl %ecx, %ecx
  jz 2f
  decl %ecx
  pushl (%edx,%ecx,4)
  jmp 1b
2:
  call *8(%ebp)
  movl %esi, %ecx
  subl %esp, %ecx
  movl %esi, %esp
  movl 20(%ebp), %edi
  movl %ecx, (%edi)
  popl %ebx
  popl %edi
  popl %esi
  popl %ebp
  ret
)");

extern "C" uint32_t ruzid_wine_measured_call(const void* fn, const uint32_t* args, uint32_t count,
                                             uint32_t* leftOnStack);

namespace ruzid::wine {

MeasuredCall CallMeasuringStack(const void* fn, const std::vector<uint32_t>& args) {
  MeasuredCall call;
  call.result = ruzid_wine_measured_call(fn, args.data(), static_cast<uint32_t>(args.size()),
                                         &call.bytesLeftOnStack);
  return call;
}

}  // namespace ruzid::wine
