#pragma once
// CALSrfTypeTable: per surface type (0 to 18), whether the type is in use (defined), whether it is
// switched on, the machining offset it carries and the translation that displaces its faces. A
// new or cleared table has no type defined, every type on, every offset 0 and every translation
// zero. Type 9 is the deleted type and cannot be defined. Type indexes are not checked: callers
// pass 0 to 18. The fields are read directly by the projection code.

#include "nc/triangulation/mesh/srf_type_match.h"
#include "suitelibs/geomprim/vec.h"

class CALSrfTypeTable {
 public:
  static constexpr int kNumTypes = NALSrfType::kNumTypes;

  CALSrfTypeTable() { Clear(); }
  CALSrfTypeTable(const CALSrfTypeTable&) = default;
  CALSrfTypeTable& operator=(const CALSrfTypeTable&) = default;
  virtual ~CALSrfTypeTable() = default;

  // False (nothing changed) when the type is defined already or is 9; otherwise defines it with
  // the offset and the on flag.
  bool AddSurfaceType(int type, float offset, bool on);
  // Switches the type off and sets its offset to 0; it stays defined.
  void Delete(int type);
  void Clear();

  bool Defined(int type) const { return mDefined[type]; }
  bool On(int type) const { return mOn[type]; }
  void SetOnOff(int type, bool on) { mOn[type] = on; }
  float Offset(int type) const { return mOffset[type]; }
  bool IsValid() const { return mValid; }
  const CALVec3d<float>& Translation(int type) const { return mTranslation[type]; }
  // Only for a defined type.
  void SetTranslation(int type, const CALVec3d<float>& t);
  void AddTranslation(int type, const CALVec3d<float>& t);
  // Every type, defined or not.
  void SetAllTranslations(const CALVec3d<float>& t);
  // The largest offset of the defined types (switched off ones too); 0 when none is defined.
  float MaxOffset() const;
  // The smallest offset of the defined types; 1000000 when none is defined.
  float MinOffset() const;
  static int DeletedTypeNumber() { return NALSrfType::kDeletedType; }

  bool mValid;
  bool mDefined[kNumTypes];
  bool mOn[kNumTypes];
  float mOffset[kNumTypes];
  CALVec3d<float> mTranslation[kNumTypes];
};
