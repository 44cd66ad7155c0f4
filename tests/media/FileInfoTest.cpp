#include <gtest/gtest.h>

#include <memory>

#include "media/FileInfo.h"

namespace {

TEST(FileInfo, StartsEmpty) {
  pelm::FileInfo info;
  EXPECT_EQ(info.duration, 0);
  EXPECT_EQ(info.chapterCount, 0);
  EXPECT_EQ(info.extraSize, 0);
  EXPECT_EQ(info.date, 0);
  EXPECT_TRUE(info.application.empty());
  EXPECT_TRUE(info.library.empty());
  EXPECT_TRUE(info.tracks.empty());
  EXPECT_TRUE(info.tags.songTitle.empty());
  EXPECT_TRUE(info.tags.encodedBy.empty());
}

TEST(Tracks, TypesAndDefaults) {
  pelm::TrackVideo video;
  pelm::TrackAudio audio;
  pelm::TrackSubtitle subtitle;
  EXPECT_EQ(video.GetType(), 1);
  EXPECT_EQ(audio.GetType(), 2);
  EXPECT_EQ(subtitle.GetType(), 4);
  EXPECT_EQ(video.size, 0);
  EXPECT_FALSE(video.isDefault);
  EXPECT_EQ(video.rate, 0);
  EXPECT_EQ(video.displayHeight, 0);
  EXPECT_EQ(audio.channels, 0);
  EXPECT_TRUE(audio.mode.empty());
  EXPECT_TRUE(subtitle.notes.empty());
}

TEST(FileInfo, DestroysEveryTrackAsItsOwnClass) {
  // Run under the address sanitizer, a track freed as the wrong class or twice, or
  // not at all, fails this test.
  auto info = std::make_unique<pelm::FileInfo>();
  auto* video = &info->AddTrack<pelm::TrackVideo>();
  video->codec = std::string(100, 'v');  // heap texts that only the right class frees
  video->notes = {"fps(max=29.970,min=23.976)", "same", "same"};
  auto* audio = &info->AddTrack<pelm::TrackAudio>();
  audio->mode = std::string(100, 'a');
  auto* subtitle = &info->AddTrack<pelm::TrackSubtitle>();
  subtitle->codecId = std::string(100, 's');
  info->AddTrack<pelm::TrackVideo>();
  EXPECT_EQ(video->notes[1], "same");  // notes keep their order, duplicates included
  EXPECT_EQ(video->notes[2], "same");
  info.reset();
  std::make_unique<pelm::FileInfo>().reset();  // an empty record frees nothing but itself
}

}  // namespace
