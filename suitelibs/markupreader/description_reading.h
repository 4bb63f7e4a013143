#pragma once
// Reading a document's description through its document storage: the ".exl" stream of the
// document's archive (of its folder in its root's archive for a document kept inside another, or
// of a legacy compound file), or an attribute template, a ".exl" file that holds the description
// alone. The storage implementation, the markup reader and the description object all read
// descriptions here.

#include <cstdint>
#include <string>

#include "suitelibs/markupreader/exl_description.h"

class CKorDocStorage;

enum EExlReadResult : int32_t {
  eExlRead = 0,            // the description was read
  eExlNoFile = 1,          // there is no such file
  eExlNoDescription = 2,   // an empty file, or an archive (or folder) without a description
  eExlNotArchive = 3,      // a file that is neither an archive, a legacy document nor a template
  eExlDamagedArchive = 4,  // the description's stream or file cannot be read
  eExlDamagedDescription = 5,  // the description breaks the rules of the format
};

// The description of an open document storage. desc is left empty unless the result is eExlRead.
EExlReadResult ReadStoredDescription(CKorDocStorage& storage, CExlDescription& desc);

// The description of the document file path, or of the document kept in the folder internal of
// that file's archive when internal is not empty. A path ending ".exl" (with no folder) is an
// attribute template; a file that is neither that nor an archive is opened as a legacy document.
EExlReadResult ReadDocumentDescription(const std::u16string& path, const std::u16string& internal,
                                       CExlDescription& desc);
