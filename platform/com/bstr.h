#pragma once
// BSTR: UTF-16 text with its byte length in the 4 bytes before the first unit. The text may hold
// zeros; one zero unit always follows it. A null BSTR is the empty text.

#include "platform/win/types.h"

using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

BSTR SysAllocString(const OLECHAR* psz);
// len units; psz may be null, giving len zero units.
BSTR SysAllocStringLen(const OLECHAR* psz, UINT len);
// len bytes; psz may be null, giving len zero bytes.
BSTR SysAllocStringByteLen(const char* psz, UINT len);
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);
void SysFreeString(BSTR bstr);
