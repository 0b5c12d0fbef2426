// One known robot: its id and address, its last reported pose and its console
// panel. What the window shows of the robots it learns through RobotWindow,
// which the window floor implements; a record never names the window.
#ifndef ROBOT_H
#define ROBOT_H

#include <netinet/in.h>

#include <atomic>
#include <vector>

#include "kibconsole.h"
#include "vantix_types.h"

class Robot;

// The window's side of the records.
class RobotWindow {
 public:
  virtual ~RobotWindow() {}
  // Map slot n now shows the robot at address. GUI thread.
  virtual void slotTaken(int n, in_addr address) = 0;
  // Map slot n is empty now. GUI thread.
  virtual void slotFreed(int n) = 0;
  // robot reported a new pose. Its worker, under the display lock.
  virtual void poseChanged(Robot* robot) = 0;
};

class Robot {
 public:
  float x;
  float y;
  float phi;
  int colorR;
  int colorG;
  int colorB;
  int id;  // last octet of the address
  in_addr address;
  // Cleared on the GUI thread when the robot is removed; its worker polls it
  // without the display lock.
  std::atomic<bool> present;
  // True while the worker holds a TCP link to the robot: a discovery that
  // missed the robot must not remove it then.
  std::atomic<bool> linked;
  KibConsole* console;  // made here, never deleted
  RobotWindow* window;  // null without a window
  int linkTicket;       // the listener's ticket for this record's connections
  // Readable when the worker has something to look at besides its link: a
  // key on the panel, or the robot's removal. Never closed, like the record.
  int wakeFd;

  // Number of map slots in use.
  static int roboCounter;

  // Takes the next map slot, makes the panel and starts the worker. window
  // may be null (no map); startWorker false makes a record without a link
  // (tests of the decoder).
  Robot(int id, in_addr address, RobotWindow* window);
  Robot(int id, in_addr address, RobotWindow* window, bool startWorker);
  // Same as retire(): the record itself and its panel are never freed, since
  // the worker may still look at the record.
  ~Robot();

  // Removes the robot: gives back a map slot, closes its panel, refuses its
  // connections and clears present, which ends its worker within one pass.
  // GUI thread.
  void retire();

  // Wakes the worker from its wait (any thread); takeWake() clears the
  // signal, before the worker looks at what it may have been woken for.
  void wake();
  void takeWake();

  void setPos(float x, float y, float phi);
  void getPos(PositionType* pos);
  // Tells the window that the pose changed (no window: nothing).
  void poseChanged();
  in_addr getIP();
  bool exists();
  bool isLinked();

  void setColor(int r, int g, int b);
  void getColor();
  static void setRoboCounter(int n);
  static int getRoboCounter();
  void setID(int id);
  int getID();
  void setIP(in_addr address);
};

// The known robots in the order they were found; GUI thread only.
extern std::vector<Robot*> myTolus;

#endif
