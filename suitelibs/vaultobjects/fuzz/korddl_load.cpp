// Fuzz target of the description object's Load: the input is a document file (and, once more, an
// attribute template). A description it reads is walked through every section, written as a copy
// and read back the same.

#include <stdint.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "platform/com/atl_ptr.h"
#include "platform/win/paths.h"
#include "platform/win/test_sandbox.h"
#include "platform/win/text.h"
#include "suitelibs/vaultobjects/vaultobjects.h"
#include "vault/interfaces/kordm.h"

namespace {

using namespace KORDM;

win::testing::Sandbox& TheSandbox() {
  static win::testing::Sandbox sandbox;
  return sandbox;
}

std::u16string Place(const char* name) { return win::ToUtf16((TheSandbox().root / name).string()); }

CComPtr<IKorDdl> NewDdl() {
  CComPtr<IKorDdl> ddl;
  CoCreateInstance(CLSID_KorDdl, nullptr, CLSCTX_ALL, IID_IKorDdl, reinterpret_cast<void**>(&ddl));
  return ddl;
}

LONG AttributeCount(IKorDdl* ddl) {
  CComPtr<IAttributeSection> attrs;
  LONG count = -1;
  if (SUCCEEDED(ddl->ObtainAttributeSection(&attrs)) && attrs) attrs->GetNumber(&count);
  return count;
}

void WalkAttributes(IAttributeSection* attrs) {
  LONG count = 0;
  if (!attrs || FAILED(attrs->GetNumber(&count))) return;
  for (LONG i = -1; i <= count; ++i) {
    CComPtr<IAttributeObj> attr;
    if (FAILED(attrs->GetElemByIndx(i, &attr)) || !attr) continue;
    CComBSTR value, owner;
    _ATTR_TYPES type;
    _DM_ACCESS_MODE access;
    _RESULT result;
    attr->GetData(CComBSTR(u"System"), &value, &type, &owner, &access, &result);
  }
}

void Walk(IKorDdl* ddl) {
  CComPtr<IAttributeSection> attrs;
  ddl->ObtainAttributeSection(&attrs);
  WalkAttributes(attrs);
  CComPtr<IDataBlockSection> blocks;
  LONG count = 0;
  if (SUCCEEDED(ddl->ObtainDataBlockSection(&blocks)) && blocks && SUCCEEDED(blocks->GetNumber(&count)))
    for (LONG i = 0; i < count; ++i) {
      CComPtr<IDataBlock> block;
      if (FAILED(blocks->GetElemByIndx(i, &block)) || !block) continue;
      CComBSTR data, subType;
      _RESULT result;
      block->GetData(&data, &result);
      if (CComQIPtr<IDataBlockEx> ex = CComQIPtr<IDataBlockEx>(block)) ex->GetSubType(&subType);
    }
  CComPtr<IServerSection> servers;
  if (SUCCEEDED(ddl->ObtainServerSection(&servers)) && servers && SUCCEEDED(servers->GetNumber(&count)))
    for (LONG i = 0; i < count; ++i) {
      CComPtr<IServer> server;
      CComPtr<IAttributeSection> serverAttrs;
      if (SUCCEEDED(servers->GetElemByIndx(i, &server)) && server && SUCCEEDED(server->ObtainAttributeSection(&serverAttrs)))
        WalkAttributes(serverAttrs);
    }
  CComPtr<ISubDocSection> subs;
  if (SUCCEEDED(ddl->ObtainSubDocSection(&subs)) && subs && SUCCEEDED(subs->GetNumber(&count)))
    for (LONG i = 0; i < count; ++i) {
      CComPtr<ISubDoc> sub;
      CComPtr<IAttributeSection> subAttrs;
      if (SUCCEEDED(subs->GetElemByIndx(i, &sub)) && sub && SUCCEEDED(sub->ObtainAttributeSection(&subAttrs)))
        WalkAttributes(subAttrs);
    }
  CComPtr<ITrnTableSection> tables;
  if (SUCCEEDED(ddl->ObtainTrnTableSection(&tables)) && tables && SUCCEEDED(tables->GetNumber(&count)))
    for (LONG i = 0; i < count; ++i) {
      CComPtr<ITrnTable> table;
      LONG entries = 0;
      if (FAILED(tables->GetElemByIndx(i, &table)) || !table || FAILED(table->GetNumber(&entries))) continue;
      for (LONG e = 0; e < entries; ++e) {
        CComBSTR key, value;
        table->GetElemByIndx(e, &key, &value);
      }
    }
  int size = 0;
  BSTR* files = nullptr;
  if (SUCCEEDED(ddl->EnumFiles(&size, &files)) && files) {
    for (int i = 0; i < size; ++i) SysFreeString(files[i]);
    CoTaskMemFree(files);
  }
}

void LoadOne(const uint8_t* data, size_t size, const char* name, const char* copyName) {
  const std::u16string path = Place(name), copy = Place(copyName);
  std::ofstream(win::NativePath(path), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  CComPtr<IKorDdl> ddl = NewDdl();
  if (!ddl) abort();
  _RESULT result = RESULT_FAILED;
  ddl->Load(CComBSTR(path.c_str()), &result);
  if (result == RESULT_SUCCEEDED) {
    Walk(ddl);
    // What was read is written and read back the same.
    CComQIPtr<IKorDdl1> ddl1(ddl);
    _RESULT saved = RESULT_FAILED;
    if (ddl1 && SUCCEEDED(ddl1->SaveAs(CComBSTR(copy.c_str()), &saved)) && saved == RESULT_SUCCEEDED) {
      CComPtr<IKorDdl> again = NewDdl();
      _RESULT reread = RESULT_FAILED;
      again->Load(CComBSTR(copy.c_str()), &reread);
      if (reread != RESULT_SUCCEEDED || AttributeCount(again) != AttributeCount(ddl)) abort();
    }
  }
  ddl->Close(&result);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!TheSandbox().Create("kor_korddl_fuzz_")) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadOne(data, size, "input.nbr", "copy.nbr");
  LoadOne(data, size, "input.exl", "copy.exl");
  return 0;
}
