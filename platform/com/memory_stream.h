#pragma once
// Global memory blocks and the stream over one. A movable block (GMEM_MOVEABLE) is a handle
// whose memory GlobalLock gives and GlobalReAlloc may move; a fixed block's handle is its memory.

#include "platform/com/stream.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// A movable block keeps its handle; a fixed one moves only with GMEM_MOVEABLE and then has a new
// handle. GMEM_ZEROINIT zeroes what grows. Null on failure, the block unchanged.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while still locked; FALSE with last error NO_ERROR once unlocked.
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
// The lock count in the low byte, GMEM_INVALID_HANDLE for an unknown handle.
UINT GlobalFlags(HGLOBAL hMem);
HGLOBAL GlobalHandle(LPCVOID pMem);
// Null on success, the handle when it is not a global block.
HGLOBAL GlobalFree(HGLOBAL hMem);

// A growable stream over hGlobal (a new movable block when null); its size starts as the block's.
// Clones share the memory and size, each with its own seek position. With fDeleteOnRelease the
// block is freed when the last of them is released.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
// The block under a stream made by CreateStreamOnHGlobal (E_INVALIDARG for any other stream).
HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);
