#pragma once
// Small process-wide values shared by many libraries: the debug mode, the database version this
// build writes and the one of the data being read, the current length units and an id counter.

#include <cstdint>

// One database version number; -1 means not set.
class CKorPass {
 public:
  void SetDBVersion(int version) { mVersion = version; }
  int GetDatabaseVersion() const { return mVersion; }
  // True when v is at most the stored version.
  bool LessOrEqualVersion(int v) const { return mVersion >= v; }

 private:
  int32_t mVersion = -1;
};

class CGlobalFlags {
 public:
  static CGlobalFlags& StInstance();

  // Debug mode can only be switched on; trace lines are written from then on.
  void SetDebugMode() { mDebugMode = true; }
  bool GetDebugMode() const { return mDebugMode; }
  CKorPass& GetCurrentPass() { return mCurrentPass; }
  CKorPass& GetLoadedPass() { return mLoadedPass; }

 private:
  CGlobalFlags() = default;
  CGlobalFlags(const CGlobalFlags&) = delete;
  CGlobalFlags& operator=(const CGlobalFlags&) = delete;

  bool mDebugMode = false;
  CKorPass mCurrentPass;
  CKorPass mLoadedPass;
};

// Sets the loaded version for the duration of one read and restores the former one after it.
class CDBLoadNumberKeeper {
 public:
  explicit CDBLoadNumberKeeper(int version);
  CDBLoadNumberKeeper();
  ~CDBLoadNumberKeeper();
  CDBLoadNumberKeeper(const CDBLoadNumberKeeper&) = delete;
  CDBLoadNumberKeeper& operator=(const CDBLoadNumberKeeper&) = delete;

 private:
  int32_t mSavedVersion;
};

// The source of the current length units (254 inches, 10 millimetres); one implementation
// registers itself by passing itself to the constructor.
class CKorUnitsManager {
 public:
  explicit CKorUnitsManager(CKorUnitsManager* manager) { mManager = manager; }
  CKorUnitsManager(const CKorUnitsManager&) {}  // registers nothing
  CKorUnitsManager& operator=(const CKorUnitsManager&) { return *this; }
  virtual ~CKorUnitsManager() = default;  // stays registered
  virtual int GetCurrentUnits() = 0;

  static CKorUnitsManager* Instance() { return mManager; }

 private:
  static CKorUnitsManager* mManager;
};

// Hands out increasing ids, the first being 1.
class CKorIDs {
 public:
  CKorIDs() = default;
  virtual ~CKorIDs() = default;
  CKorIDs(const CKorIDs&) = default;
  CKorIDs& operator=(const CKorIDs&) = default;

  uint32_t GetNewID() { return ++mCounter; }

 private:
  uint32_t mCounter = 0;
};
