#pragma once
// Most-recently-used lists of names, one per purpose, kept in the current user's registry under
// "Software\Vorlanex\Vorlanex V\9.0\Layout\<list name without its extension>.MRU" as the string
// value "MRUList": the first 10 items joined with ';'. An item holding ';' or '"' is stored
// between double quotes with its quotes doubled, so it reads back as it was. Registry failures
// are silent: reading gives nothing, writing is skipped.

#include <vector>

#include "platform/mfc/cstringt.h"

namespace KorPosMru {

// Appends the stored items to list.
void GetMRUList(const CStringW& name, std::vector<CStringW>& list);
// Stores the first 10 items of list.
void SetMRUList(const CStringW& name, const std::vector<CStringW>& list);
// Puts item first in the stored list (moving it when it is there, ignoring case) and gives the
// new list back in list. When the key cannot be opened or made, list becomes the item alone.
void UpdateMRUList(const CStringW& name, const CStringW& item, std::vector<CStringW>& list);

}  // namespace KorPosMru
