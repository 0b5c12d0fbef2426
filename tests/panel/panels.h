// Panels live as long as the process, as in the programs: keep every panel a
// test makes reachable, so the leak checker does not count them.
#ifndef VX_TEST_PANELS_H
#define VX_TEST_PANELS_H

#include <vector>

#include "kibconsole.h"

inline KibConsole* keep(KibConsole* k) {
  // Never destroyed, so the list still points at the panels when the checker looks.
  static std::vector<KibConsole*>* panels = new std::vector<KibConsole*>;
  panels->push_back(k);
  return k;
}

#endif
