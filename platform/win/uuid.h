#pragma once
// The RPC UUID functions over libuuid. A UUID is the GUID of guid.h (Windows layout); the text
// form here is "8-4-4-4-12" without braces, in lower case, as the RPC run time writes it.

#include "platform/win/guid.h"
#include "platform/win/types.h"

using RPC_STATUS = LONG;
using RPC_WSTR = char16_t*;

constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_INVALID_STRING_UUID = 1705;
constexpr RPC_STATUS RPC_S_UUID_NO_ADDRESS = 1739;
constexpr RPC_STATUS RPC_S_UUID_LOCAL_ONLY = 1824;

// A random (version 4) UUID.
RPC_STATUS UuidCreate(UUID* uuid);
// A time-based (version 1) UUID; RPC_S_UUID_LOCAL_ONLY when no hardware address was available
// and the node part is random, so the UUID is unique on this machine only.
RPC_STATUS UuidCreateSequential(UUID* uuid);
RPC_STATUS UuidCreateNil(UUID* uuid);
// A null pointer counts as the nil UUID in the three functions below.
int UuidIsNil(const UUID* uuid, RPC_STATUS* status);
// -1, 0 or 1, comparing Data1, Data2, Data3 as numbers, then Data4 byte by byte.
int UuidCompare(const UUID* a, const UUID* b, RPC_STATUS* status);
int UuidEqual(const UUID* a, const UUID* b, RPC_STATUS* status);
// Allocates the text; free it with RpcStringFreeW.
RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text);
// Exactly "8-4-4-4-12" hex digits of either case; a null text gives the nil UUID.
RPC_STATUS UuidFromStringW(const char16_t* text, UUID* uuid);
// Frees a text from UuidToStringW and nulls the pointer.
RPC_STATUS RpcStringFreeW(RPC_WSTR* text);
