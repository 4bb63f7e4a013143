#pragma once
// Point transformations behind a handle. CALTransformation<D> owns one implementation object,
// which maps a point in place and makes copies and inverses of itself; a handle without an
// implementation is the identity. Implementations live on the C allocator of the memory manager
// (HeapAllocCRT / HeapFreeCRT).
//   CALTransformation<2>::CUniScaleWithTrans: p -> p * s + t.
//   CALTransformation<3>::CAffine: p -> M * p + t.

#include <cstddef>

#include "suitelibs/geomprim/mat3d.h"
#include "suitelibs/geomprim/vec.h"

// Implementations allocate through the memory manager's C allocator.
class CALTransImpBase {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* block);
};

template <int D>
class CALTransformation;

template <>
class CALTransformation<2> {
 public:
  using Point = CALVec2d<double>;

  class CTransImp : public CALTransImpBase {
   public:
    virtual ~CTransImp() = default;
    virtual void Apply(Point& p) const = 0;
    virtual CTransImp* Clone() const = 0;
    virtual CTransImp* Inverse() const = 0;
  };

  class CUniScaleWithTrans : public CTransImp {
   public:
    CUniScaleWithTrans(double scale, const Point& translation) : mScale(scale), mTranslation(translation) {}
    void Apply(Point& p) const override { p = p * mScale + mTranslation; }
    CTransImp* Clone() const override { return new CUniScaleWithTrans(*this); }
    // Scale 1 / s and translation -t / s.
    CTransImp* Inverse() const override { return new CUniScaleWithTrans(1.0 / mScale, -mTranslation / mScale); }
    double Scale() const { return mScale; }
    const Point& Translation() const { return mTranslation; }

   private:
    double mScale;
    Point mTranslation;
  };

  CALTransformation() = default;
  // Takes ownership of imp.
  explicit CALTransformation(CTransImp* imp) : mImp(imp) {}
  CALTransformation(const CALTransformation& other) : mImp(other.mImp ? other.mImp->Clone() : nullptr) {}
  CALTransformation(CALTransformation&& other) noexcept : mImp(other.mImp) { other.mImp = nullptr; }
  CALTransformation& operator=(const CALTransformation& other) {
    if (this != &other) Reset(other.mImp ? other.mImp->Clone() : nullptr);
    return *this;
  }
  CALTransformation& operator=(CALTransformation&& other) noexcept {
    if (this != &other) {
      delete mImp;
      mImp = other.mImp;
      other.mImp = nullptr;
    }
    return *this;
  }
  ~CALTransformation() { delete mImp; }

  void Reset(CTransImp* imp) {
    delete mImp;
    mImp = imp;
  }
  const CTransImp* Imp() const { return mImp; }

  void Apply(Point& p) const {
    if (mImp) mImp->Apply(p);
  }
  Point operator()(Point p) const {
    Apply(p);
    return p;
  }
  CALTransformation Inverse() const { return CALTransformation(mImp ? mImp->Inverse() : nullptr); }

 private:
  CTransImp* mImp = nullptr;
};

template <>
class CALTransformation<3> {
 public:
  using Point = CALVec3d<double>;

  class CTransImp : public CALTransImpBase {
   public:
    virtual ~CTransImp() = default;
    virtual void Apply(Point& p) const = 0;
    virtual CTransImp* Clone() const = 0;
    // Null when the map cannot be inverted.
    virtual CTransImp* Inverse() const = 0;
  };

  class CAffine : public CTransImp {
   public:
    CAffine(const CALMat3d<double>& matrix, const Point& translation) : mMatrix(matrix), mTranslation(translation) {}
    void Apply(Point& p) const override { p = mMatrix * p + mTranslation; }
    CTransImp* Clone() const override { return new CAffine(*this); }
    // M^-1 and -M^-1 t; null for a singular M.
    CTransImp* Inverse() const override {
      CALMat3d<double> inv;
      if (!mMatrix.Inverse(inv)) return nullptr;
      return new CAffine(inv, -(inv * mTranslation));
    }
    const CALMat3d<double>& Matrix() const { return mMatrix; }
    const Point& Translation() const { return mTranslation; }

   private:
    CALMat3d<double> mMatrix;
    Point mTranslation;
  };

  CALTransformation() = default;
  explicit CALTransformation(CTransImp* imp) : mImp(imp) {}
  CALTransformation(const CALMat3d<double>& matrix, const Point& translation) : mImp(new CAffine(matrix, translation)) {}
  CALTransformation(const CALTransformation& other) : mImp(other.mImp ? other.mImp->Clone() : nullptr) {}
  CALTransformation(CALTransformation&& other) noexcept : mImp(other.mImp) { other.mImp = nullptr; }
  CALTransformation& operator=(const CALTransformation& other) {
    if (this != &other) Reset(other.mImp ? other.mImp->Clone() : nullptr);
    return *this;
  }
  CALTransformation& operator=(CALTransformation&& other) noexcept {
    if (this != &other) {
      delete mImp;
      mImp = other.mImp;
      other.mImp = nullptr;
    }
    return *this;
  }
  ~CALTransformation() { delete mImp; }

  void Reset(CTransImp* imp) {
    delete mImp;
    mImp = imp;
  }
  const CTransImp* Imp() const { return mImp; }

  void Apply(Point& p) const {
    if (mImp) mImp->Apply(p);
  }
  Point operator()(Point p) const {
    Apply(p);
    return p;
  }
  // The identity's inverse is the identity; a singular map has none: *ok becomes false and the
  // result is the identity.
  CALTransformation Inverse(bool* ok = nullptr) const {
    CTransImp* inv = mImp ? mImp->Inverse() : nullptr;
    if (ok) *ok = !mImp || inv;
    return CALTransformation(inv);
  }

 private:
  CTransImp* mImp = nullptr;
};
