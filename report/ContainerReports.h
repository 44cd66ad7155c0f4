#pragma once

class MediaContainer;
class TiXmlElement;

// Reports of an opened container, each built from a fresh record that the container
// fills. These sit above the media library so that containers never know the writers.

// The text report of `format` (0 detailed, 1 kaldoc, 2 short, 3 list line) into the
// buffer, without a terminating NUL: the length written, -3 for an unknown format or
// a buffer without room, -1 without a container.
int WriteMediaReport(MediaContainer* container, char* buffer, unsigned size, int format);
// The container's creq "pelm" element under `parent`: 0 for a type the service takes,
// 1 otherwise, -1 without a container or parent.
int WriteMediaXml(MediaContainer* container, TiXmlElement* parent);
// The audio values and tag texts under `parent`: 0, or -1 without a container or parent.
int WriteMediaAudioXml(MediaContainer* container, TiXmlElement* parent);
