#include "foundation/config/global_flags.h"

CKorUnitsManager* CKorUnitsManager::mManager = nullptr;

CGlobalFlags& CGlobalFlags::StInstance() {
  // Created on first use and kept for the life of the process.
  static CGlobalFlags* mStInstance = new CGlobalFlags();
  return *mStInstance;
}

CDBLoadNumberKeeper::CDBLoadNumberKeeper(int version)
    : mSavedVersion(CGlobalFlags::StInstance().GetLoadedPass().GetDatabaseVersion()) {
  CGlobalFlags::StInstance().GetLoadedPass().SetDBVersion(version);
}

CDBLoadNumberKeeper::CDBLoadNumberKeeper()
    : mSavedVersion(CGlobalFlags::StInstance().GetLoadedPass().GetDatabaseVersion()) {}

CDBLoadNumberKeeper::~CDBLoadNumberKeeper() { CGlobalFlags::StInstance().GetLoadedPass().SetDBVersion(mSavedVersion); }
