/* The recompiler's disassembler, absent.
 *
 * Debian's recompiler library links LLVM for one purpose: Jit::Disassemble(), which prints the
 * host code it generated, and which the runner never calls. Loading LLVM and what it needs
 * (its own compiler libraries, z3, ICU, libxml2) costs every run of quill-run about half its
 * start-up and 45 MiB of memory, relocations mostly. So quill-run is linked to find, under the
 * soname the recompiler asks for, this library first: it has the thirteen entry points the
 * recompiler imports, and answers that there is no disassembler (a null context, no
 * instruction decoded), which the recompiler would print as empty lines. Nothing else loads
 * it: programs that link the recompiler without it get LLVM as before. */
#include <stddef.h>
#include <stdint.h>

void* LLVMCreateDisasm(const char* triple, void* info, int tagType, void* getOpInfo,
                       void* symbolLookUp);
int LLVMSetDisasmOptions(void* context, uint64_t options);
size_t LLVMDisasmInstruction(void* context, uint8_t* bytes, uint64_t size, uint64_t pc, char* out,
                             size_t outSize);
void LLVMDisasmDispose(void* context);

void* LLVMCreateDisasm(const char* triple, void* info, int tagType, void* getOpInfo,
                       void* symbolLookUp) {
  (void)triple, (void)info, (void)tagType, (void)getOpInfo, (void)symbolLookUp;
  return NULL;
}

int LLVMSetDisasmOptions(void* context, uint64_t options) {
  (void)context, (void)options;
  return 0;
}

size_t LLVMDisasmInstruction(void* context, uint8_t* bytes, uint64_t size, uint64_t pc, char* out,
                             size_t outSize) {
  (void)context, (void)bytes, (void)size, (void)pc;
  if (outSize > 0) out[0] = '\0';
  return 0;
}

void LLVMDisasmDispose(void* context) {
  (void)context;
}

/* The targets' registration, which only the disassembler would need. */
#define NO_TARGET(name)                          \
  void LLVMInitialize##name##TargetInfo(void);   \
  void LLVMInitialize##name##TargetMC(void);     \
  void LLVMInitialize##name##Disassembler(void); \
  void LLVMInitialize##name##TargetInfo(void) {} \
  void LLVMInitialize##name##TargetMC(void) {}   \
  void LLVMInitialize##name##Disassembler(void) {}
NO_TARGET(X86)
NO_TARGET(ARM)
NO_TARGET(AArch64)
