#include "platform/com/storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/com/compound_file.h"
#include "platform/win/clock.h"
#include "platform/win/diag.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {

using cfb::Node;

// Stream sizes stay below 2 GB, as version 3 files require.
constexpr uint64_t kMaxStreamSize = 0x7FFFFFFFu;

FILETIME ToFileTime(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
uint64_t ToTicks(const FILETIME& ft) {
  return ft.dwLowDateTime | (static_cast<uint64_t>(ft.dwHighDateTime) << 32);
}
uint64_t NowTicks() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return ToTicks(ft);
}

// The file name as the Linux calls take it, made absolute so that saves still find the file
// after the current directory changes.
std::string NativeFilePath(std::u16string_view name) { return win::NativePath(win::FullPath(name)); }

HRESULT FromErrno(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      std::string dir = path.substr(0, path.find_last_of('/') + 1);
      struct stat st;
      return dir.empty() || stat(dir.c_str(), &st) == 0 ? STG_E_FILENOTFOUND : STG_E_PATHNOTFOUND;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
      return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return STG_E_ACCESSDENIED;
    case EEXIST:
      return STG_E_FILEALREADYEXISTS;
    case EMFILE:
    case ENFILE:
      return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EDQUOT:
      return STG_E_MEDIUMFULL;
    case ENOMEM:
      return STG_E_INSUFFICIENTMEMORY;
    case EWOULDBLOCK:
      return STG_E_SHAREVIOLATION;
    default:
      return HRESULT_FROM_WIN32(Win32ErrorFromErrno(err));
  }
}

HRESULT FromStatus(cfb::Status status) {
  switch (status) {
    case cfb::Status::Ok: return S_OK;
    case cfb::Status::NotCompoundFile: return STG_E_FILEALREADYEXISTS;  // a file, but not a storage
    case cfb::Status::InvalidHeader: return STG_E_INVALIDHEADER;
    case cfb::Status::Corrupt: return STG_E_DOCFILECORRUPT;
    case cfb::Status::TooLarge: return STG_E_DOCFILETOOLARGE;
    case cfb::Status::InvalidName: return STG_E_INVALIDNAME;
  }
  return E_UNEXPECTED;
}

HRESULT CheckName(const OLECHAR* name, std::u16string& out) {
  if (!name) return STG_E_INVALIDPOINTER;
  out.assign(name, wcslen(name));
  return cfb::IsValidName(out) ? S_OK : STG_E_INVALIDNAME;
}

bool WantsWrite(DWORD mode) { return (mode & 3) != STGM_READ; }

// Flags this layer understands; the rest (conversion, simple mode, priority, delete on release)
// it does not offer.
constexpr DWORD kKnownModeFlags =
    3 | 0x70 | STGM_TRANSACTED | STGM_CREATE | STGM_NOSCRATCH | STGM_NOSNAPSHOT;

