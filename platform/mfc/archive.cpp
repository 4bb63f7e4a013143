#include "platform/mfc/archive.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/win/diag.h"
#include "platform/win/text.h"

static_assert(std::endian::native == std::endian::little, "UTF-16 text is copied as stored");

namespace {

constexpr WORD wNullTag = 0;
constexpr WORD wNewClassTag = 0xFFFF;
constexpr WORD wClassTag = 0x8000;
constexpr DWORD dwBigClassTag = 0x80000000u;
constexpr WORD wBigObjectTag = 0x7FFF;
constexpr DWORD nMaxMapCount = 0x3FFFFFFE;

// Strings are read in pieces, so a damaged length fails at the end of the data instead of
// allocating what the length claims.
constexpr uint64_t kStringChunk = 0x10000;

void WriteStringLength(CArchive& ar, uint64_t length, bool unicode) {
  if (unicode) ar << BYTE(0xFF) << WORD(0xFFFE);
  if (length < 0xFF) {
    ar << static_cast<BYTE>(length);
    return;
  }
  ar << BYTE(0xFF);
  if (length < 0xFFFE) {
    ar << static_cast<WORD>(length);
    return;
  }
  ar << WORD(0xFFFF);
  if (length < 0xFFFFFFFFu) {
    ar << static_cast<DWORD>(length);
    return;
  }
  ar << DWORD(0xFFFFFFFFu) << static_cast<ULONGLONG>(length);
}

// The length in characters; charSize becomes 2 for UTF-16 text, 1 for narrow text.
uint64_t ReadStringLength(CArchive& ar, int& charSize) {
  charSize = 1;
  BYTE b;
  WORD w;
  ar >> b;
  if (b < 0xFF) return b;
  ar >> w;
  if (w == 0xFFFE) {
    charSize = 2;
    ar >> b;
    if (b < 0xFF) return b;
    ar >> w;
  }
  if (w < 0xFFFF) return w;
  DWORD d;
  ar >> d;
  if (d < 0xFFFFFFFFu) return d;
  ULONGLONG q;
  ar >> q;
  return q;
}

std::u16string ReadWideText(CArchive& ar, uint64_t length) {
  std::u16string text;
  while (length > 0) {
    const uint64_t n = std::min(length, kStringChunk);
    const size_t old = text.size();
    text.resize(old + n);
    const UINT bytes = static_cast<UINT>(n * 2);
    if (ar.Read(text.data() + old, bytes) != bytes) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    length -= n;
  }
  return text;
}

std::string ReadNarrowText(CArchive& ar, uint64_t length) {
  std::string text;
  while (length > 0) {
    const uint64_t n = std::min(length, kStringChunk);
    const size_t old = text.size();
    text.resize(old + n);
    if (ar.Read(text.data() + old, static_cast<UINT>(n)) != n) {
      AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    }
    length -= n;
  }
  return text;
}

}  // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void* buffer) : m_pFile(file), m_nMode(mode) {
  if (!file) AfxThrowInvalidArgException();
  const UINT size = bufferSize < 16 ? 16u : static_cast<UINT>(bufferSize);
  if (buffer) {
    m_lpBufStart = static_cast<BYTE*>(buffer);
  } else {
    m_ownBuffer.resize(size);
    m_lpBufStart = m_ownBuffer.data();
  }
  m_nBufSize = size;
  m_strFileName = file->GetFilePath();
  m_loadArray.push_back({nullptr, false});
}

CArchive::~CArchive() {
  if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
    try {
      Close();
    } catch (CException* e) {
      char16_t text[512];
      e->GetErrorMessage(text, 512);
      win::Diagnostic(std::u16string(u"CArchive closed by its destructor failed: ") + text);
      e->Delete();
    }
  }
  Abort();
}

BOOL CArchive::IsBufferEmpty() const { return IsLoading() && m_nBufCur == m_nBufMax; }

UINT CArchive::GetObjectSchema() {
  const UINT schema = m_nObjectSchema;
  m_nObjectSchema = static_cast<UINT>(-1);
  return schema;
}

void CArchive::CheckLoading() const {
  if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
}

