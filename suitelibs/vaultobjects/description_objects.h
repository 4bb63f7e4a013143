#pragma once
// The section and element objects of the description object (KorDdl). A description object and
// every section and element it hands out share one TDescriptionState: sections and elements find
// their part of the description by key each time they are called, so they stay valid (and see
// every change) however the description changes, and answer E_UNEXPECTED once it is closed.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "suitelibs/markupreader/exl_description.h"
#include "vault/interfaces/description_interfaces.h"
#include "vault/interfaces/object_interfaces.h"

namespace kor::vaultobjects {

struct TDescriptionState {
  std::mutex lock;
  CExlDescription desc;
  bool open = true;
};
using TStateRef = std::shared_ptr<TDescriptionState>;

// An attribute list: the attributes of the (sub-)document subId, or of its server.
struct TAttrPlace {
  std::u16string subId;
  bool ofServer = false;
  std::u16string server;
};

// The kind name of the catalog block, whose text body is a catalog template's text.
inline constexpr const char16_t* kCatalogBlockKind = u"CatalogDataBlock";

// A data block as the sections show it: its id and, for a binary block, its data (a stream name)
// taken as names set by code are (SanitizeStreamName). Blocks without a body, blocks whose id or
// stream name names nothing, and blocks whose id repeats an earlier one are not shown.
struct TBlockView {
  TExlBlock* block;
  std::u16string id;
  std::u16string data;
};
std::vector<TBlockView> VisibleBlocks(TExlDocument& doc);

HRESULT NewAttributeSection(const TStateRef& state, const TAttrPlace& place, KORDM::IAttributeSection** section);
HRESULT NewDataBlockSection(const TStateRef& state, const std::u16string& subId, KORDM::IDataBlockSection** section);
HRESULT NewServerSection(const TStateRef& state, const std::u16string& subId, KORDM::IServerSection** section);
HRESULT NewSubDocSection(const TStateRef& state, KORDM::ISubDocSection** section);
// The translation tables of the document itself.
HRESULT NewTrnTableSection(const TStateRef& state, KORDM::ITrnTableSection** section);

// The section and element classes in the process's class table; one made by class id works on a
// description of its own.
bool RegisterDescriptionPartClasses();

}  // namespace kor::vaultobjects
