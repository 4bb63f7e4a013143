// The explorer's own interfaces: every method sits in the slot its interface gives it, after the
// three of IUnknown and, for the dual interfaces, the four of IDispatch.

#include "vault/interfaces/dmgui.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace DMGUI;

template <class I>
struct Recorder : I {
  STDMETHODIMP QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  HRESULT Note(const char* method) {
    called = method;
    return S_OK;
  }
  std::string called;
};

template <class I>
struct DispatchRecorder : Recorder<I> {
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return this->Note("GetTypeInfoCount"); }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return this->Note("GetTypeInfo"); }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return this->Note("GetIDsOfNames"); }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return this->Note("Invoke");
  }
};

struct RecRemote : Recorder<IKorDmRemote> {
  STDMETHODIMP CreateCollection(REFIID, IUnknown**) override { return Note("CreateCollection"); }
  STDMETHODIMP GetTreeService(REFIID, IUnknown**) override { return Note("GetTreeService"); }
  STDMETHODIMP CreateQuery(LONG, REFIID, IUnknown**) override { return Note("CreateQuery"); }
};

struct RecGui : DispatchRecorder<IKorDmGui> {
  STDMETHODIMP GetMainFrame(IKorDmMainFrame**) override { return Note("GetMainFrame"); }
  STDMETHODIMP GetLastFolder(BSTR, BSTR*) override { return Note("GetLastFolder"); }
  STDMETHODIMP SetLastFolder(BSTR, BSTR) override { return Note("SetLastFolder"); }
  STDMETHODIMP CacheLastFolder(BSTR) override { return Note("CacheLastFolder"); }
  STDMETHODIMP BrowseForFolder(BSTR, BSTR, BSTR, LONG, LONG, BSTR*) override { return Note("BrowseForFolder"); }
};

struct RecFrame : DispatchRecorder<IKorDmMainFrame> {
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
};

struct RecSaveId : DispatchRecorder<IDmSaveObjectId> {
  STDMETHODIMP GetFolderId(IUnknown**) override { return Note("GetFolderId"); }
};

// The name of the method the table of the object holds in that slot, called with empty arguments
// (the recorders ignore them). Every slot of these interfaces takes pointers, numbers or VARIANTs.
template <class R, class I, class... A>
std::string Reached(size_t slot, HRESULT (STDMETHODCALLTYPE I::*)(A...)) {
  R recorder;
  I* object = &recorder;
  using Fn = HRESULT (*)(I*, A...);
  void** table = *reinterpret_cast<void***>(object);
  reinterpret_cast<Fn>(table[slot])(object, A{}...);
  return recorder.called;
}

TEST(DmguiSlots, EachMethodSitsInItsSlot) {
  EXPECT_EQ(Reached<RecRemote>(3, &IKorDmRemote::CreateCollection), "CreateCollection");
  EXPECT_EQ(Reached<RecRemote>(4, &IKorDmRemote::GetTreeService), "GetTreeService");
  EXPECT_EQ(Reached<RecRemote>(5, &IKorDmRemote::CreateQuery), "CreateQuery");
  EXPECT_EQ(Reached<RecGui>(7, &IKorDmGui::GetMainFrame), "GetMainFrame");
  EXPECT_EQ(Reached<RecGui>(8, &IKorDmGui::GetLastFolder), "GetLastFolder");
  EXPECT_EQ(Reached<RecGui>(9, &IKorDmGui::SetLastFolder), "SetLastFolder");
  EXPECT_EQ(Reached<RecGui>(10, &IKorDmGui::CacheLastFolder), "CacheLastFolder");
  EXPECT_EQ(Reached<RecGui>(11, &IKorDmGui::BrowseForFolder), "BrowseForFolder");
  const struct {
    size_t slot;
    const char* name;
    std::string (*reach)();
  } frame[] = {
      {7, "SetActiveTreeNode", [] { return Reached<RecFrame>(7, &IKorDmMainFrame::SetActiveTreeNode); }},
      {8, "SetScope", [] { return Reached<RecFrame>(8, &IKorDmMainFrame::SetScope); }},
      {9, "PutCollection", [] { return Reached<RecFrame>(9, &IKorDmMainFrame::PutCollection); }},
      {10, "Reserved10", [] { return Reached<RecFrame>(10, &IKorDmMainFrame::Reserved10); }},
      {11, "SetType", [] { return Reached<RecFrame>(11, &IKorDmMainFrame::SetType); }},
      {12, "ShowModal", [] { return Reached<RecFrame>(12, &IKorDmMainFrame::ShowModal); }},
      {13, "Show", [] { return Reached<RecFrame>(13, &IKorDmMainFrame::Show); }},
      {14, "Reserved14", [] { return Reached<RecFrame>(14, &IKorDmMainFrame::Reserved14); }},
      {15, "RestoreLayout", [] { return Reached<RecFrame>(15, &IKorDmMainFrame::RestoreLayout); }},
      {16, "ApplyFilter", [] { return Reached<RecFrame>(16, &IKorDmMainFrame::ApplyFilter); }},
      {17, "HideControl", [] { return Reached<RecFrame>(17, &IKorDmMainFrame::HideControl); }},
      {18, "GetSelection", [] { return Reached<RecFrame>(18, &IKorDmMainFrame::GetSelection); }},
      {19, "SetTitle", [] { return Reached<RecFrame>(19, &IKorDmMainFrame::SetTitle); }},
      {20, "SetString", [] { return Reached<RecFrame>(20, &IKorDmMainFrame::SetString); }},
      {21, "PutTemplate", [] { return Reached<RecFrame>(21, &IKorDmMainFrame::PutTemplate); }},
      {22, "SetQuery", [] { return Reached<RecFrame>(22, &IKorDmMainFrame::SetQuery); }},
      {23, "ActivateDoc", [] { return Reached<RecFrame>(23, &IKorDmMainFrame::ActivateDoc); }},
      {24, "SetOpenedDocs", [] { return Reached<RecFrame>(24, &IKorDmMainFrame::SetOpenedDocs); }},
      {25, "SetTypeList", [] { return Reached<RecFrame>(25, &IKorDmMainFrame::SetTypeList); }},
      {26, "Configure", [] { return Reached<RecFrame>(26, &IKorDmMainFrame::Configure); }},
      {27, "SetProperty", [] { return Reached<RecFrame>(27, &IKorDmMainFrame::SetProperty); }},
  };
  for (const auto& row : frame) EXPECT_EQ(row.reach(), row.name) << "slot " << row.slot;
  EXPECT_EQ(Reached<RecSaveId>(7, &IDmSaveObjectId::GetFolderId), "GetFolderId");
}

}  // namespace
