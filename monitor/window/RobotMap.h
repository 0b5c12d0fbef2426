// The robot map of the main window: slot n shows robot n of myTolus with its
// picture, its line and its address; the other slots are empty.
#ifndef VIGILON_ROBOT_MAP_H
#define VIGILON_ROBOT_MAP_H

class MainGUI;

// Lays out the robot map again so that slot n shows robot n of myTolus and
// the other slots are empty. GUI thread; gui may be null.
void layoutMap(MainGUI* gui);

#endif
