#pragma once
// CImageList: the class library's owner of a common-controls image list (image_list.h of the
// Windows layer). The object may exist without an image list; Create or Attach gives it one.

#include "platform/mfc/object.h"
#include "platform/win/image_list.h"

class CArchive;

class CImageList : public CObject {
 public:
  CImageList() = default;
  // Destroys the image list it holds.
  ~CImageList() override;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // Takes over list; FALSE when the object holds one already or list is null.
  BOOL Attach(HIMAGELIST list);
  HIMAGELIST Detach();
  BOOL DeleteImageList();
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }

  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  int Add(HICON icon) { return ImageList_ReplaceIcon(m_hImageList, -1, icon); }
  int Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
  HICON ExtractIcon(int index) { return ImageList_GetIcon(m_hImageList, index, ILD_NORMAL); }

  // Reads an image list's stream form from the archive and attaches it; FALSE (the object
  // unchanged) when the form is cut short or damaged or the object holds a list already.
  BOOL Read(CArchive* archive);
  // Writes the stream form of the held list; FALSE when there is none.
  BOOL Write(CArchive* archive);

  HIMAGELIST m_hImageList = nullptr;
};
