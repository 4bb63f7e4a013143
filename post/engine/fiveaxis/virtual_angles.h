#pragma once
// Tilted working planes: CALC_WORKPLANE_UCS turns rotary angles into the machine's working plane
// (I_WORKPLANE and IX_WORKPLANE), CALC_VIRTUAL_ANGLES turns a rotation (the procedure UCS, a frame
// given by variables or the current tool orientation) into three angles of the Euler or fixed-axis
// convention chosen by VIRTUAL_AXES. Angles are degrees; matrices are stored by rows.

#include <cstdint>

constexpr int32_t MSG_BAD_VIRTUAL_AXES = 1103;
constexpr int32_t MSG_BAD_WORKPLANE_MODE = 1104;
constexpr int32_t MSG_BAD_VIRTUAL_SOURCE = 1105;
constexpr int32_t virtual_angles_check_error = 26;

// Working-plane modes and rotation sources.
enum workplane_mode : int32_t { WORKPLANE_BETA = 1, WORKPLANE_ALPHA_BETA = 2, WORKPLANE_ALPHA = 3 };
enum virtual_source : int32_t { VIRTUAL_FROM_PROC = 1, VIRTUAL_FROM_CURPOS = 2, VIRTUAL_FROM_VARS = 3 };

// alpha and beta are internal angles. 1; message 1104 and 0 for a mode outside 1 to 3.
int32_t calc_workplane(int32_t mode, double alpha, double beta);
// 1, or 0 after a message.
int32_t calc_virtual_angles(int32_t source);
// 1 when the stored angles rebuild the rotation; 0 after a message.
int32_t virtual_angles_from(const double m[9], bool incremental);
// V1, V2, V3 of m in the convention (1 to 12) and whether the rotation is a gimbal lock; message
// 1103 and 0 for another convention.
int32_t extract_angles(const double m[9], int32_t convention, double angles[3], bool* lock);
// The rotation of three angles in the convention (the identity for 0).
void virtual_rotation(int32_t convention, const double angles[3], double m[9]);
// m with the columns X, Z x X, Z from the triples at the variables z_first and x_first: 1, or 0
// after one of the texts "Zero Z vector length", "Zero X vector length", "Z and X vectors not
// perpendicular".
int32_t frame_from_vectors(int32_t z_first, double m[9], int32_t x_first);
void reset_virtual_frame();
