// The 3-D field view, drawn with fixed-function OpenGL 1.1 and GLU.
//
// Model coordinates: y points up from the field, which lies in the plane y = 0,
// x from -1550 to 1550 along its length and z from -765 to 765 across it. The
// walls are given in field coordinates (fx from 0 to 3100, fy from 0 to 1530);
// field point (fx, fy) at height h is model point (fx - 1550, h, 765 - fy).
#include "EnvironmentView.h"

#include <math.h>
#include <stdio.h>

#include <FL/glu.h>

#include "Robot.h"

GLuint texture = 0;
const char* const kFieldPicturePath = "Data/soccer.bmp";

// ---- scene constants

static const float kHalfLength = 1550;  // the field's half length (x)
static const float kHalfWidth = 765;    // the field's half width (z)
static const float kWallHeight = 100;
static const float kViewDistance = 1500;  // from the eye to the field's centre
static const double kFieldOfView = 45;    // vertical, degrees
static const double kNearPlane = 0.1;
static const double kFarPlane = 100000;
static const float kMetre = 200;  // model units per metre of a reported pose
// Vehicle: half width, length and half height.
static const float kVehicleW = 40, kVehicleL = 80, kVehicleH = 40;

// Used when no OpenGL context can tell its largest texture side.
static const GLint kFallbackMaxSide = 8192;

// The twelve walls, field coordinates: from (fx, fy) to (fx, fy). The two ends
// of the field are not mirror images; the numbers are the field's own.
static const float kWalls[12][4] = {
    {180, 0, 180, 515},        // left end line, lower part
    {180, 1015, 180, 1530},    // left end line, upper part
    {0, 497, 198, 497},        // left goal, lower side
    {0, 1015, 198, 1015},      // left goal, upper side
    {0, 515, 0, 1015},         // left goal, back
    {180, 0, 2938, 0},         // lower long side
    {180, 1530, 2938, 1530},   // upper long side
    {2938, 0, 2938, 533},      // right end line, lower part
    {2938, 1015, 2938, 1530},  // right end line, upper part
    {2938, 1015, 3100, 1015},  // right goal, upper side
    {2938, 515, 3100, 515},    // right goal, lower side
    {3082, 515, 3082, 1015},   // right goal, back
};

// ---- field picture

RgbImage* LoadBMP(const char* path) {
  if (!path) return 0;
  // The picture becomes one texture: it may not exceed the largest side the
  // OpenGL implementation takes.
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  if (maxSide <= 0) maxSide = kFallbackMaxSide;
  RgbImage* picture = 0;
  bmp_load(path, maxSide, &picture);
  return picture;
}

int LoadGLTextures() {
  // A reload (after a change of size) must not leave the earlier texture behind.
  if (texture != 0) {
    glDeleteTextures(1, &texture);
    texture = 0;
  }
  RgbImage* picture = LoadBMP(kFieldPicturePath);
  if (!picture) return 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Rows are 3 x width bytes, not always a multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, 3, picture->sizeX, picture->sizeY, 0, GL_RGB, GL_UNSIGNED_BYTE,
               picture->data);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  bmp_free(picture);
  return 1;
}

// ---- view

EnvironmentView::EnvironmentView(int x, int y, int w, int h, const char* label)
    : Fl_Gl_Window(x, y, w, h, label), horizontalAngle(0), verticalAngle(0) {}

void EnvironmentView::setH_angle(float degrees) { horizontalAngle = degrees; }
float EnvironmentView::getH_angle() { return horizontalAngle; }
void EnvironmentView::setV_angle(float degrees) { verticalAngle = degrees; }
float EnvironmentView::getV_angle() { return verticalAngle; }

