#include "lower/ids.h"
#include "upper/events.h"

// 0x80010001 in a comment is no use.
const char *kText = "0x80010001";
void Use() {
  Send(OpenThing);
  Send(0x80010001);
  Send(0x80000000 | 4);
  Ask(qv::MakeGuid("{0a1b2c3d-0000-4000-8000-000000000001}"));
  Send(0x80030003);
}
