// The replay reader on any bytes: it reads and checks a whole recording before anything
// is played, so whatever it accepts must decode record for record within its blocks, with
// every window possible and every controller's texts inside the recording's bytes.
#include <cstdint>
#include <cstdlib>

#include "engine/replay/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReplayRecording recording;
  char error[256];
  if (!replay_parse(data, size, &recording, error, sizeof error)) {
    if (recording.data || !error[0]) abort();  // refused: nothing kept, a reason given
    return 0;
  }
  if (recording.blocks == 0 || recording.frequency == 0) abort();
  size_t pos = 0;
  ReplayRecord record;
  bool pads = false;
  const char* records = reinterpret_cast<const char*>(recording.records);
  for (uint64_t block = 0; block < recording.blocks; ++block) {
    if (recording.block_starts[block] != pos) abort();
    const size_t end =
        block + 1 < recording.blocks ? recording.block_starts[block + 1] : recording.records_size;
    while (pos < end) {
      const size_t start = pos;
      if (!replay_decode_record(recording.records, end, &pos, &record)) abort();
      if (record.tag == 's' && record.w * record.h > kReplayMaxWindowPixels) abort();
      if (record.tag != 'P' && record.tag != 'p') continue;
      pads = true;
      const ReplayPad& pad = record.pad;
      if (pad.opened != (record.tag == 'P') || (pad.opened && pad.id < 0)) abort();
      if (pad.name_length > kReplayMaxPadName || pad.mapping_length > kReplayMaxPadMapping) abort();
      if (pad.name_length && (pad.name < records + start || pad.name + pad.name_length > records + pos))
        abort();
      if (pad.mapping_length &&
          (pad.mapping < records + start || pad.mapping + pad.mapping_length > records + pos))
        abort();
    }
    if (pos != end) abort();
  }
  if (pads != recording.pads) abort();
  replay_recording_free(&recording);
  return 0;
}
