// The ordered message container of macros and block messages (class 0x80000003): the inner
// object a BlockMessageBase aggregates. It keeps counted messages in the order added.
//
// Form: u16 version 1, u32 n, u32 -n, then each message written in full (WriteObject). A
// later version is refused with 0xA0048205, a count pair that does not cancel with 0xA0048203;
// a failed load leaves the messages as they were. Nothing is reserved from the stored count.
//
// Threads: as its outer message.
#pragma once

#include "framework/messaging/messages.h"

// The class object of the container: IGenericClassObject, registered with the class
// registry at start-up. CreateInstance needs an outer object and IID_IUnknown (else
// CLASS_E_NOAGGREGATION) and hands out the inner IUnknown.
IGenericClassObject *MessageContainerClass();
