#pragma once
// The engine's small geometry, on caller-owned arrays of doubles: vectors (x, y, z), 3 x 3
// matrices stored row by row and applied as M times v, and frames (a rotation matrix followed by
// an origin) that map v to R times v plus origin. Angles are in degrees. Nothing allocates, and
// every output may be one of the inputs. Every layer of the engine that turns points through
// frames does it here, so that the same turn gives the same bits wherever it is made.

#include <cstdint>

void vec_zero(double v[3]);
void vec_copy(double target[3], const double source[3]);
void vec_add(double out[3], const double a[3], const double b[3]);
void vec_sub(double out[3], const double a[3], const double b[3]);
double vec_dot(const double a[3], const double b[3]);
void vec_cross(double out[3], const double a[3], const double b[3]);
double vec_length(const double v[3]);
// The length of (x, y).
double vec2_length(const double v[3]);
// A zero vector stays zero.
void vec_normalize(double v[3]);

// Which axis the vector lies along: 1 +Z, 2 -Z (or zero), 3 +X, 4 -X, 5 +Y, 6 -Y, 7 none.
int32_t axis_direction(const double v[3]);

// |a - b| <= max(1e-6, |b| * 1e-6)
bool approx_equal(double a, double b);
// Within 1e-14 of 1 or of -1.
bool is_one(double x);
bool is_minus_one(double x);

void mat_identity(double m[9]);
void mat_copy(double target[9], const double source[9]);
void mat_mul(double out[9], const double a[9], const double b[9]);
// out = m times v
void mat_mul_vec(double out[3], const double v[3], const double m[9]);
// The adjugate of m: its inverse when the determinant is 1, as for a rotation.
void mat_adjugate(double out[9], const double m[9]);
// Right-handed rotations about the axes.
void mat_rot_x(double degrees, double m[9]);
void mat_rot_y(double degrees, double m[9]);
void mat_rot_z(double degrees, double m[9]);
// Column k (1, 2 or 3) of m.
void mat_column(double out[3], const double m[9], int32_t k);
void mat_set_column(const double v[3], double m[9], int32_t k);

void frame_identity(double f[12]);
void frame_copy(double target[12], const double source[12]);
// out = f.R times v plus f.origin
void frame_apply(double out[3], const double v[3], const double f[12]);
// The frame that applies f2 and then f1.
void frame_compose(double out[12], const double f1[12], const double f2[12]);
// Rotation the adjugate of f.R, origin minus that rotation times f.origin.
void frame_inverse(double out[12], const double f[12]);
// The same for a rotation that is orthonormal, through its transpose (as the run's frames are
// inverted); the two differ in their last bits.
void frame_inverse_orthonormal(double out[12], const double f[12]);
// f's inverse applied without forming it: the transposed rotation times (v - f.origin), and the
// transposed rotation times a direction.
void frame_unapply(double out[3], const double v[3], const double f[12]);
void frame_unapply_direction(double out[3], const double v[3], const double f[12]);
// Every entry within 1e-12 of the identity frame's.
bool frame_is_identity(const double f[12]);
// Every entry approx_equal to the other frame's: 1, else 0.
int32_t same_frame(const double a[12], const double b[12]);
// The frame of an origin, a Z and an X direction (each made unit when it is not zero); the Y axis
// is Z x X, and the axes are the columns of the rotation.
void frame_from_axes(double frame[12], const double origin[3], const double z_direction[3],
                     const double x_direction[3]);
// The nine values of a frame: its origin, its Z axis, its X axis.
void frame_axes(const double f[12], double v[9]);

// A frame held by value, for the frames a run keeps.
struct frame_value {
  double m[12];
};
frame_value identity_frame();
// The value forms of frame_inverse_orthonormal, frame_compose (a after b) and frame_from_axes (of
// the nine values frame_axes gives).
frame_value frame_inverse_orthonormal(const frame_value& f);
frame_value frame_compose(const frame_value& a, const frame_value& b);
frame_value frame_of_axes(const double v[9]);

// |b - a|
double vec_distance(const double a[3], const double b[3]);

constexpr double machine_pi = 3.141592653589793;
inline double degrees_to_radians(double degrees) { return degrees * machine_pi / 180.0; }
inline double radians_to_degrees(double radians) { return radians * 180.0 / machine_pi; }
