#pragma once
#include "FakeContainer.h"

// Hand-made records shared by the text and XML report tests.

// An H.264 video, a default AC3 5.1 audio and an SRT subtitle, with matching
// durations and values from a typical Matroska file.
inline void FillFeatureFile(pelm::FileInfo& info) {
  info.duration = 1325.48f;
  info.application = "mkvmerge v2.0.2";
  info.library = "libebml v0.7.7 + libmatroska v0.8.1";
  info.date = 0x47d8a1c3;
  pelm::TrackVideo& v = AddVideo(info);
  v.title = "Main & <video>";
  v.codecId = "V_MPEG4/ISO/AVC";
  v.encoder = "x264 core 54";
  v.settings = "cabac=1 ref=3";
  v.size = 183000000;
  v.duration = 1325.48f;
  v.rate = 23.976f;
  v.sampleCount = 31780;
  v.width = 704;
  v.height = 396;
  v.displayWidth = 853;
  v.displayHeight = 480;
  v.notes = {"fps(max=23.976,min=23.976)"};
  pelm::TrackAudio& a = AddAudio(info);
  a.isDefault = true;
  a.title = "Surround";
  a.language = "jpn";
  a.codecId = "A_AC3";
  a.size = 63623040;
  a.duration = 1325.5f;
  a.rate = 48000;
  a.channels = 6;
  pelm::TrackSubtitle& s = AddSubtitle(info);
  s.language = "eng";
  s.codecId = "S_TEXT/UTF8";
  s.size = 30211;
}
inline constexpr int64_t kFeatureFileSize = 247000000;

// Two video tracks after an audio track: the second video block shows the frame rate
// setting six digits while the stream is already in fixed notation.
inline void FillTwoVideos(pelm::FileInfo& info) {
  info.duration = 600;
  pelm::TrackAudio& a = AddAudio(info);
  a.codec = "55";
  a.codecId = "";
  a.size = 9600000;
  a.duration = 600;
  a.rate = 44100;
  a.channels = 2;
  a.mode = "VBR";
  pelm::TrackVideo& v1 = AddVideo(info);
  v1.codec = "XVID";
  v1.size = 60000000;
  v1.duration = 600;
  v1.rate = 23.976f;
  v1.width = 640;
  v1.height = 480;
  pelm::TrackVideo& v2 = AddVideo(info);
  v2.codec = "DX50";
  v2.encoder = "DivX503b1393p";
  v2.bitrate = 512000;
  v2.duration = 599.5f;
  v2.rate = 25;
  v2.width = 720;
  v2.height = 576;
  v2.aspectRatio = 16.0f / 9;
}
inline constexpr int64_t kTwoVideosSize = 90000000;

// A file whose numbers look wrong in every way the detailed report warns about.
inline void FillSuspicious(pelm::FileInfo& info) {
  info.duration = 600;
  info.extraSize = 150000;
  pelm::TrackVideo& v = AddVideo(info);
  v.codecId = "V_MS/VFW/FOURCC";
  v.codec = "XVID";
  v.size = 5000000000;
  v.duration = 600.6f;
  v.rate = -1;
  v.width = 720;
  v.height = 480;
  v.displayWidth = 853;
  pelm::TrackAudio& a = AddAudio(info);
  a.isDefault = true;
  a.codecId = "A_AC3";
  a.size = 7200000;
  a.rate = 48000.7f;
  a.channels = 6;
  pelm::TrackVideo& h = AddVideo(info);
  h.codecId = "V_MPEG4/ISO/AVC";
  h.rate = -2;
  h.width = 320;
  h.height = 240;
}
inline constexpr int64_t kSuspiciousSize = 5100000000;
