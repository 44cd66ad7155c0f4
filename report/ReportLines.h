#pragma once

class ReportStream;
namespace pelm {
class FileInfo;
}

// Line pieces that several text reports share.

// Hours, minutes and seconds as "hh:mm:ss" (the seconds rounded, more hours printed in
// full), optionally followed by " (" + the seconds in the stream's number format + ")".
void PrintDuration(ReportStream& stream, float seconds, const char* prefix, bool newline, bool withSeconds);
// A byte count scaled to the largest fitting unit with two decimals, then the exact
// figure in parentheses. Leaves the stream in fixed notation with two decimals.
void PrintSize(ReportStream& stream, double value, const char* prefix, bool newline);
// The warning line for a parse result code; false (and nothing written) for 0.
bool PrintReturnCodeWarning(int code, ReportStream& stream);
// Warns when the bytes on disk and the bytes the bit rates account for differ by more
// than 1.5 % or by more than 4 MB; true when it wrote the line.
bool PrintOverheadWarning(double diskBytes, double bitrateBytes, ReportStream& stream);
// The file's duration, overridden by every video track that knows its own: the last
// such track wins.
float ReferenceDuration(const pelm::FileInfo& info);
namespace pelm {
class Track;
}
// The language number of a track's language text, else of its title.
int TrackLanguageId(const pelm::Track& track);
