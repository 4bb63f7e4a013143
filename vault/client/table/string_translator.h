#pragma once
// A tokenizer that cuts a text into words and quoted strings at a set of delimiter characters,
// and the parser built on it that turns a text into a list of strings.

#include <string>
#include <vector>

#include "platform/mfc/cstringt.h"

class CSimpleStringTranslator {
 public:
  // Receives tokens as (first character, length in characters); the base takes nothing.
  class Actor {
   public:
    virtual ~Actor() = default;
    virtual void OnToken(const char16_t* first, int length);
  };

  // Null delimiters mean blank and tab; a zero open quote means '"'; a zero close quote means the
  // open quote.
  explicit CSimpleStringTranslator(const char16_t* delimiters = nullptr, char16_t openQuote = 0,
                                   char16_t closeQuote = 0);

  // Walks the text up to its terminating zero: each run of delimiters goes to delimiter as one
  // token, each quoted string (without its quotes, inner quotes unchanged) to quoted, each word to
  // word. A close quote that differs from the open quote and stands outside a string is skipped.
  // A null text gives nothing.
  void Translate(const char16_t* text, Actor& word, Actor& quoted, Actor& delimiter) const;

 private:
  bool IsDelimiter(char16_t c) const { return c && mDelimiters.find(c) != std::u16string::npos; }
  // Reads the quoted string that starts at open; returns where the walk goes on.
  const char16_t* ReadQuoted(const char16_t* open, Actor& quoted) const;

  std::u16string mDelimiters;
  char16_t mOpenQuote;
  char16_t mCloseQuote;
};

class Str2StrVecParcer {
 public:
  // Appends a string made of each token to the end of a list.
  template <class Vector>
  class StrVecActor : public CSimpleStringTranslator::Actor {
   public:
    explicit StrVecActor(Vector* list) : mList(list) {}
    void OnToken(const char16_t* first, int length) override { mList->emplace_back(first, length); }

   private:
    Vector* mList;
  };

  // Appends every word and every quoted string of text to list, in text order; delimiter runs
  // are dropped. Null delimiters mean blank, tab and ';'; '"' is both quotes.
  static void Parse(const CStringW& text, std::vector<CStringW>& list, const char16_t* delimiters = nullptr);
};
