#pragma once
// Debug drawing channels. Nothing computes from drawing, and drawing here is switched off: every
// operation does nothing, and no channel file is created (whatever file name a channel is given).

class CALDbgDraw {
 public:
  static void SetChannel(int channel, const char* fileName);
  static void Clear(int channel);
  static void Color(int channel, int red, int green, int blue);
  static void Point(int channel, float x, float y, float z, float size);
  static void Point(int channel, double x, double y, double z, double size);
  static void MoveTo(int channel, float x, float y, float z);
  static void MoveTo(int channel, double x, double y, double z);
  static void LineTo(int channel, float x, float y, float z);
  static void LineTo(int channel, double x, double y, double z);
  static void Flush();
};
