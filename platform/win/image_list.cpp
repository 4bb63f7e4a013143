#include "platform/win/image_list.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win/errors.h"
#include "platform/win/handle.h"
#include "platform/win/resources.h"

namespace {

constexpr WORD kMagic = 0x4C49;  // "IL"
constexpr WORD kVersion = 0x0101;
constexpr UINT kHeaderSize = 28;
// An image read back is taken in pieces, so a damaged count costs no more than the bytes there are.
constexpr UINT kReadPiece = 0x10000;

class ImageList : public win::KernelObject {
 public:
  int cx = 0, cy = 0;
  UINT flags = 0;
  int grow = 1;
  int capacity = 0;
  std::vector<std::shared_ptr<const win::ImageObject>> images;
};

std::shared_ptr<ImageList> ListOf(HIMAGELIST list) {
  auto found = win::LookupHandleAs<ImageList>(reinterpret_cast<HANDLE>(list));
  if (!found) SetLastError(ERROR_INVALID_HANDLE);
  return found;
}

HIMAGELIST Enter(std::shared_ptr<ImageList> list) {
  return reinterpret_cast<HIMAGELIST>(win::MakeHandle(std::move(list)));
}

void PutWord(std::vector<BYTE>& out, WORD v) {
  out.push_back(static_cast<BYTE>(v));
  out.push_back(static_cast<BYTE>(v >> 8));
}
void PutDword(std::vector<BYTE>& out, DWORD v) {
  PutWord(out, static_cast<WORD>(v));
  PutWord(out, static_cast<WORD>(v >> 16));
}
WORD GetWord(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD GetDword(const BYTE* p) { return GetWord(p) | (static_cast<DWORD>(GetWord(p + 2)) << 16); }

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx < 1 || cy < 1 || initial < 0 || grow < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto list = std::make_shared<ImageList>();
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->grow = grow;
  list->capacity = initial;
  return Enter(std::move(list));
}

BOOL ImageList_Destroy(HIMAGELIST list) { return ListOf(list) ? CloseHandle(reinterpret_cast<HANDLE>(list)) : FALSE; }

int ImageList_GetImageCount(HIMAGELIST list) {
  auto found = ListOf(list);
  return found ? static_cast<int>(found->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  auto found = ListOf(list);
  if (!found || !cx || !cy) return FALSE;
  *cx = found->cx;
  *cy = found->cy;
  return TRUE;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  auto found = ListOf(list);
  if (!found) return -1;
  auto image = win::ImageFromHandle(reinterpret_cast<HANDLE>(icon));
  if (!image || image->type != IMAGE_ICON || index < -1 || index >= static_cast<int>(found->images.size()) ||
      (index == -1 && found->images.size() >= 0xFFFF)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto copy = std::make_shared<win::ImageObject>(*image);
  copy->path.clear();
  copy->cx = found->cx;
  copy->cy = found->cy;
  if (index >= 0) {
    found->images[static_cast<size_t>(index)] = std::move(copy);
    return index;
  }
  found->images.push_back(std::move(copy));
  const int count = static_cast<int>(found->images.size());
  while (found->capacity < count) found->capacity += found->grow > 0 ? found->grow : 1;
  return count - 1;
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT /*flags*/) {
  auto found = ListOf(list);
  if (!found) return nullptr;
  if (index < 0 || index >= static_cast<int>(found->images.size())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<HICON>(win::MakeImageHandle(found->images[static_cast<size_t>(index)]));
}

namespace win {

BOOL WriteImageList(HIMAGELIST list, const ImageListSink& sink) {
  auto found = ListOf(list);
  if (!found) return FALSE;
  std::vector<BYTE> header;
  PutWord(header, kMagic);
  PutWord(header, kVersion);
  PutWord(header, static_cast<WORD>(found->images.size()));
  PutWord(header, static_cast<WORD>(std::min(found->capacity, 0xFFFF)));
  PutWord(header, static_cast<WORD>(std::min(found->grow, 0xFFFF)));
  PutWord(header, static_cast<WORD>(found->cx));
  PutWord(header, static_cast<WORD>(found->cy));
  PutDword(header, CLR_NONE);
  PutWord(header, static_cast<WORD>(found->flags));
  for (int i = 0; i < 4; ++i) PutWord(header, 0xFFFF);
  sink(header.data(), static_cast<UINT>(header.size()));
  for (const auto& image : found->images) {
    std::vector<BYTE> size;
    PutDword(size, static_cast<DWORD>(image->bytes.size()));
    sink(size.data(), static_cast<UINT>(size.size()));
    if (!image->bytes.empty()) sink(image->bytes.data(), static_cast<UINT>(image->bytes.size()));
  }
  return TRUE;
}

HIMAGELIST ReadImageList(const ImageListSource& source) {
  BYTE header[kHeaderSize];
  if (!source(header, kHeaderSize) || GetWord(header) != kMagic || GetWord(header + 2) != kVersion) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto list = std::make_shared<ImageList>();
  const WORD count = GetWord(header + 4);
  list->capacity = GetWord(header + 6);
  list->grow = GetWord(header + 8);
  list->cx = GetWord(header + 10);
  list->cy = GetWord(header + 12);
  list->flags = GetWord(header + 18);
  if (list->cx < 1 || list->cy < 1) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  for (WORD i = 0; i < count; ++i) {
    BYTE size[4];
    if (!source(size, 4)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    auto image = std::make_shared<ImageObject>();
    image->type = IMAGE_ICON;
    image->cx = list->cx;
    image->cy = list->cy;
    for (DWORD left = GetDword(size); left > 0;) {
      const UINT piece = std::min<DWORD>(left, kReadPiece);
      const size_t old = image->bytes.size();
      image->bytes.resize(old + piece);
      if (!source(image->bytes.data() + old, piece)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
      }
      left -= piece;
    }
    list->images.push_back(std::move(image));
  }
  if (list->capacity < count) list->capacity = count;
  return Enter(std::move(list));
}

}  // namespace win
