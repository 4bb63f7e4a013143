#pragma once
// Small types shared by the application model, the table of open documents and the applications.

#include <cstdint>

#include "platform/com/unknown.h"
#include "suitelibs/vaultobjects/vaultobjects.h"

// Synchronisation of a linked (server) document with the document that uses it: 0 in step; 3 is
// what a lookup of an unknown pair answers.
enum eSynchronizationStatus_ : int32_t {
  eSyncUpToDate = 0,
  eSyncNeedsUpdate = 1,
  eSyncMissing = 2,
  eSyncUnknown = 3,
};

// Kinds of modeler of a document, the way models are checked against the data store and the
// picture formats; the applications give them their values.
enum EModelerStyle : int32_t {};
enum TUpdateMode_ : int32_t {};
enum EDsImageFormat : int32_t {};

