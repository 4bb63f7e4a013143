#include "vault/client/model/icon_container.h"

#include "platform/mfc/archive.h"
#include "platform/mfc/image_list.h"
#include "vault/client/model/app_model.h"

namespace {

constexpr int kIconSize = 16;

}  // namespace

CKorIconContainer::CKorIconContainer() : mNameToIndex(10), mpImageList(new CImageList) {}

CKorIconContainer::~CKorIconContainer() {
  ClearAll();
  delete mpImageList;
}

int CKorIconContainer::AddIcon(const CStringW& name, HICON icon) {
  int index = -1;
  if (mNameToIndex.Lookup(name.GetString(), index)) return index;
  if (!mpImageList->GetSafeHandle()) mpImageList->Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, 1, 1);
  index = mpImageList->Add(icon);
  mNameToIndex.SetAt(name.GetString(), index);
  return index;
}

HICON CKorIconContainer::GetICon(const CStringW& name) {
  int index = -1;
  if (!mNameToIndex.Lookup(name.GetString(), index)) return nullptr;
  return ImageList_GetIcon(mpImageList->GetSafeHandle(), index, ILD_NORMAL);
}

void CKorIconContainer::ClearAll() {
  mNameToIndex.RemoveAll();
  mpImageList->DeleteImageList();
}

bool CKorIconContainer::Save(CArchive* archive) {
  if (archive && archive->IsStoring() && mpImageList->GetSafeHandle()) {
    mNameToIndex.Serialize(*archive);
    mpImageList->Write(archive);
  }
  return true;
}

bool CKorIconContainer::Load(CArchive* archive) {
  if (archive && archive->IsLoading()) {
    mNameToIndex.Serialize(*archive);
    // A list read over an existing one replaces it.
    mpImageList->DeleteImageList();
    mpImageList->Read(archive);
  }
  return true;
}

CKorIconContainer& CKorAppModel::GetIconContainer() {
  if (!m_iconContainer) m_iconContainer = std::make_unique<CKorIconContainer>();
  return *m_iconContainer;
}
