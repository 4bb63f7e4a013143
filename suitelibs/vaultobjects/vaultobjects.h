#pragma once
// The vault's object store as this process has it: the catalog-template builder (CatTmplBuilder)
// and the document description object (KorDdl) with its section and element classes, all in the
// process's class table under their class ids. Their interfaces are those of the vault interface
// set (vault/interfaces).
//
// The builder makes templates that keep the description text they were built from and give it
// back through ICatalogTemplateExt::GetAsString; a new template starts from a fixed empty table
// text. The builder's calls are recorded, and tests can make its next build fail.

#include <string>
#include <vector>

#include "vault/interfaces/description_interfaces.h"
#include "vault/interfaces/tree_service_interfaces.h"

namespace kor::vaultobjects {

// The description text of a template made by CreateNewTmpl.
inline constexpr const char16_t* kNewTemplateText = u"<CatalogTemplate/>";

// Registers the classes of the store in the process's class table; done when the library loads,
// repeating it is harmless. Referenced here so that every user of this header links the library.
bool RegisterVaultObjectClasses();
inline const bool kVaultObjectClassesRegistered = RegisterVaultObjectClasses();

// One call on a builder: "CreateNewTmpl" or "BuildCatTmpl", its text and whether a locator came.
struct BuilderCall {
  std::u16string method;
  std::u16string text;
  bool withLocator = false;
};
std::vector<BuilderCall> BuilderCalls();
// The next build fails with hr (and makes nothing); it is recorded all the same.
void FailNextBuild(HRESULT hr);
// Forgets the recorded calls and a pending failure.
void ResetBuilder();

}  // namespace kor::vaultobjects