void CArchive::CheckStoring() const {
  if (IsLoading()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
}

void CArchive::CheckFile() const {
  if (!m_pFile) AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
}

void CArchive::CheckCount() const {
  if (m_nMapCount >= nMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
}

void CArchive::PutBytes(const BYTE* bytes, UINT count) {
  CheckStoring();
  CheckFile();
  if (m_nBufSize - m_nBufCur >= count) {
    std::memcpy(m_lpBufStart + m_nBufCur, bytes, count);
    m_nBufCur += count;
    return;
  }
  Write(bytes, count);
}

void CArchive::GetBytes(BYTE* bytes, UINT count) {
  CheckLoading();
  if (m_nBufMax - m_nBufCur < count) FillBuffer(count - (m_nBufMax - m_nBufCur));
  if (m_nBufMax - m_nBufCur < count) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
  std::memcpy(bytes, m_lpBufStart + m_nBufCur, count);
  m_nBufCur += count;
}

void CArchive::FillBuffer(UINT needed) {
  CheckFile();
  // Keep what is left at the start of the buffer, then read behind it.
  const UINT left = m_nBufMax - m_nBufCur;
  if (left && m_nBufCur) std::memmove(m_lpBufStart, m_lpBufStart + m_nBufCur, left);
  m_nBufCur = 0;
  m_nBufMax = left;
  const UINT target = std::min(m_nBufSize, left + needed);
  while (m_nBufMax < target) {
    const UINT n = m_pFile->Read(m_lpBufStart + m_nBufMax, m_nBufSize - m_nBufMax);
    if (n == 0) break;
    m_nBufMax += n;
  }
}

UINT CArchive::Read(void* buffer, UINT count) {
  CheckLoading();
  if (count == 0) return 0;
  if (!buffer) AfxThrowInvalidArgException();
  auto* out = static_cast<BYTE*>(buffer);
  UINT done = 0;
  // What is buffered first.
  UINT n = std::min(count, m_nBufMax - m_nBufCur);
  std::memcpy(out, m_lpBufStart + m_nBufCur, n);
  m_nBufCur += n;
  done += n;
  if (done == count) return done;
  CheckFile();
  // Large remainders straight from the file, whole buffers' worth at a time.
  UINT direct = (count - done) - (count - done) % m_nBufSize;
  while (direct > 0) {
    const UINT r = m_pFile->Read(out + done, direct);
    if (r == 0) return done;
    done += r;
    direct -= r;
  }
  // The tail through the buffer.
  while (done < count) {
    FillBuffer(count - done);
    n = std::min(count - done, m_nBufMax - m_nBufCur);
    if (n == 0) break;
    std::memcpy(out + done, m_lpBufStart + m_nBufCur, n);
    m_nBufCur += n;
    done += n;
  }
  return done;
}

void CArchive::Write(const void* buffer, UINT count) {
  CheckStoring();
  CheckFile();
  if (count == 0) return;
  if (!buffer) AfxThrowInvalidArgException();
  const auto* in = static_cast<const BYTE*>(buffer);
  UINT n = std::min(count, m_nBufSize - m_nBufCur);
  std::memcpy(m_lpBufStart + m_nBufCur, in, n);
  m_nBufCur += n;
  in += n;
  count -= n;
  if (count == 0) return;
  Flush();
  // Whole buffers' worth straight to the file, the rest into the buffer.
  const UINT direct = count - count % m_nBufSize;
  if (direct) {
    m_pFile->Write(in, direct);
    in += direct;
    count -= direct;
  }
  std::memcpy(m_lpBufStart, in, count);
  m_nBufCur = count;
}

void CArchive::Flush() {
  CheckFile();
  if (IsStoring()) {
    if (m_nBufCur) {
      const UINT n = m_nBufCur;
      m_nBufCur = 0;
      m_pFile->Write(m_lpBufStart, n);
    }
  } else {
    if (m_nBufMax != m_nBufCur) {
      m_pFile->Seek(-static_cast<LONGLONG>(m_nBufMax - m_nBufCur), CFile::current);
    }
    m_nBufCur = m_nBufMax = 0;
  }
}

void CArchive::Close() {
  CheckFile();
  Flush();
  m_pFile = nullptr;
}

void CArchive::Abort() {
  m_pFile = nullptr;
  m_nBufCur = m_nBufMax = 0;
}

CArchive& CArchive::operator<<(float v) { return PutLE(std::bit_cast<uint32_t>(v)); }
CArchive& CArchive::operator<<(double v) { return PutLE(std::bit_cast<uint64_t>(v)); }

CArchive& CArchive::operator>>(float& v) {
  v = std::bit_cast<float>(GetLE<uint32_t>());
  return *this;
}

CArchive& CArchive::operator>>(double& v) {
  v = std::bit_cast<double>(GetLE<uint64_t>());
  return *this;
}

void CArchive::WriteString(const char16_t* text) {
  if (!text) return;
  Write(text, static_cast<UINT>(std::char_traits<char16_t>::length(text) * 2));
}

BOOL CArchive::ReadString(CStringW& line) {
  std::u16string text;
  bool any = false;
  char16_t ch;
  while (Read(&ch, 2) == 2) {
    any = true;
    if (ch == u'\n') {
      if (!text.empty() && text.back() == u'\r') text.pop_back();
      break;
    }
    text += ch;
  }
  line = CStringW(std::move(text));
  return any;
}

void CArchive::WriteCount(DWORD_PTR count) {
  if (count < 0xFFFF) {
    *this << static_cast<WORD>(count);
    return;
  }
  *this << WORD(0xFFFF);
  if (count < 0xFFFFFFFFu) {
    *this << static_cast<DWORD>(count);
    return;
  }
  *this << DWORD(0xFFFFFFFFu) << static_cast<ULONGLONG>(count);
}

DWORD_PTR CArchive::ReadCount() {
  WORD w;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD d;
  *this >> d;
  if (d != 0xFFFFFFFFu) return d;
  ULONGLONG q;
  *this >> q;
  return static_cast<DWORD_PTR>(q);
}

void CArchive::MapObject(const CObject* object) {
  if (IsStoring()) {
    if (object && !m_storeMap.contains(object)) {
      CheckCount();
      m_storeMap[object] = m_nMapCount++;
    }
  } else {
    CheckCount();
    m_loadArray.push_back({const_cast<CObject*>(object), false});
    m_nMapCount++;
  }
}

void CArchive::WriteClass(const CRuntimeClass* classRef) {
  CheckStoring();
  if (!classRef || classRef->m_wSchema == kNotSerializableSchema) AfxThrowNotSupportedException();
  auto it = m_storeMap.find(classRef);
  if (it != m_storeMap.end()) {
    if (it->second < wBigObjectTag) {
      *this << static_cast<WORD>(wClassTag | it->second);
    } else {
      *this << wBigObjectTag << (dwBigClassTag | it->second);
    }
    return;
  }
  *this << wNewClassTag;
  classRef->Store(*this);
  CheckCount();
  m_storeMap[classRef] = m_nMapCount++;
}

void CArchive::WriteObject(const CObject* object) {
  CheckStoring();
  if (!object) {
    *this << wNullTag;
    return;
  }
  auto it = m_storeMap.find(object);
  if (it != m_storeMap.end()) {
    if (it->second < wBigObjectTag) {
      *this << static_cast<WORD>(it->second);
    } else {
      *this << wBigObjectTag << it->second;
    }
    return;
  }
  WriteClass(object->GetRuntimeClass());
  CheckCount();
  m_storeMap[object] = m_nMapCount++;
  const_cast<CObject*>(object)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, UINT* schema, DWORD* objectTag) {
  CheckLoading();
  if (requested && requested->m_wSchema == kNotSerializableSchema) AfxThrowNotSupportedException();
  WORD tag;
  *this >> tag;
  DWORD obTag;
  if (tag == wBigObjectTag) {
    *this >> obTag;
  } else {
    obTag = (static_cast<DWORD>(tag & wClassTag) << 16) | (tag & ~wClassTag);
  }
  if (!(obTag & dwBigClassTag)) {
    if (!objectTag) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    *objectTag = obTag;
    return nullptr;
  }

  CRuntimeClass* classRef;
  UINT storedSchema;
  if (tag == wNewClassTag) {
    classRef = CRuntimeClass::Load(*this, &storedSchema);
    if (!classRef) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    if ((classRef->m_wSchema & ~VERSIONABLE_SCHEMA) != storedSchema) {
      if (!(classRef->m_wSchema & VERSIONABLE_SCHEMA)) AfxThrowArchiveException(CArchiveException::badSchema, m_strFileName);
      m_schemaMap[classRef] = storedSchema;
    }
    CheckCount();
    m_loadArray.push_back({classRef, true});
    m_nMapCount++;
  } else {
    const DWORD index = obTag & ~dwBigClassTag;
    if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].isClass) {
      AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    }
    classRef = static_cast<CRuntimeClass*>(m_loadArray[index].pointer);
    auto it = m_schemaMap.find(classRef);
    storedSchema = it != m_schemaMap.end() ? it->second : (classRef->m_wSchema & ~VERSIONABLE_SCHEMA);
  }

  if (requested && !classRef->IsDerivedFrom(requested)) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
  if (schema) {
    *schema = storedSchema;
  } else {
    m_nObjectSchema = storedSchema;
  }
  if (objectTag) *objectTag = obTag;
  return classRef;
}

