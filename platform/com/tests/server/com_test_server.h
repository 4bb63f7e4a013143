#pragma once
// The interface and class of the small in-process server the class-creation tests load.

#include "platform/com/unknown.h"

KOR_INTERFACE(ICounter, "3F0C9A52-7E41-4C1B-9D2E-5A6B7C8D9E01") : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(LONG* value) = 0;
};

inline constexpr CLSID CLSID_Counter = kor::detail::GuidLiteral("3F0C9A52-7E41-4C1B-9D2E-5A6B7C8D9E02");
