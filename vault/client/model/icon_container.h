#pragma once
// CKorIconContainer: the small icons a document's applications attach to it, each under a name,
// in one image list of 16 x 16 icons. A model owns at most one (CKorAppModel::GetIconContainer);
// it is kept in the document's icons block as the names with their indices followed by the
// image list's stream form, inside an archive.

#include "platform/mfc/collections.h"
#include "platform/mfc/cstringt.h"
#include "platform/win/types.h"

class CArchive;
class CImageList;

class CKorIconContainer {
 public:
  CKorIconContainer();
  ~CKorIconContainer();
  CKorIconContainer(const CKorIconContainer&) = delete;
  CKorIconContainer& operator=(const CKorIconContainer&) = delete;

  // The index of the named icon. A name added before keeps its index (the icon is not added
  // again); a failed append stores -1 under the name.
  int AddIcon(const CStringW& name, HICON icon);
  // A new icon copied from the list, which the caller destroys; null for an unknown name.
  HICON GetICon(const CStringW& name);
  // Removes every name and destroys the image list.
  void ClearAll();
  // Storing: the names and the image list, nothing when there is no image list. Always true.
  bool Save(CArchive* archive);
  // Loading: the names and the image list. Always true; archive errors reach the caller.
  bool Load(CArchive* archive);

 private:
  CMap<CStringW, const char16_t*, int, int> mNameToIndex;
  CImageList* mpImageList;
};
