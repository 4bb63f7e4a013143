#include "vault/client/ids/smart_str.h"

#include "platform/win/text.h"

CKorSmartStr::CKorSmartStr(const char16_t* text) {
  std::u16string_view rest = text ? text : u"";
  mNew = !rest.empty() && rest[0] == u'\n';
  if (mNew) rest.remove_prefix(1);
  for (char16_t c : rest)
    if (!iswdigit(c)) return;
  mHandler = _wtoi(std::u16string(rest).c_str());
}

CStringW CKorSmartStr::AsString() const {
  char16_t digits[16] = {};
  _itow(mHandler, digits, 10);
  CStringW text;
  if (mNew) text += u"\n";
  text += digits;
  return text;
}
