#include "vault/client/model/dtm.h"

#include <algorithm>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/general_info.h"
#include "foundation/config/registry.h"
#include "suitelibs/docsignals/doc_notification_manager.h"
#include "suitelibs/hostkernel/doc_policy.h"
#include "suitelibs/hostkernel/mfc_document.h"
#include "suitelibs/kernelbridge/shared_geom_helper.h"
#include "platform/mfc/doc_template.h"
#include "platform/win/module.h"
#include "platform/win/text.h"
#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/model/app_model.h"
#include "vault/client/table/squeeze.h"
#include "vault/client/table/stamp_lookup.h"

CKorDTM* CKorDTM::mInstance = nullptr;
IKorDocNotificationManager* CKorDTM::mNotify = nullptr;
bool CKorDTM::mbBatch = false;
CKorMFCDocument* CKorDTM::mpCurDoc = nullptr;
CKorSubMFCDoc* CKorDTM::mpSubDoc = nullptr;
CBaseAppModel* CKorDTM::mpCurModel = nullptr;
CBaseAppModel* CKorDTM::mpMainModel = nullptr;

namespace {

using TPreferenceExport = void (*)(int);

// The preferences library is used only when it is there: its module is found (or loaded) and the
// export looked up by name. A missing library is tried again on the next call.
void CallPreferenceExport(HMODULE& module, TPreferenceExport& function, const char* name, int value) {
  if (!module) {
    module = GetModuleHandleW(u"settingsbase.dll");
    if (!module) module = LoadLibraryW(u"settingsbase.dll");
    if (!module) return;
  }
  if (!function) function = reinterpret_cast<TPreferenceExport>(GetProcAddress(module, name));
  if (!function) return;
  function(value);
}

}  // namespace

// --- Singleton and host wiring ---

CKorDTM* CKorDTM::Instance() {
  if (!mInstance) mInstance = new CKorDTM();
  return mInstance;
}

CKorDTM::CKorDTM() {
  SetOvRoot();
  IKorDocNotificationManager::CreateManager(&mNotify);
}

CKorDTM::~CKorDTM() {
  delete mpPolicy;
  delete mpBridge;
}

void CKorDTM::SetOvRoot() {
  char16_t buffer[260] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 260);
  const std::u16string program(buffer, std::min<DWORD>(length, 259));
  const size_t slash = program.find_last_of(u"\\/");
  const std::u16string file = slash == std::u16string::npos ? program : program.substr(slash + 1);
  const std::u16string base = file.substr(0, file.find_last_of(u'.'));

  CKorRegistry registry;
  CStringW rootCad;
  if (win::EqualsNoCase(base, u"VorlanexV")) {
    const std::u16string folder = slash == std::u16string::npos ? std::u16string() : program.substr(0, slash);
    const std::u16string path = folder + u"\\OV";
    registry.Read(u"RootCad", rootCad);
    if (path != rootCad.GetString()) registry.Write(u"RootCad", path.c_str());
    return;
  }
  CStringW rootV;
  registry.Read(u"RootCad", rootCad);
  registry.Read(u"RootV", rootV);
  const std::u16string cad = rootCad.GetString();
  const std::u16string v = rootV.GetString();
  if (cad.compare(0, v.size(), v) != 0 || cad.size() < v.size()) registry.Write(u"RootCad", (v + u"\\OV").c_str());
}

void CKorDTM::InvalidateUpdateStatusCache(CKorRunTimeDocId id, const std::u16string& name) {
  for (auto it = mUpdateStatusCache.begin(); it != mUpdateStatusCache.end();) {
    if (it->first.first.second == id && it->first.second == name)
      it = mUpdateStatusCache.erase(it);
    else
      ++it;
  }
}

CKorPdmClnt2MfcInt* CKorDTM::PDMfcInt() { return CKorPdmClnt2ModelInt::Instance(); }
CKorPdmClnt2AppInt* CKorDTM::PDMAppInt() { return CKorPdmClnt2ModelInt::Instance(); }
CKorPdmClnt2BatchInt* CKorDTM::PDMBatchInt() { return CKorPdmClnt2ModelInt::Instance(); }
CKorPdmClnt2SubAppInt* CKorDTM::PDMSubInt() { return CKorPdmClnt2ModelInt::Instance(); }
CKorPdmClnt2DobInt* CKorDTM::PDMDobInt() { return CKorPdmClnt2ModelInt::Instance(); }

