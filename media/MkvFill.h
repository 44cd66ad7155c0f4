#pragma once

class MatroskaInfoParser;
namespace pelm {
class FileInfo;
}

// Turns the parser's segment and track records, with what the block scan added to
// them, into the analysis record. The video tracks' timecode lists are sorted on the
// way (the interval statistics need them in order).
void FillFromMatroska(MatroskaInfoParser& parser, int attachmentBytes, pelm::FileInfo& info);
