#pragma once
// Debug checks of the class library. ASSERT is active only in debug builds (NDEBUG not defined)
// and reports a failed check through win::Diagnostic instead of stopping the process; VERIFY
// always evaluates its expression. TRACE formats a debug line to standard error in debug builds.

#include "platform/win/types.h"

#ifndef AFXAPI
#define AFXAPI
#endif

// Reports a failed check ("file(line): ASSERT failed: expression").
void AfxAssertFailed(const char* file, int line, const char* expression);
void AfxTrace(const char16_t* format, ...);
void AfxTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Memory cannot be probed here; a non-null pointer counts as valid.
BOOL AfxIsValidAddress(const void* p, UINT_PTR bytes, BOOL readWrite = TRUE);
BOOL AfxIsValidString(const char16_t* s, int length = -1);
BOOL AfxIsValidString(const char* s, int length = -1);

#ifndef NDEBUG
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailed(__FILE__, __LINE__, #f))
#define VERIFY(f) ASSERT(f)
#define ASSERT_VALID(p) ((p) ? (p)->AssertValid() : AfxAssertFailed(__FILE__, __LINE__, #p " is null"))
#define ASSERT_KINDOF(class_name, p) ASSERT((p)->IsKindOf(RUNTIME_CLASS(class_name)))
#define TRACE(...) AfxTrace(__VA_ARGS__)
#else
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(p) ((void)0)
#define ASSERT_KINDOF(class_name, p) ((void)0)
#define TRACE(...) ((void)0)
#endif
