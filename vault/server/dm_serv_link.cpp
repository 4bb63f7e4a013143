#include "vault/server/dm_serv_link.h"

#include <cwctype>

#include "platform/com/atl_ptr.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"
#include "vault/interfaces/description_interfaces.h"
#include "vault/interfaces/object_interfaces.h"
#include "vault/server/attr_values.h"
#include "vault/server/pdm_server.h"

namespace {

constexpr char16_t kSystem[] = u"System";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool SameCharacter(char16_t a, char16_t b) {
  if (IsSeparator(a) && IsSeparator(b)) return true;
  return win::ToLower(a) == win::ToLower(b);
}

char16_t SeparatorOf(const std::u16string& path) {
  const size_t first = path.find_first_of(u"/\\");
  return first == std::u16string::npos ? u'\\' : path[first];
}

// The text of an entry that is there and not removed, as the service identity sees it.
bool EntryText(const CKorAttrCache& cache, const char16_t* name, std::u16string& text) {
  auto it = cache.find(name);
  if (it == cache.end() || it->second.mState == CKorCacheAttribute::eRemoved) return false;
  return KorAttrValues::ToText(it->second.mValue, text);
}

bool IsTrue(const CKorAttrCache& cache, const char16_t* name) {
  std::u16string text;
  return EntryText(cache, name, text) && text == u"true";
}

}  // namespace

bool IsAbsoluteLocation(std::u16string_view path) {
  if (path.size() >= 2 && win::IsPathSeparator(path[0]) && win::IsPathSeparator(path[1])) return true;
  if (path.size() >= 2 && path[1] == u':' && iswalpha(path[0])) return true;
  return !path.empty() && path[0] == u'/';
}

std::u16string MakeAbsolute(const std::u16string& path, const std::u16string& base) {
  if (path == u".") return base;
  if (path.empty() || IsAbsoluteLocation(path)) return path;
  std::u16string_view folder = win::PathParent(base);
  size_t pos = 0;
  for (;;) {
    const size_t end = path.find_first_of(u"/\\", pos);
    if (end == std::u16string::npos) break;
    const std::u16string_view segment(path.data() + pos, end - pos);
    if (segment == u"..") {
      const std::u16string_view up = win::PathParent(folder);
      if (up.empty() || up == folder) return path;
      folder = up;
    } else if (segment != u".") {
      if (segment.find_first_not_of(u'.') == std::u16string_view::npos) return path;
      break;
    }
    pos = end + 1;
  }
  // The result keeps the base's separators, so it compares equal with paths written the same way.
  const char16_t separator = SeparatorOf(base);
  std::u16string result(folder);
  if (!result.empty() && !win::IsPathSeparator(result.back())) result += separator;
  for (size_t i = pos; i < path.size(); ++i) result += win::IsPathSeparator(path[i]) ? separator : path[i];
  return result.size() > 259 ? path : result;
}

std::u16string MakeRelative(const std::u16string& path, const std::u16string& base) {
  auto same = [](const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!SameCharacter(a[i], b[i])) return false;
    return true;
  };
  if (same(path, base)) return u".";
  if (!IsAbsoluteLocation(path)) return path;
  // The last separator of the part both share.
  size_t common = std::u16string::npos;
  for (size_t i = 0; i < path.size() && i < base.size() && SameCharacter(path[i], base[i]); ++i)
    if (IsSeparator(path[i]) && IsSeparator(base[i])) common = i;
  if (common == std::u16string::npos || common < 2) return path;
  const char16_t separator = SeparatorOf(base);
  std::u16string result;
  for (size_t i = common + 1; i < base.size(); ++i)
    if (IsSeparator(base[i])) result += std::u16string(u"..") + separator;
  return result + path.substr(common + 1);
}

CDmServLink::CDmServLink(CDmObject* owner, CDmObject* server, const std::u16string& name,
                         KORDM::IAttributeSection* section, const TTrnTable& table)
    : mOwner(owner), mServer(server), mName(name) {
  ReadAttributeSection(section, mAttributes);
  SaveSyncState();
  if (!ApplyTranslation(table) && server && server->mKind == CDmObject::eSubDocument) mFileRef.mPath = name;
}

CDmServLink::CDmServLink(CDmObject* owner, CDmObject* server, const std::u16string& name, const CKorAttrList& values)
    : mOwner(owner), mServer(server), mName(name) {
  for (const CKorAttrPair& value : values)
    mAttributes[value.first] =
        CKorCacheAttribute(value.second, kSystem, KORDM::ACCESS_MODE_READ, CKorCacheAttribute::eSet, true);
  SaveSyncState();
  if (server && server->mKind == CDmObject::eSubDocument)
    mFileRef.mPath = name;
  else if (server)
    mFileRef = server->GetOwningRef();
}

