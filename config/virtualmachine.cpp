/*
 * Answers the virtual machine questions from two kinds of evidence, a registry key and the
 * processor's CPUID leaves. The CPUID checks go through Identity, which prefers an installed
 * source, so replacing it changes the VMware and Hyper-V answers but not the Parallels one.
 * Nothing is cached: a check reads its evidence anew when called.
 */
#include "config/virtualmachine.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <atomic>
#include <cstring>

#include "platform/kernel/registry.h"

namespace Config {

namespace {

std::atomic<ProcessorIdentitySource> g_source{nullptr};

ProcessorIdentity Identity() {
  // Loaded once, so a change on another thread can't turn the pointer null between the test and
  // the call.
  const ProcessorIdentitySource source = g_source.load();
  return source ? source() : ReadProcessorIdentity();
}

}  // namespace

ProcessorIdentity ReadProcessorIdentity() {
  ProcessorIdentity identity;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) identity.hypervisorPresent = (c & 0x80000000u) != 0;
  __cpuid(0x40000000, a, b, c, d);
  char vendor[12];
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &c, 4);
  std::memcpy(vendor + 8, &d, 4);
  // The length is passed because vendor has no terminating zero.
  identity.hypervisorVendor.assign(vendor, 12);
#endif
  return identity;
}

void SetProcessorIdentitySource(ProcessorIdentitySource source) { g_source.store(source); }

bool IsRunningInParallels() {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, u"Software\\Parallels", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      return true;
    }
  }
  return false;
}

bool IsRunningInVMware() { return Identity().hypervisorVendor == "VMwareVMware"; }

bool IsRunningInHyperV() {
  const ProcessorIdentity identity = Identity();
  return identity.hypervisorPresent && identity.hypervisorVendor == std::string("Microsoft Hv");
}

bool IsRunningInVirtualMachine() {
  return IsRunningInParallels() || IsRunningInVMware() || IsRunningInHyperV();
}

}  // namespace Config
