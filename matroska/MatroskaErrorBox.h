#pragma once

// The Yes/No "Error" box of the header parse methods. Each method runs its body under
// one guard; the box names the method and the place the report points a developer at.

struct MatroskaParseMethod {
  const char* name;
  int line;
};

inline constexpr MatroskaParseMethod kParseInfomationSegment{"Parse_InfomationSegment", 1076};
inline constexpr MatroskaParseMethod kParseTracks{"Parse_Tracks", 1385};
inline constexpr MatroskaParseMethod kParseAttachments{"Parse_Attachments", 1487};
inline constexpr MatroskaParseMethod kParseChapters{"Parse_Chapters", 1526};
inline constexpr MatroskaParseMethod kParseChapterAtom{"Parse_ChapterAtom", 1615};

// Call inside a catch block: shows the box for the exception being handled. True
// (Yes) when the error is to be passed on to the caller; the unattended answer is
// No, which keeps what the method read and goes on.
bool ReportParseError(const MatroskaParseMethod& method);
