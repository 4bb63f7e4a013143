#pragma once
// The pass beside a pencil line.
//
// A pencil line runs where two walls meet; the pass at an offset runs along the walls at that
// plan distance from the line, down one side and back up the other. PencilOffset builds it as
// Clipper's offset of the open polyline in plan: the boundary of the band of points within the
// offset of the line, with round joins of chord tolerance `tolerance` (a non-positive tolerance
// counts as 0.001) and round ends when roundEnds is set, flat ends across the line's end points
// otherwise. The loop is walked once, counter-clockwise, from its vertex nearest the line's first
// point back to that vertex; every vertex takes the height of the line's point nearest to it in
// plan. A closed line gives the band around the whole loop. Only the outer boundary of the band is walked (a line that curls tighter than twice the
// offset leaves holes in the band, which are not part of the pass).
//
// With a predicate, every segment of the loop is asked (its 3D question); a segment it rejects
// cuts the loop. One rejected stretch leaves one run holding every accepted segment; when the loop
// falls into several runs, the output is the longest of them (by 3D length), since a pass is one
// polyline and no output segment may cross a rejected stretch. When every segment is rejected the
// output is empty.
//
// An offset that is zero, negative or not a number gives the input itself. The output is an open
// polyline; false only for an empty input.

#include "suitelibs/geomprim/line_predicate.h"
#include "suitelibs/geomprim/polygon.h"

class CALPencilOffset {
 public:
  static bool PencilOffset(const CALPolygon<3, float>& input, float offset, bool roundEnds, float tolerance,
                           const CALLinePredicate<float>* predicate, CALPolygon<3, float>& output);
};
