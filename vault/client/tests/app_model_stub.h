#pragma once
// Models of the tests' own: every operation a derived application model must supply answers
// empty, and the type, parent and units are settable so that tests can steer the model. The
// framework's flavour (CBaseAppModel) can be the table's active or main model.

#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "suitelibs/hostmodel/base_app_model.h"
#include "vault/client/model/app_model.h"

template <class Base>
class CKorStubModelT : public Base {
 public:
  explicit CKorStubModelT(const CKorRunTimeDocId& id = CKorRunTimeDocId(), int prefId = -1) : Base(id, prefId) {}

  // No test has a command proxy.
  CKorCommandProxy& ObtainCommandProxy() const override { std::abort(); }
  std::u16string GetAppType() const override { return appType; }
  std::u16string GetSubAppType() const override { return appType; }
  std::u16string GetAppTitle() const override { return {}; }
  int GetType() const override { return 0; }
  CMdModeler* ObtainModeler(EModelerStyle) override { return nullptr; }
  CKorAppModel* SubAppCreate(const std::u16string&, const std::u16string&) override { return nullptr; }
  CKorAppModel* SubAppParent() const override { return parent ? parent : const_cast<CKorStubModelT*>(this); }
  UNITS GetUnits() const override { return units; }
  std::u16string GetNimboPass() const override { return {}; }
  std::u16string GetDocumentTitle() const override { return {}; }
  std::u16string GetPath() const override { return {}; }
  std::u16string GetFileName() const override { return {}; }
  std::u16string GetUniqueName() const override { return {}; }
  std::u16string GetUuid() const override { return {}; }
  void UpdateRelationToDoc() override {}
  bool MakePicture(CFile*, bool, double, EDsImageFormat) const override { return false; }
  CBaseAppModel* GetBaseModel() override {
    if constexpr (std::is_base_of_v<CBaseAppModel, Base>)
      return this;
    else
      return nullptr;
  }
  bool CheckIfRefinementChanged() override { return false; }
  void DeleteAllMeshes() override {}
  std::u16string CheckAndNamePicture(CDsPictureStorage*) override { return {}; }
  CDsPictureStorage* GetPictureStorage(const char16_t*) override { return nullptr; }
  IKorPppAnnotation* GetPppAnnotation(int) override { return nullptr; }
  bool IsValidAnnotation(int) override { return false; }
  void ConvertUnassignedPictures() override {}
  void RemovePicture(const std::u16string&) override {}
  void RemoveAnnotaion(int) override {}
  bool GetPicturesData(std::map<std::u16string, std::vector<double>>&) override { return false; }
  void SetPicturesData(const std::map<std::u16string, std::vector<double>>&) override {}
  void ClearPicturesData() override {}
  void PackSetsToVector(std::vector<std::u16string>&, bool) override {}
  void UnpackSetsFromVector(const std::vector<std::u16string>&) override {}

  std::u16string appType = u"Test";
  CKorAppModel* parent = nullptr;
  UNITS units = static_cast<UNITS>(10);
};

using CKorStubAppModel = CKorStubModelT<CKorAppModel>;
using CKorStubBaseModel = CKorStubModelT<CBaseAppModel>;
