#include "platform/mfc/image_list.h"

#include "platform/mfc/archive.h"

CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::Attach(HIMAGELIST list) {
  if (!list || m_hImageList) return FALSE;
  m_hImageList = list;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return list;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  return ImageList_Destroy(Detach());
}

BOOL CImageList::Read(CArchive* archive) {
  if (!archive || m_hImageList) return FALSE;
  HIMAGELIST list = win::ReadImageList([archive](void* bytes, UINT count) { return archive->Read(bytes, count) == count; });
  return Attach(list);
}

BOOL CImageList::Write(CArchive* archive) {
  if (!archive || !m_hImageList) return FALSE;
  return win::WriteImageList(m_hImageList, [archive](const void* bytes, UINT count) { archive->Write(bytes, count); });
}
