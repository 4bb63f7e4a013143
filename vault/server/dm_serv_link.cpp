#include "vault/server/dm_serv_link.h"

CDmServLink::CDmServLink(CDmObject* owner, CDmObject* server, const std::u16string& name)
    : mOwner(owner), mServer(server), mName(name) {
  if (server && server->mKind == CDmObject::eSubDocument)
    mFileRef.mPath = name;
  else if (server)
    mFileRef = server->GetOwningRef();
}

CDmServLink::CDmServLink(CDmObject* owner, CDmObject* server, const std::u16string& name, const SDmObjectRef& ref)
    : mOwner(owner), mServer(server), mName(name), mFileRef(ref) {}