void EnvironmentView::reshape() {
  int width = w();
  int height = h() ? h() : 1;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(kFieldOfView, (double)width / height, kNearPlane, kFarPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

int EnvironmentView::init() {
  if (!LoadGLTextures()) {
    printf("bmp not loaded\n");
    return 0;
  }
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glClearColor(0.3f, 0.3f, 0.3f, 0.5f);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  return 1;
}

void EnvironmentView::draw() {
  // Not valid: the first draw, and every draw after a change of size.
  if (!valid()) {
    init();
    reshape();
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  glTranslatef(0, 0, -kViewDistance);
  glRotatef(horizontalAngle, 0, 1, 0);
  glRotatef(verticalAngle + 90, 1, 0, 0);
  drawSoccerField();
  drawBorders();
  for (Robot* robot : myTolus) {
    // The pose's x runs along the field, its y away from the field plane and
    // phi turns about the axis across the field.
    PositionType pose;
    robot->getPos(&pose);
    glPushMatrix();
    glTranslatef(kMetre * pose.x, kMetre * pose.y, 0);
    glRotatef(pose.phi * 180 / (float)M_PI, 0, 0, 1);
    drawVehicle(kVehicleW, kVehicleL, kVehicleH);
    glPopMatrix();
  }
  glPopMatrix();
  glFlush();
}

void EnvironmentView::drawSoccerField() {
  glBegin(GL_QUADS);
  glTexCoord2f(1, 1);
  glVertex3f(kHalfLength, 0, -kHalfWidth);
  glTexCoord2f(0, 1);
  glVertex3f(-kHalfLength, 0, -kHalfWidth);
  glTexCoord2f(0, 0);
  glVertex3f(-kHalfLength, 0, kHalfWidth);
  glTexCoord2f(1, 0);
  glVertex3f(kHalfLength, 0, kHalfWidth);
  glEnd();
}

void EnvironmentView::drawWall(float x1, float y1, float x2, float y2, float height) {
  glBegin(GL_QUADS);
  glVertex3f(x1 - kHalfLength, 0, kHalfWidth - y1);
  glVertex3f(x2 - kHalfLength, 0, kHalfWidth - y2);
  glVertex3f(x2 - kHalfLength, height, kHalfWidth - y2);
  glVertex3f(x1 - kHalfLength, height, kHalfWidth - y1);
  glEnd();
}

void EnvironmentView::drawBorders() {
  for (const float* wall : kWalls) drawWall(wall[0], wall[1], wall[2], wall[3], kWallHeight);
}

// A box x -w..w, y 0..l, z -h..h with a pyramid nose on its face x = w.
void EnvironmentView::drawVehicle(float w, float l, float h) {
  glBegin(GL_QUADS);
  glVertex3f(-w, 0, h);  // z = h
  glVertex3f(w, 0, h);
  glVertex3f(w, l, h);
  glVertex3f(-w, l, h);
  glVertex3f(-w, 0, -h);  // z = -h
  glVertex3f(-w, l, -h);
  glVertex3f(w, l, -h);
  glVertex3f(w, 0, -h);
  glVertex3f(-w, l, -h);  // y = l
  glVertex3f(-w, l, h);
  glVertex3f(w, l, h);
  glVertex3f(w, l, -h);
  glVertex3f(-w, 0, -h);  // y = 0
  glVertex3f(w, 0, -h);
  glVertex3f(w, 0, h);
  glVertex3f(-w, 0, h);
  glVertex3f(w, 0, -h);  // x = w
  glVertex3f(w, l, -h);
  glVertex3f(w, l, h);
  glVertex3f(w, 0, h);
  glVertex3f(-w, 0, -h);  // x = -w
  glVertex3f(-w, 0, h);
  glVertex3f(-w, l, h);
  glVertex3f(-w, l, -h);
  glEnd();
  const float ax = 2 * w, ay = l / 2, az = 0;  // the nose's apex
  glBegin(GL_TRIANGLES);
  glVertex3f(w, l, h);
  glVertex3f(w, 0, h);
  glVertex3f(ax, ay, az);
  glVertex3f(ax, ay, az);
  glVertex3f(w, 0, h);
  glVertex3f(w, 0, -h);
  glVertex3f(w, l, -h);
  glVertex3f(ax, ay, az);
  glVertex3f(w, 0, -h);
  glVertex3f(w, l, -h);
  glVertex3f(w, l, h);
  glVertex3f(ax, ay, az);
  glEnd();
}