CDmServLink::CDmServLink(CDmObject* owner, CDmObject* server, const std::u16string& name, const SDmObjectRef& ref)
    : mOwner(owner), mServer(server), mName(name), mFileRef(ref) {}

std::u16string CDmServLink::GetFullPath() const {
  std::u16string path = MakeAbsolute(mFileRef.mPath, mOwner ? mOwner->GetOwningRef().mPath : std::u16string());
  if (!path.empty() && win::PathExtension(path).empty()) path += u".nbr";
  return path;
}

CDmObjectPtr CDmServLink::GetServer() const {
  if (mServer || !mOwner || mFileRef.mPath.empty()) return mServer;
  const std::u16string path = GetFullPath();
  CDmObject* context = mOwner->mKind == CDmObject::eNested ? mOwner->mParent : nullptr;
  mServer = CDmObjectPtr(CKorPdmServer::StInstance()->FindDmObjectByPath(path, context));
  if (mServer) return mServer;
  if (mOwner->mKind == CDmObject::eNested && mOwner->mParent)
    mServer = CDmObjectPtr(new CDmObject(mOwner->mParent, mOwner->mName, path, u"", UNITS_MM));
  else if (IsTrue(mAttributes, u"NESTED_LINK"))
    mServer = CDmObjectPtr(new CDmObject(mOwner, mOwner->mName, path, u"", UNITS_MM));
  else
    mServer = CDmObjectPtr(new CDmObject(SDmObjectRef{path, mFileRef.mText, mFileRef.mNumbers}));
  // A document that is not there still gets its object; its load state tells so.
  mServer->LoadFromFile();
  return mServer;
}

SDmObjectRef CDmServLink::GetFileRef() const {
  if (mServer) return mServer->mKind == CDmObject::eSubDocument ? mFileRef : mServer->mRef;
  return SDmObjectRef{MakeAbsolute(mFileRef.mPath, mOwner ? mOwner->GetOwningRef().mPath : std::u16string()), {}, {}};
}

bool CDmServLink::Rebase(const std::u16string& clientPath) {
  if (mServer && mServer->mKind == CDmObject::eSubDocument) {
    mServer->RebaseLinks(clientPath);
    return false;
  }
  const std::u16string absolute =
      MakeAbsolute(mFileRef.mPath, mOwner ? mOwner->GetOwningRef().mPath : std::u16string());
  mFileRef.mPath = MakeRelative(absolute, clientPath);
  return true;
}

std::u16string CDmServLink::GetDocType() const {
  std::u16string type;
  EntryText(mAttributes, u"NIMBO_DOC_TYPE", type);
  return type;
}

uint8_t CDmServLink::GetFlags() const {
  if (mFlags & eFlagsToRead) {
    mFlags = 0;
    if (IsTrue(mAttributes, u"DisAssociated")) mFlags |= eDisAssociated;
    if (IsTrue(mAttributes, u"NoUpdate")) mFlags |= eNoUpdate;
  }
  return mFlags;
}

bool CDmServLink::GetAttributes(CKorAttrList& attributes, const std::u16string& user) const {
  return VectorCacheAttrHelpers::GetAttributes(attributes, user, mAttributes);
}

bool CDmServLink::SetAttributes(const CKorAttrList& attributes, const std::u16string& owner,
                                KORDM::_DM_ACCESS_MODE mode) {
  return VectorCacheAttrHelpers::SetAttributes(attributes, owner, mAttributes, mode, true);
}

void CDmServLink::SaveSyncState() { CopySyncAttributes(mAttributes, mSyncCopy, false); }

void CDmServLink::RestoreSyncState() { CopySyncAttributes(mSyncCopy, mAttributes, false); }

bool CDmServLink::ApplyTranslation(const TTrnTable& table) {
  auto it = table.find(mName);
  if (it == table.end() || !it->second.second) return false;
  mFileRef.mPath = it->second.first;
  return true;
}

void CDmServLink::ReadTranslationTable(KORDM::ITrnTable* table, TTrnTable& map) {
  if (!table) return;
  CComQIPtr<KORDM::ITrnTable1> typed(table);
  LONG count = 0;
  if (!typed || FAILED(table->GetNumber(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    CComBSTR persist, value;
    char isId = 0;
    if (FAILED(typed->GetElemByIndxWithType(i, &persist, &value, &isId)) || !persist.m_str) continue;
    map[std::u16string(persist.m_str, SysStringLen(persist.m_str))] = {
        value.m_str ? std::u16string(value.m_str, SysStringLen(value.m_str)) : std::u16string(), isId == 0};
  }
}
