// Discovery: the Refresh button and Settings > Refresh.
#include "MainGui.h"

// Robot discovery is not built yet: a Refresh does nothing.
void MainGUI::refresh() {}
