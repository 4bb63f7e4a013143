#pragma once
// The build stamp of the installation: one "#define KEY "value"" line of "KorStamp.h" in the
// local data folder.

#include <string>

// The value of key: the text after the first double quote that follows the key on the first line
// holding both, without double quotes and "\0" pairs. value is left alone when nothing matches.
bool FindDocVersionStamp(const std::u16string& key, std::u16string& value);
