#pragma once
// Internal documents of compound assemblies: copies of documents kept inside a container
// document's storage, known to the container by an internal name. Run-time ids are plain ints.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vault/server/dm_types.h"

namespace CompoundAssembly {

// Working record of a tree comparison: the source side is the external assembly tree, the copy
// side the tree kept inside a container.
struct AsmCompareStruct {
  struct Record {
    int mSource = -1;
    int mCopy = -1;
    std::vector<std::u16string> mNamePath;
  };
  std::map<std::pair<int, int>, bool> Pairs;
  std::vector<Record> Records;
  std::vector<std::u16string> GarbagePaths;
};

// A new internal name in the container; empty when the container is not open.
std::u16string NewInternalRootId(int container);
// The internal root of that name, created ("Root.nbr", from the template when given) when the
// container has no linked one; -1 when the container is missing or not valid.
int GetInternalRootRti(int container, const std::u16string& persistentId, const std::u16string& templatePath,
                       const std::u16string& type, UNITS units);
void UnlinkInternalRoot(int container, const std::u16string& persistentId);
void RelinkInternalRoot(int container, const std::u16string& persistentId);
bool IsInternalRootValid(int container, const std::u16string& persistentId);
// The container of an internal document, or the argument itself.
int AsmGetContainer(int rti);
bool AsmIsGarbage(int rti);
void AsmClaimGarbage(int rti, bool claim);
// The target takes the source's attributes and remembers the source's path.
void AsmUpdateAttributes(int target, int source);
// Copies an internal root into a stand-alone target under a new internal name; its run-time id
// or -1.
int CopyInternalRoot(int source, int target);
// Compares the trees below the last record by component name (internal names and the links to
// parts and assemblies of an assembly), pushing a record for every name of either side.
void AsmTreesCompare(AsmCompareStruct& compare);
// Makes the container's internal copy under persistentId follow the compared source tree: copies
// missing on one side are made (all in that internal name's storage, as "<n>.nbr") or detached,
// data, source paths and link attributes are copied, and the paths no longer used become garbage.
void AsmTreesUpdate(AsmCompareStruct& compare, int container, const std::u16string& persistentId);

}  // namespace CompoundAssembly
