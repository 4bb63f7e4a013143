#pragma once
// The parser of post files and init files.

#include <cstdint>

struct post_context;

// Parses a whole post file named in the post directory: 1; 0 after printing the first error.
int32_t parse_post_file(post_context* context, const char* file_name);
// Parses an init file (a name with a root or drive is taken as it stands): 1 when it could be
// opened; 0 after printing the error.
int32_t parse_init_file(post_context* context, const char* file_name);
