#include "vault/server/dm_serv_link.h"

#include <cwctype>

#include "platform/win/paths.h"
#include "vault/server/pdm_server.h"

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
  const size_t first = base.find_first_of(u"/\\");
  const char16_t separator = first == std::u16string::npos ? u'\\' : base[first];
  std::u16string result(folder);
  if (!result.empty() && !win::IsPathSeparator(result.back())) result += separator;
  for (size_t i = pos; i < path.size(); ++i) result += win::IsPathSeparator(path[i]) ? separator : path[i];
  return result.size() > 259 ? path : result;
}

CDmServLink::CDmServLink(CDmObject* owner, CDmObject* server, const std::u16string& name)
    : mOwner(owner), mServer(server), mName(name) {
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
  if (mServer || !mOwner || mFileRef.mPath.empty() || mOwner->mKind == CDmObject::eNested ||
      mAttributes.count(u"NESTED_LINK"))
    return mServer;
  const std::u16string path = GetFullPath();
  mServer = CDmObjectPtr(CKorPdmServer::StInstance()->FindDmObjectByPath(path, nullptr));
  if (!mServer) {
    // A document that is not there still gets its object; its load state tells so.
    mServer = CDmObjectPtr(new CDmObject(SDmObjectRef{path, mFileRef.mText, mFileRef.mNumbers}));
    mServer->LoadFromFile();
  }
  return mServer;
}
