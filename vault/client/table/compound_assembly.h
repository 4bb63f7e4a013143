#pragma once
// Compound assemblies keep some of their parts as internal documents stored inside the assembly's
// own file, each reached through an internal root kept by the assembly's document object under a
// persistent id. These functions create and find internal roots through the server layer, load
// the model of a compound document and bring an internal document's data blocks in step with
// another document.

#include <string>
#include <vector>

#include "vault/client/ids/persistent_doc_id.h"
#include "vault/client/ids/run_time_doc_id.h"
#include "vault/client/model/app_model.h"
#include "vault/server/compound_assembly.h"

class CKorLoadLevelHandle;

namespace CompoundAssembly {

CKorPersistentDocId NewInternalRootId(CKorRunTimeDocId container);
// Inside an internal container: its child of that persistent id. Otherwise the server layer's
// internal root, created from the default template of type and units (none for an empty type).
CKorRunTimeDocId GetInternalRootRti(CKorRunTimeDocId container, const CKorPersistentDocId& persistentId,
                                    const std::u16string& type, UNITS units);
void UnlinkInternalRoot(CKorRunTimeDocId container, const CKorPersistentDocId& persistentId);
void RelinkInternalRoot(CKorRunTimeDocId container, const CKorPersistentDocId& persistentId);
bool IsInternalRootValid(CKorRunTimeDocId container, const CKorPersistentDocId& persistentId);
// The copy of the source model's internal root in the target model's document; invalid when the
// server layer makes none.
CKorRunTimeDocId CopyInternalRoot(CKorAppModel* source, CKorAppModel* target);
void AsmTreesUpdate(AsmCompareStruct& compare, CKorRunTimeDocId id, const CKorPersistentDocId& persistentId);
void AsmClaimGarbage(CKorRunTimeDocId id, bool claim);
bool AsmIsGarbage(CKorRunTimeDocId id);

// The open model of id with a fresh hold at level, or the document loaded (a new temporary model,
// or the type's default template, when it does not load). Null when no model could be made.
CKorAppModel* GetCompoundModel(CKorRunTimeDocId id, CKorAppModel::eLoadLevel level, CKorLoadLevelHandle& handle);
// Reads the model's bound blocks into it, without a storage.
void UpdateModelData(CKorAppModel* model);
// Makes the target's blocks of the given types those of the source document (open or stored):
// blocks the source lacks are unbound, the others copied or imported; then the target takes the
// source's assembly attributes. A block that fails to copy is logged and the next one follows.
void SyncCompoundModel(CKorAppModel* target, CKorRunTimeDocId source, const std::vector<std::u16string>& blockTypes);

}  // namespace CompoundAssembly
