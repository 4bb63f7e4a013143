#pragma once
// The offset solid of a bull-nose stage as the contact solver sees it: a flat disc of radius
// ring, a quarter torus of tube radius tube around its rim and a cylinder of radius outer above,
// unbounded upward. The flat kind has no tube (a cylinder standing on a disc), the sphere kind no
// ring (a ball continued by a cylinder).

struct CALBullShape {
  enum EKind { eTorus = 0, eFlat = 1, eSphere = 2, eUnset = 3 };

  double outerRadius = 0;
  double tubeRadius = 0;
  double ringRadius = 0;
  double outerRadius2 = 0;
  double tubeRadius2 = 0;
  double ringRadius2 = 0;
  int kind = eUnset;

  // From the outer radius and the tube radius: a tube below 1e-5 of the outer radius makes the
  // flat kind, one of at least 0.99999 of it the sphere kind.
  void Set(double outer, double tube) {
    outerRadius = outer;
    outerRadius2 = outer * outer;
    if (tube < outer * 1e-5) {
      kind = eFlat;
      tubeRadius = 0;
      tubeRadius2 = 0;
      ringRadius = outer;
      ringRadius2 = outer * outer;
    } else if (tube >= outer * 0.99999) {
      kind = eSphere;
      tubeRadius = outer;
      tubeRadius2 = outer * outer;
      ringRadius = 0;
      ringRadius2 = 0;
    } else {
      kind = eTorus;
      tubeRadius = tube;
      tubeRadius2 = tube * tube;
      ringRadius = outer - tube;
      ringRadius2 = ringRadius * ringRadius;
    }
  }
};
