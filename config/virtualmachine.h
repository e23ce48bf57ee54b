// Whether the program runs in a virtual machine. Parallels is known by its registry key,
// VMware and Hyper-V by the hypervisor vendor signature of the processor identification
// (leaf 0x40000000; Hyper-V also needs the hypervisor-present bit of leaf 1). Read-only:
// nothing is written and no program is run. Threads: any.
#pragma once

#include <string>

namespace Config {

// What the processor identification reports.
struct ProcessorIdentity {
  bool hypervisorPresent = false;  // leaf 1, bit 31 of ECX
  std::string hypervisorVendor;    // the twelve characters of leaf 0x40000000 (EBX, ECX, EDX)
};

// The processor's own answer (none on a processor without the identification).
ProcessorIdentity ReadProcessorIdentity();
// Replaces where the checks read the identification (null: the processor); for tests.
using ProcessorIdentitySource = ProcessorIdentity (*)();
void SetProcessorIdentitySource(ProcessorIdentitySource source);

bool IsRunningInParallels();
bool IsRunningInVMware();
bool IsRunningInHyperV();
// Any of the three, asked in the order Parallels, VMware, Hyper-V.
bool IsRunningInVirtualMachine();

}  // namespace Config
