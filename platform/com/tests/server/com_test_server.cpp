// An in-process server: a code library whose DllGetClassObject makes the counter's class object.

#include "platform/com/tests/server/com_test_server.h"

#include "platform/com/atl_object.h"

namespace {
class CCounter : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CCounter, &CLSID_Counter>,
                 public ICounter {
 public:
  DECLARE_NOT_AGGREGATABLE(CCounter)
  BEGIN_COM_MAP(CCounter)
  COM_INTERFACE_ENTRY(ICounter)
  END_COM_MAP()
  virtual ~CCounter() = default;

  HRESULT STDMETHODCALLTYPE Next(LONG* value) override {
    if (!value) return E_POINTER;
    *value = ++m_count;
    return S_OK;
  }

 private:
  LONG m_count = 0;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                             LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_Counter) return CLASS_E_CLASSNOTAVAILABLE;
  return kor::GetAtlClassObject<CCounter>(riid, ppv);
}
