#pragma once
// Where the description object writes a description: the ".exl" stream of a document's archive
// (or of its folder in its root's archive), or an attribute template, a ".exl" file that holds
// the description alone. Every write makes a complete new file and renames it into place, so a
// failed write leaves the old file as it was and a reader never sees half of one; of two writers
// of one file the last rename wins.

#include <string>

#include "suitelibs/markupreader/exl_description.h"

namespace kor::vaultobjects {

// A path that names an attribute template rather than a document.
bool IsTemplatePath(const std::u16string& path);

// desc as the description of the document file path (in the folder internal of its archive when
// internal is not empty); the archive's other streams stay. False for a legacy document, a file
// that is not an archive, or a failed write.
bool WriteDescription(const std::u16string& path, const std::u16string& internal, const CExlDescription& desc);

// A new document file target whose description is desc. Its streams are a copy of those of the
// document (source, sourceInternal) when that is a document in an archive; otherwise target holds
// the description alone.
bool WriteDocumentCopy(const std::u16string& source, const std::u16string& sourceInternal,
                       const std::u16string& target, const CExlDescription& desc);

}  // namespace kor::vaultobjects
