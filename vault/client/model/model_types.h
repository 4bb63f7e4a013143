#pragma once
// Small types shared by the application model, the table of open documents and the applications.

#include <cstdint>

#include "platform/com/unknown.h"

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

namespace KORDM {
// A catalog template of the vault; the model only keeps references on it.
KOR_INTERFACE(ICatalogTemplate, "6E2C4B51-7C0A-4B0E-9D36-2F0E8A5D1C01") : IUnknown{};
}  // namespace KORDM
