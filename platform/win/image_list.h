#pragma once
// Image lists of the common controls: numbered images of one size. Here an image list holds the
// icons added to it as the image objects of resources.h (their bytes), each taken at the list's
// size; an icon handed out is a new handle on a copy.
//
// Stream form (what ImageList_Write writes and ImageList_Read reads): the 28-byte list header
// (WORD magic "IL", WORD version 0x0101, WORD image count, WORD capacity, WORD growth, WORD cx,
// WORD cy, DWORD background colour, WORD flags, four SHORT overlay indices), then for each image
// a DWORD byte count and the image's bytes. Little-endian.

#include <functional>

#include "platform/win/types.h"

KOR_DECLARE_HANDLE(HIMAGELIST);

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;

// Null for a size below 1 or a negative initial size or growth.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// index -1 appends. The index of the image, or -1 for an unknown list, an index out of range or
// a handle that is no icon.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
// A new icon of the image, which the caller destroys; null for an index out of range.
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);

namespace win {

// Writes the stream form through sink; FALSE for an unknown list.
using ImageListSink = std::function<void(const void* bytes, UINT count)>;
BOOL WriteImageList(HIMAGELIST list, const ImageListSink& sink);
// Reads one stream form through source, which fills exactly count bytes or returns false; null
// when the form is cut short or damaged.
using ImageListSource = std::function<bool(void* bytes, UINT count)>;
HIMAGELIST ReadImageList(const ImageListSource& source);

}  // namespace win
