// Where Vigilon meets the robot network: its own address and port, and the
// network's broadcast address. Each address is the build's default unless an
// environment variable names another.
#ifndef VIGILON_SETTINGS_H
#define VIGILON_SETTINGS_H

enum { SERVER_PORT = 10001 };

// The PC's own address on the robot network (VIGILON_SERVER_ADDRESS).
const char* serverAddress();
#define SERVER_ADDRESS serverAddress()

// The robot network's broadcast address (VIGILON_BROADCAST_ADDRESS).
const char* broadcastAddress();
#define BROADCAST_ADDRESS broadcastAddress()

#endif
