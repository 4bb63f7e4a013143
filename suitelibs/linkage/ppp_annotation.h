#pragma once
// Stand-in for the associativity library's annotation interface, as far as the document model
// uses it: an annotation procedure tells its type name.

#include <string>

class IKorPppAnnotation {
 public:
  // The type name of the annotation, narrow text.
  virtual std::string GetTypeName() const = 0;

 protected:
  ~IKorPppAnnotation() = default;
};
