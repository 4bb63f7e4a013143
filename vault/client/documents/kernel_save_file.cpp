#include "vault/client/documents/kernel_save_file.h"

#include "platform/kernel/tolerance.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {
constexpr const char* kSetSeparator = "**********";
constexpr DWORD kPrecomposed = 0x00000001;

FILE* OpenSatFile(const char16_t* path, int mode) {
  if (!path) return nullptr;
  const char* how = mode == 1 ? "rb" : mode == 0 ? "wb" : "a+b";
  return std::fopen(win::NativePath(path).c_str(), how);
}

// The text in the ANSI code page; false when it does not convert.
bool ToAnsi(const std::u16string& text, std::string& out) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  out.assign(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr) != size) return false;
  out.pop_back();  // the terminator
  return true;
}

bool FromAnsi(const std::string& text, std::u16string& out) {
  const int size = MultiByteToWideChar(CP_ACP, kPrecomposed, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return false;
  out.assign(static_cast<size_t>(size), u'\0');
  if (MultiByteToWideChar(CP_ACP, kPrecomposed, text.c_str(), -1, out.data(), size) != size) return false;
  out.pop_back();
  return true;
}
}  // namespace

CKorSabFile::CKorSabFile(CDataStream* stream, bool ownsStream)
    : SabFile(nullptr), mStream(stream), mOwnsStream(ownsStream) {}

CKorSabFile::~CKorSabFile() {
  if (mOwnsStream) delete mStream;
}

void CKorSabFile::write_double(double value) { SabFile::write_double(is_zero_mch(value) ? 0.0 : value); }

FilePosition CKorSabFile::set_mark() { return static_cast<FilePosition>(mStream->GetPosition()); }

FilePosition CKorSabFile::goto_mark(FilePosition mark) {
  return static_cast<FilePosition>(mStream->Seek(mark, eSeekBegin));
}

size_t CKorSabFile::read(void* buffer, size_t length, bool) {
  return mStream->Read(buffer, static_cast<UINT>(length));
}

void CKorSabFile::write(const void* data, size_t length, bool) { mStream->Write(data, static_cast<UINT>(length)); }

ULONG CKorSabFile::GetMemSize() const { return mStream->GetLength(); }

CKorSatFile::CKorSatFile(const char16_t* path, int mode) : SatFile(OpenSatFile(path, mode)), mFile(m_file) {}

CKorSatFile::~CKorSatFile() {
  if (mFile) std::fclose(mFile);
}

CKorSatFile& CKorSatFile::operator=(CKorSatFile& other) {
  if (this == &other) return *this;
  if (mFile) std::fclose(mFile);
  SatFile::operator=(other);
  mFile = other.mFile;
  other.mFile = nullptr;
  other.m_file = nullptr;
  return *this;
}

void CKorSatFile::write_double(double value) { SatFile::write_double(is_zero_mch(value) ? 0.0 : value); }

CKorSetFile* CKorSetFile::sLastSetFile = nullptr;

CKorSetFile::CKorSetFile(const std::u16string& path, bool forWriting) {
  delete sLastSetFile;  // clears the registration
  sLastSetFile = this;
  char ansi[260];
  if (WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr) == 0) {
    setstate(std::ios::failbit);
    return;
  }
  open(win::NativePath(win::ToUtf16(ansi)), forWriting ? std::ios::out | std::ios::trunc : std::ios::in);
}

CKorSetFile::~CKorSetFile() {
  close();
  if (sLastSetFile == this) sLastSetFile = nullptr;
}

CKorSetFile* CKorSetFile::GetLastSetFile() { return sLastSetFile; }

void CKorSetFile::StoreSet(const std::vector<std::u16string>& set) {
  std::string line;
  for (const std::u16string& text : set)
    if (ToAnsi(text, line)) *this << line << '\n';
  *this << kSetSeparator << '\n';
}

std::vector<std::u16string> CKorSetFile::GetNextSet() {
  std::vector<std::u16string> set;
  std::string line;
  std::u16string text;
  // Lines are read whole, so a long string comes back as it went in.
  while (std::getline(*this, line) && line != kSetSeparator) {
    if (!FromAnsi(line, text)) break;
    set.push_back(text);
  }
  return set;
}
