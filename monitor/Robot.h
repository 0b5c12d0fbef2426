// One known robot: its id and address, its last reported pose, its console
// panel and its place on the main window's robot map; and toluCom, the worker
// thread that serves the robot's TCP link for as long as the robot is known.
#ifndef ROBOT_H
#define ROBOT_H

#include <netinet/in.h>

#include <atomic>
#include <vector>

#include "kibconsole.h"
#include "vantix_types.h"

class MainGUI;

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
  // without the toolkit lock.
  std::atomic<bool> present;
  KibConsole* console;  // made here, never deleted
  MainGUI* mainGui;
  int linkTicket;  // the listener's ticket for this record's connections

  // Number of map slots in use.
  static int roboCounter;

  // Takes the next map slot, makes the panel and starts the worker. gui may
  // be null (no map); startWorker false makes a record without a link (tests
  // of the decoder).
  Robot(int id, in_addr address, MainGUI* gui);
  Robot(int id, in_addr address, MainGUI* gui, bool startWorker);
  // Same as retire(): the record itself and its panel are never freed, since
  // the worker may still look at the record.
  ~Robot();

  // Removes the robot: gives back a map slot, refuses its connections and
  // clears present, which ends its worker within one pass. GUI thread.
  void retire();

  void setPos(float x, float y, float phi);
  void getPos(PositionType* pos);
  in_addr getIP();
  bool exists();

  void setColor(int r, int g, int b);
  void getColor();
  static void setRoboCounter(int n);
  static int getRoboCounter();
  void setID(int id);
  int getID();
  void setIP(in_addr address);

  // Lays out the robot map again so that slot n shows robot n of myTolus
  // and the other slots are empty. GUI thread.
  static void layoutMap(MainGUI* gui);
};

// The known robots in the order they were found; GUI thread only.
extern std::vector<Robot*> myTolus;

// The worker of one robot; its argument is the Robot*.
void toluCom(void* robot);

// The key message for a key code: C6 01 07 00 00 02 0A key. Returns 8.
int keyMessage(BYTE key, unsigned char out[8]);

#endif
