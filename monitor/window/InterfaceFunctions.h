// The operations the main window offers the rest of Vigilon, and the small
// helpers its log detail view uses.
#ifndef VIGILON_INTERFACE_FUNCTIONS_H
#define VIGILON_INTERFACE_FUNCTIONS_H

class AppInterface {
 public:
  virtual void init() = 0;
  virtual void refresh() = 0;
  virtual void posGUI() = 0;
  virtual void selectTolu() = 0;
  virtual void lineSelected() = 0;
  virtual void logPause() = 0;
};

// The byte whose two lower-case hex digits are high and low; any other
// character counts as the digit 0.
unsigned char ctob(char high, char low);

#endif
