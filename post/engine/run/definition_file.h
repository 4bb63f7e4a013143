#pragma once
// The numbered definition file of a post (NAME.df2, or an older numbered NAME.dx2): the post's
// settings as definition parameters 1 to 182 in a fixed-column text, grouped into 15 sections.
// The reader fills a post context; the two conversions turn the file into its three-lines-per-value
// listing (NAME.df2.dat, NAME.dx2.dat) and back.

#include <cstdint>

struct post_context;

// Which file of the post: NAME.df2 or the older numbered NAME.dx2.
enum definition_file_kind : int32_t { DEFINITION_DF2 = 0, DEFINITION_DX2 = 1 };

constexpr int32_t definition_section_count = 15;
// Positions in a file's value list run from 1 to this; any other position means "not in the file".
constexpr int32_t max_definition_position = 299;
// The first group of a listing starts with this number.
constexpr int32_t definition_listing_mark = 167;
// A value text taken from a listing keeps at most this many characters.
constexpr int32_t max_listing_text = 20;

// The parameters of a section (1 to 15) in file order, ended by 0.
const int32_t* definition_section(int32_t section);
// The default (type and text) of a parameter a file leaves out: 1, or 0 when it has none.
int32_t definition_default(int32_t parameter, char* type, const char** text);

// Reads NAME.df2 or NAME.dx2 from the post directory into the context's definition parameters and
// builds the post's formats 1 to 18 from parameters 11 to 28: 1, or 0 with the error text set.
int32_t read_definition_file(int32_t kind, post_context* context, const char* post_name);
// The text of the last failure of read_definition_file, as the conversions print it.
const char* definition_error_text();

// NAME.df2.dat or NAME.dx2.dat from the numbered file, both in the post directory. Failures are
// printed to standard output; a failed conversion leaves an existing listing as it was. 1 or 0.
int32_t write_definition_listing(int32_t kind, const char* post_name);
// NAME.df2 or NAME.dx2 from its listing, in the same way. 1 or 0.
int32_t read_definition_listing(int32_t kind, const char* post_name);
