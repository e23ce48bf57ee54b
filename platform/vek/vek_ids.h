// Class ids, class GUIDs and category GUIDs of the component framework's core library.
#pragma once

#include "platform/base/base.h"

// The core's class object: QueryInterface on it hands out each service by its IID
// (IMessageFactory, IVEKClassRegistry, IMessageRouter, IVEKObserverRegistry,
// IVEKMessageClassRegistry, IVEKFrameworkCore, ISettingsRegistrar, IVEKBootLog, IVEKInfo).
inline constexpr CLSID CLSID_VEKFrameWork = qv::MakeGuid("{818DA440-8037-11D3-80BC-005004AD3C53}");
// The boot log's class; libvek's own boot log answers it through DllGetClassObject too.
inline constexpr CLSID CLSID_VEKBootLog = qv::MakeGuid("{4AB9F3B6-497C-4C4E-B0AD-8DDD6136FD96}");
// The application object's class, registered by the program.
inline constexpr CLSID CLSID_VEKApplication =
    qv::MakeGuid("{09C5C1C7-6AEE-4EF7-AD48-5301E8BC3775}");

// Categories of the class registry.
inline constexpr GUID CATID_VEKImporters = qv::MakeGuid("{DDAEAC3D-AAAD-45C4-8F0F-7D6D0DF1B70C}");

// Id-space GUIDs the framework itself uses.
inline constexpr GUID GUID_VEKFrameworkSpace =
    qv::MakeGuid("{C203FC30-7AAA-11D3-80B9-005004AD3C53}");

// Built-in class ids (constant ids: top bit set, group 0x8000).
namespace VEKClassIds {
inline constexpr DWORD SettingsRegistrar = 0x80000001;
inline constexpr DWORD MessageCollector = 0x80000002;
inline constexpr DWORD IdMessageMaker = 0x80000005;
inline constexpr DWORD MessageMaker = 0x80000007;
inline constexpr DWORD KeyFactory = 0x8000000A;
}  // namespace VEKClassIds

// A dynamic id: the 16-bit id space of a GUID in the high half, a number in the low half.
constexpr DWORD VEKMakeId(WORD space, WORD number) { return (DWORD(space) << 16) | number; }
constexpr WORD VEKIdSpace(DWORD id) { return WORD(id >> 16); }
constexpr WORD VEKIdNumber(DWORD id) { return WORD(id & 0xFFFF); }
constexpr bool VEKIsConstantId(DWORD id) { return (id & 0x80000000u) != 0; }

// Kinds of IMessageFactory::IdToText / TextToId.
inline constexpr DWORD VEK_IDTEXT_GUID = 2;  // "{GUID}-n", n decimal
