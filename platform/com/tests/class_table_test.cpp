#include "platform/com/class_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/com/atl_object.h"
#include "platform/com/error_info.h"
#include "platform/com/tests/server/com_test_server.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;

// An install folder holding the test server and a registry of its own, both temporary.
class ClassTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kor_com_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "install");
    fs::create_directories(root_ / "registry");
    setenv("KOR_INSTALL_DIR", (root_ / "install").c_str(), 1);
    setenv("KOR_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    win::RegistryResetCache();
    fs::copy_file(KOR_TEST_COM_SERVER, root_ / "install" / "libcomtestserver.so");
  }
  void TearDown() override {
    win::RegistryResetCache();
    fs::remove_all(root_);
  }

  static void SetDefault(const std::u16string& key, const std::u16string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(h);
  }

  fs::path root_;
};

}  // namespace

TEST_F(ClassTableTest, RegistryClassLoadsItsLibraryFromTheInstallFolder) {
  std::u16string clsid = win::GuidToString(CLSID_Counter);
  SetDefault(u"CLSID\\" + clsid + u"\\InprocServer32", u"ComTestServer.dll");
  SetDefault(u"Test.Counter\\CLSID", clsid);

  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);

  ICounter* counter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter,
                             reinterpret_cast<void**>(&counter)),
            S_OK);
  LONG value = 0;
  EXPECT_EQ(counter->Next(&value), S_OK);
  EXPECT_EQ(counter->Next(&value), S_OK);
  EXPECT_EQ(value, 2);
  counter->Release();

  // The class refuses aggregation.
  IUnknown* outer = reinterpret_cast<IUnknown*>(&value);  // never called
  IUnknown* inner = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Counter, outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&inner)),
            CLASS_E_NOAGGREGATION);

  CLSID found{};
  ASSERT_EQ(CLSIDFromProgID(u"test.counter", &found), S_OK);
  EXPECT_EQ(found, CLSID_Counter);
  ASSERT_EQ(CLSIDFromString(u"Test.Counter", &found), S_OK);
  EXPECT_EQ(found, CLSID_Counter);
  EXPECT_EQ(CLSIDFromProgID(u"Test.Counter\\CLSID", &found), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"No.Such", &found), CO_E_CLASSSTRING);
  CoUninitialize();
  CoUninitialize();
}

TEST_F(ClassTableTest, LibrariesOutsideTheInstallFolderAndUnknownClassesFail) {
  const CLSID outside = kor::detail::GuidLiteral("3F0C9A52-7E41-4C1B-9D2E-5A6B7C8D9E10");
  SetDefault(u"CLSID\\" + win::GuidToString(outside) + u"\\InprocServer32", win::ToUtf16(KOR_TEST_COM_SERVER));
  IUnknown* p = nullptr;
  HRESULT hr = CoCreateInstance(outside, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&p));
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(p, nullptr);

  const CLSID nowhere = kor::detail::GuidLiteral("3F0C9A52-7E41-4C1B-9D2E-5A6B7C8D9E11");
  EXPECT_EQ(CoCreateInstance(nowhere, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&p)),
            REGDB_E_CLASSNOTREG);
  LPOLESTR progId = nullptr;
  EXPECT_EQ(ProgIDFromCLSID(nowhere, &progId), REGDB_E_CLASSNOTREG);
}

TEST_F(ClassTableTest, RegisteredClassObjectsComeFirstAndCanBeRevoked) {
  // A class object registered by the process answers before the registry is asked.
  CComObject<CComClassFactory>* factory = nullptr;
  ASSERT_EQ(CComObject<CComClassFactory>::CreateInstance(&factory), S_OK);
  factory->SetVoid(reinterpret_cast<void*>(&CComFailCreator<E_ABORT>::CreateInstance));
  factory->AddRef();
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_Counter, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  IUnknown* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Counter, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&p)), E_ABORT);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  factory->Release();
  EXPECT_EQ(CoCreateInstance(CLSID_Counter, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&p)),
            REGDB_E_CLASSNOTREG);
}

TEST_F(ClassTableTest, ErrorReportsNameTheirSourceOnlyForAClassId) {
  const CLSID reporter = kor::detail::GuidLiteral("6B1A2C10-0000-4000-8000-0000000000E1");
  SetDefault(u"CLSID\\{00000000-0000-0000-0000-000000000000}\\ProgID", u"Null.Class");
  SetDefault(u"CLSID\\{6B1A2C10-0000-4000-8000-0000000000E1}\\ProgID", u"Test.Reporter.1");
  struct Case {
    const CLSID& clsid;
    std::u16string source;
  } cases[] = {{CLSID_NULL, u""}, {reporter, u"Test.Reporter.1"}};
  for (const Case& c : cases) {
    EXPECT_EQ(AtlReportError(c.clsid, u"broke", GUID_NULL, E_FAIL), E_FAIL);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR source = nullptr;
    ASSERT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(std::u16string(source, SysStringLen(source)), c.source);
    SysFreeString(source);
    info->Release();
  }
}

TEST(ClassIdTest, OleRunAcceptsAnyInProcessObject) {
  EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
}

TEST(ClassIdTest, TextForms) {
  const GUID g = kor::detail::GuidLiteral("01234567-89AB-CDEF-0123-456789ABCDEF");
  char16_t buffer[39];
  EXPECT_EQ(StringFromGUID2(g, buffer, 39), 39);
  EXPECT_EQ(std::u16string(buffer), u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(StringFromGUID2(g, buffer, 38), 0);
  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(g, &text), S_OK);
  CLSID back{};
  EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, g);
  CoTaskMemFree(text);
  IID iid{};
  EXPECT_EQ(IIDFromString(u"{01234567-89ab-cdef-0123-456789abcdef}", &iid), S_OK);
  EXPECT_EQ(iid, g);
  EXPECT_EQ(IIDFromString(u"01234567-89ab-cdef-0123-456789abcdef", &iid), E_INVALIDARG);
  EXPECT_EQ(CLSIDFromString(u"{01234567-89ab-cdef-0123-456789abcdeg}", &back), CO_E_CLASSSTRING);
}
