#pragma once
// Small value types shared by the document-management layers and the document model (the vault
// interface set's own, such as KORDM::_DM_ACCESS_MODE, come with it).

#include <cstdint>

#include "vault/interfaces/kordm_types.h"

// Document units: 10 millimetres, 254 inches; 100 and 10000 count as metric, 3048 as imperial.
enum UNITS : int32_t {
  UNITS_MM = 10,
  UNITS_CM = 100,
  UNITS_M = 10000,
  UNITS_INCH = 254,
  UNITS_FOOT = 3048,
};

// What DobCreate does when the composed path is already taken (by an open document or a file).
enum eCreateDocPolicy_ : int32_t {
  eCreateNotConflicting = 0,  // choose a free "#n" name
  eCreateReplace = 1,         // fail when open, else delete the file
  eCreateUseExisting = 2,     // the open document, else load the file
  eCreateTemporary = 3,       // as 0, and the document is temporary
};

// Access requested for a document.
enum eAccessMode_ : int32_t { eAccessRead = 0, eAccessWrite = 1 };
// Answer to an access request.
enum eAccessStatus_ : int32_t { eAccessGranted = 0, eAccessRefused = 1, eAccessNoDocument = 2 };

// Result of the last lock attempt of a document.
enum eLockResult_ : int32_t {
  eLockFailed = -1,
  eLockHeld = 0,
  eLockedByOther = 1,
  eLockNoWriteAccess = 2,
  eLockNewerGeneration = 3,
  eLockViewOnly = 4,
};