void CArchive::SerializeClass(const CRuntimeClass* classRef) {
  if (IsStoring()) {
    WriteClass(classRef);
  } else {
    ReadClass(classRef);
  }
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested) {
  UINT schema = 0;
  DWORD obTag = 0;
  CRuntimeClass* classRef = ReadClass(requested, &schema, &obTag);
  if (!classRef) {
    // A null object or one read before.
    if (obTag >= m_loadArray.size() || m_loadArray[obTag].isClass) {
      AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    }
    auto* object = static_cast<CObject*>(m_loadArray[obTag].pointer);
    if (object && requested && !object->IsKindOf(requested)) {
      AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    }
    return object;
  }
  if (m_nObjectDepth >= kMaxObjectDepth) {
    win::Diagnostic(win::Format(u"%s: objects are nested more than %u deep; the archive is not read.",
                                m_strFileName.IsEmpty() ? u"An archive" : m_strFileName.GetString(),
                                kMaxObjectDepth));
    AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
  }
  CObject* object = classRef->CreateObject();
  if (!object) AfxThrowMemoryException();
  CheckCount();
  const size_t index = m_loadArray.size();
  m_loadArray.push_back({object, false});
  m_nMapCount++;
  const UINT savedSchema = m_nObjectSchema;
  m_nObjectSchema = schema;
  ++m_nObjectDepth;
  try {
    object->Serialize(*this);
  } catch (...) {
    // Nobody has the half-read object yet: it goes with the failure.
    --m_nObjectDepth;
    m_nObjectSchema = savedSchema;
    m_loadArray[index].pointer = nullptr;
    delete object;
    throw;
  }
  --m_nObjectDepth;
  m_nObjectSchema = savedSchema;
  return object;
}

