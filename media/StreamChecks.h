#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/BitReader.h"

namespace pelm {
class TrackVideo;
}

// Checks over a Matroska video track's collected data: the first bytes of its block
// payloads, its codec private data and its block timecodes. Nothing here fails; short
// or malformed data only ends a scan early.

// The printable texts behind MPEG-4 user_data start codes (00 00 01 B2), each once,
// joined by single blanks in order of appearance; empty when there are none.
std::string FindMpeg4UserData(std::span<const uint8_t> bytes);

// Appends the text of the bytes unless the list already holds it; empty input is ignored.
void AddUniqueText(std::vector<std::string>& texts, std::string_view text);

// Frame-interval statistics over the block timecodes (nanoseconds), which it sorts:
// decides between the header's rate, a variable (-1) and a hybrid (-2) rate and
// appends a note with the figures. Fewer than two timecodes give rate 0 and no note.
void AnalyseTimecodes(std::vector<int64_t>& timecodes, pelm::TrackVideo& video);

// H.264 scan of the captured data for SEI user-data settings and an in-band sequence
// parameter set whose sample aspect ratio fills in or checks the display size. Data of
// "V_MPEG4/ISO/AVC" tracks is length-prefixed (prefix size from the codec private
// data) and converted to start codes first; other data is scanned as it is.
void CheckAvcSar(std::string_view codecId, std::span<const uint8_t> codecPrivate,
                 std::span<const uint8_t> captured, pelm::TrackVideo& video);

// Rewrites length-prefixed NAL units (prefix of 1 to 4 bytes) as 00 00 00 01 units.
// Stops at the first unit that does not fit in the input or the output; never reads
// past the input and never writes more than the input's length. Returns the bytes written.
size_t ConvertNalLengthPrefixes(std::span<uint8_t> out, std::span<const uint8_t> in, unsigned prefixSize);

// Walks 00 00 00 01 units from the start of the data: SEI units set the settings text,
// sequence parameter sets the sample aspect ratio. After an SEI message the next unit
// must follow at once; parameter sets and delimiters (types 7, 8, 9, 13 and 15) are
// passed to the next start code. Any other unit, and a three-byte start code, ends the walk.
void ScanAvcNalUnits(std::span<const uint8_t> bytes, uint32_t& sarWidth, uint32_t& sarHeight,
                     std::string& settings);

// One SEI message; the text of a user_data_unregistered payload, else empty.
std::string ReadSeiUserData(BitReader& reader);

// A sequence parameter set up to its VUI's aspect ratio and past its end. The outputs
// keep what they held when the set carries no aspect ratio.
void ParseAvcSps(BitReader& reader, uint32_t& sarWidth, uint32_t& sarHeight);

// An unsigned exp-Golomb code; prefixes of up to 32 zeros, computed in 64 bits.
uint64_t ReadExpGolomb(BitReader& reader);
