#pragma once
// A model of the tests' own: every operation a derived application model must supply answers
// empty, and the type, parent and a few hooks are settable so that tests can steer the model.

#include <cstdlib>
#include <string>
#include <vector>

#include "vault/client/model/app_model.h"

class CKorStubAppModel : public CKorAppModel {
 public:
  explicit CKorStubAppModel(const CKorRunTimeDocId& id = CKorRunTimeDocId(), int prefId = -1)
      : CKorAppModel(id, prefId) {}

  // No test has a command proxy.
  CKorCommandProxy& ObtainCommandProxy() const override { std::abort(); }
  std::u16string GetAppType() const override { return appType; }
  std::u16string GetSubAppType() const override { return appType; }
  std::u16string GetAppTitle() const override { return {}; }
  int GetType() const override { return 0; }
  CMdModeler* ObtainModeler(EModelerStyle) override { return nullptr; }
  CKorAppModel* SubAppCreate(const std::u16string&, const std::u16string&) override { return nullptr; }
  CKorAppModel* SubAppParent() const override { return parent ? parent : const_cast<CKorStubAppModel*>(this); }
  UNITS GetUnits() const override { return units; }
  std::u16string GetNimboPass() const override { return {}; }
  std::u16string GetDocumentTitle() const override { return {}; }
  std::u16string GetPath() const override { return {}; }
  std::u16string GetFileName() const override { return {}; }
  std::u16string GetUniqueName() const override { return {}; }
  std::u16string GetUuid() const override { return {}; }
  void UpdateRelationToDoc() override {}
  bool MakePicture(CFile*, bool, double, EDsImageFormat) const override { return false; }
  CBaseAppModel* GetBaseModel() override { return baseModel; }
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
  CBaseAppModel* baseModel = nullptr;
  UNITS units = static_cast<UNITS>(10);
};
