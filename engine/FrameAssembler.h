// Turns the bytes waiting in the receive ring into the unit's packets, one complete packet per
// call, so that the window's receive handler only reacts to packets and logs them.
//
// The window drives it like this, once per receive event:
//
//   if (reset requested) ResetRxParser(parser);
//   for each byte read: RingPut(ring, byte);
//   while (auto packet = NextRxPacket(ring, parser)) {
//     react to *packet: for a response (type Command) first answer the unit (Ack), then act;
//                       for an Ack in the data phase send the next data packet;
//     log FormatRxLine(packet->bytes);
//   }
//
// So each packet's reaction runs before its log line, and the packets of one read are handled
// in the order in which they arrived. Between a report and the next call the parser rests in
// Complete with the frame intact; the next call returns it to WaitStart before it reads on, so
// after the loop the ring is empty and the parser is never left in Complete. Bytes outside a
// packet, a start byte followed by an unknown type (0x5A included) and packets without a
// completion rule (given up after 256 bytes) are dropped without a report. Data packets from
// the unit complete by their length field only when the parser's completesDataPackets is set
// (the read-back of the flash); one that announces more than the frame holds is dropped. A packet
// that arrives over several events is assembled across them, since the parser keeps its state. Not
// re-entrant: `bytes` of a report is valid only until the next call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/ByteRing.h"
#include "engine/RxParser.h"

namespace engine {

struct RxPacket {
  // Ack, Nak, AckAbort, Command (a response), PingResponse, or Data (completesDataPackets)
  std::uint8_t type = 0;
  // PingResponse, Command and Data: the packet's CRC matched (see Response.h). Short packets
  // carry no CRC and report true.
  bool crc_ok = true;
  // The frame from the start byte to the last byte collected: 2, 10 or 18 bytes, or a Data
  // packet's 6 plus its payload.
  std::span<const std::uint8_t> bytes;
};

// Consumes bytes from `ring` until a packet completes (reported) or the ring is empty (none).
std::optional<RxPacket> NextRxPacket(ByteRing& ring, RxParser& parser);

}  // namespace engine
