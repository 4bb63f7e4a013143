#pragma once
// Load levels: how much of an open document is in memory. Every user holds a document through a
// CKorLoadLevelHandle at some level; the model's CKorLoadLevelsTable counts the holders of each
// level, and the document's level is the highest level held. A handle makes the blocks its level
// needs present and keeps read tickets on them; the last handle on a document closes it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vault/client/blocks/data_accessor.h"
#include "vault/client/ids/run_time_doc_id.h"

class CKorAppModel;

class CKorLoadLevelsTable {
 public:
  CKorLoadLevelsTable() = default;
  CKorLoadLevelsTable(const CKorLoadLevelsTable&) = default;
  CKorLoadLevelsTable& operator=(const CKorLoadLevelsTable&) = default;
  virtual ~CKorLoadLevelsTable() = default;

  // The highest level held; 0 when none is.
  int GetLoadLevel() const { return GetMaxLevel(); }
  // One more holder; 1 when the level was not held and is above the previous highest level.
  int IncrementCounter(int level);
  // One holder less; 2 when the highest level fell.
  int DecrementCounter(int level);
  bool IsFullLoaded() const;
  void DebugLoadLevels() const;

 private:
  int GetMaxLevel() const;

  std::map<int32_t, int32_t> m_counters;
};

class CKorLoadLevelHandle {
 public:
  // Holds nothing.
  CKorLoadLevelHandle();
  CKorLoadLevelHandle(const CKorRunTimeDocId& rti, int level);
  // Holds level, with tickets on the blocks of ensureLevel.
  CKorLoadLevelHandle(const CKorRunTimeDocId& rti, int level, int ensureLevel);
  CKorLoadLevelHandle(CKorAppModel* model, int level);
  CKorLoadLevelHandle(const CKorLoadLevelHandle& other);
  CKorLoadLevelHandle& operator=(const CKorLoadLevelHandle& other);
  ~CKorLoadLevelHandle();

  // By document; the level takes no part.
  bool operator<(const CKorLoadLevelHandle& other) const { return m_rti < other.m_rti; }

  const CKorRunTimeDocId& GetRti() const { return m_rti; }
  int GetLoadLevel() const { return m_loadLevel; }
  // The document's model in the table of open documents; null when it is not open.
  CKorAppModel* GetAppModel() const;
  // Makes the blocks of level (-1: the handle's own) present, keeping read tickets on them.
  void EnsureLoadLevel(int level);

 private:
  void GetMandatoryDataBlks(int level, std::vector<std::u16string>& names) const;
  void IncreaseCounter(CKorAppModel* model) const;
  void DecreaseCounter() const;
  // EnsureLoadLevel for a constructor: a failure gives the hold back before it passes on.
  void EnsureOrGiveBack(int level);
  // 54 on an assembly holds 58.
  static int AdjustLevel(const CKorRunTimeDocId& rti, int level);

  CKorRunTimeDocId m_rti;
  int32_t m_loadLevel = -1;
  int32_t m_serial = -1;
  std::vector<CAccessCertificate> m_tickets;
};
