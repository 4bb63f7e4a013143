#pragma once
// Settings of the installation under the product key "Software\Vorlanex\Vorlanex V\9.0". The root
// (local machine or current user) of a value is chosen by its name, or by the first component of
// a sub-key, through a fixed section map; callers never name a root.

#include <string>

#include "platform/com/atl_reg_key.h"
#include "platform/mfc/cstringt.h"
#include "platform/win/registry.h"
#include "platform/win/types.h"

class CKorRegistry {
 public:
  enum eType : int { eNoRoot = 0, eLocalMachine = 1, eCurrentUser = 2 };
  enum eMode : int { eNoMode = 0, eRead = 1, eWrite = 2 };

  CKorRegistry();
  // A key still open is not closed here: whoever opened it closes it.
  virtual ~CKorRegistry();
  CKorRegistry(const CKorRegistry&) = default;
  CKorRegistry& operator=(const CKorRegistry&) = default;

  // Values of the product key, rooted by name. Read takes "DataDir" as "LocalDataDir".
  bool Read(const char16_t* name, CStringW& value);
  bool Write(const char16_t* name, const char16_t* value);
  bool Exists(const char16_t* name);

  // Values of product key + "\" + subKey, rooted by the sub-key's first component.
  bool Read(const char16_t* subKey, const char16_t* name, CStringW& value);
  bool Write(const char16_t* subKey, const char16_t* name, const char16_t* value);
  bool Exists(const char16_t* subKey, const char16_t* name);
  // Opens that sub-key and leaves it open; false when a key is already open.
  bool Open(eMode mode, const char16_t* subKey);

  // Opens the product key for reading under the given root; false when a key is already open.
  bool Open(eType type);
  bool Close();
  bool Enum(DWORD index, CStringW& name);
  bool EnumValue(DWORD index, CStringW& name, CStringW& value);
  CStringW GetPath() const;

  // Directory getters; empty when the value cannot be read.
  static CStringW GetDataDir();
  static CStringW GetDataFile(const char16_t* name);
  static CStringW GetWorkDir();
  static CStringW GetRootDir();
  // The first existing file of data directory + name and root directory + name.
  static bool GetDataFilePathName(const char16_t* name, CStringW& path);

 private:
  // The root of a value name or sub-key component; eNoRoot for a name outside the section map.
  static eType GetSectionType(const std::u16string& name);
  bool OpenKey(eType type, eMode mode, const std::u16string& path);
  bool Prv_Open(eType type, eMode mode, const std::u16string& path) { return OpenKey(type, mode, path); }
  bool Prv_Read(const char16_t* name, CStringW& value);
  bool Prv_Write(const char16_t* name, const char16_t* value);
  bool Prv_Exists(const char16_t* name);
  bool ReadAt(const std::u16string& path, eType type, const char16_t* name, CStringW& value);
  bool WriteAt(const std::u16string& path, eType type, const char16_t* name, const char16_t* value);
  bool ExistsAt(const std::u16string& path, eType type, const char16_t* name);

  std::u16string m_path;
  bool m_open = false;
  eType m_type = eNoRoot;
  eMode m_mode = eNoMode;
  HKEY m_key = nullptr;
};

// Enumerates and reads an already open key. Owns its handle; a copy or an assignment takes the
// handle from the source, which is left closed.
class CKorRegKey : public CRegKey {
 public:
  CKorRegKey() = default;
  CKorRegKey(CKorRegKey& other) : CRegKey(other) {}
  CKorRegKey& operator=(CKorRegKey& other) {
    CRegKey::operator=(other);
    return *this;
  }

  bool GetNextRegistryKey(DWORD index, CStringW& name);
  // Name and data (taken as text) of the value with that index.
  bool GetNextRegistryEntry(DWORD index, CStringW& name, CStringW& value);
  bool GetRegistryValue(const char16_t* name, CStringW& value);
};

// The data directory in the ANSI code page, in a process-wide buffer that the next call
// overwrites; null when it does not fit.
extern "C" const char* GetKorVDataDir();
