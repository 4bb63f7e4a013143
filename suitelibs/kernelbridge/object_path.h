#pragma once
// CKorObjectPath: names an entity across assembly levels by plain integers, so that pick lists,
// display structures and the document vault can hold it without pointers: the instance ids of
// the assembly levels from the root document down to the component, then the persistent ids of
// the entity (their number is the entity-level count), and the run-time id of the root document
// (0x80000000 for none).
//
// CGmTransformation and ENTITY are the kernel's transformation and entity; the bridge passes them
// by pointer and reference only.

#include <cstdint>
#include <utility>
#include <vector>

class CGmTransformation;
class ENTITY;

class CKorObjectPath {
 public:
  static constexpr int32_t kNoDocument = INT32_MIN;  // 0x80000000

  CKorObjectPath() = default;
  CKorObjectPath(std::vector<int32_t> ids, int32_t entityLevels, int32_t rootDocument)
      : mIds(std::move(ids)), mEntityLevels(entityLevels), mRootDocument(rootDocument) {}

  const std::vector<int32_t>& GetIds() const { return mIds; }
  int32_t GetIdCount() const { return static_cast<int32_t>(mIds.size()); }
  // How many trailing ids name the entity (0 for a path that names a node).
  int32_t GetEntityLevels() const { return mEntityLevels; }
  int32_t GetRootDocument() const { return mRootDocument; }
  void SetRootDocument(int32_t rti) { mRootDocument = rti; }

  // Appends an instance id of an assembly level (before any entity level).
  void PushInstance(int32_t id) { mIds.insert(mIds.end() - mEntityLevels, id); }
  // Appends one entity level.
  void PushEntity(int32_t pid) {
    mIds.push_back(pid);
    ++mEntityLevels;
  }

  // A root document is named and the ids hold at least the entity levels.
  bool IsSet() const { return mRootDocument != kNoDocument && GetIdCount() >= mEntityLevels; }

  bool operator==(const CKorObjectPath& other) const = default;

 private:
  std::vector<int32_t> mIds;
  int32_t mEntityLevels = 0;
  int32_t mRootDocument = kNoDocument;
};
