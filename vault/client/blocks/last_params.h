#pragma once
// Last-used parameters: the values a tool's user entered last, kept per document by application
// and group (a tool), as lists of (name, value) pairs.
//
// CKorLastParam holds the lists under keys made by MakeKey and reads and writes them as XML:
//
//   <LastParams>
//     <application>
//       <group>
//         <name Type="string|int|float|units_undep_float" Val="text"/>
//
// through the XML DOM document, into a COM stream (the "LastParamDataBlock" block, stream
// ".lastparam") or into a file. Files are merged with the container rather than replaced.
//
// Element names: the application, group and value names are element names. A name that is an
// XML name without a colon is written as it is. In any other name, each UTF-16 code unit that may
// not stand where it stands (a first character that may not start a name, a colon, a character
// outside the name characters, an unpaired surrogate) is written as "_xHHHH_" with four upper-case
// hex digits; a '_' that would otherwise be read back as the start of such an escape is written
// as "_x005F_"; the empty name is written as "_x_". Reading turns every "_xHHHH_" back into its
// code unit and "_x_" into the empty name, so every name comes back as it was, and a file whose
// names never needed escaping reads as before.
//
// A damaged file or stream (not XML, or XML without the attributes or elements of this form) is
// reported in the log and leaves the container as it was.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "suitelibs/markupreader/any_attribute.h"
#include "vault/client/blocks/binary_data_block.h"

class CDataStream;

using TLastParamPair = std::pair<std::u16string, CAnyAttribute>;
using TLastParamList = std::vector<TLastParamPair>;

class CKorLastParam {
 public:
  using TParamsMap = std::map<std::u16string, TLastParamList>;

  CKorLastParam() = default;
  CKorLastParam(const CKorLastParam&) = default;
  CKorLastParam& operator=(const CKorLastParam& other);
  virtual ~CKorLastParam();

  // Stores the values: a new key takes them as they are; for a stored key each given name is
  // taken out of the list and all given pairs are appended in order. Always true.
  bool ParametersUpdate(const std::u16string& application, const std::u16string& group,
                        const TLastParamList& values);
  // false under the switch "-NO_LP" or when nothing is stored for the key. An empty vector gets
  // the whole list; otherwise it names the wanted values, and is replaced by the stored pairs of
  // those names (first of each, in the caller's order) when at least one is stored.
  bool ParametersRetrieve(const std::u16string& application, const std::u16string& group,
                          TLastParamList& values) const;
  // Removes the list of the key; both empty: every list. Always true.
  bool ParametersClean(const std::u16string& application, const std::u16string& group);

  // Reads (load) or writes the whole container as XML through the stream, which must be a
  // CDataIStream over a COM stream; false otherwise, or when what is read is not a container.
  bool Serialize(CDataStream* stream, bool load);
  // The file's readable content merged with the container, the container winning for keys both
  // hold only when overwrite is set, written back to the file. A failing write throws _com_error.
  bool Save2File(const std::u16string& fileName, bool overwrite) const;
  // Merges the file's lists into the container (replacing lists of keys both hold only when
  // overwrite is set); false when the file cannot be read.
  bool LoadFromFile(const std::u16string& fileName, bool overwrite);

  // application (or "NoName") "::" group (or "NoName"), every character other than a letter, a
  // digit or ':' made '_'.
  static std::u16string MakeKey(const std::u16string& application, const std::u16string& group);

  TParamsMap mParams;

 private:
  friend class CKorLastParamTestAccess;

  // Drops the lists of groups not in CLastParamGroups_Register.
  void RemoveGarbage();
};

// Keys of the known parameter groups, for the whole process.
class CLastParamGroups_Register {
 public:
  explicit CLastParamGroups_Register(const std::u16string& key);
  CLastParamGroups_Register& operator=(const CLastParamGroups_Register&) { return *this; }

  static std::set<std::u16string>& GetRegMap();
  static void Register(const std::u16string& key);
};

// The document's last-used parameters. Its data move through the document description's
// LastParam operations.
class CLastParamDataBlock : public CKorBinaryDataBlock {
 public:
  CLastParamDataBlock(std::u16string subId, std::u16string ownId);

  // Null when the block cannot be allocated.
  static CKorDocDataBlock* BuildOne(const std::u16string& subId, const std::u16string& ownId);

  std::u16string StreamName() override { return u".lastparam"; }
  CDataStream* BuildRtStream() override { return CreateDataStream(eIStream); }
  bool Extract(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  void Inflate(CKorDocument* document, CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool ReleaseData(CKorDocument* document, CDataBlkAccessor* accessor) override;
  bool IsDataChanged(CKorDocument* document, CDataBlkAccessor* accessor) override;
};

// The element-name form of a name (see above) and back.
std::u16string EncodeLastParamName(const std::u16string& name);
std::u16string DecodeLastParamName(const std::u16string& element);
