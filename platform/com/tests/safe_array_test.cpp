#include "platform/com/safe_array.h"

#include <gtest/gtest.h>

#include <string_view>

TEST(SafeArrayTest, BoundsAndIndexChecks) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, -2, 5);
  ASSERT_NE(psa, nullptr);
  LONG lb = 0, ub = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lb), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &ub), S_OK);
  EXPECT_EQ(lb, -2);
  EXPECT_EQ(ub, 2);
  EXPECT_EQ(SafeArrayGetUBound(psa, 2, &ub), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetDim(psa), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), 4u);
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_I4);

  for (LONG i = -2; i <= 2; ++i) {
    LONG value = i * 10;
    ASSERT_EQ(SafeArrayPutElement(psa, &i, &value), S_OK);
  }
  for (LONG i : {-3, 3}) {
    LONG value = 0;
    EXPECT_EQ(SafeArrayPutElement(psa, &i, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetElement(psa, &i, &value), DISP_E_BADINDEX);
  }
  LONG at = 2, out = 0;
  EXPECT_EQ(SafeArrayGetElement(psa, &at, &out), S_OK);
  EXPECT_EQ(out, 20);

  // Growing keeps the elements and zeroes the new ones; the new bounds apply.
  SAFEARRAYBOUND bigger{7, 0};
  ASSERT_EQ(SafeArrayRedim(psa, &bigger), S_OK);
  at = 6;
  EXPECT_EQ(SafeArrayGetElement(psa, &at, &out), S_OK);
  EXPECT_EQ(out, 0);
  at = 0;
  EXPECT_EQ(SafeArrayGetElement(psa, &at, &out), S_OK);
  EXPECT_EQ(out, -20);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);

  SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 2, two), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
}

TEST(SafeArrayTest, LockedArrayCannotBeDestroyedOrResized) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 3);
  ASSERT_NE(psa, nullptr);
  double* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  data[1] = 1.5;
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND b{1, 0};
  EXPECT_EQ(SafeArrayRedim(psa, &b), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
  LONG i = 1;
  double v = 0;
  EXPECT_EQ(SafeArrayGetElement(psa, &i, &v), S_OK);
  EXPECT_EQ(v, 1.5);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArrayTest, TextAndVariantElementsAreCopied) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(psa, nullptr);
  BSTR in = SysAllocString(u"hello");
  LONG i = 1;
  ASSERT_EQ(SafeArrayPutElement(psa, &i, in), S_OK);
  SysFreeString(in);  // the array holds its own copy
  BSTR out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
  EXPECT_EQ(std::u16string_view(out), u"hello");
  SysFreeString(out);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  ASSERT_EQ(SafeArrayGetElement(copy, &i, &out), S_OK);
  EXPECT_EQ(std::u16string_view(out), u"hello");
  SysFreeString(out);

  // An array in a variant is destroyed with it; its copy is deep.
  VARIANT v, w;
  VariantInit(&v);
  VariantInit(&w);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = copy;
  ASSERT_EQ(VariantCopy(&w, &v), S_OK);
  EXPECT_NE(w.parray, v.parray);
  EXPECT_EQ(VariantClear(&v), S_OK);
  ASSERT_EQ(SafeArrayGetElement(w.parray, &i, &out), S_OK);
  EXPECT_EQ(std::u16string_view(out), u"hello");
  SysFreeString(out);
  EXPECT_EQ(VariantClear(&w), S_OK);

  SAFEARRAY* vars = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"x");
  i = 0;
  ASSERT_EQ(SafeArrayPutElement(vars, &i, &text), S_OK);
  VariantClear(&text);
  VARIANT got;
  VariantInit(&got);
  ASSERT_EQ(SafeArrayGetElement(vars, &i, &got), S_OK);
  EXPECT_EQ(std::u16string_view(got.bstrVal), u"x");
  VariantClear(&got);
  EXPECT_EQ(SafeArrayDestroy(vars), S_OK);
}
