// One message on a robot's TCP link (big-endian): C6, type, to, from, length
// high, length low, then length payload bytes; no checksum, no trailer.
#ifndef VIGILON_FRAME_H
#define VIGILON_FRAME_H

// Bytes a message may carry into a Message (header included) and the payload
// capacity of the receive buffer: a whole 24-bit picture (14402 payload
// bytes) with room to spare.
enum { TCPMSGMAXLEN = 14434 };
// Start byte, type, to, from and the two length bytes.
enum { TCPHEADERLEN = 6 };

#endif
