#pragma once
// The save files through which the document layer hands the solid kernel a destination:
// CKorSabFile puts the kernel's binary save form into a data stream, so kernel data can live in a
// data block; CKorSatFile puts the kernel's text save form into a file. CKorSetFile is a small
// text file of string sets, one string a line, each set closed by a line of ten asterisks.
//
// Kernel save files report no errors of their own: what a stream does not write or read shows in
// the counts the kernel receives, and the kernel raises its own errors from there.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/streams/data_stream.h"
#include "platform/kernel/binary_file.h"
#include "platform/kernel/text_file.h"
#include "platform/win/types.h"

class CKorSabFile : public SabFile {
 public:
  // ownsStream: the destructor deletes the stream.
  CKorSabFile(CDataStream* stream, bool ownsStream);
  ~CKorSabFile() override;
  CKorSabFile(const CKorSabFile&) = delete;
  CKorSabFile& operator=(const CKorSabFile&) = delete;

  // Values within the kernel's machine precision of zero are written as 0.0.
  void write_double(double value) override;
  // The stream's position, and a seek to an absolute position (the stream's answer).
  FilePosition set_mark() override;
  FilePosition goto_mark(FilePosition mark) override;
  size_t read(void* buffer, size_t length, bool swap) override;
  void write(const void* data, size_t length, bool swap) override;

  ULONG GetMemSize() const;

 private:
  CDataStream* mStream;
  bool mOwnsStream;
};

class CKorSatFile : public SatFile {
 public:
  // mode 1 reads ("rb"), 0 writes ("wb"), any other appends ("a+b"). A file that cannot be opened
  // leaves a null handle, and the kernel's file fails on first use.
  CKorSatFile(const char16_t* path, int mode);
  ~CKorSatFile() override;
  CKorSatFile(const CKorSatFile&) = delete;
  // Takes the other's state and its file, which it closes; the other is left without a file, so
  // a file is closed once only.
  CKorSatFile& operator=(CKorSatFile& other);

  // Values within the kernel's machine precision of zero are written as 0.0.
  void write_double(double value) override;

 private:
  FILE* mFile;
};

class CKorSetFile : public std::fstream {
 public:
  // The path goes to the ANSI code page (at most 260 bytes; a longer one opens nothing). forWriting
  // truncates the file. The set file made before, if any, is deleted: set files live on the heap.
  CKorSetFile(const std::u16string& path, bool forWriting);
  ~CKorSetFile() override;
  CKorSetFile(const CKorSetFile&) = delete;
  CKorSetFile& operator=(const CKorSetFile&) = delete;

  // The set file made last, or null once it is gone.
  static CKorSetFile* GetLastSetFile();

  // One line per string in the ANSI code page, then the separator line; strings that do not
  // convert are skipped.
  void StoreSet(const std::vector<std::u16string>& set);
  // The lines up to the separator line or the end of the file; a line that does not convert ends
  // the set too.
  std::vector<std::u16string> GetNextSet();

 private:
  static CKorSetFile* sLastSetFile;
};
