#pragma once
// For the fuzz targets of numbered definition files and their listings: a numbered file that reads
// is converted to its listing (kvobuild -o, -d) and back (-s, -g), and the file rebuilt must read
// to the same parameter values, each as far as a listing holds it.

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "post/engine/fuzz/post_fuzz.h"
#include "post/engine/run/definition_file.h"

namespace kvofuzz {

// A post context with the numbered file NAME.df2 or NAME.dx2 read into it, or null when it does
// not read.
inline post_context* read_definition(int32_t kind, const char* name) {
  post_context* context = create_post_context(name);
  if (!context) abort();
  if (read_definition_file(kind, context, name) == 1) return context;
  free_post_context(context);
  return nullptr;
}

// The value a listing gives back for a text: the text cut to the listing's length.
inline std::string listed_text(const char* text) {
  std::string listed = text ? text : "";
  if (listed.size() > static_cast<size_t>(max_listing_text)) listed.resize(max_listing_text);
  return listed;
}

// Whether a text holds a carriage return other than in a CR LF line end (or at its end). Both
// files take a CR before a line end for part of the line end, so a value that holds one can lose
// it on the way: such a file is converted, but not held to the same values.
inline bool holds_carriage_returns(std::string_view text) {
  for (size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1))
    if (at + 1 < text.size() && text[at + 1] != '\n') return true;
  return false;
}

// The numbered file NAME.df2 or NAME.dx2 in posts/ goes to its listing and back; when it read
// before, it reads after, to the same values (unless `exact` is false). The caller holds a session.
inline void check_definition_round_trip(int32_t kind, const char* name, bool exact) {
  post_context* before = read_definition(kind, name);
  if (!before) return;
  if (write_definition_listing(kind, name) != 1 || read_definition_listing(kind, name) != 1) abort();
  post_context* after = read_definition(kind, name);
  if (!exact) {
    free_post_context(before);
    free_post_context(after);
    return;
  }
  if (!after) abort();
  for (int32_t number = 1; number < definition_parameter_count; ++number) {
    const definition_parameter& was = before->parameters[number];
    const definition_parameter& is = after->parameters[number];
    std::string expected = listed_text(was.text);
    if (was.type != is.type || expected != (is.text ? is.text : "")) abort();
    bool same_text = expected == (was.text ? was.text : "");
    if (same_text && (was.int_value != is.int_value || std::memcmp(&was.real_value, &is.real_value, sizeof was.real_value) != 0))
      abort();
  }
  free_post_context(before);
  free_post_context(after);
}

}  // namespace kvofuzz
