#pragma once
// The preferences of the suite: preference documents of groups of named values, kept by the one
// preference manager of the process.
//
// A preference document is loaded from a preference file or a stream and named by an id; id 0
// is the application level, loaded from the manager's default file when the manager is made.
// Groups and keys compare without case.
//
// Preference file: UTF-8 text, one "[group]" line opening each group and one "key=value" line
// per preference; blank lines and lines starting with ';' are skipped. A stream holds the same
// bytes. Streams are handed over as objects, never as their address written in a text: a source
// text is always a file name, so no text turns into a pointer.

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDataStream;

class CKorPreference {
 public:
  CKorPreference(std::u16string group, std::u16string name, std::u16string value);

  const std::u16string& GetGroup() const { return m_group; }
  const std::u16string& GetName() const { return m_name; }

  // Index -1 is the value itself; an integer has no other parts. False, with *value unchanged,
  // for another index or a value that is not a decimal integer.
  bool GetValue(int* value, int index) const;
  bool SetValue(int value, int index);

 private:
  friend class CKorPrefManager;

  std::u16string m_group;
  std::u16string m_name;
  std::u16string m_value;  // as stored in the file
};

class CKorPrefManager {
 public:
  // Becomes the manager of the process until it is destroyed; its application-level document
  // (id 0) is read from defaultFile when that file can be read, and is empty otherwise.
  explicit CKorPrefManager(const char16_t* defaultFile = u"");
  ~CKorPrefManager();
  CKorPrefManager(const CKorPrefManager&) = delete;
  CKorPrefManager& operator=(const CKorPrefManager&) = delete;

  // The manager of the process; null when there is none.
  static CKorPrefManager* GetPreferenceManager();

  // Loads the groups named in categories (separated by ';'; empty means every group) into a new
  // document and returns its id; -1 when the source cannot be read or holds no preference.
  int Load(const char16_t* file, const char16_t* categories);
  // As above from the bytes of the stream, read from its start; the document's file is file.
  int Load(CDataStream* stream, const char16_t* file, const char16_t* categories);
  // Writes the document to the file (a temporary file renamed into place); false for an unknown
  // id or a failed write, which leaves an existing file as it was.
  bool Save(int id, const char16_t* file);
  // Writes the document into the stream at its position.
  bool Save(int id, CDataStream* stream);

  // The file the document was loaded from; empty for an unknown id.
  std::u16string GetFile(int id) const;
  // Null when the document or the preference does not exist.
  CKorPreference* GetPreference(int id, const char16_t* group, const char16_t* key);

  // The document the active application works with; -1 until set.
  int GetActiveDocumentId() const { return m_activeId; }
  void SetActive(int id) { m_activeId = id; }
  // Forgets a loaded document; the application level (id 0) stays.
  void DeleteDoc(int id);

 private:
  struct SDocument {
    std::u16string file;
    std::vector<std::unique_ptr<CKorPreference>> prefs;  // in file order
  };

  int AddDocument(const std::string& bytes, const char16_t* file, const char16_t* categories);
  // The preferences of the wanted groups; a key given twice in a group keeps its last value.
  static std::vector<std::unique_ptr<CKorPreference>> Parse(const std::string& bytes, const char16_t* categories);
  static std::string Serialize(const SDocument& doc);

  std::map<int, SDocument> m_docs;
  int m_nextId = 1;
  int m_activeId = -1;
};
