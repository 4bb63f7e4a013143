#pragma once
// The dump of one data block: a stream of a document storage, named by the dump name, from which
// the block's body can be read back at any time, so the body may leave memory while the dump
// holds its newest version. A loaded block's dump is the document's own storage, which makes
// binary bodies load on first use.

#include <string>

#include "platform/win/types.h"

class CKorDocStorage;
class CKorStorageContext;
class CDataBlkAccessor;

class CDumpObject {
 public:
  CDumpObject() = default;
  ~CDumpObject();
  CDumpObject(const CDumpObject&) = delete;
  // Takes other's storage (null there afterwards) and copies the name and both numbers.
  CDumpObject& operator=(CDumpObject& other);

  const CKorDocStorage* GetStorage() const { return m_storage; }
  CKorDocStorage* Storage() const { return m_storage; }
  void ResetStorage();

  void SetDumpName(const std::u16string& name) { m_dumpName = name; }
  const std::u16string& GetDumpName() const { return m_dumpName; }
  void SetDataVersion(ULONG version) { m_dataVersion = version; }
  ULONG GetDataVersion() const { return m_dataVersion; }
  void SetSchemaVersion(ULONG version) { m_schemaVersion = version; }
  ULONG GetSchemaVersion() const { return m_schemaVersion; }
  void DiscardVersions() { m_dataVersion = m_schemaVersion = 0; }

  // A storage and a non-empty dump name.
  bool IsValid() const { return m_storage != nullptr && !m_dumpName.empty(); }
  bool IsDataDumped() const { return IsValid() && m_dataVersion != 0; }

  // Without a storage: a copy of the document storage behind the context.
  void ValidateStorage(CKorStorageContext* context);
  // Without a storage: a folder storage under the working-file path of the accessor's document.
  void ValidateStorage(CDataBlkAccessor* accessor);

 private:
  CKorDocStorage* m_storage = nullptr;
  std::u16string m_dumpName;
  ULONG m_dataVersion = 0;
  ULONG m_schemaVersion = 0;
};
