#pragma once
// Data streams over MFC files: IDataFileStream forwards to a CFile it owns, CDataFileStream works
// on a duplicate of the caller's file, and CDataMemFileStream keeps its file in memory. The file
// exceptions of the class library (CFileException*) pass to the caller unchanged.

#include "foundation/streams/data_stream.h"
#include "platform/mfc/file.h"

class CKorMemFilePaged;

class IDataFileStream : public CDataStream {
 public:
  // Closes the file when it is open, then deletes it.
  ~IDataFileStream() override;

  // Offsets are sign-extended and 64-bit results cut to 32 bits.
  ULONG Seek(LONG offset, tagSEEK_ORIGIN origin) override;
  ULONG GetPosition() const override;
  ULONG GetLength() const override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;

  CFile* GetFile() const { return m_file; }

 protected:
  // Takes ownership of file.
  explicit IDataFileStream(CFile* file) : m_file(file) {}
  // The file, or a file exception as for a closed file when there is none.
  CFile* File() const;

  CFile* m_file;
};

class CDataFileStream : public IDataFileStream {
 public:
  // Works on file.Duplicate(), a second object on the same open file (sharing its position);
  // the caller keeps its own object.
  explicit CDataFileStream(CFile& file);

  void Serialize(CDataStream* other, bool store) override;
  void Clone(CDataStream* source) override;
};

class CDataMemFileStream : public IDataFileStream {
 public:
  // The file's body is a zipped page stream (page size 0x10000) when zipped, else a plain memory
  // stream (page size 0x10000, pages not counted).
  explicit CDataMemFileStream(bool zipped = true, bool compatible64 = false);

  // Stored form, serializers: those of the memory stream.
  void Serialize(CDataStream* other, bool store) override;
  void Clone(CDataStream* source) override;
  CDataStream* GetSerializer(bool store) override;
  void FreeSerializer(CDataStream* serializer) override;

  CKorMemFilePaged* GetMemFile() const;

 private:
  CDataStream* MemStream() const;
};
