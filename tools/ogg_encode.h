// Writing Ogg Vorbis (libvorbisenc) and Ogg Opus (libopus) files from float samples, for
// the tool that makes the game's music, the tests and the benchmarks. The engine itself
// only reads these files. Each file gets a fixed serial number, so the same samples make
// the same bytes.
#pragma once
#include <ogg/ogg.h>
#include <opus/opus.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ogg_encode {

constexpr int kSerial = 0x566f726c;

// Appends every page the stream has ready (all of them with `flush`) to `bytes`.
inline void take_pages(ogg_stream_state* stream, std::string* bytes, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(stream, &page) : ogg_stream_pageout(stream, &page)) {
    bytes->append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    bytes->append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
  }
}

// The bytes of an Ogg Vorbis file of the samples (`right` empty for one channel) at
// `rate`, variable bit rate at `quality` (-0.1 to 1). The last page's granule position
// gives the exact length: the file decodes to exactly left.size() frames.
inline std::string vorbis(const std::vector<float>& left, const std::vector<float>& right,
                          long rate, float quality) {
  const int channels = right.empty() ? 1 : 2;
  std::string bytes;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return bytes;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  ogg_packet packet, header_comment, header_code;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_init(&stream, kSerial);
  vorbis_analysis_headerout(&dsp, &comment, &packet, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &packet);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  take_pages(&stream, &bytes, true);
  constexpr size_t kChunk = 4096;
  for (size_t at = 0;;) {
    const size_t count = std::min(kChunk, left.size() - at);
    if (count == 0) {
      vorbis_analysis_wrote(&dsp, 0);  // the end
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      memcpy(buffer[0], left.data() + at, count * sizeof(float));
      if (channels == 2) memcpy(buffer[1], right.data() + at, count * sizeof(float));
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      at += count;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        take_pages(&stream, &bytes, false);
      }
    }
    if (count == 0) break;
  }
  take_pages(&stream, &bytes, true);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return bytes;
}

// The bytes of an Ogg Opus file of the samples (48 kHz; `right` empty for one channel)
// at `bitrate` bits per second, 20 ms packets; the pre-skip and the last granule
// position make it decode to exactly left.size() frames.
inline std::string opus(const std::vector<float>& left, const std::vector<float>& right,
                        int bitrate) {
  const int channels = right.empty() ? 1 : 2;
  std::string bytes;
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &error);
  if (!encoder) return bytes;
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(bitrate));
  opus_int32 skip = 0;
  opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&skip));
  ogg_stream_state stream;
  ogg_stream_init(&stream, kSerial);
  auto put = [&](const unsigned char* data, long size, ogg_int64_t granule, int64_t number,
                 bool first, bool last) {
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(data);
    packet.bytes = size;
    packet.b_o_s = first;
    packet.e_o_s = last;
    packet.granulepos = granule;
    packet.packetno = number;
    ogg_stream_packetin(&stream, &packet);
  };
  unsigned char head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1,
                            static_cast<unsigned char>(channels),
                            static_cast<unsigned char>(skip & 0xFF),
                            static_cast<unsigned char>(skip >> 8), 0x80, 0xBB, 0, 0, 0, 0, 0};
  put(head, sizeof head, 0, 0, true, false);
  take_pages(&stream, &bytes, true);
  const unsigned char tags[] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 7, 0, 0, 0,
                                'V', 'o', 'r', 'l', 'a', 't', 'h', 0, 0, 0, 0};
  put(tags, sizeof tags, 0, 1, false, false);
  take_pages(&stream, &bytes, true);
  constexpr int kFrame = 960;  // 20 ms
  const int64_t total = static_cast<int64_t>(left.size());
  std::vector<float> pcm(kFrame * channels);
  unsigned char packet[4000];
  int64_t number = 2;
  // The encoder's look-ahead is skipped by the decoder: feed that much more (silence).
  for (int64_t at = 0; at < total + skip; at += kFrame) {
    for (int i = 0; i < kFrame; ++i) {
      const int64_t f = at + i;
      const bool inside = f < total;
      pcm[i * channels] = inside ? left[f] : 0.0f;
      if (channels == 2) pcm[i * channels + 1] = inside ? right[f] : 0.0f;
    }
    const opus_int32 size = opus_encode_float(encoder, pcm.data(), kFrame, packet, sizeof packet);
    if (size < 0) break;
    const bool last = at + kFrame >= total + skip;
    const ogg_int64_t granule = last ? total + skip : at + kFrame;
    put(packet, size, granule, number++, false, last);
    take_pages(&stream, &bytes, false);
  }
  take_pages(&stream, &bytes, true);
  ogg_stream_clear(&stream);
  opus_encoder_destroy(encoder);
  return bytes;
}

// Writes the bytes to the path; false when that fails.
inline bool write(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && ok && !bytes.empty();
}

}  // namespace ogg_encode
