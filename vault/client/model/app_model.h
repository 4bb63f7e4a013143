#pragma once
// CKorAppModel: the in-memory model of one open document, registered under its run-time id. The
// data blocks reach it through their accessors.

#include <cstdint>

#include "vault/client/ids/run_time_doc_id.h"

class CKorAppModel {
 public:
  CKorAppModel(const CKorRunTimeDocId& id, int prefId) : m_id(id), m_appPrefId(prefId) {}
  virtual ~CKorAppModel() = default;
  CKorAppModel(const CKorAppModel&) = delete;
  CKorAppModel& operator=(const CKorAppModel&) = delete;

  // The model of the document that contains this one; a root model returns itself.
  virtual CKorAppModel* SubAppParent() const = 0;

  const CKorRunTimeDocId& GetId() const { return m_id; }

 protected:
  CKorRunTimeDocId m_id;
  int32_t m_appPrefId;
};