// Elements inside a storage are always opened exclusively; streams are never transacted.
HRESULT CheckElementMode(DWORD mode, bool isStream, bool create) {
  if ((mode & ~kKnownModeFlags) || (mode & 3) == 3) return STG_E_INVALIDFLAG;
  if ((mode & 0x70) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  if (isStream && (mode & STGM_TRANSACTED)) return STG_E_INVALIDFLAG;
  if (!create && (mode & STGM_CREATE)) return STG_E_INVALIDFLAG;
  return S_OK;
}

void CopyContent(Node& to, const Node& from) {
  to.clsid = from.clsid;
  to.stateBits = from.stateBits;
  to.created = from.created;
  to.modified = from.modified;
  to.data = from.data;
  std::unique_ptr<Node> copy = from.Clone();
  to.children = std::move(copy->children);
}

// A save writes "<file>.~XXXXXX" beside the file and holds it locked until it is renamed into
// place. Called while this process holds the file's lock, so no save of the file by another
// process runs: those that are there and that nobody holds locked were left by a killed save.
constexpr std::string_view kSaveMark = ".~";
constexpr size_t kSaveRandomChars = 6;

void RemoveLeftoverSaves(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1) + std::string(kSaveMark);
  DIR* listing = opendir(dir.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing)) {
    std::string_view name(entry->d_name);
    if (name.size() != stem.size() + kSaveRandomChars || name.substr(0, stem.size()) != stem) continue;
    std::string_view random = name.substr(stem.size());
    if (!std::all_of(random.begin(), random.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    const std::string leftover = (slash == std::string::npos ? std::string() : dir) + std::string(name);
    int fd = open(leftover.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held, now;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        stat(leftover.c_str(), &now) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino)
      unlink(leftover.c_str());
    close(fd);
  }
  closedir(listing);
}

// Anything opened on a file: a storage, a stream or a clone of one.
struct OpenElement {
  Node* base = nullptr;  // the element's node in its parent's tree
  Node* node = nullptr;  // the node it works on: base, or a transacted storage's own copy
  Node* working = nullptr;  // a transacted storage's own copy, else null
  bool Reverted() const { return node == nullptr; }
};

// The shared state of one open compound file.
class StorageFile {
 public:
  std::recursive_mutex mutex;
  std::string path;
  int fd = -1;  // holds the flock; the file's current inode
  bool writable = false;
  bool transacted = false;
  bool dirty = false;
  Node root;
  std::vector<OpenElement*> elements;  // everything opened on the file

  ~StorageFile() {
    if (writable && !transacted && dirty) {
      HRESULT hr = Save();
      if (FAILED(hr))
        win::Diagnostic(win::Format(u"Compound file %S not saved on release (0x%08X)", path.c_str(), hr));
    }
    if (fd >= 0) close(fd);
  }

  void Register(OpenElement* e) { elements.push_back(e); }
  void Unregister(OpenElement* e) { elements.erase(std::remove(elements.begin(), elements.end(), e), elements.end()); }

  bool IsOpen(const Node* n) const {
    return std::any_of(elements.begin(), elements.end(), [n](const OpenElement* e) { return e->base == n; });
  }

  // Every element opened on a node of the subtree loses its node; so do the elements opened
  // below a transacted storage that is lost that way.
  void Invalidate(const Node& top, bool includeTop) {
    std::unordered_set<const Node*> gone;
    std::vector<const Node*> walk{&top};
    auto collect = [&] {
      while (!walk.empty()) {
        const Node* n = walk.back();
        walk.pop_back();
        gone.insert(n);
        for (const auto& c : n->children) walk.push_back(c.get());
      }
    };
    collect();
    if (!includeTop) gone.erase(&top);
    for (bool again = true; again;) {
      again = false;
      for (OpenElement* e : elements) {
        if (e->Reverted() || !gone.count(e->base)) continue;
        if (e->working) {
          walk.push_back(e->working);
          collect();
          again = true;
        }
        e->node = nullptr;
      }
    }
  }

  // Writes the whole tree to a new file beside the old one and renames it into place. The new
  // file is locked before it becomes visible, so the path is never unlocked in between.
  HRESULT Save() {
    std::vector<uint8_t> image;
    try {
      if (cfb::Status s = cfb::Write(root, image); s != cfb::Status::Ok) return FromStatus(s);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    RemoveLeftoverSaves(path);
    std::string temp = path + std::string(kSaveMark) + std::string(kSaveRandomChars, 'X');
    int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) return FromErrno(errno, path);
    auto fail = [&](HRESULT hr) {
      unlink(temp.c_str());
      close(out);
      return hr;
    };
    flock(out, LOCK_EX | LOCK_NB);  // a new file nobody else knows yet
    struct stat st;
    if (fstat(fd, &st) == 0) fchmod(out, st.st_mode & 07777);
    for (size_t done = 0; done < image.size();) {
      ssize_t n = write(out, image.data() + done, image.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(errno == ENOSPC || errno == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT);
      done += static_cast<size_t>(n);
    }
    if (fsync(out) != 0) return fail(STG_E_WRITEFAULT);
    if (rename(temp.c_str(), path.c_str()) != 0) return fail(FromErrno(errno, path));
    std::string dir = path.substr(0, path.find_last_of('/') + 1);
    if (int d = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
      fsync(d);
      close(d);
    }
    close(fd);
    fd = out;
    dirty = false;
    return S_OK;
  }
};

HRESULT FillStat(STATSTG* stat, const Node& node, std::u16string_view name, DWORD flag, DWORD mode) {
  std::memset(stat, 0, sizeof *stat);
  if (!(flag & STATFLAG_NONAME)) {
    std::u16string text(name);
    stat->pwcsName = KorCoTaskStrDup(text.c_str());
    if (!stat->pwcsName) return STG_E_INSUFFICIENTMEMORY;
  }
  stat->type = node.IsStorage() ? STGTY_STORAGE : STGTY_STREAM;
  stat->cbSize.QuadPart = node.IsStorage() ? 0 : node.data.size();
  stat->mtime = ToFileTime(node.modified);
  stat->ctime = ToFileTime(node.created);
  stat->grfMode = mode;
  stat->clsid = node.clsid;
  stat->grfStateBits = node.stateBits;
  return S_OK;
}

// Reference counting and QueryInterface for an object that answers to IUnknown and the ids
// of Itf and its bases in Also. It starts with one reference, held by its creator.
template <class Derived, class Itf, class... Also>
class RefCountedObject : public Itf {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || ((riid == kor_uuidof<Also>()) || ...)) {
      *ppv = static_cast<Itf*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete static_cast<Derived*>(this);
    return n;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

class CEnumSTATSTG final : public RefCountedObject<CEnumSTATSTG, IEnumSTATSTG, IEnumSTATSTG> {
 public:
  struct Item {
    std::u16string name;
    DWORD type;
    uint64_t size;
    uint64_t created, modified;
    CLSID clsid;
    DWORD stateBits;
  };

  explicit CEnumSTATSTG(std::shared_ptr<const std::vector<Item>> items, size_t next = 0)
      : items_(std::move(items)), next_(next) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) override {
    if (!rgelt || (!pceltFetched && celt != 1)) return STG_E_INVALIDPOINTER;
    ULONG got = 0;
    std::lock_guard lock(mutex_);
    for (; got < celt && next_ < items_->size(); ++got, ++next_) {
      const Item& it = (*items_)[next_];
      STATSTG& s = rgelt[got];
      std::memset(&s, 0, sizeof s);
      s.pwcsName = KorCoTaskStrDup(it.name.c_str());
      if (!s.pwcsName) {
        for (ULONG i = 0; i < got; ++i) CoTaskMemFree(rgelt[i].pwcsName);
        if (pceltFetched) *pceltFetched = 0;
        return STG_E_INSUFFICIENTMEMORY;
      }
      s.type = it.type;
      s.cbSize.QuadPart = it.size;
      s.ctime = ToFileTime(it.created);
      s.mtime = ToFileTime(it.modified);
      s.clsid = it.clsid;
      s.grfStateBits = it.stateBits;
    }
    if (pceltFetched) *pceltFetched = got;
    return got == celt ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    std::lock_guard lock(mutex_);
    size_t left = items_->size() - next_;
    next_ += std::min<size_t>(celt, left);
    return celt <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    std::lock_guard lock(mutex_);
    next_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG** ppenum) override {
    if (!ppenum) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(mutex_);
    *ppenum = new (std::nothrow) CEnumSTATSTG(items_, next_);
    return *ppenum ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::shared_ptr<const std::vector<Item>> items_;  // the elements when the enumeration began
  size_t next_;
  std::mutex mutex_;
};

class CStream final : public RefCountedObject<CStream, IStream, ISequentialStream, IStream>, public OpenElement {
 public:
  CStream(std::shared_ptr<StorageFile> file, Node* stream, DWORD mode, uint64_t position = 0)
      : file_(std::move(file)), mode_(mode), pos_(position) {
    base = node = stream;
    file_->Register(this);
  }
  ~CStream() {
    std::lock_guard lock(file_->mutex);
    file_->Unregister(this);
  }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    const std::vector<uint8_t>& data = node->data;
    size_t n = pos_ < data.size() ? std::min<uint64_t>(cb, data.size() - pos_) : 0;
    if (n) std::memcpy(pv, data.data() + pos_, n);
    pos_ += n;
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    if (cb == 0) return S_OK;
    uint64_t end = pos_ + cb;
    if (end > kMaxStreamSize) return STG_E_MEDIUMFULL;
    try {
      if (end > node->data.size()) node->data.resize(end);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    std::memcpy(node->data.data() + pos_, pv, cb);
    pos_ = end;
    file_->dirty = true;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    int64_t from;
    switch (dwOrigin) {
      case STREAM_SEEK_SET: from = 0; break;
      case STREAM_SEEK_CUR: from = static_cast<int64_t>(pos_); break;
      case STREAM_SEEK_END: from = static_cast<int64_t>(node->data.size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    int64_t to;
    if (__builtin_add_overflow(from, dlibMove.QuadPart, &to) || to < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<uint64_t>(to);
    if (plibNewPosition) plibNewPosition->QuadPart = pos_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override {
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    if (libNewSize.QuadPart > kMaxStreamSize) return STG_E_MEDIUMFULL;
    try {
      node->data.resize(libNewSize.QuadPart);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    file_->dirty = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!pstm) return STG_E_INVALIDPOINTER;
    std::vector<uint8_t> bytes;
    {
      std::lock_guard lock(file_->mutex);
      if (Reverted()) return STG_E_REVERTED;
      const std::vector<uint8_t>& data = node->data;
      size_t n = pos_ < data.size() ? std::min<uint64_t>(cb.QuadPart, data.size() - pos_) : 0;
      if (n) bytes.assign(data.begin() + pos_, data.begin() + pos_ + n);
      pos_ += n;
    }
    // The target is written without this file's lock held: it may belong to another file.
    ULONG written = 0;
    HRESULT hr = pstm->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (pcbRead) pcbRead->QuadPart = bytes.size();
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }

  // A stream's bytes live in its storage and are saved with it.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return Usable(); }
  HRESULT STDMETHODCALLTYPE Revert() override { return Usable(); }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    return FillStat(pstatstg, *node, node->name, grfStatFlag, mode_);
  }

  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    *ppstm = new CStream(file_, node, mode_, pos_);
    return S_OK;
  }

 private:
  HRESULT Usable() {
    std::lock_guard lock(file_->mutex);
    return Reverted() ? STG_E_REVERTED : S_OK;
  }
  bool CanWrite() const { return WantsWrite(mode_) && file_->writable; }

  std::shared_ptr<StorageFile> file_;
  DWORD mode_;
  uint64_t pos_;
};

class CStorage final : public RefCountedObject<CStorage, IStorage, IStorage>, public OpenElement {
 public:
  CStorage(std::shared_ptr<StorageFile> file, Node* storage, DWORD mode, bool isRoot)
      : file_(std::move(file)), mode_(mode), isRoot_(isRoot) {
    base = node = storage;
    if (mode & STGM_TRANSACTED) {
      copy_ = storage->Clone();
      node = working = copy_.get();
    }
    file_->Register(this);
  }
  ~CStorage() {
    std::lock_guard lock(file_->mutex);
    file_->Unregister(this);
    // Elements opened below an uncommitted copy go with it.
    if (copy_) file_->Invalidate(*copy_, true);
  }

  HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD, DWORD,
                                         IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    Node* added = nullptr;
    std::lock_guard lock(file_->mutex);
    HRESULT hr = AddElement(pwcsName, grfMode, Node::Kind::Stream, added);
    if (FAILED(hr)) return hr;
    *ppstm = new CStream(file_, added, grfMode);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD,
                                       IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    if (reserved1) return STG_E_INVALIDPARAMETER;
    Node* found = nullptr;
    std::lock_guard lock(file_->mutex);
    HRESULT hr = FindElement(pwcsName, grfMode, Node::Kind::Stream, found);
    if (FAILED(hr)) return hr;
    *ppstm = new CStream(file_, found, grfMode);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD, DWORD,
                                          IStorage** ppstg) override {
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    Node* added = nullptr;
    std::lock_guard lock(file_->mutex);
    HRESULT hr = AddElement(pwcsName, grfMode, Node::Kind::Storage, added);
    if (FAILED(hr)) return hr;
    *ppstg = new CStorage(file_, added, grfMode, false);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode,
                                        SNB snbExclude, DWORD, IStorage** ppstg) override {
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    if (pstgPriority || snbExclude) return STG_E_INVALIDPARAMETER;
    Node* found = nullptr;
    std::lock_guard lock(file_->mutex);
    HRESULT hr = FindElement(pwcsName, grfMode, Node::Kind::Storage, found);
    if (FAILED(hr)) return hr;
    *ppstg = new CStorage(file_, found, grfMode, false);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CopyTo(DWORD, const IID*, SNB, IStorage*) override { return STG_E_UNIMPLEMENTEDFUNCTION; }
  HRESULT STDMETHODCALLTYPE MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override {
    return STG_E_UNIMPLEMENTEDFUNCTION;
  }

  HRESULT STDMETHODCALLTYPE Commit(DWORD) override {
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    if (!CanWrite()) return S_OK;  // nothing can have changed
    if (copy_) {
      // Publish the copy to the parent (for the root: to the file's tree), then save when the
      // level above does not hold its own transaction.
      file_->Invalidate(*base, false);
      CopyContent(*base, *copy_);
      file_->dirty = true;
      if (isRoot_ || !file_->transacted) return file_->Save();
      return S_OK;
    }
    if (!file_->transacted && file_->dirty) return file_->Save();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Revert() override {
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    if (!copy_) return S_OK;  // direct mode: every change is already in place
    file_->Invalidate(*copy_, true);
    copy_ = base->Clone();
    node = working = copy_.get();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                         IEnumSTATSTG** ppenum) override {
    if (!ppenum) return STG_E_INVALIDPOINTER;
    *ppenum = nullptr;
    if (reserved1 || reserved2 || reserved3) return STG_E_INVALIDPARAMETER;
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    auto items = std::make_shared<std::vector<CEnumSTATSTG::Item>>();
    for (const auto& c : node->children)
      items->push_back({c->name, static_cast<DWORD>(c->IsStorage() ? STGTY_STORAGE : STGTY_STREAM),
                        c->IsStorage() ? 0 : c->data.size(), c->created, c->modified, c->clsid, c->stateBits});
    *ppenum = new CEnumSTATSTG(std::move(items));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DestroyElement(const OLECHAR* pwcsName) override {
    std::u16string name;
    if (HRESULT hr = CheckName(pwcsName, name); FAILED(hr)) return hr;
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    Node* found = node->Find(name);
    if (!found) return STG_E_FILENOTFOUND;
    file_->Invalidate(*found, true);
    node->Remove(name);
    Touch();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) override {
    std::u16string oldName, newName;
    if (HRESULT hr = CheckName(pwcsOldName, oldName); FAILED(hr)) return hr;
    if (HRESULT hr = CheckName(pwcsNewName, newName); FAILED(hr)) return hr;
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    Node* found = node->Find(oldName);
    if (!found) return STG_E_FILENOTFOUND;
    Node* clash = node->Find(newName);
    if (clash && clash != found) return STG_E_FILEALREADYEXISTS;
    if (file_->IsOpen(found)) return STG_E_ACCESSDENIED;
    std::unique_ptr<Node> moved = node->Remove(oldName);
    moved->name = newName;
    node->Insert(std::move(moved));
    Touch();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME*,
                                            const FILETIME* pmtime) override {
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    Node* target = node;  // no name: this storage itself
    if (pwcsName) {
      std::u16string name;
      if (HRESULT hr = CheckName(pwcsName, name); FAILED(hr)) return hr;
      target = node->Find(name);
      if (!target) return STG_E_FILENOTFOUND;
    }
    if (pctime) target->created = ToTicks(*pctime);
    if (pmtime) target->modified = ToTicks(*pmtime);
    file_->dirty = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetClass(REFCLSID clsid) override {
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    node->clsid = clsid;
    file_->dirty = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetStateBits(DWORD grfStateBits, DWORD grfMask) override {
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    node->stateBits = (node->stateBits & ~grfMask) | (grfStateBits & grfMask);
    file_->dirty = true;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(file_->mutex);
    if (Reverted()) return STG_E_REVERTED;
    if (!isRoot_) return FillStat(pstatstg, *node, node->name, grfStatFlag, mode_);
    // The root answers with the file's full path and times.
    HRESULT hr = FillStat(pstatstg, *node, win::ToUtf16(file_->path), grfStatFlag, mode_);
    struct stat st;
    if (SUCCEEDED(hr) && fstat(file_->fd, &st) == 0) {
      pstatstg->mtime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
      pstatstg->atime = FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
      pstatstg->ctime = pstatstg->mtime;
    }
    return hr;
  }

 private:
  bool CanWrite() const { return WantsWrite(mode_) && file_->writable; }

  void Touch() {
    node->modified = NowTicks();
    file_->dirty = true;
  }

  HRESULT AddElement(const OLECHAR* pwcsName, DWORD grfMode, Node::Kind kind, Node*& added) {
    std::u16string name;
    if (HRESULT hr = CheckName(pwcsName, name); FAILED(hr)) return hr;
    if (HRESULT hr = CheckElementMode(grfMode, kind == Node::Kind::Stream, true); FAILED(hr)) return hr;
    if (Reverted()) return STG_E_REVERTED;
    if (!CanWrite()) return STG_E_ACCESSDENIED;
    if (Node* existing = node->Find(name)) {
      if (!(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      if (file_->IsOpen(existing)) return STG_E_ACCESSDENIED;
      file_->Invalidate(*existing, true);
      node->Remove(name);
    }
    auto created = std::make_unique<Node>();
    created->name = name;
    created->kind = kind;
    if (kind == Node::Kind::Storage) created->created = created->modified = NowTicks();
    added = node->Insert(std::move(created));
    Touch();
    return S_OK;
  }

  HRESULT FindElement(const OLECHAR* pwcsName, DWORD grfMode, Node::Kind kind, Node*& found) {
    std::u16string name;
    if (HRESULT hr = CheckName(pwcsName, name); FAILED(hr)) return hr;
    if (HRESULT hr = CheckElementMode(grfMode, kind == Node::Kind::Stream, false); FAILED(hr)) return hr;
    if (Reverted()) return STG_E_REVERTED;
    if (WantsWrite(grfMode) && !CanWrite()) return STG_E_ACCESSDENIED;
    found = node->Find(name);
    if (!found || found->kind != kind) return STG_E_FILENOTFOUND;
    if (file_->IsOpen(found)) return STG_E_ACCESSDENIED;
    return S_OK;
  }

  std::shared_ptr<StorageFile> file_;
  DWORD mode_;
  bool isRoot_;
  std::unique_ptr<Node> copy_;  // transacted: the working copy, published by Commit
};

// Root modes: any share mode for readers; writers must be exclusive, as only one process may
// rename new versions into place.
HRESULT CheckRootMode(DWORD mode, bool create) {
  if ((mode & ~kKnownModeFlags) || (mode & 3) == 3 || (mode & 0x70) > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
  if (!create && (mode & STGM_CREATE)) return STG_E_INVALIDFLAG;
  if ((create || WantsWrite(mode)) && (!WantsWrite(mode) || (mode & 0x70) != STGM_SHARE_EXCLUSIVE))
    return STG_E_INVALIDFLAG;
  return S_OK;
}

// Opens the file and takes its lock without waiting. A writer may have renamed a new version
// into place between the open and the lock; the lock is then on the old inode, so open again.
HRESULT OpenLocked(const std::string& path, bool write, int createFlags, int& fd) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    // O_NONBLOCK: a FIFO in place of the file must not hang the open; it is refused below.
    fd = open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | (attempt == 0 ? createFlags : 0),
              0666);
    if (fd < 0) return FromErrno(errno, path);
    struct stat held;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      fd = -1;
      return STG_E_ACCESSDENIED;
    }
    if (flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      int err = errno;
      close(fd);
      fd = -1;
      return err == EWOULDBLOCK ? STG_E_SHAREVIOLATION : STG_E_LOCKVIOLATION;
    }
    struct stat current;
    if (stat(path.c_str(), &current) == 0 && held.st_dev == current.st_dev && held.st_ino == current.st_ino)
      return S_OK;
    close(fd);
    fd = -1;
  }
  return STG_E_SHAREVIOLATION;
}

HRESULT ReadWhole(int fd, std::vector<uint8_t>& bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0) return STG_E_READFAULT;
  bytes.resize(static_cast<size_t>(st.st_size));
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return STG_E_READFAULT;
    if (n == 0) {  // the file shrank under us
      bytes.resize(done);
      break;
    }
    done += static_cast<size_t>(n);
  }
  return S_OK;
}

HRESULT OpenRoot(const OLECHAR* pwcsName, DWORD grfMode, bool create, IStorage** ppstg) {
  if (!ppstg) return STG_E_INVALIDPOINTER;
  *ppstg = nullptr;
  if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
  if (HRESULT hr = CheckRootMode(grfMode, create); FAILED(hr)) return hr;
  try {
    auto file = std::make_shared<StorageFile>();
    file->path = NativeFilePath(pwcsName);
    file->writable = WantsWrite(grfMode);
    file->transacted = (grfMode & STGM_TRANSACTED) != 0;
    file->root.name = u"Root Entry";
    file->root.kind = Node::Kind::Storage;
    struct stat st;
    bool existed = stat(file->path.c_str(), &st) == 0;
    if (create && existed && !(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    int createFlags = !create ? 0 : (grfMode & STGM_CREATE) ? O_CREAT : O_CREAT | O_EXCL;
    if (HRESULT hr = OpenLocked(file->path, file->writable, createFlags, file->fd); FAILED(hr)) return hr;
    // Holding the file's lock, shared or exclusive, no save of it can be running.
    RemoveLeftoverSaves(file->path);
    if (create) {
      // A new file is written at once, replacing what was there, as an empty storage.
      if (HRESULT hr = file->Save(); FAILED(hr)) {
        if (!existed) unlink(file->path.c_str());
        return hr;
      }
    } else {
      std::vector<uint8_t> bytes;
      if (HRESULT hr = ReadWhole(file->fd, bytes); FAILED(hr)) return hr;
      if (HRESULT hr = FromStatus(cfb::Read(bytes.data(), bytes.size(), file->root)); FAILED(hr)) return hr;
    }
    *ppstg = new CStorage(file, &file->root, grfMode, true);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

HRESULT AnswerWith(IStorage* storage, REFIID riid, void** ppObjectOpen) {
  HRESULT hr = storage->QueryInterface(riid, ppObjectOpen);
  storage->Release();
  return hr;
}

}  // namespace

HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen) {
  if (ppstgOpen) *ppstgOpen = nullptr;
  if (reserved) return STG_E_INVALIDPARAMETER;
  return OpenRoot(pwcsName, grfMode, true, ppstgOpen);
}

HRESULT StgCreateStorageEx(const WCHAR* pwcsName, DWORD grfMode, DWORD stgfmt, DWORD, STGOPTIONS* pStgOptions,
                           void*, REFIID riid, void** ppObjectOpen) {
  if (!ppObjectOpen) return STG_E_INVALIDPOINTER;
  *ppObjectOpen = nullptr;
  if (stgfmt != STGFMT_STORAGE && stgfmt != STGFMT_DOCFILE) return STG_E_INVALIDPARAMETER;
  // Only 512-byte sectors are written.
  if (pStgOptions && pStgOptions->ulSectorSize != 0 && pStgOptions->ulSectorSize != 512) return STG_E_INVALIDPARAMETER;
  IStorage* storage = nullptr;
  HRESULT hr = OpenRoot(pwcsName, grfMode, true, &storage);
  return FAILED(hr) ? hr : AnswerWith(storage, riid, ppObjectOpen);
}

HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                       DWORD reserved, IStorage** ppstgOpen) {
  if (ppstgOpen) *ppstgOpen = nullptr;
  if (pstgPriority || snbExclude || reserved) return STG_E_INVALIDPARAMETER;
  return OpenRoot(pwcsName, grfMode, false, ppstgOpen);
}

HRESULT StgOpenStorageEx(const WCHAR* pwcsName, DWORD grfMode, DWORD stgfmt, DWORD, STGOPTIONS*, void*,
                         REFIID riid, void** ppObjectOpen) {
  if (!ppObjectOpen) return STG_E_INVALIDPOINTER;
  *ppObjectOpen = nullptr;
  if (stgfmt != STGFMT_STORAGE && stgfmt != STGFMT_DOCFILE && stgfmt != STGFMT_ANY) return STG_E_INVALIDPARAMETER;
  IStorage* storage = nullptr;
  HRESULT hr = OpenRoot(pwcsName, grfMode, false, &storage);
  return FAILED(hr) ? hr : AnswerWith(storage, riid, ppObjectOpen);
}

HRESULT StgIsStorageFile(const OLECHAR* pwcsName) {
  if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
  std::string path = NativeFilePath(pwcsName);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FromErrno(errno, path);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return STG_E_ACCESSDENIED;
  }
  uint8_t header[512];
  ssize_t n = pread(fd, header, sizeof header, 0);
  close(fd);
  if (n < 0) return STG_E_READFAULT;
  return n == static_cast<ssize_t>(sizeof header) && cfb::HasSignature(header, sizeof header) ? S_OK : S_FALSE;
}