// --- Table of open documents ---

CKorAppModel* CKorDTM::Lookup(const CKorRunTimeDocId& id) const {
  const auto it = mModels.find(id);
  return it == mModels.end() ? nullptr : it->second;
}

void CKorDTM::Insert(const CKorRunTimeDocId& id, CKorAppModel* model) { mModels.emplace(id, model); }

void CKorDTM::Delete(const CKorRunTimeDocId& id) { mModels.erase(id); }

void CKorDTM::Delete(const CKorAppModel* model) {
  if (model) mModels.erase(model->GetId());
}

std::vector<CKorAppModel*> CKorDTM::ObtainOpenedApps(std::set<std::u16string> types, bool interactiveOnly) {
  std::vector<CKorAppModel*> result;
  for (const auto& [id, model] : mModels) {
    if (!types.empty() && types.count(id.GetType()) == 0) continue;
    if (interactiveOnly && !IsInteractiveLoaded(id)) continue;
    result.push_back(model);
  }
  return result;
}

bool CKorDTM::NotifyDataFlushEnabled(CKorDtmCallback* callback, const std::vector<CKorRunTimeDocId>& ids,
                                     double factor) {
  const int level = GetMemoryPressure(factor);
  if (level == 0) return false;
  if (callback) callback->BeforeOperation();
  CSqzPolicy_DumpAllData policy(GetActiveModel(), GetMainModel());
  std::vector<CKorAppModel*> models = ObtainOpenedApps({}, false);
  std::erase_if(models, [&ids](const CKorAppModel* model) {
    const CKorRunTimeDocId& id = model->GetId();
    return !id.IsValid() || (!ids.empty() && std::find(ids.begin(), ids.end(), id) == ids.end());
  });
  SqueezeMemory(models, level, policy, this);
  KorSharedGeomHelper::ClearUnrefGeom();
  if (callback) callback->AfterOperation();
  return true;
}

// --- MFC pairs ---

void CKorDTM::RegisterMFCPair(CKorMFCDocument* document, const CKorRunTimeDocId& id) { mMfcDocs[id] = document; }

CKorMFCDocument* CKorDTM::GetMFCDoc(const CKorRunTimeDocId& id) { return mMfcDocs[id]; }

void CKorDTM::UnregisterMFCPair(const CKorRunTimeDocId& id) {
  const auto it = mMfcDocs.find(id);
  if (it == mMfcDocs.end()) return;
  CKorMFCDocument* document = it->second;
  mMfcDocs.erase(it);
  delete document;
}

void CKorDTM::RemoveMFCDoc(const CKorMFCDocument* document) {
  const auto it = std::find_if(mMfcDocs.begin(), mMfcDocs.end(),
                               [document](const auto& pair) { return pair.second == document; });
  if (it != mMfcDocs.end()) mMfcDocs.erase(it);
}

// --- Current, active and main document ---

CKorMFCDocument* CKorDTM::GetCurDoc() {
  CKorDTM* table = Instance();
  if (table->mCriticalDepth != 0 || !table->mpBridge) return mpCurDoc;
  return table->mpBridge->GetCurDoc();
}

CKorSubMFCDoc* CKorDTM::GetSubDoc() {
  CKorDTM* table = Instance();
  if (table->mCriticalDepth != 0 || !table->mpBridge) return mpSubDoc;
  return table->mpBridge->GetSubDoc();
}

CKorMFCView* CKorDTM::GetCurView() {
  CKorDTM* table = Instance();
  if (table->mCriticalDepth != 0 || !table->mpBridge) return nullptr;
  return table->mpBridge->GetCurView();
}

