#pragma once
// The document explorer as the vault tests see it, and a clock for the server layer's waits.
//
// The explorer is a program of its own; here it is a double in this process: ExplorerDouble
// registers the classes KorDmRemote and KorDmGui in the class table and plays one explorer
// process at a time. Its tree service finds folders and documents on disk by their path
// (IDTYPE_LOGICAL) and fires _ITreeServiceEvents; its GUI object answers the probe
// GetLastFolder("qq") and hands out a main frame that records its calls. Kill() ends the running
// explorer: every later call on its objects fails as on a dead server, and the next object made
// starts a new explorer.
//
// ManualWait replaces the server layer's waits (CKorServerWait): waits end when the test moves
// its clock or the event is signalled, sleeps pass at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/atl_object.h"
#include "platform/com/atl_ptr.h"
#include "platform/com/connection_point.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "vault/interfaces/dmgui.h"
#include "vault/interfaces/object_interfaces.h"
#include "vault/interfaces/tree_service_interfaces.h"
#include "vault/server/server_wait.h"

namespace explorertest {

// What a call on an object of an explorer that ended gives.
inline constexpr HRESULT kDisconnected = static_cast<HRESULT>(0x80010108);  // RPC_E_DISCONNECTED

// IUnknown with an atomic count over the interfaces the class lists.
template <class Self, class... Interfaces>
class CountedObject : public Interfaces... {
 public:
  virtual ~CountedObject() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    return kor::detail::QueryInterfaceList<Self, Interfaces...>(static_cast<Self*>(this), riid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++mCount; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG count = --mCount;
    if (count == 0) delete this;
    return count;
  }

