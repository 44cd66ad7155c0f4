#pragma once
#include <string_view>

// Rule tables that turn codec texts into the service's codec numbers. Every rule is
// a begins-with test and the first match wins, so the order of the rows is part of
// the behaviour: longer texts must come before the shorter texts they begin with.
namespace codec_tables {

struct NameRule {
  std::string_view prefixes[11];  // unused slots stay empty and are skipped
  int id;
};

// Tested against the upper-cased codec text. The AAC row also matches "A_AAC"
// anywhere in the text (see kNameRuleAacRow).
inline constexpr NameRule kNameRules[] = {
    {{"55", "0055", "MP3", "MPEG-2/3", "MPEG-1/3", "MPEG-1 L3", "MPEG-2 L3"}, 261},
    {{"MPEG-1A L1", "MPEG-2A L1"}, 271},
    {{"MPEG-1A L2", "MPEG-2A L2"}, 267},
    {{"MPEG-1A L3", "MPEG-2A L3"}, 261},
    {{"MPEG-1 AUDIO", "MPEG-1A"}, 261},
    {{"SRT"}, 515},
    {{"TX3G"}, 519},
    {{"XVID"}, 17},
    {{"DX50", "DIV5"}, 7},
    {{"674F", "VORBIS"}, 264},
    {{"DIV3", "DIV4"}, 3},
    {{"AAC"}, 265},
    {{"AC3", "2000"}, 258},
    {{"DIVX"}, 5},
    {{"AVC", "AVC1", "H264", "X264"}, 22},
    {{"WMV3"}, 19},
    {{"160", "161", "162", "163", "0160", "0161", "0162", "0163"}, 259},
    {{"MP2"}, 267},
    {{"DTS", "2001"}, 269},
    {{"MP4A", "FF", "00FF"}, 265},
    {{"MP42", "MP43"}, 18},
    {{"MPEG-4V", "MP4V", "FMP4"}, 11},
    {{"MPEG-1"}, 9},
    {{"MPEG-2"}, 10},
    {{"RV40"}, 20},
    {{"RV"}, 14},
    {{"WMV"}, 18},
    {{"DXSB"}, 528},
    {{"VP6", "JPEG", "CVID", "SVQ1", "SVQ3", "IV30", "IV32", "IV39", "IV40", "IV49", "IV50"}, 12},
    {{"COOK", "IMA4", "QDM2", "ULAW", "ALAW", "TWOS", "SOWT"}, 271},
    {{".MP3"}, 261},
    {{"PCM", "RAW ", "1", "2", "0001", "0002"}, 266},
};
inline constexpr int kNameRuleAacRow = 11;
inline constexpr std::string_view kAacAnywhere = "A_AAC";

// Encoder texts that identify the encoder better than the codec text does;
// substring tests, case-sensitive, first match wins.
struct EncoderRule {
  std::string_view needle;
  int id;
};
inline constexpr EncoderRule kEncoderRules[] = {
    {"FFmpeg", 11}, {"Lavc", 11}, {"XviD", 17}, {"DivX50", 7}, {"div3", 3},
};

// What a Matroska codec ID rule does with its match.
enum class MatroskaAction {
  Id,             // the id as it stands
  Override,       // the id, then the encoder override with the second text
  Names,          // the name lookup with the second text as codec and the ID as fallback
};

struct MatroskaRule {
  std::string_view prefix;
  int id;
  MatroskaAction action = MatroskaAction::Id;
};

inline constexpr MatroskaRule kMatroskaAudioRules[] = {
    {"A_AC3", 258},     {"A_DTS", 269},      {"A_FLAC", 271},   {"A_MPEG/L1", 271},
    {"A_MPEG/L2", 267}, {"A_MPEG/L3", 261},  {"A_MS/ACM", 263}, {"A_PCM", 266},
    {"A_REAL", 271},    {"A_TTA1", 271},     {"A_VORBIS", 264}, {"A_WAVPACK4", 271},
    {"A_AAC", 265},
};
inline constexpr int kMatroskaAudioUnknown = 257;

inline constexpr MatroskaRule kMatroskaVideoRules[] = {
    {"V_MPEG1", 9},
    {"V_MPEG2", 10},
    {"V_MPEG4/ISO/AVC", 22},
    {"V_MPEG4/ISO/AP", 12, MatroskaAction::Override},
    {"V_MPEG4/ISO/ASP", 11, MatroskaAction::Override},
    {"V_MPEG4/ISO/SP", 5, MatroskaAction::Override},
    {"V_MPEG4/MS/V3", 0, MatroskaAction::Names},
    {"V_MS/VFW/FOURCC", 0, MatroskaAction::Names},
    {"V_QUICKTIME", 12},
    {"V_REAL/RV40", 20},
    {"V_REAL", 14},
};
inline constexpr int kMatroskaVideoUnknown = 1;

inline constexpr MatroskaRule kMatroskaSubtitleRules[] = {
    {"S_TEXT/UTF8", 515}, {"S_TEXT/SSA", 516},  {"S_TEXT/ASS", 517},
    {"S_TEXT/USF", 518},  {"S_IMAGE/BMP", 520}, {"S_VOBSUB", 521},
};
inline constexpr int kMatroskaSubtitleUnknown = 513;

struct CodecName {
  int id;
  std::string_view name;
};
inline constexpr CodecName kCodecNames[] = {
    {0, "Undefined"},        {1, "Unknown"},         {2, "DivX Unknown"},     {3, "DivX3"},
    {5, "DivX4"},            {7, "DivX5/6"},         {9, "MPEG-1"},           {10, "MPEG-2"},
    {11, "ASP Other"},       {12, "Other(non-ASP)"}, {14, "RV Other"},        {17, "XviD"},
    {18, "MS MP4x"},         {19, "WMV9/3"},         {20, "RV9/10(rv40)"},    {22, "H264/AVC"},
    {257, "Unknown"},        {258, "AC3"},           {259, "WMA (DivX Audio)"}, {261, "MP3 CBR"},
    {262, "MP3 VBR"},        {263, "MS Audio"},      {264, "Ogg Vorbis"},     {265, "AAC"},
    {266, "PCM"},            {267, "MP2"},           {269, "DTS"},            {271, "Other"},
    {513, "Unknown"},        {514, "None"},          {515, "SRT"},            {516, "SSA"},
    {517, "ASS"},            {518, "USF"},           {519, "TX3G"},           {520, "BMP"},
    {521, "VobSub"},         {528, "XSUB"},
};
inline constexpr std::string_view kCodecNotRecognized = "Codec not recognized.";

}  // namespace codec_tables
