// The 3-D view of the robot-soccer field: the textured field, its twelve walls
// and one vehicle for every known robot at the pose it last reported.
#ifndef VIGILON_ENVIRONMENT_VIEW_H
#define VIGILON_ENVIRONMENT_VIEW_H

#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>

#include "bmp.h"

// The field texture; 0 while no picture is loaded.
extern GLuint texture;

// The field picture, relative to the working directory.
extern const char* const kFieldPicturePath;

// Reads a 24-bit BMP file into an RGB picture (rows top first), or null.
RgbImage* LoadBMP(const char* path);
// Loads the field picture into `texture`: 1 loaded, 0 not.
int LoadGLTextures();

class EnvironmentView : public Fl_Gl_Window {
 public:
  EnvironmentView(int x, int y, int w, int h, const char* label = 0);

  void setH_angle(float degrees);
  float getH_angle();
  void setV_angle(float degrees);
  float getV_angle();

  void draw() override;
  void reshape();
  int init();
  void drawSoccerField();
  void drawBorders();
  void drawWall(float x1, float y1, float x2, float y2, float height);
  void drawVehicle(float w, float l, float h);

 private:
  float horizontalAngle;
  float verticalAngle;
};

#endif