 private:
  std::atomic<ULONG> mCount{0};
};

template <class I, class T>
HRESULT HandOut(T* object, I** out) {
  CComPtr<T> hold(object);
  return hold->QueryInterface(KOR_UUIDOF(I), reinterpret_cast<void**>(out));
}

inline BSTR NewText(const std::u16string& text) {
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// One explorer process: whether it still runs.
struct ExplorerProcess {
  std::atomic<bool> dead{false};
};
using ProcessRef = std::shared_ptr<ExplorerProcess>;

// A folder or document of the tree, by its path on disk.
class TreeObject : public CountedObject<TreeObject, KORDM::IObjectID, KORDM::IDisplayName> {
 public:
  TreeObject(ProcessRef process, std::u16string path, bool folder)
      : mProcess(std::move(process)), mPath(std::move(path)), mFolder(folder) {}

  STDMETHODIMP GetId(KORDM::_IDVARIANT* id) override {
    if (mProcess->dead) return kDisconnected;
    id->IdType = KORDM::IDTYPE_LOGICAL;
    id->Id.LogicalID = NewText(mPath);
    return S_OK;
  }
  STDMETHODIMP GetRealId(KORDM::_IDVARIANT* id) override { return GetId(id); }
  STDMETHODIMP GetName(BSTR* name) override {
    if (mProcess->dead) return kDisconnected;
    *name = NewText(std::u16string(win::ToUtf16(std::filesystem::path(win::ToUtf8(mPath)).filename().string())));
    return S_OK;
  }
  STDMETHODIMP GetType(KORDM::_OBJECTTYPE* type) override {
    if (mProcess->dead) return kDisconnected;
    *type = mFolder ? KORDM::OBJTYP_FOLDER : KORDM::OBJTYP_NIMBO_DOC;
    return S_OK;
  }
  STDMETHODIMP GetShallowType(KORDM::_OBJECTTYPE* type) override { return GetType(type); }
  // A document's file; a folder has none.
  STDMETHODIMP GetDescriptiveFile(BSTR* file, KORDM::_RESULT* result) override {
    if (mProcess->dead) return kDisconnected;
    *file = mFolder ? nullptr : NewText(mPath);
    *result = KORDM::RESULT_SUCCEEDED;
    return S_OK;
  }
  STDMETHODIMP GetDisplayName(BSTR* name) override {
    if (mProcess->dead) return kDisconnected;
    *name = NewText(mPath);
    return S_OK;
  }

 private:
  ProcessRef mProcess;
  std::u16string mPath;
  bool mFolder;
};

// The tree service of one explorer process, with its events' connection point.
class TreeServiceDouble : public CountedObject<TreeServiceDouble, KORDM::ITreeService, IConnectionPointContainer> {
 public:
  explicit TreeServiceDouble(ProcessRef process) : mProcess(std::move(process)) {}

  STDMETHODIMP GetRoot(KORDM::IObjectsCollection** root) override {
    if (!root) return E_POINTER;
    *root = nullptr;
    return mProcess->dead ? kDisconnected : S_OK;
  }
  STDMETHODIMP FindInTree(KORDM::_IDVARIANT id, KORDM::IObjectID** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (mProcess->dead) return kDisconnected;
    if (id.IdType != KORDM::IDTYPE_LOGICAL || !id.Id.LogicalID) return E_INVALIDARG;
    const std::u16string path(id.Id.LogicalID, SysStringLen(id.Id.LogicalID));
    std::error_code error;
    const std::filesystem::path native(win::ToUtf8(path));
    if (!std::filesystem::exists(native, error)) return S_FALSE;
    return HandOut(new TreeObject(mProcess, path, std::filesystem::is_directory(native, error)), object);
  }
  STDMETHODIMP SetScope(KORDM::_IDVARIANT, KORDM::_RESULT*) override { return E_NOTIMPL; }
  STDMETHODIMP AddObject(KORDM::_IDVARIANT, KORDM::_OBJECTTYPE, BSTR, KORDM::_IDVARIANT*, KORDM::_RESULT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP DeleteObject(KORDM::_IDVARIANT, int, KORDM::_RESULT*) override { return E_NOTIMPL; }
  STDMETHODIMP CreateObjectLink(KORDM::_IDVARIANT, KORDM::_IDVARIANT, BSTR, KORDM::_IDVARIANT*,
                                KORDM::_RESULT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MoveObject(KORDM::_IDVARIANT, KORDM::_IDVARIANT, KORDM::_RESULT*) override { return E_NOTIMPL; }
  STDMETHODIMP RenameObject(KORDM::_IDVARIANT, BSTR, KORDM::_RESULT*) override { return E_NOTIMPL; }
  STDMETHODIMP CopyObject(KORDM::_IDVARIANT, KORDM::_IDVARIANT, KORDM::_COPYTYPE, KORDM::_IDVARIANT*,
                          KORDM::_RESULT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP IsPasteAllowed(KORDM::_IDVARIANT, KORDM::_OBJECTTYPE, KORDM::_IDVARIANT, char, char*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP RefreshObject(KORDM::_IDVARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP GetParent(KORDM::IObjectID*, KORDM::IObjectID**) override { return E_NOTIMPL; }
  STDMETHODIMP OnSendOperation(KORDM::IObjectID*, IUnknown*) override { return E_NOTIMPL; }
  STDMETHODIMP OnReceiveOperation(KORDM::IObjectID*, IUnknown*, KORDM::IReceiveCallBack*) override {
    return E_NOTIMPL;
  }
  // Grown with the where-used queries.
  STDMETHODIMP WhereUsed(KORDM::_IDVARIANT, KORDM::_IDVARIANT, int, KORDM::IObjectsCollection**,
                         KORDM::_RESULT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetFilePath(KORDM::_IDVARIANT, BSTR*, KORDM::_RESULT*) override { return E_NOTIMPL; }
  STDMETHODIMP LegalOperations(KORDM::_IDVARIANT, ULONG*, KORDM::_RESULT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetHierarchyChain(KORDM::_IDVARIANT, int*, KORDM::_IDVARIANT**) override { return E_NOTIMPL; }
  STDMETHODIMP MakeIndexFile(KORDM::_IDVARIANT, KORDM::_RESULT*) override { return E_NOTIMPL; }
  STDMETHODIMP FreeRemovableNodes() override { return E_NOTIMPL; }

  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (mProcess->dead) return kDisconnected;
    return KorCreateEnumConnectionPoints({&mEvents}, points);
  }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (mProcess->dead) return kDisconnected;
    if (riid != KORDM::IID__ITreeServiceEvents) return CONNECT_E_NOCONNECTION;
    mEvents.AddRef();
    *point = &mEvents;
    return S_OK;
  }

  // An object of the tree, as FindInTree gives it.
  CComPtr<KORDM::IObjectID> Find(const std::u16string& path) {
    KORDM::_IDVARIANT id{};
    id.IdType = KORDM::IDTYPE_LOGICAL;
    id.Id.LogicalID = NewText(path);
    CComPtr<KORDM::IObjectID> object;
    FindInTree(id, &object);
    SysFreeString(id.Id.LogicalID);
    return object;
  }
  // The subscribers get ObjectChanged.
  void FireChanged(KORDM::IObjectID* object, int mask) {
    mEvents.Fire<KORDM::_ITreeServiceEvents>(
        [&](KORDM::_ITreeServiceEvents* sink) { return sink->ObjectChanged(object, mask); });
  }
  size_t Subscribers() {
    std::vector<IUnknown*> sinks = mEvents.SnapshotSinks();
    const size_t count = sinks.size();
    KorConnectionPoint::ReleaseSinks(sinks);
    return count;
  }

 private:
  ProcessRef mProcess;
  KorConnectionPoint mEvents{static_cast<IConnectionPointContainer*>(this), KORDM::IID__ITreeServiceEvents};
};

// IDispatch of the dual doubles: they are called through their own tables only.
#define EXPLORER_DOUBLE_NO_DISPATCH                                                               \
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {                                          \
    if (count) *count = 0;                                                                        \
    return S_OK;                                                                                  \
  }                                                                                               \
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                \
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; } \
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
    return E_NOTIMPL;                                                                             \
  }

// The main frame: every call is recorded by its name.
class MainFrameDouble : public CountedObject<MainFrameDouble, DMGUI::IKorDmMainFrame> {
 public:
  EXPLORER_DOUBLE_NO_DISPATCH
  explicit MainFrameDouble(ProcessRef process) : mProcess(std::move(process)) {}

  STDMETHODIMP SetActiveTreeNode(BSTR) override { return Note("SetActiveTreeNode"); }
  STDMETHODIMP SetScope(BSTR) override { return Note("SetScope"); }
  STDMETHODIMP PutCollection(IUnknown*) override { return Note("PutCollection"); }
  STDMETHODIMP Reserved10(LONG, LONG) override { return Note("Reserved10"); }
  STDMETHODIMP SetType(LONG, VARIANT) override { return Note("SetType"); }
  STDMETHODIMP ShowModal(LONG, LONG) override { return Note("ShowModal"); }
  STDMETHODIMP Show() override { return Note("Show"); }
  STDMETHODIMP Reserved14(LONG) override { return Note("Reserved14"); }
  STDMETHODIMP RestoreLayout(BSTR) override { return Note("RestoreLayout"); }
  STDMETHODIMP ApplyFilter(IUnknown*, LONG, LONG) override { return Note("ApplyFilter"); }
  STDMETHODIMP HideControl(LONG) override { return Note("HideControl"); }
  STDMETHODIMP GetSelection(VARIANT*, VARIANT*) override { return Note("GetSelection"); }
  STDMETHODIMP SetTitle(BSTR) override { return Note("SetTitle"); }
  STDMETHODIMP SetString(BSTR) override { return Note("SetString"); }
  STDMETHODIMP PutTemplate(IUnknown*) override { return Note("PutTemplate"); }
  STDMETHODIMP SetQuery(IUnknown*) override { return Note("SetQuery"); }
  STDMETHODIMP ActivateDoc(BSTR) override { return Note("ActivateDoc"); }
  STDMETHODIMP SetOpenedDocs(VARIANT) override { return Note("SetOpenedDocs"); }
  STDMETHODIMP SetTypeList(BSTR) override { return Note("SetTypeList"); }
  STDMETHODIMP Configure(BSTR) override { return Note("Configure"); }
  STDMETHODIMP SetProperty(BSTR) override { return Note("SetProperty"); }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(mLock);
    return mCalls;
  }

 private:
  HRESULT Note(const char* call) {
    if (mProcess->dead) return kDisconnected;
    std::lock_guard<std::mutex> hold(mLock);
    mCalls.emplace_back(call);
    return S_OK;
  }

  ProcessRef mProcess;
  std::mutex mLock;
  std::vector<std::string> mCalls;
};

class GuiDouble : public CountedObject<GuiDouble, DMGUI::IKorDmGui> {
 public:
  EXPLORER_DOUBLE_NO_DISPATCH
  explicit GuiDouble(ProcessRef process) : mProcess(std::move(process)) {}

  STDMETHODIMP GetMainFrame(DMGUI::IKorDmMainFrame** frame) override {
    if (!frame) return E_POINTER;
    *frame = nullptr;
    if (mProcess->dead) return kDisconnected;
    if (!mFrame) mFrame = new MainFrameDouble(mProcess);
    return HandOut(mFrame.p, frame);
  }
  // No layout files here: every key has no last folder.
  STDMETHODIMP GetLastFolder(BSTR, BSTR* folder) override {
    if (!folder) return E_POINTER;
    *folder = nullptr;
    return mProcess->dead ? kDisconnected : S_OK;
  }
  STDMETHODIMP SetLastFolder(BSTR, BSTR) override { return mProcess->dead ? kDisconnected : S_OK; }
  STDMETHODIMP CacheLastFolder(BSTR) override { return mProcess->dead ? kDisconnected : S_OK; }
  STDMETHODIMP BrowseForFolder(BSTR, BSTR, BSTR, LONG, LONG, BSTR* chosen) override {
    if (chosen) *chosen = nullptr;
    return mProcess->dead ? kDisconnected : S_OK;
  }

 private:
  ProcessRef mProcess;
  CComPtr<MainFrameDouble> mFrame;
};

class ExplorerDouble;

class RemoteDouble : public CountedObject<RemoteDouble, DMGUI::IKorDmRemote> {
 public:
  RemoteDouble(ProcessRef process, CComPtr<TreeServiceDouble> service)
      : mProcess(std::move(process)), mService(std::move(service)) {}

  STDMETHODIMP CreateCollection(REFIID, IUnknown** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetTreeService(REFIID riid, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (mProcess->dead) return kDisconnected;
    if (riid != KORDM::IID_ITreeService) return E_INVALIDARG;
    return HandOut(static_cast<KORDM::ITreeService*>(mService.p), object);
  }
  // Grown with the vault queries.
  STDMETHODIMP CreateQuery(LONG, REFIID, IUnknown** object) override {
    if (object) *object = nullptr;
    return E_INVALIDARG;
  }

 private:
  ProcessRef mProcess;
  CComPtr<TreeServiceDouble> mService;
};

class ExplorerDouble {
 public:
  static ExplorerDouble& Instance() {
    static auto* explorer = new ExplorerDouble;
    return *explorer;
  }

  // Puts KorDmRemote and KorDmGui into the class table.
  void Register() {
    kor::RegisterComClass(DMGUI::CLSID_KorDmRemote, [](REFIID riid, void** ppv) {
      return CComCreator<CComObject<CComClassFactory>>::CreateInstance(reinterpret_cast<void*>(&CreateRemote), riid,
                                                                       ppv);
    });
    kor::RegisterComClass(DMGUI::CLSID_KorDmGui, [](REFIID riid, void** ppv) {
      return CComCreator<CComObject<CComClassFactory>>::CreateInstance(reinterpret_cast<void*>(&CreateGui), riid, ppv);
    });
  }

  // The running explorer's tree service; one is started when none runs.
  CComPtr<TreeServiceDouble> Service() {
    std::lock_guard<std::mutex> hold(mLock);
    return RunningLocked().second;
  }
  // The running explorer ends.
  void Kill() {
    std::lock_guard<std::mutex> hold(mLock);
    if (mProcess) mProcess->dead = true;
    mProcess.reset();
    mService.Release();
  }
  // Explorer processes started so far.
  int Starts() {
    std::lock_guard<std::mutex> hold(mLock);
    return mStarts;
  }
  // While refusing, making an explorer object fails as when the program cannot start.
  void RefuseStarts(bool refuse) { mRefuse = refuse; }

 private:
  std::pair<ProcessRef, CComPtr<TreeServiceDouble>> RunningLocked() {
    if (!mProcess) {
      mProcess = std::make_shared<ExplorerProcess>();
      mService = new TreeServiceDouble(mProcess);
      ++mStarts;
    }
    return {mProcess, mService};
  }

  static HRESULT CreateRemote(void* outer, REFIID riid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    ExplorerDouble& self = Instance();
    if (self.mRefuse) return CO_E_SERVER_EXEC_FAILURE;
    std::lock_guard<std::mutex> hold(self.mLock);
    auto [process, service] = self.RunningLocked();
    CComPtr<RemoteDouble> remote(new RemoteDouble(process, service));
    return remote->QueryInterface(riid, ppv);
  }
  static HRESULT CreateGui(void* outer, REFIID riid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    ExplorerDouble& self = Instance();
    if (self.mRefuse) return CO_E_SERVER_EXEC_FAILURE;
    std::lock_guard<std::mutex> hold(self.mLock);
    CComPtr<GuiDouble> gui(new GuiDouble(self.RunningLocked().first));
    return gui->QueryInterface(riid, ppv);
  }

  std::mutex mLock;
  ProcessRef mProcess;
  CComPtr<TreeServiceDouble> mService;
  int mStarts = 0;
  std::atomic<bool> mRefuse{false};
};

// The server layer's waits on a clock of the test's: a wait ends when the test has moved the clock
// past its end or the event is signalled; a sleep passes at once and moves the clock.
class ManualWait : public CKorServerWait {
 public:
  struct Call {
    bool sleep;
    DWORD ms;
  };

  DWORD WaitForEvent(HANDLE event, DWORD ms) override {
    std::unique_lock<std::mutex> hold(mLock);
    mCalls.push_back({false, ms});
    const uint64_t deadline = mNow + ms;
    ++mWaiting;
    mChanged.notify_all();
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
      if (event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0) {
        result = WAIT_OBJECT_0;
        break;
      }
      if (mNow >= deadline) break;
      mChanged.wait_for(hold, std::chrono::milliseconds(2));  // the event is polled
    }
    --mWaiting;
    mChanged.notify_all();
    return result;
  }
  void Sleep(DWORD ms) override {
    std::function<void(size_t)> hook;
    size_t index = 0;
    {
      std::lock_guard<std::mutex> hold(mLock);
      mCalls.push_back({true, ms});
      mNow += ms;
      index = mCalls.size();
      hook = mOnSleep;
    }
    if (hook) hook(index);
  }

  void Advance(DWORD ms) {
    std::lock_guard<std::mutex> hold(mLock);
    mNow += ms;
    mChanged.notify_all();
  }
  // Waits (at most 10 real seconds) until the count-th call has been made and a thread waits in
  // a timed wait.
  bool WaitingInCall(size_t count) {
    std::unique_lock<std::mutex> hold(mLock);
    return mChanged.wait_for(hold, std::chrono::seconds(10), [&] { return mCalls.size() >= count && mWaiting > 0; });
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> hold(mLock);
    return mCalls;
  }
  // Called after each sleep with the number of calls so far.
  void OnSleep(std::function<void(size_t)> hook) {
    std::lock_guard<std::mutex> hold(mLock);
    mOnSleep = std::move(hook);
  }

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  uint64_t mNow = 0;
  int mWaiting = 0;
  std::vector<Call> mCalls;
  std::function<void(size_t)> mOnSleep;
};

}  // namespace explorertest
