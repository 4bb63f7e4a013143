#pragma once
// CArchive: a buffered binary stream over a CFile (4096-byte buffer by default) with the stored
// forms of the class library. Numbers are little-endian with their own widths (bool and char one
// byte, char16_t two). Counts (WriteCount) are a WORD below 0xFFFF, else 0xFFFF and a DWORD below
// 0xFFFFFFFF, else 0xFFFFFFFF and a 64-bit count. A string has a length prefix in characters: a
// BYTE below 0xFF, else 0xFF and a WORD below 0xFFFE, else 0xFF 0xFFFF and a DWORD below
// 0xFFFFFFFF, else also 0xFFFFFFFF and a 64-bit length; UTF-16 strings carry the marker 0xFF 0xFFFE
// before the prefix, narrow (UTF-8) strings none. Either string type reads either form.
//
// Objects are stored with class records: a null object is the WORD 0; a new class is the WORD
// 0xFFFF, the class's schema (WORD), the name's length (WORD) and the name; a class seen before is
// 0x8000 | its index; an object seen before is its index (0x7FFF and a DWORD for big indices).
// Classes and objects share one index sequence starting at 1.
//
// Reading past the end throws CArchiveException endOfFile; a damaged object stream throws
// badIndex, badClass or badSchema. Objects read inside the Serialize of objects being read nest at
// most kMaxObjectDepth deep; a deeper one throws badIndex after a win::Diagnostic saying so, so
// that a file cannot make reading run out of stack.

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mfc/cstringt.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/mfc/object.h"

class CDocument;

class CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

  // Far beyond the nesting of any document's objects, and well inside a thread's stack.
  static constexpr UINT kMaxObjectDepth = 1000;

  // A caller's buffer (buffer, bufferSize) is used in place of an own one.
  CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
  // Closes the archive (writing what is buffered) unless bNoFlushOnDelete is set; a failure there
  // cannot be thrown and is reported through win::Diagnostic, so storing code calls Close.
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsByteSwapping() const { return FALSE; }
  BOOL IsBufferEmpty() const;
  CFile* GetFile() const { return m_pFile; }

  // The schema of the object being read; -1 once taken.
  UINT GetObjectSchema();
  void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

  // Reads up to count bytes; fewer only at the end of the file.
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);
  // Storing: writes the buffer to the file. Loading: moves the file back to the archive's position.
  void Flush();
  void Close();
  // Detaches from the file without writing what is buffered.
  void Abort();

  // Wide text as UTF-16 code units, without terminator or length.
  void WriteString(const char16_t* text);
  // Reads UTF-16 code units up to "\n" (dropped, with a CR before it); FALSE at the end.
  BOOL ReadString(CStringW& line);

  void WriteCount(DWORD_PTR count);
  DWORD_PTR ReadCount();

  void WriteObject(const CObject* object);
  // The object read, of the requested class or one derived from it (null: any class).
  CObject* ReadObject(const CRuntimeClass* requested);
  void WriteClass(const CRuntimeClass* classRef);
  CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, UINT* schema = nullptr, DWORD* objectTag = nullptr);
  void SerializeClass(const CRuntimeClass* classRef);
  // Enters an object into the index sequence without storing it (for objects both sides know).
  void MapObject(const CObject* object);

  CArchive& operator<<(BYTE v) { return PutLE(v); }
  CArchive& operator<<(WORD v) { return PutLE(v); }
  CArchive& operator<<(int16_t v) { return PutLE(static_cast<uint16_t>(v)); }
  CArchive& operator<<(int32_t v) { return PutLE(static_cast<uint32_t>(v)); }
  CArchive& operator<<(uint32_t v) { return PutLE(v); }
  CArchive& operator<<(int64_t v) { return PutLE(static_cast<uint64_t>(v)); }
  CArchive& operator<<(uint64_t v) { return PutLE(v); }
  CArchive& operator<<(char v) { return PutLE(static_cast<uint8_t>(v)); }
  CArchive& operator<<(int8_t v) { return PutLE(static_cast<uint8_t>(v)); }
  CArchive& operator<<(char16_t v) { return PutLE(static_cast<uint16_t>(v)); }
  CArchive& operator<<(bool v) { return PutLE(static_cast<uint8_t>(v ? 1 : 0)); }
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);

  CArchive& operator>>(BYTE& v) { v = GetLE<uint8_t>(); return *this; }
  CArchive& operator>>(WORD& v) { v = GetLE<uint16_t>(); return *this; }
  CArchive& operator>>(int16_t& v) { v = static_cast<int16_t>(GetLE<uint16_t>()); return *this; }
  CArchive& operator>>(int32_t& v) { v = static_cast<int32_t>(GetLE<uint32_t>()); return *this; }
  CArchive& operator>>(uint32_t& v) { v = GetLE<uint32_t>(); return *this; }
  CArchive& operator>>(int64_t& v) { v = static_cast<int64_t>(GetLE<uint64_t>()); return *this; }
  CArchive& operator>>(uint64_t& v) { v = GetLE<uint64_t>(); return *this; }
  CArchive& operator>>(char& v) { v = static_cast<char>(GetLE<uint8_t>()); return *this; }
  CArchive& operator>>(int8_t& v) { v = static_cast<int8_t>(GetLE<uint8_t>()); return *this; }
  CArchive& operator>>(char16_t& v) { v = static_cast<char16_t>(GetLE<uint16_t>()); return *this; }
  CArchive& operator>>(bool& v) { v = GetLE<uint8_t>() != 0; return *this; }
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);

  CDocument* m_pDocument = nullptr;
  CStringW m_strFileName;

 private:
  template <typename T>
  CArchive& PutLE(T v) {
    BYTE bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<BYTE>(v >> (8 * i));
    PutBytes(bytes, sizeof(T));
    return *this;
  }
  template <typename T>
  T GetLE() {
    BYTE bytes[sizeof(T)];
    GetBytes(bytes, sizeof(T));
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | (static_cast<T>(bytes[i]) << (8 * i)));
    return v;
  }
  void PutBytes(const BYTE* bytes, UINT count);
  // Exactly count bytes or CArchiveException endOfFile.
  void GetBytes(BYTE* bytes, UINT count);
  void CheckLoading() const;
  void CheckStoring() const;
  void CheckFile() const;
  void CheckCount() const;
  // Reads from the file until at least `needed` bytes are buffered or the file ends.
  void FillBuffer(UINT needed);

  CFile* m_pFile;
  UINT m_nMode;
  UINT m_nObjectSchema = static_cast<UINT>(-1);

  std::vector<BYTE> m_ownBuffer;
  BYTE* m_lpBufStart;
  UINT m_nBufSize;
  UINT m_nBufCur = 0;  // next byte to read or write
  UINT m_nBufMax = 0;  // loading: end of the buffered bytes

  // Index sequence of stored classes and objects (storing), of read ones (loading).
  std::unordered_map<const void*, DWORD> m_storeMap;
  struct Loaded {
    void* pointer;
    bool isClass;
  };
  std::vector<Loaded> m_loadArray;
  std::unordered_map<const CRuntimeClass*, UINT> m_schemaMap;
  DWORD m_nMapCount = 1;
  UINT m_nObjectDepth = 0;  // objects being read, one inside the other
};

CArchive& operator<<(CArchive& ar, const CStringW& s);
CArchive& operator<<(CArchive& ar, const CStringA& s);
CArchive& operator<<(CArchive& ar, const char16_t* s);
CArchive& operator<<(CArchive& ar, const char* s);
CArchive& operator>>(CArchive& ar, CStringW& s);
CArchive& operator>>(CArchive& ar, CStringA& s);

CArchive& operator<<(CArchive& ar, const CObject* object);
CArchive& operator>>(CArchive& ar, CObject*& object);
CArchive& operator>>(CArchive& ar, const CObject*& object);