CBaseAppModel* CKorDTM::ValidateModel(CBaseAppModel* model) {
  // A scope may hand back a model that was closed while it ran: never touch it.
  CKorAppModel* live = CKorAppModel::FromBaseModel(model);
  if (!live || !CKorAppModel::IsLive(live)) return nullptr;
  try {
    return live->GetId().IsValid() ? model : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void CKorDTM::SetActiveModel(CBaseAppModel* model) {
  if (model == mpCurModel) return;
  mpCurModel = ValidateModel(model);
  ActivatePreference(mpCurModel ? -1 : 0);
}

void CKorDTM::SetMainModel(CBaseAppModel* model) { mpMainModel = ValidateModel(model); }

void CKorDTM::ForgetModel(const CKorAppModel* model) {
  if (!model) return;
  if (mpCurModel && CKorAppModel::FromBaseModel(mpCurModel) == model) mpCurModel = nullptr;
  if (mpMainModel && CKorAppModel::FromBaseModel(mpMainModel) == model) mpMainModel = nullptr;
}

void CKorDTM::ActivatePreference(int value) {
  static HMODULE module = nullptr;
  static TPreferenceExport function = nullptr;
  CallPreferenceExport(module, function, "SetActive", value);
}

void CKorDTM::DeletePreference(int prefId) {
  if (prefId == -1) return;
  static HMODULE module = nullptr;
  static TPreferenceExport function = nullptr;
  CallPreferenceExport(module, function, "DeleteDoc", prefId);
}

// --- Environment ---

std::u16string CKorDTM::GetDataDir() {
  if (mDataDir.empty()) mDataDir = CKorRegistry::GetDataDir().GetString();
  return mDataDir;
}

std::u16string CKorDTM::GetDataFile(const std::u16string& name) { return GetDataDir() + u"\\" + name; }

bool CKorDTM::SaveProgramOnly() const { return CKorRegistry().Exists(u"ProgramOnly"); }

bool CKorDTM::IsDocumentOpen(const std::u16string& type) const {
  CDocTemplate* docTemplate = CKorPdmClnt2ModelInt::Instance()->GetTemplateByType(type);
  return docTemplate && docTemplate->GetFirstDocPosition() != nullptr;
}

CKorDTM::eApplicationEnabledStatus CKorDTM::CanCreate(const std::u16string& type) const {
  if (type == u"Modeler" || type == u"Part" || type == u"Assembly" || type == u"Test") return eAppEnabled;
  if (type == u"Drafting") return IsDocumentOpen(u"NC") ? eAppConflict : eAppEnabled;
  if (type == u"NC") return IsDocumentOpen(u"NC") || IsDocumentOpen(u"Drafting") ? eAppConflict : eAppEnabled;
  return eAppUnknownType;
}

CKorDTM::eApplicationEnabledStatus CKorDTM::CanOpen(const CKorRunTimeDocId& id) const {
  return CanCreate(id.GetType());
}

CStringW CKorDTM::GetApplicationTitle() const {
  const CKorGeneralInfo info;
  std::u16string name = info.GetProductName().GetString();
  name.erase(std::remove(name.begin(), name.end(), u' '), name.end());

  int verbosity = 0;
  const bool verbose =
      CKorCommandLineParser::GetInstance().GetParamValueAsInteger(u"Verbosity", verbosity) && verbosity >= 20;
  std::u16string version;
  std::u16string stamp;
  if (verbose) {
    version = info.GetFileVer().GetString();
    if (FindDocVersionStamp(u"FILEVER2", stamp)) version = stamp;
  } else {
    version = info.GetCurrentProductVersion().GetString();
    if (FindDocVersionStamp(u"PRODVERSION", stamp)) version = stamp;
  }
  std::replace(version.begin(), version.end(), u',', u'.');

  std::u16string title = name + u" " + version;
  std::u16string release;
  if (FindDocVersionStamp(u"RELEASE_TYPE", release) && !release.empty()) title += u" - " + release;
  return CStringW(title.c_str());
}

// --- Plain exports ---

void GetDataDir(std::u16string& dir) { dir = CKorDTM::Instance()->GetDataDir(); }

extern "C" void GetDataDirAsCharPtr(char* buffer) {
  if (!buffer) return;
  const std::string text = win::ToUtf8(CKorDTM::Instance()->GetDataDir());
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = '\0';
}

namespace {

int RootPrefId(CBaseAppModel* model) {
  CKorAppModel* app = CKorAppModel::FromBaseModel(model);
  if (!app) return -1;
  CKorAppModel* root = app->SubAppParent();
  return root ? root->GetAppPrefId() : -1;
}

}  // namespace

extern "C" int GetActivePrefId() { return RootPrefId(CKorDTM::GetActiveModel()); }

extern "C" int GetMainDocPrefId() { return RootPrefId(CKorDTM::GetMainModel()); }
