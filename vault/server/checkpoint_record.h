#pragma once
// The checkpoint record of a document: a profile (INI) file "Chk%05d.chk" beside the document's
// checkpoint copy, whose section "*****" holds under "RealFile" the full path of the document's
// real file when the checkpoint was taken.

#include <string>

namespace KorCheckpointRecord {

// False when the record cannot be written.
bool Write(const std::u16string& recordFile, const std::u16string& realFile);
// The real file the record names. False, with realFile empty, for a record that is not there or
// names no real file: an empty value, or one that is not a full path of a ".nbr" document that
// fits 259 characters (a zero character in it included).
bool Read(const std::u16string& recordFile, std::u16string& realFile);

}  // namespace KorCheckpointRecord