CArchive& operator<<(CArchive& ar, const CStringW& s) {
  WriteStringLength(ar, static_cast<uint64_t>(s.GetLength()), true);
  ar.Write(s.GetString(), static_cast<UINT>(s.GetLength()) * 2);
  return ar;
}

CArchive& operator<<(CArchive& ar, const CStringA& s) {
  WriteStringLength(ar, static_cast<uint64_t>(s.GetLength()), false);
  ar.Write(s.GetString(), static_cast<UINT>(s.GetLength()));
  return ar;
}

CArchive& operator<<(CArchive& ar, const char16_t* s) { return ar << CStringW(s); }
CArchive& operator<<(CArchive& ar, const char* s) { return ar << CStringA(s); }

CArchive& operator>>(CArchive& ar, CStringW& s) {
  int charSize;
  const uint64_t length = ReadStringLength(ar, charSize);
  if (charSize == 2) {
    s = CStringW(ReadWideText(ar, length));
  } else {
    s = CStringW(win::ToUtf16(ReadNarrowText(ar, length)));
  }
  return ar;
}

CArchive& operator>>(CArchive& ar, CStringA& s) {
  int charSize;
  const uint64_t length = ReadStringLength(ar, charSize);
  if (charSize == 2) {
    s = CStringA(win::ToUtf8(ReadWideText(ar, length)));
  } else {
    s = CStringA(ReadNarrowText(ar, length));
  }
  return ar;
}

CArchive& operator<<(CArchive& ar, const CObject* object) {
  ar.WriteObject(object);
  return ar;
}

CArchive& operator>>(CArchive& ar, CObject*& object) {
  object = ar.ReadObject(nullptr);
  return ar;
}

CArchive& operator>>(CArchive& ar, const CObject*& object) {
  object = ar.ReadObject(nullptr);
  return ar;
}
