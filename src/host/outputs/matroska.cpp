/*
 * Builds a minimal Matroska stream out of nested EBML elements, each an ID, an eight-byte size and
 * a body, assembled bottom-up with Element, Uint, Text and Join. Header emits the EBML header, an
 * open-ended Segment, Info and a single uncompressed video track. FrameHeader emits Cluster and
 * SimpleBlock framing whose sizes already count frameBytes. The raw frame must therefore follow
 * those bytes directly.
 */
#include "host/outputs/matroska.h"

#include <initializer_list>
#include <string>

namespace host::matroska {

namespace {

using Bytes = std::vector<uint8_t>;

// Element IDs (their leading bits carry their own length).
constexpr uint32_t kEbml = 0x1A45DFA3, kEbmlVersion = 0x4286, kEbmlReadVersion = 0x42F7,
                   kEbmlMaxIdLength = 0x42F2, kEbmlMaxSizeLength = 0x42F3, kDocType = 0x4282,
                   kDocTypeVersion = 0x4287, kDocTypeReadVersion = 0x4285;
constexpr uint32_t kSegment = 0x18538067, kInfo = 0x1549A966, kTimestampScale = 0x2AD7B1,
                   kMuxingApp = 0x4D80, kWritingApp = 0x5741;
constexpr uint32_t kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kTrackNumber = 0xD7, kTrackUid = 0x73C5,
                   kTrackType = 0x83, kCodecId = 0x86, kVideo = 0xE0, kPixelWidth = 0xB0,
                   kPixelHeight = 0xBA, kColourSpace = 0x2EB524;
constexpr uint32_t kCluster = 0x1F43B675, kTimestamp = 0xE7, kSimpleBlock = 0xA3;

void PutId(Bytes& out, uint32_t id) {
  // The ID's magnitude sets its byte count, written high byte first: kEbml takes four bytes,
  // kTrackEntry one.
  int bytes = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
  while (bytes-- > 0) out.push_back(static_cast<uint8_t>(id >> (8 * bytes)));
}

// Sizes always take eight bytes: simple, and every size fits.
void PutSize(Bytes& out, uint64_t size) {
  // The leading 0x01 marks a size eight bytes long, and the value fills the other seven high byte
  // first: 300 becomes 01 00 00 00 00 00 01 2C.
  out.push_back(0x01);
  for (int shift = 48; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(size >> shift));
}

Bytes Element(uint32_t id, const Bytes& body) {
  Bytes out;
  PutId(out, id);
  PutSize(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Uint(uint32_t id, uint64_t value) {
  Bytes body;
  // Integers always take eight big-endian bytes, whatever their value.
  for (int shift = 56; shift >= 0; shift -= 8) body.push_back(static_cast<uint8_t>(value >> shift));
  return Element(id, body);
}

Bytes Text(uint32_t id, const std::string& text) { return Element(id, Bytes(text.begin(), text.end())); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace

Bytes Header(int width, int height) {
  Bytes out = Element(kEbml, Join({Uint(kEbmlVersion, 1), Uint(kEbmlReadVersion, 1), Uint(kEbmlMaxIdLength, 4),
                                   Uint(kEbmlMaxSizeLength, 8), Text(kDocType, "matroska"),
                                   Uint(kDocTypeVersion, 4), Uint(kDocTypeReadVersion, 2)}));
  // The segment's length is unknown: all ones in the size field.
  PutId(out, kSegment);
  // 0x01 followed by seven 0xFF bytes is the all-ones eight-byte size that means unknown length.
  // Clusters can then be appended without a size to patch later.
  out.push_back(0x01);
  out.insert(out.end(), 7, 0xFF);
  // The scale is nanoseconds per tick: 1,000,000,000 / 1,000,000 = 1000, so cluster timestamps
  // count microseconds.
  const Bytes info = Element(kInfo, Join({Uint(kTimestampScale, 1'000'000'000 / kTicksPerSecond),
                                          Text(kMuxingApp, "vexor"), Text(kWritingApp, "vexor")}));
  const Bytes video = Element(kVideo, Join({Uint(kPixelWidth, static_cast<uint64_t>(width)),
                                            Uint(kPixelHeight, static_cast<uint64_t>(height)),
                                            Text(kColourSpace, "I420")}));
  const Bytes track = Element(kTrackEntry, Join({Uint(kTrackNumber, 1), Uint(kTrackUid, 1), Uint(kTrackType, 1),
                                                 Text(kCodecId, "V_UNCOMPRESSED"), video}));
  return Join({out, info, Element(kTracks, track)});
}

Bytes FrameHeader(uint64_t micros, size_t frameBytes) {
  // A simple block: track 1, time 0 relative to its cluster, a key frame.
  const Bytes blockStart = {0x81, 0x00, 0x00, 0x80};
  Bytes block;
  PutId(block, kSimpleBlock);
  PutSize(block, blockStart.size() + frameBytes);
  block.insert(block.end(), blockStart.begin(), blockStart.end());
  const Bytes stamp = Uint(kTimestamp, micros);
  Bytes out;
  PutId(out, kCluster);
  // The cluster's size covers its timestamp, the block header and the frame bytes the caller
  // writes next.
  PutSize(out, stamp.size() + block.size() + frameBytes);
  return Join({out, stamp, block});
}

}  // namespace host::matroska
