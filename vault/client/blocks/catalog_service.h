#pragma once
// The vault's catalog-template service as the document model calls it: the service object is
// created and run for each call (CKorObjectStore), builds a template from its description text against the
// document's server locator, and a template gives its text back through ICatalogTemplateExt.
// A failure HRESULT other than E_NOINTERFACE is raised as a COM error; a missing interface is a
// plain failure.

#include <string>

#include "platform/com/atl_ptr.h"
#include "vault/interfaces/description_interfaces.h"

// True on success; raises every failure but E_NOINTERFACE.
bool CatalogSucceeded(HRESULT hr);

// A template made by the service from text for the document of run-time id rti; null when the
// service lacks its interface or makes none.
CComPtr<KORDM::ICatalogTemplate> BuildCatalogTemplate(const std::u16string& text, int rti);

// The template's description text (null when the template gives none); false when the template
// lacks the text interface.
bool GetCatalogTemplateText(KORDM::ICatalogTemplate* catalogTemplate, CComBSTR& text);
