#pragma once

#include "media/video_stamper.h"

namespace qm {

class SettingsStore;

/// How the stored settings ask for videos to be encoded: "videoCodec" (auto, h264 or hevc), "videoPreset"
/// and "videoCRF" (clamped to 0–51). An absent key, an empty preset or a codec name outside the three leaves
/// that option at its default; the CRF stays unset (the codec's own default) while "videoCRF" is absent.
VideoStampOptions videoOptionsFromSettings(const SettingsStore& store);

} // namespace qm
