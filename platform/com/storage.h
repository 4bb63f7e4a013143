#pragma once
// Structured storage over compound files: IStorage, IEnumSTATSTG and the Stg* functions.
//
// A storage file is held whole in memory while it is open (documents are modest) and guarded by
// an flock on the file: readers (STGM_READ with any share mode) take a shared lock, writers
// (which must open STGM_SHARE_EXCLUSIVE) an exclusive one, so a conflicting open in this or
// another process gives STG_E_SHAREVIOLATION. Every save writes a complete new file beside the
// original and renames it into place, so a failed save leaves the old file whole:
//   - transacted mode: on Commit of the root; Revert goes back to the last commit.
//   - direct mode: on Commit of any element and when the last object of the file is released.

#include "platform/com/stream.h"

using SNB = LPOLESTR*;

constexpr DWORD STGFMT_STORAGE = 0;
constexpr DWORD STGFMT_NATIVE = 1;
constexpr DWORD STGFMT_FILE = 3;
constexpr DWORD STGFMT_ANY = 4;
constexpr DWORD STGFMT_DOCFILE = 5;

constexpr DWORD STGMOVE_MOVE = 0;
constexpr DWORD STGMOVE_COPY = 1;

struct STGOPTIONS {
  USHORT usVersion;
  USHORT reserved;
  ULONG ulSectorSize;
  const WCHAR* pwcsTemplateFile;
};

KOR_INTERFACE(IEnumSTATSTG, "0000000D-0000-0000-C000-000000000046") : IUnknown {
  // The names in the records are task memory for the caller to free.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG** ppenum) = 0;
};

KOR_INTERFACE(IStorage, "0000000B-0000-0000-C000-000000000046") : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1,
                                                 DWORD reserved2, IStream** ppstm) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode,
                                               DWORD reserved2, IStream** ppstm) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1,
                                                  DWORD reserved2, IStorage** ppstg) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode,
                                                SNB snbExclude, DWORD reserved, IStorage** ppstg) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                                           IStorage* pstgDest) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest,
                                                  const OLECHAR* pwcsNewName, DWORD grfFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                                 IEnumSTATSTG** ppenum) = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyElement(const OLECHAR* pwcsName) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime,
                                                    const FILETIME* patime, const FILETIME* pmtime) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetClass(REFCLSID clsid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
};
using LPSTORAGE = IStorage*;

// Creates a compound file (STGM_CREATE replaces an existing one, otherwise an existing file gives
// STG_E_FILEALREADYEXISTS). The mode must ask for write access with STGM_SHARE_EXCLUSIVE.
HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen);
// As StgCreateDocfile; stgfmt STGFMT_STORAGE or STGFMT_DOCFILE, riid an interface of the storage.
HRESULT StgCreateStorageEx(const WCHAR* pwcsName, DWORD grfMode, DWORD stgfmt, DWORD grfAttrs,
                           STGOPTIONS* pStgOptions, void* pSecurityDescriptor, REFIID riid, void** ppObjectOpen);
// Opens a compound file; no priority storage and no exclusions.
HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                       DWORD reserved, IStorage** ppstgOpen);
HRESULT StgOpenStorageEx(const WCHAR* pwcsName, DWORD grfMode, DWORD stgfmt, DWORD grfAttrs,
                         STGOPTIONS* pStgOptions, void* pSecurityDescriptor, REFIID riid, void** ppObjectOpen);
// S_OK for a compound file, S_FALSE for another file, STG_E_FILENOTFOUND when there is none.
HRESULT StgIsStorageFile(const OLECHAR* pwcsName);
