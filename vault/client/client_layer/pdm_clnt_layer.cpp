#include "vault/client/client_layer/pdm_clnt_layer.h"

#include "foundation/config/general_info.h"
#include "foundation/config/global_flags.h"
#include "foundation/config/registry.h"
#include "suitelibs/markupstore/storage_impl.h"
#include "platform/mfc/doc_template.h"
#include "platform/win/files.h"
#include "platform/win/messages.h"
#include "platform/win/paths.h"
#include "platform/win/resources.h"
#include "platform/win/text.h"
#include "platform/win/windows.h"
#include "vault/client/blocks/attr_data_block.h"
#include "vault/client/blocks/data_block.h"
#include "vault/client/model/dtm.h"
#include "vault/client/model/library_entry.h"
#include "vault/server/dm_object.h"
#include "vault/server/pdm_server.h"

CKorPdmClntLayer* CKorPdmClntLayer::mInstance = nullptr;

namespace {

// The document model below reaches the facade through its interface; it is made on the first call
// from there just as from here.
CKorPdmClnt2ModelInt* MakeLayer() { return CKorPdmClntLayer::Instance(); }
const CKorPdmClnt2ModelInt::CRegister s_layerMaker(&MakeLayer);

CKorPdmServer* Server() { return CKorPdmServer::StInstance(); }

std::u16string ResourceString(UINT id) {
  HINSTANCE module = KorVaultClientModule::WidgetResources();
  if (!module) return {};
  char16_t buffer[1024] = {};
  const int length = LoadStringW(module, id, buffer, 1024);
  return length > 0 ? std::u16string(buffer, length) : std::u16string();
}

std::vector<std::u16string> SplitFields(const std::u16string& text, size_t count) {
  std::vector<std::u16string> fields(count);
  size_t start = 0;
  for (size_t i = 0; i < count && start <= text.size(); ++i) {
    const size_t comma = text.find(u',', start);
    fields[i] = text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  return fields;
}

int LeadingNumber(const std::u16string& field, size_t from) {
  return from < field.size() ? _wtoi(field.c_str() + from) : 0;
}

}  // namespace

CKorPdmClntLayer* CKorPdmClntLayer::Instance() {
  if (!mInstance) mInstance = new CKorPdmClntLayer();
  return mInstance;
}

CKorPdmClntLayer::CKorPdmClntLayer() {
  Server()->SetClientPointer(this);
  CGlobalFlags::StInstance().GetCurrentPass().SetDBVersion(CalcDocDBVersion(CKorRunTimeDocId()));
}

CKorStorageImpl* CKorPdmClntLayer::GetStorageImpl() const {
  if (!mStorageImpl) mStorageImpl = CreateStorageImplementation();
  return mStorageImpl;
}

int CKorPdmClntLayer::PassToDBVersion(const std::u16string& pass) {
  const std::vector<std::u16string> fields = SplitFields(pass, 4);
  const int major = LeadingNumber(fields[0], 0);
  int version = LeadingNumber(fields[1], 2);  // the first two characters are the minor number
  if (major > 5 || version == 99) version = LeadingNumber(fields[2], 1);
  return version;
}

int CKorPdmClntLayer::CalcDocDBVersion(const CKorRunTimeDocId& id) const {
  const std::u16string pass = id.IsValid() ? id.GetNimboPass() : CKorGeneralInfo().GetFileVer().GetString();
  return PassToDBVersion(pass);
}

void CKorPdmClntLayer::RestrictSave(const CKorRunTimeDocId& id) const {
  Server()->RestrictSave(id.GetRti());
  HWND main = win::GetApplicationMainWindow();
  if (!main) return;
  const std::u16string text = ResourceString(961) + u"\n\n" + id.GetTitle();
  static const UINT message = RegisterWindowMessageW(u"WM_ALERT_NOT_SAVABLE");
  const LPARAM posted = win::AllocMessageText(text);
  // The receiver frees the text; when it cannot be posted, it is freed here.
  if (!PostMessageW(main, message, 0, posted)) win::FreeMessageText(posted);
}

bool CKorPdmClntLayer::AC_IsSaveApproved(const CKorRunTimeDocId& id, bool& lockTaken) const {
  bool approved = false;
  Server()->AC_IsSaveApproved(id.GetRti(), approved, lockTaken);
  return approved;
}

eAccessStatus_ CKorPdmClntLayer::AC_GetAccess(const CKorRunTimeDocId& id, eAccessMode_ mode) const {
  eAccessStatus_ status = eAccessNoDocument;
  Server()->AC_GetAccess(id.GetRti(), mode, status);
  return status;
}

void CKorPdmClntLayer::AC_UnlockDocument(const CKorRunTimeDocId& id) const { Server()->AC_UnlockDocument(id.GetRti()); }

int CKorPdmClntLayer::AC_GetModelAccess(const CKorRunTimeDocId& id) const {
  int mask = 0;
  Server()->AC_GetAccessMask(id.GetRti(), mask);
  if (mask & CKorPdmServer::DOC_ACCS_TEMP) return 2;
  if (!(mask & CKorPdmServer::DOC_ACCS_GAINED)) return 1;
  if (mask & (CKorPdmServer::DOC_ACCS_NOSAVE | CKorPdmServer::DOC_ACCS_FORCE_NOSAVE)) return 4;
  return 2;
}

void CKorPdmClntLayer::UpdateConcurrencyStatus(const CKorRunTimeDocId&) {
  // Ownership records come from the vault's project folders; without a tree service there are
  // none to refresh.
}

eLockResult_ CKorPdmClntLayer::AC_GetLockResult(const CKorRunTimeDocId& id) const {
  return Server()->AC_GetLockResult(id.GetRti());
}

std::u16string CKorPdmClntLayer::GetFileByDataPath(const std::u16string& name) const {
  return win::JoinPath(CKorRegistry::GetDataDir().GetString(), name);
}

void CKorPdmClntLayer::FillAttrDataBlock(const CKorRunTimeDocId& id, CKorAttrDataBlock* block) const {
  if (!block) return;
  CDmObjectPtr object = Server()->GetDmObj(id.GetRti());
  if (!object) {
    block->SetAttrs(CKorAttrCache());
    return;
  }
  if (&block->GetAttrs() != &object->mAttributes) block->SetAttrs(object->mAttributes);
}

void CKorPdmClntLayer::DobSave(const CKorRunTimeDocId& id) const { Server()->DobSave(id.GetRti()); }

void CKorPdmClntLayer::DobClose(const CKorRunTimeDocId& id) const { Server()->DobClose(id.GetRti()); }

CKorRunTimeDocId CKorPdmClntLayer::DobGetRelation(const CKorRunTimeDocId& id, const CKorPersistentDocId& link) const {
  return CKorRunTimeDocId(Server()->DobGetRelation(id.GetRti(), link.GetGenName()));
}

void CKorPdmClntLayer::DobAttributeUpdate(const CKorRunTimeDocId& id, const CKorAttrList& attributes,
                                          const std::u16string& section, KORDM::_DM_ACCESS_MODE mode) const {
  Server()->DobAttributeUpdate(id.GetRti(), attributes, section, mode);
}

void CKorPdmClntLayer::DobAttributeRetrieve(const CKorRunTimeDocId& id, CKorAttrList& attributes,
                                            const std::u16string& section) const {
  Server()->DobAttributeRetrieve(id.GetRti(), attributes, section);
}

void CKorPdmClntLayer::LinkAttributeRetrieve(const CKorRunTimeDocId& id, const CKorPersistentDocId& link,
                                             CKorAttrList& attributes, const std::u16string& section) const {
  Server()->LinkAttributeRetrieve(id.GetRti(), link.GetGenName(), attributes, section);
}

void CKorPdmClntLayer::DobLinkRetrieve(std::vector<CKorRunTimeDocId>& result, const CKorRunTimeDocId& id,
                                       const std::vector<std::u16string>& types, bool includeSelf) const {
  std::vector<std::u16string> links;
  Server()->DobLinkRetrieve(id.GetRti(), types, includeSelf, links);
  for (const std::u16string& link : links) result.push_back(DobGetRelation(id, link));
}

CKorPersistentDocId CKorPdmClntLayer::DobFindLink(const CKorRunTimeDocId& client,
                                                  const CKorRunTimeDocId& server) const {
  return CKorPersistentDocId(Server()->DobFindLink(client.GetRti(), server.GetRti()));
}

void CKorPdmClntLayer::DobStringAttributeRetrieve(const CKorRunTimeDocId& id, const std::u16string& name,
                                                  std::u16string& value, const std::u16string& section) const {
  CKorAttrList attributes = {{name, CAnyAttribute()}};
  DobAttributeRetrieve(id, attributes, section);
  if (attributes.size() == 1) attributes[0].second.Extract(value, false);
}

void CKorPdmClntLayer::DobStringAttributeUpdate(const CKorRunTimeDocId& id, const std::u16string& name,
                                                const std::u16string& value, const std::u16string& section,
                                                int mode) const {
  DobAttributeUpdate(id, {{name, CAnyAttribute(value)}}, section, static_cast<KORDM::_DM_ACCESS_MODE>(mode));
}

void CKorPdmClntLayer::DobIntAttributeRetrieve(const CKorRunTimeDocId& id, const std::u16string& name, int& value,
                                               const std::u16string& section) const {
  CKorAttrList attributes = {{name, CAnyAttribute()}};
  DobAttributeRetrieve(id, attributes, section);
  int32_t number = value;
  if (attributes.size() == 1 && attributes[0].second.Extract(number)) value = number;
}

void CKorPdmClntLayer::DobIntAttributeUpdate(const CKorRunTimeDocId& id, const std::u16string& name, int value,
                                             const std::u16string& section, int mode) const {
  DobAttributeUpdate(id, {{name, CAnyAttribute(static_cast<int32_t>(value))}}, section,
                     static_cast<KORDM::_DM_ACCESS_MODE>(mode));
}

CDocTemplate* CKorPdmClntLayer::GetTemplateByType(const std::u16string& type) const {
  CDocManager& manager = CDocManager::Instance();
  POSITION position = manager.GetFirstDocTemplatePosition();
  while (position) {
    CDocTemplate* docTemplate = manager.GetNextDocTemplate(position);
    CStringW name;
    if (docTemplate && docTemplate->GetDocString(name, CDocTemplate::docName) && type == name.GetString())
      return docTemplate;
  }
  return nullptr;
}

const std::u16string& CKorPdmClntLayer::ObtainDefaultDocTmplPath(const std::u16string& type, UNITS units) const {
  static std::u16string path;
  path.clear();
  static const std::pair<const char16_t*, const char16_t*> kBaseNames[] = {
      {u"Modeler", u"Part"}, {u"Draft_Modeler", u"Part"}, {u"Assembly", u"Assembly"},
      {u"Draft_Assembly", u"Assembly"}, {u"NC", u"NC"}, {u"Drafting", u"Drawing"}};
  if (type == u"Sheet" || type == u"NC-Setup") return path;
  std::u16string base;
  for (const auto& [kind, name] : kBaseNames)
    if (type == kind) base = name;
  std::u16string word;
  if (units == UNITS_MM || units == UNITS_CM || units == UNITS_M)
    word = u"mm";
  else if (units == UNITS_INCH || units == UNITS_FOOT)
    word = u"inch";
  const std::u16string dataDir = CKorRegistry::GetDataDir().GetString();
  const std::u16string fileName = base + u"_" + word + u".tmpl";
  path = win::JoinPath(win::JoinPath(win::JoinPath(dataDir, u"Templates"), u"Default"), fileName);
  if (!PathFileExistsW(path.c_str()) && !dataDir.empty()) {
    // A missing default comes back from the installation's source copy.
    const std::u16string source =
        win::JoinPath(win::JoinPath(win::PathParent(win::NormalizePath(dataDir)), u"SourceData"), fileName);
    CopyFileW(source.c_str(), path.c_str(), FALSE);
  }
  return path;
}

std::u16string CKorPdmClntLayer::MakeQualifiedName(const std::u16string& prefix, const std::u16string& name) {
  return prefix.empty() ? name : prefix + u"::" + name;
}

void CKorPdmClntLayer::AppRegisterTextData(const std::u16string& application, const std::u16string& name,
                                           IRTDataBlockHandler* handler) {
  CDataBlock_Register::RegisterHandler(MakeQualifiedName(application, name), handler);
}

void CKorPdmClntLayer::AppRegisterBinaryData(const std::u16string& application, const std::u16string& name,
                                             IRTDataBlockHandler* handler) {
  CDataBlock_Register::RegisterHandler(MakeQualifiedName(application, name), handler);
}

bool CKorPdmClntLayer::isOpened(int rti) {
  // Open documents are the application models of the open-documents table.
  return CKorDTM::Instance()->Lookup(rti) != nullptr;
}

std::u16string CKorPdmClntLayer::GetDefaultTitleByType(const std::u16string& kind) {
  CDocTemplate* docTemplate = GetTemplateByType(kind);
  CStringW title;
  if (docTemplate) docTemplate->GetDocString(title, CDocTemplate::fileNewName);
  return title.GetString();
}

std::u16string CKorPdmClntLayer::ObtainDocPlacement(const std::u16string&, std::u16string&, std::u16string&) {
  // Placement is chosen in the explorer's dialog; without it nothing is chosen.
  return {};
}

bool CKorPdmClntLayer::ReconnectByPath(const std::u16string&) {
  // Without the reconnect add-in there is nothing to reconnect, and the path stands as it is.
  return true;
}

void CKorPdmClntLayer::NotifyConcurrencyChange(const std::u16string&, bool) {}
