#include "vault/client/table/string_translator.h"

void CSimpleStringTranslator::Actor::OnToken(const char16_t*, int) {}

CSimpleStringTranslator::CSimpleStringTranslator(const char16_t* delimiters, char16_t openQuote, char16_t closeQuote)
    : mDelimiters(delimiters ? delimiters : u" \t"),
      mOpenQuote(openQuote ? openQuote : u'"'),
      mCloseQuote(closeQuote ? closeQuote : mOpenQuote) {}

void CSimpleStringTranslator::Translate(const char16_t* text, Actor& word, Actor& quoted, Actor& delimiter) const {
  if (!text) return;
  const char16_t* at = text;
  while (*at) {
    if (IsDelimiter(*at)) {
      const char16_t* end = at;
      while (IsDelimiter(*end)) ++end;
      delimiter.OnToken(at, static_cast<int>(end - at));
      at = end;
    }
    if (!*at) break;
    if (*at == mOpenQuote) {
      at = ReadQuoted(at, quoted);
    } else if (*at == mCloseQuote) {
      ++at;
    } else {
      const char16_t* end = at;
      while (*end && !IsDelimiter(*end) && *end != mOpenQuote && *end != mCloseQuote) ++end;
      word.OnToken(at, static_cast<int>(end - at));
      at = end;
    }
  }
}

const char16_t* CSimpleStringTranslator::ReadQuoted(const char16_t* open, Actor& quoted) const {
  const char16_t* first = open + 1;
  const char16_t* at = first;
  int depth = 1;
  while (*at) {
    if (*at == mCloseQuote) {
      // With one quote character, a doubled quote stays inside the string.
      if (mOpenQuote == mCloseQuote && at[1] == mCloseQuote) {
        at += 2;
        continue;
      }
      if (--depth == 0) break;
    } else if (*at == mOpenQuote) {
      ++depth;
    }
    ++at;
  }
  quoted.OnToken(first, static_cast<int>(at - first));
  return *at ? at + 1 : at;
}

void Str2StrVecParcer::Parse(const CStringW& text, std::vector<CStringW>& list, const char16_t* delimiters) {
  CSimpleStringTranslator translator(delimiters ? delimiters : u" \t;", u'"', u'"');
  StrVecActor<std::vector<CStringW>> words(&list);
  StrVecActor<std::vector<CStringW>> strings(&list);
  CSimpleStringTranslator::Actor runs;
  translator.Translate(text.GetString(), words, strings, runs);
}
